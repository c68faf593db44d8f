// The one blocking wait of the program's main thread: until a descriptor is ready, the
// program's own events need serving, or a deadline. The serial waits block here, so a wait on
// a silent line sleeps through its whole time-out and still wakes for a click, a timer, a
// watcher's hand-over or a termination signal.
//
// Whoever runs the main thread's events installs the wait that watches them: the main loop
// (its wake-up and signal descriptors and its next timer), or the window's toolkit. Without one
// the descriptor alone is watched, and a wait without a descriptor sleeps on the program's clock
// (the virtual clock in tests).
#pragma once

#include <cstdint>

namespace platform {

// What a wait watches besides the program's events: a file descriptor on POSIX systems, the
// handle of a waitable object (an event that an overlapped operation sets) on Windows.
// Negative: nothing.
using Descriptor = std::intptr_t;

enum class Readiness { Input, Output };

enum class WaitEnd {
  Ready,     // the descriptor is ready
  HungUp,    // the descriptor reports a hang-up or an error, and no input
  Events,    // the program's own events need serving
  TimedOut,  // the time-out passed
};

class EventWait {
 public:
  virtual ~EventWait() = default;
  // fd < 0: no descriptor, only the events and the time-out. timeout_ms -1: no limit.
  virtual WaitEnd Wait(Descriptor fd, Readiness what, int timeout_ms) = 0;
};

// Installs the wait of the main thread's events (nullptr: none); returns the one it replaces.
EventWait* UseEventWait(EventWait* wait);

WaitEnd WaitForDescriptor(Descriptor fd, Readiness what, int timeout_ms);

// Sleeps for timeout_ms unless the program's events need serving first.
WaitEnd WaitForEvents(int timeout_ms);

// Waits on the one descriptor alone (poll(), WaitForSingleObject); an interrupted wait answers
// Events. The waits above use it and so do the event waits that add descriptors of their own.
WaitEnd PollDescriptor(Descriptor fd, Readiness what, int timeout_ms);

// The wait where no events are watched (no EventWait installed, or a thread other than the
// main one): the descriptor alone, or without one the program's clock.
WaitEnd WaitWithoutEvents(Descriptor fd, Readiness what, int timeout_ms);

}  // namespace platform
