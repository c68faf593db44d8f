#include <poll.h>

#include "platform/clock.h"
#include "platform/event_wait.h"

namespace platform {

WaitEnd PollDescriptor(Descriptor fd, Readiness what, int timeout_ms) {
  UseFineTimerSlack();
  pollfd watch{static_cast<int>(fd),
               static_cast<short>(what == Readiness::Input ? POLLIN : POLLOUT), 0};
  const int ready = poll(&watch, 1, timeout_ms);
  // An interrupted wait is no time-out: the caller looks at its deadline again.
  if (ready < 0) return WaitEnd::Events;
  if (ready == 0) return WaitEnd::TimedOut;
  if ((watch.revents & watch.events) != 0) return WaitEnd::Ready;
  return WaitEnd::HungUp;
}

}  // namespace platform
