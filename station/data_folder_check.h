// The data folder is where the other application drops its requests and reads the answers; one
// that is missing or read-only would leave it waiting for ever, so it is said at start-up and
// whenever the settings are saved.
#pragma once

#include <string>

// The log line that says what is wrong with the folder (a file-system path) for the program's
// files and what to do about it (CP1250, Czech); empty when it is a folder the program can
// write.
std::string DataFolderProblem(const std::string& folder);

// Warns the operator (log, and stderr without a window) when the data folder of the setting
// PATH_data (CP1250; empty: the start directory) cannot be used. True when it can.
bool CheckDataFolder(const std::string& path_data);
