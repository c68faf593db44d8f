// The program's exit codes, whichever way it runs (window, headless, service).
#pragma once

// A command line it cannot use, or a way to run that is not there (no display, --service not
// started by the Service Control Manager).
constexpr int kUsageExit = 2;
// Stopped by an error: a fatal exception, a single-instance lock that cannot be taken.
constexpr int kFatalExit = 1;
// Another Kalmira runs already: the -1 of the Windows program.
constexpr int kSecondInstanceExit = 255;
