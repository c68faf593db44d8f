// The program with its window and tray icon: the same order as the headless entry (one
// instance, the core's start-up, FormCreate, the event loop, FormDestroy), on Qt's event loop.
#pragma once

#include <string>

int RunWindowed(int argc, char** argv, const std::string& ini_path);
