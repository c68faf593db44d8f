// The program with its window and tray icon: the same order as the headless entry (one
// instance, the core's start-up, FormCreate, the event loop, FormDestroy), on Qt's event loop.
#pragma once

#include "app/settings_file.h"

int RunWindowed(int argc, char** argv, const SettingsFile& settings);
