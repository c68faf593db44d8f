#include "app/single_instance.h"

#include <windows.h>

std::string SingleInstance::SystemLockName() {
  return "Kalmiraprogram";
}

// The mutex is never waited for: that it exists is the answer. Its handle closes with the
// process, however the process ends.
SingleInstance::SingleInstance() {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, LockName().c_str());
  if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
    // It exists, made by someone whose mutex we may not open: another user's, not ours.
    failure_ = "the single-instance mutex \"" + LockName() + "\" is held by another user";
    return;
  }
  if (mutex == nullptr) {
    failure_ = "the single-instance mutex \"" + LockName() + "\" cannot be made: Windows error " +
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
