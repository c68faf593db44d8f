// The program without a window: from a console, a scheduler, or a service manager. The log goes
// to stderr as well as to its file, and so does every message box, one line each; under a
// service manager it reports ready, a heartbeat and the terminals' states (platform's
// service_notify). The order of its start-up and shutdown is RunProgram's.
#pragma once

#include "app/settings_file.h"

int RunHeadless(const SettingsFile& settings);
