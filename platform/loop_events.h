// What wakes the main loop, one file per platform: a wake-up that other threads (and changed
// timers) set, the system's close requests (SIGTERM, SIGINT, SIGHUP on Linux; Ctrl+C,
// Ctrl+Break, a closed console, log-off and shutdown on Windows), and the one blocking wait
// over both and, where given, the caller's descriptor. On Windows the wait also ends for the
// thread's window messages while a native window asks for them.
#pragma once

#include "platform/event_wait.h"

namespace platform {

class LoopEvents {
 public:
  LoopEvents();
  ~LoopEvents();
  LoopEvents(const LoopEvents&) = delete;
  LoopEvents& operator=(const LoopEvents&) = delete;

  // Any thread.
  void Wake();
  // Clears a wake-up that was set.
  void ClearWake();

  // From now on the system's close requests come here instead of ending the process.
  void CatchCloseRequests();
  // True when a close request came since the last call.
  bool TakeCloseRequests();

  // Windows: while on, the wait also ends when the calling thread has window messages queued
  // (the native window's input, paint and timers); whoever runs the wait then runs the message
  // pump. Elsewhere there are no such messages and this does nothing.
  void WatchWindowMessages(bool on) { watch_messages_ = on; }

  struct Seen {
    bool woken = false;          // the wake-up was set (and is cleared)
    bool close_request = false;  // a close request came (and is taken)
    bool messages = false;       // window messages are queued (WatchWindowMessages)
    // The caller's descriptor: Ready or HungUp when it ended the wait; Events when the wait
    // was interrupted; TimedOut otherwise.
    WaitEnd watched = WaitEnd::TimedOut;
  };
  Seen Wait(Descriptor fd, Readiness what, int timeout_ms);

  // For a toolkit's event loop that watches them itself (-1 where there is none).
  Descriptor WakeDescriptor() const { return wake_; }
  Descriptor CloseDescriptor() const { return close_; }

 private:
  Descriptor wake_ = -1;
  Descriptor close_ = -1;
  bool watch_messages_ = false;
};

#if defined(_WIN32)
// Windows, any thread: a close request as the console's Ctrl+C makes one, for the loop that
// catches them (nothing when none does): what the service's STOP, SHUTDOWN and PRESHUTDOWN
// become.
void RequestClose();
#endif

}  // namespace platform
