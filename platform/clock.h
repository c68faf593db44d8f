// The program's one clock: the 32-bit millisecond tick, millisecond sleeps and the
// high-resolution counter behind the microsecond delays of the line direction.
//
// Production reads the system's monotonic clock (CLOCK_MONOTONIC; on Windows GetTickCount and
// QueryPerformanceCounter). Tests install a VirtualClock, which advances only when
// the code waits, so "11700 µs before RTS drops" is checked exactly and in no real time.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // High-resolution counter and its counts per second.
  virtual uint64_t Counter() = 0;
  virtual uint64_t CounterFrequency() = 0;

  // Millisecond tick that wraps at 2^32, like GetTickCount.
  virtual uint32_t TickMs() = 0;

  // Gives up the CPU for about ms milliseconds.
  virtual void SleepMs(uint32_t ms) = 0;

  // Returns once Counter() >= deadline; exact to a few microseconds.
  virtual void WaitUntilCounter(uint64_t deadline) = 0;

  // Gives up the CPU until Counter() >= deadline, without spinning: may return the kernel's
  // wake-up latency late (tens of microseconds).
  virtual void SleepUntilCounter(uint64_t deadline) = 0;
};

// The clock every wait of the program uses. Never null.
Clock& CurrentClock();

// The system's clock (one file per platform).
Clock& SystemClock();

// Installs another clock (nullptr restores the system clock); returns the one it replaces.
Clock* UseClock(Clock* clock);

inline uint32_t TickMs() {
  return CurrentClock().TickMs();
}
inline void SleepMs(uint32_t ms) {
  CurrentClock().SleepMs(ms);
}
inline uint64_t Counter() {
  return CurrentClock().Counter();
}
inline uint64_t CounterFrequency() {
  return CurrentClock().CounterFrequency();
}

// Tick comparisons go through the signed difference so that they hold across the wrap
// of the 32-bit tick (every 49.7 days).
inline int32_t TickDiff(uint32_t later, uint32_t earlier) {
  return static_cast<int32_t>(later - earlier);
}
inline bool TickReached(uint32_t now, uint32_t deadline) {
  return TickDiff(now, deadline) >= 0;
}

// Asks the system for fine sleeps: on Linux a timer slack of 1 µs for the calling thread, on
// Windows a timer resolution of 1 ms for the process (once each).
void UseFineTimerSlack();

// Waits until the counter has advanced by us microseconds and at least one count:
// ticks = us * f / 1000000 in unsigned 64-bit arithmetic, deadline = start + ticks + 1.
void DelayMicroseconds(uint32_t us);

}  // namespace platform
