// Which settings file the program reads and saves, and where its log and default data folder
// are. Each system has its own rule (settings_file_posix.cpp, settings_file_win32.cpp).
// Linux: the file beside the program (its path with the extension ".ini") is the first choice,
// as it always was; an installed program's folder is not the user's to write, so without such a
// file there the per-user file is used; the log and the default data folder are the start
// directory.
// Windows: see settings_file_win32.h.
#pragma once

#include <string>

struct SettingsFile {
  enum class Origin { CommandLine, BesideProgram, PerUser, Machine };
  std::string path;
  Origin origin = Origin::BesideProgram;
  // The folder of errorlog.txt and the default data folder; empty: the start directory.
  std::string work_folder = {};
};

// The file named by --ini, or the system's choice. `beside_program` is the program file's path
// with ".ini". Linux: the per-user file is $XDG_CONFIG_HOME/kalmira/kalmira.ini, or
// $HOME/.config/kalmira/kalmira.ini when XDG_CONFIG_HOME is unset or not absolute. The chosen
// file's folder is made when chosen, so that the first save can create the file.
SettingsFile ChooseSettingsFile(const std::string& named_on_command_line,
                                const std::string& beside_program);

// The program file's path with the extension ".ini".
std::string SettingsFileBesideProgram(const char* argv0);

// "settings file PATH not found; defaults in use": a file named on the command line that does
// not exist is never taken in silence (stderr, and the log).
std::string SettingsFileNotFound(const std::string& path);

// For the start of the log: "settings file: PATH", and the line above where it applies.
void ReportSettingsFile(const SettingsFile& file);

// Says at once, in the log where it can be written and on the desk (a message box, or stderr
// without a window), when the log's folder (StartDirectory) or the settings file's folder
// cannot be written: the log would be lost, or a save would fail only when it is made.
void CheckWorkFolders(const SettingsFile& file);
