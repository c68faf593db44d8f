// The program with its window and tray icon: the same order as the headless entry (one
// instance, the core's start-up, FormCreate, the event loop, FormDestroy), on the toolkit's event
// loop (Qt on Linux, the native window on Windows; each supplies its own definition).
#pragma once

#include "app/settings_file.h"

int RunWindowed(int argc, char** argv, const SettingsFile& settings);
