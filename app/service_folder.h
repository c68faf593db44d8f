// The folder a system service runs a settings file in, known from the file's place: the
// service's working folder is its error log's folder and, with an empty PATH_data, its data
// folder. The client and --show-settings ask it, since they do not run in that folder.
// Linux: kalmira@NAME reads /etc/kalmira/NAME.ini and runs in /var/lib/kalmira/NAME
// (service/kalmira@.service). Windows: none here; the settings file's own folder is the
// program's work folder already (SettingsFile::work_folder).
#pragma once

#include <string>

// The service's working folder for the settings file at `settings_path`, or empty when no
// service of the package reads a file there.
std::string ServiceWorkFolder(const std::string& settings_path);

// The rule with its folders given: `settings_path` of the form SETTINGS_FOLDER/NAME.ini (links
// and relative names resolved) runs in STATE_FOLDER/NAME. ServiceWorkFolder is the system's.
std::string ServiceWorkFolderIn(const std::string& settings_path,
                                const std::string& settings_folder,
                                const std::string& state_folder);

// The service that reads it ("kalmira@NAME"), or empty, for the operator's messages.
std::string ServiceName(const std::string& settings_path);
