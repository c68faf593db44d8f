/*
 * Refuses all three service options alike: a message on stderr and kUsageExit, without ever
 * calling the headless program it is handed.
 */
#include <cstdio>

#include "app/exit_codes.h"
#include "app/windows_service.h"

namespace {

int NotHere() {
  std::fputs(
      "kalmira: the service options are Windows'; here the systemd units run kalmira "
      "--headless\n",
      stderr);
  return kUsageExit;
}

}  // namespace

int RunAsService(const std::function<int()>&) {
  return NotHere();
}

int InstallService(const SettingsFile&) {
  return NotHere();
}

int RemoveService() {
  return NotHere();
}
