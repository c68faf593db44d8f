#include "app/single_instance.h"

#include <cstdlib>

std::string SingleInstance::LockName() {
  std::string name = SystemLockName();
  const char* instance = std::getenv("KALMIRA_INSTANCE");
  if (instance != nullptr && instance[0] != '\0') name += std::string("-") + instance;
  return name;
}
