// How the program ends when something it did not expect stops it (memory exhausted at start-up,
// a thread that cannot be created, an exception no one catches): one line in the error log and
// on stderr, and a non-zero exit code, so a service manager sees a failure and restarts it.
#pragma once

#include <string>

#include "app/exit_codes.h"

// Logs "Program ukoncen chybou: <what>", shows it on stderr (the message box of a headless
// program) and returns kFatalExit.
int EndOnFatalError(const std::string& what);

// From here on an exception that escapes a thread (or any other call of std::terminate) is
// logged in the same way before the process aborts.
void InstallFatalEndHandler();
