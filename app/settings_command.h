// The settings without the window: kalmira --show-settings prints them by name, and
// kalmira --set NAME=VALUE [--set ...] changes them through the window's own save.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/settings_file.h"

// Exit codes: 0 done; 1 the file could not be written; 2 a refused name or value (nothing is
// written then). Every set comes before the show, so both together show the result.
int RunSettingsCommand(const SettingsFile& file, const std::vector<std::string>& sets, bool show,
                       std::FILE* out, std::FILE* err);
