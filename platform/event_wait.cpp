#include "platform/event_wait.h"

#include "platform/clock.h"

namespace platform {
namespace {

EventWait* current_wait = nullptr;

}  // namespace

EventWait* UseEventWait(EventWait* wait) {
  EventWait* previous = current_wait;
  current_wait = wait;
  return previous;
}

WaitEnd WaitWithoutEvents(Descriptor fd, Readiness what, int timeout_ms) {
  if (fd >= 0) return PollDescriptor(fd, what, timeout_ms);
  // Nothing but the time can end this wait: on the program's clock, so a test's virtual clock
  // jumps instead of the test sleeping. A wait without a limit and without events would never
  // end; it sleeps a millisecond and lets its caller look again.
  CurrentClock().SleepMs(timeout_ms < 0 ? 1u : static_cast<uint32_t>(timeout_ms));
  return WaitEnd::TimedOut;
}

WaitEnd WaitForDescriptor(Descriptor fd, Readiness what, int timeout_ms) {
  if (current_wait != nullptr) return current_wait->Wait(fd, what, timeout_ms);
  return WaitWithoutEvents(fd, what, timeout_ms);
}

WaitEnd WaitForEvents(int timeout_ms) {
  return WaitForDescriptor(-1, Readiness::Input, timeout_ms);
}

}  // namespace platform
