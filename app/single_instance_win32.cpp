#include "app/single_instance.h"

#include <windows.h>

// In the machine's namespace, not the session's: the service (session 0) and the tray program of
// whoever is logged on see each other, as the COM ports they would share are the machine's.
std::string SingleInstance::SystemLockName(Kind kind) {
  return std::string("Global\\") + BaseName(kind);
}

// The mutex is never waited for: that it exists is the answer. Its handle closes with the
// process, however the process ends.
SingleInstance::SingleInstance(Kind kind) {
  const std::string name = LockName(kind);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
    // It exists, made by someone whose mutex we may not open: the service's or another
    // user's Kalmira runs.
    outcome_ = Outcome::AlreadyRunning;
    return;
  }
  if (mutex == nullptr) {
    failure_ = "the single-instance mutex \"" + name + "\" cannot be made: Windows error " +
               std::to_string(GetLastError());
    return;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    outcome_ = Outcome::AlreadyRunning;
    return;
  }
  held_ = reinterpret_cast<std::intptr_t>(mutex);
  outcome_ = Outcome::Acquired;
}

SingleInstance::~SingleInstance() {
  if (held_ != -1) CloseHandle(reinterpret_cast<HANDLE>(held_));
}
