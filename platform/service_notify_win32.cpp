#include "platform/service_notify.h"

namespace platform {

// Windows has no such manager to tell: nothing is sent.
bool NotifyServiceManager(const std::string&) {
  return false;
}

}  // namespace platform
