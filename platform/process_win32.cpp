#include "platform/process.h"

#include <windows.h>

#include <cstdlib>

#include "platform/file_system.h"

namespace platform {

std::string ProgramFilePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: a longer path than MAX_PATH
  }
}

std::string PerUserSettingsFolder() {
  const char* roaming = std::getenv("APPDATA");
  std::string folder = std::string(roaming != nullptr ? roaming : "") + "\\kalmira";
  MakeFolder(folder);
  return folder;
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

// The full path of an existing file; links are not followed (the callers name devices and
// files, not junctions).
std::string CanonicalPath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full || !FileExists(full)) return {};
  return std::string(full, n);
}

RaisedProcessPriority::RaisedProcessPriority(bool wanted) {
  if (!wanted) return;
  previous_ = static_cast<long>(GetPriorityClass(GetCurrentProcess()));
  raised_ = previous_ != 0 && SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
}

RaisedProcessPriority::~RaisedProcessPriority() {
  if (raised_) SetPriorityClass(GetCurrentProcess(), static_cast<DWORD>(previous_));
}

void LowerThisThreadPriority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace platform
