#include <windows.h>

#include "platform/event_wait.h"

namespace platform {

// The descriptor is a waitable handle: signalled is ready, whichever readiness was asked for
// (the driver hands over the event of the operation that tells it).
WaitEnd PollDescriptor(Descriptor fd, Readiness, int timeout_ms) {
  const DWORD limit = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  switch (WaitForSingleObject(reinterpret_cast<HANDLE>(fd), limit)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      return WaitEnd::Ready;
    case WAIT_TIMEOUT:
      return WaitEnd::TimedOut;
    default:
      return WaitEnd::HungUp;  // a handle that cannot be waited on
  }
}

}  // namespace platform
