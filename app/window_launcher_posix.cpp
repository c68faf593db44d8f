// Linux: the window is a program of its own, kalmira-window (Qt), installed beside kalmira by
// the window's package, so that a server runs kalmira, its service and its client without the
// GUI libraries. Started without --headless, kalmira becomes that program (exec: the same
// process, arguments and environment); it chooses the same settings file (its main takes the
// name kalmira.ini beside itself, as kalmira does).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/run_windowed.h"
#include "platform/file_system.h"
#include "platform/process.h"

int RunWindowed(int argc, char** argv, const SettingsFile&) {
  std::string program = platform::ProgramFilePath();
  if (program.empty()) program = argv[0];
  const std::string window = platform::FolderOf(program) + "/kalmira-window";
  std::vector<char*> words(argv, argv + argc);
  words.push_back(nullptr);
  execv(window.c_str(), words.data());
  const int error = errno;
  if (error == ENOENT) {
    std::fprintf(stderr,
                 "kalmira: the window is not installed (%s; Debian: the package kalmira, beside "
                 "kalmira-server); kalmira --headless runs without it\n",
                 window.c_str());
  } else {
    std::fprintf(stderr, "kalmira: cannot start the window %s: %s\n", window.c_str(),
                 std::strerror(error));
  }
  return kUsageExit;
}
