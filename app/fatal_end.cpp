#include "app/fatal_end.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/kalmira_core.h"
#include "config/working_settings.h"
#include "status/status_files.h"

namespace {

// One line in the log and on stderr.
void ReportFatal(const std::string& what) {
  const std::string line = "Program ukoncen chybou: " + what;
  // An error before the core ran has no start directory yet: the log goes where it would.
  if (StartDirectory.empty()) StartDirectory = CaptureStartDirectory();
  WriteErrorLog(line);
  std::fprintf(stderr, "kalmira: %s\n", line.c_str());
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
  ReportFatal(what);
  std::abort();
}

}  // namespace

int EndOnFatalError(const std::string& what) {
  ReportFatal(what);
  return kFatalExit;
}

void InstallFatalEndHandler() {
  std::set_terminate(OnTerminate);
}
