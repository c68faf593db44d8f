// Kalmira's program entry: one instance, the core built, the message loop, the shutdown.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/fatal_end.h"
#include "app/headless_desk.h"
#include "app/kalmira_core.h"
#include "app/single_instance.h"
#include "app/window/run_windowed.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "platform/event_wait.h"
#include "platform/main_loop.h"
#include "platform/message_pump.h"
#include "station/line_guard.h"

namespace {

constexpr const char* kVersion = "Kalmira 5.0";
constexpr int kSecondInstanceExit = 255;  // the -1 of the Windows program
constexpr int kUsageExit = 2;

const char* const kUsage =
    "Usage: kalmira [--headless] [--ini FILE] [--help] [--version]\n"
    "\n"
    "Links this PC with up to four ORVANE canteen terminals on RS-485 serial lines. It sends\n"
    "the commands of request files that another application drops into the data folder, and\n"
    "writes the outcome to the output file, the status file mavlon.sta and errorlog.txt.\n"
    "\n"
    "  --headless  run without a window and without a tray icon (no display needed); message\n"
    "              boxes go to stderr, one line each; SIGTERM, SIGINT or SIGHUP stop the program\n"
    "              in order (\"Stop programu\" in the log, exit code 0)\n"
    "  --ini FILE  the settings file (default: the program file's path with the extension\n"
    "              \".ini\"); COM port n opens the device of key COMn in section [Porty], else\n"
    "              /dev/ttyS<n-1>\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "The error log is written to the directory the program is started in. Serial devices need\n"
    "the user to be in the dialout group; no administrator rights are needed.\n";

platform::MainLoop* main_loop = nullptr;

std::string DefaultIniPath(const char* argv0) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0);
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + ".ini";
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  std::string ini_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--ini" && i + 1 < argc) {
      ini_path = argv[++i];
    } else if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("%s\n", kVersion);
      return 0;
    } else {
      std::fprintf(stderr, "kalmira: unknown argument '%s'\n%s", arg.c_str(), kUsage);
      return kUsageExit;
    }
  }
  if (ini_path.empty()) ini_path = DefaultIniPath(argv[0]);
  if (!headless) return RunWindowed(argc, argv, ini_path);

  InstallFatalEndHandler();
  HeadlessDesk desk;
  platform::UseDesk(&desk);
  SingleInstance instance;
  if (instance.Result() == SingleInstance::Outcome::AlreadyRunning) {
    desk.MessageBox(CzechText(TextId::CaptionPozorStars), CzechText(TextId::AlreadyRunning));
    return kSecondInstanceExit;
  }
  if (!instance.Acquired()) {
    std::fprintf(stderr, "kalmira: %s\n", instance.Failure().c_str());
    return kFatalExit;
  }

  platform::MainLoop loop;
  main_loop = &loop;
  platform::SetMessagePump([] { main_loop->DispatchPending(); });
  // Serial waits sleep in the loop's own wait, which also ends for the loop's events.
  platform::UseEventWait(&loop);
  loop.SetHoldBack([] { return LineGuard::Busy(); });
  LineGuard::WhenFreed([] { main_loop->LineFreed(); });
  // A signal is a confirmed close: the running batch ends before its next line.
  loop.CatchTerminationSignals([&loop] {
    StopRequested = true;
    loop.Quit();
  });

  int exit_code = 0;
  try {
    KalmiraCore core(ini_path, loop);
    core.FormCreate();
    loop.Run();
    core.FormDestroy();
  } catch (const std::exception& error) {
    exit_code = EndOnFatalError(error.what());
  } catch (...) {
    exit_code = EndOnFatalError("?");
  }
  LineGuard::WhenFreed(nullptr);
  platform::UseEventWait(nullptr);
  platform::SetMessagePump(nullptr);
  main_loop = nullptr;
  return exit_code;
}
