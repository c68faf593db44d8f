// The program with its window and tray icon, on the toolkit's event loop: Qt on Linux
// (app/qt), the native window on Windows (app/win32); each supplies its own definition, a
// FrontEnd that RunProgram (app/run_program.h) runs in the program's one order.
#pragma once

#include "app/settings_file.h"

int RunWindowed(int argc, char** argv, const SettingsFile& settings);
