// Linux's choice of the settings file without --ini. A program installed under a system prefix
// never keeps its settings beside itself (root could write there, and would leave them in
// /usr/bin): root uses the machine's file /etc/kalmira/kalmira.ini, the folder the kalmira@
// service's files live in; everyone else the per-user file. A program anywhere else (a build
// folder) keeps the rule of BesideProgramOrPerUser.
#pragma once

#include <string>

#include "app/settings_file.h"

// The machine's settings file, for root. Its folder is not made here: the package ships it.
inline constexpr const char* kSystemSettingsFile = "/etc/kalmira/kalmira.ini";
// The package's commented example, beside the service's settings files.
inline constexpr const char* kExampleSettingsFile = "/etc/kalmira/example.ini";

// True for /usr/bin, /usr/local/bin and the bin folder of the prefix the program was built for
// (the folder the program file is in, without a trailing slash).
bool IsSystemProgramFolder(const std::string& folder);

// The choice for a program file in such a folder.
SettingsFile InstalledSettingsFile(bool run_by_root);
