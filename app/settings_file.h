// Which settings file the program reads and saves, and where its log and default data folder
// are: the file named by --ini, else each system's own rule (DefaultSettingsFile in
// settings_file_posix.cpp and settings_file_win32.cpp).
// Linux: see settings_file_posix.h; the log and the default data folder are the start
// directory.
// Windows: see settings_file_win32.h.
#pragma once

#include <string>

struct SettingsFile {
  // Machine: the machine's file, for every user of it (/etc/kalmira/kalmira.ini of an installed
  // program run by root on Linux; %ProgramData%\Kalmira\kalmira.ini of an installed program on
  // Windows).
  enum class Origin { CommandLine, BesideProgram, PerUser, Machine };
  std::string path;
  Origin origin = Origin::BesideProgram;
  // The folder of errorlog.txt and the default data folder; empty: the start directory.
  std::string work_folder = {};
  // --trace FILE: the line trace (terminal/line_trace.h); empty: the file's [Trace] File.
  std::string trace = {};
};

// The file named by --ini, or DefaultSettingsFile(beside_program). `beside_program` is the
// program file's path with ".ini".
SettingsFile ChooseSettingsFile(const std::string& named_on_command_line,
                                const std::string& beside_program);

// The system's choice without --ini.
SettingsFile DefaultSettingsFile(const std::string& beside_program);

// Linux's rule of a program that keeps its settings beside itself (a build folder): the file
// beside the program when it exists or its folder can take it, as it always was; else the
// per-user file ($XDG_CONFIG_HOME/kalmira/kalmira.ini, or $HOME/.config/kalmira/kalmira.ini when
// XDG_CONFIG_HOME is unset or not absolute), whose folder is made when chosen so that the first
// save can create the file. Windows has its own rule (settings_file_win32.h).
SettingsFile BesideProgramOrPerUser(const std::string& beside_program);
SettingsFile PerUserSettingsFile();

// The program file's path with the extension ".ini".
std::string SettingsFileBesideProgram(const char* argv0);

// "settings file PATH not found; defaults in use": a file named on the command line that does
// not exist is never taken in silence (stderr here; the log has its own Czech line).
std::string SettingsFileNotFound(const std::string& path);

// Why the program without a window does not start on a settings file named on the command
// line that does not exist, and how to make one (each system's own text: its example file).
std::string SettingsFileRequired(const std::string& path);

// For the start of the log: "Soubor nastavení: PATH", and "Soubor nastavení PATH nenalezen,
// platí výchozí hodnoty" for a file named on the command line that does not exist.
void ReportSettingsFile(const SettingsFile& file);

// Says at once, in the log where it can be written and on the desk (a message box, or stderr
// without a window), when the log's folder (StartDirectory) cannot be written, or, where the
// settings are saved from (the window), the settings file's folder: the log would be lost, or
// a save would fail only when it is made. A program without a window never saves its settings:
// a file it may only read (a service's, in /etc/kalmira) is as it should be.
void CheckWorkFolders(const SettingsFile& file, bool saves_settings);
