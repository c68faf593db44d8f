#include "app/fatal_end.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/kalmira_core.h"
#include "config/working_settings.h"
#include "status/status_files.h"

namespace {

std::string FatalLine(const std::string& what) {
  return "Program ukoncen chybou: " + what;
}

void LogWhereTheLogIs(const std::string& line) {
  // An error before the core ran has no start directory yet: the log goes where it would.
  if (StartDirectory.empty()) StartDirectory = CaptureStartDirectory();
  WriteErrorLog(line);
}

[[noreturn]] void OnTerminate() {
  std::string what = "neosetrena vyjimka";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      what += std::string(": ") + error.what();
    } catch (...) {
    }
  }
  const std::string line = FatalLine(what);
  LogWhereTheLogIs(line);
  std::fprintf(stderr, "kalmira: %s\n", line.c_str());
  std::abort();
}

}  // namespace

int EndOnFatalError(const std::string& what) {
  const std::string line = FatalLine(what);
  LogWhereTheLogIs(line);
  std::fprintf(stderr, "kalmira: %s\n", line.c_str());
  return kFatalExit;
}

void InstallFatalEndHandler() {
  std::set_terminate(OnTerminate);
}
