// Which settings file the program reads and saves. The file beside the program (its path with
// the extension ".ini") is the first choice, as it always was; an installed program's folder is
// not the user's to write, so without such a file there the per-user file is used.
#pragma once

#include <string>

struct SettingsFile {
  enum class Origin { CommandLine, BesideProgram, PerUser };
  std::string path;
  Origin origin = Origin::BesideProgram;
};

// The file named by --ini, or the choice above. `beside_program` is the program file's path
// with ".ini"; the per-user file is $XDG_CONFIG_HOME/kalmira/kalmira.ini, or
// $HOME/.config/kalmira/kalmira.ini when XDG_CONFIG_HOME is unset or not absolute. Its folder
// is made when chosen, so that the first save can create the file.
SettingsFile ChooseSettingsFile(const std::string& named_on_command_line,
                                const std::string& beside_program);

// The program file's path with the extension ".ini".
std::string SettingsFileBesideProgram(const char* argv0);

// "settings file PATH not found; defaults in use": a file named on the command line that does
// not exist is never taken in silence (stderr here; the log has its own Czech line).
std::string SettingsFileNotFound(const std::string& path);

// For the start of the log: "Soubor nastavení: PATH", and "Soubor nastavení PATH nenalezen,
// platí výchozí hodnoty" for a file named on the command line that does not exist.
void ReportSettingsFile(const SettingsFile& file);
