// The program file of a build without a window: the operator is told to start it headless.
#include <cstdio>

#include "app/window/run_windowed.h"

int RunWindowed(int, char**, const SettingsFile&) {
  std::fprintf(stderr, "kalmira: this build has no window; start it with --headless\n");
  return 2;
}
