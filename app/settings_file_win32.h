// Where the Windows program keeps its files: one rule for the portable copy, the installed
// program started by a normal user and the service, so that the tray program and the service
// find the same settings and the same data.
//
// - `--ini FILE`: that file; the log and the default data folder are its folder.
// - The portable copy: the program's folder, when it is outside the system's folders for
//   installed programs ("Program Files", found by the system's call, in any language) and can
//   be written: kalmira.ini beside kalmira.exe, errorlog.txt and the default data folder there.
// - Otherwise (installed): the machine's folder %ProgramData%\Kalmira, made writable for every
//   user of the machine when it is first needed (the installer makes it so at once): kalmira.ini,
//   errorlog.txt and the default data folder there. The test does not depend on who runs the
//   program: the service (LocalSystem, which may write in Program Files) decides as the user.
// An explicit PATH_data in the settings still names the data folder.
#pragma once

#include <string>
#include <vector>

#include "app/settings_file.h"

struct WindowsPlaces {
  std::vector<std::string> program_folders;  // "C:\Program Files", "C:\Program Files (x86)"
  std::string machine_folder;                // "C:\ProgramData\Kalmira"
};

// The places as this system names them.
WindowsPlaces SystemPlaces();

// The rule above over the given places; the machine folder is made when chosen.
SettingsFile ChooseSettingsFileIn(const WindowsPlaces& places,
                                  const std::string& named_on_command_line,
                                  const std::string& beside_program);

// True when `path` is `folder` or lies inside it, compared as Windows compares names (without
// regard to case, either separator).
bool PathInsideFolder(const std::string& path, const std::string& folder);
