/*
 * Joins the system's part of the lock name with KALMIRA_INSTANCE, and words the hint for a lock
 * already held. With KALMIRA_INSTANCE=rig2 the name ends in "-rig2"; an empty value counts as
 * unset in both.
 */
#include "app/single_instance.h"

#include <cstdlib>

std::string SingleInstance::LockName(Kind kind) {
  std::string name = SystemLockName(kind);
  const char* instance = std::getenv("KALMIRA_INSTANCE");
  if (instance != nullptr && instance[0] != '\0') name += std::string("-") + instance;
  return name;
}

std::string SingleInstance::AlreadyRunningHint() {
  const char* instance = std::getenv("KALMIRA_INSTANCE");
  const std::string now = instance != nullptr && instance[0] != '\0'
                              ? std::string("KALMIRA_INSTANCE is \"") + instance + "\""
                              : std::string("KALMIRA_INSTANCE is unset");
  // LockName() takes its default kind, so the hint names the program's lock.
  return "another Kalmira holds the single-instance lock \"" + LockName() +
         "\": one runs at a time per user and instance name (" + now +
         "); to run another beside it, give it KALMIRA_INSTANCE=NAME, its own settings file "
         "(--ini) and its own start folder";
}
