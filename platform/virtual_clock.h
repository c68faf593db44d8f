// A clock for tests: time stands still until the code under test waits, and then jumps by
// exactly the wait. Counts are nanoseconds, like the system clock's.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform {

class VirtualClock final : public Clock {
 public:
  // The tick starts at start_tick, so tests can put the 32-bit wrap just ahead.
  explicit VirtualClock(uint32_t start_tick = 1000);

  uint64_t Counter() override { return now_ns_; }
  uint64_t CounterFrequency() override { return 1'000'000'000u; }
  uint32_t TickMs() override;
  void SleepMs(uint32_t ms) override { Advance(uint64_t{ms} * 1'000'000u); }
  void WaitUntilCounter(uint64_t deadline) override;
  void SleepUntilCounter(uint64_t deadline) override { AdvanceTo(deadline); }

  // Moves time forward, as a wait would.
  void Advance(uint64_t ns) { now_ns_ += ns; }
  void AdvanceTo(uint64_t ns) {
    if (ns > now_ns_) now_ns_ = ns;
  }

  uint64_t NowNs() const { return now_ns_; }
  uint64_t NowUs() const { return now_ns_ / 1000u; }

 private:
  uint32_t start_tick_;
  uint64_t now_ns_ = 0;
};

// Installs a VirtualClock for the life of the object.
class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(uint32_t start_tick = 1000)
      : clock_(start_tick), previous_(UseClock(&clock_)) {}
  ~ScopedVirtualClock() { UseClock(previous_); }
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

  VirtualClock& operator*() { return clock_; }
  VirtualClock* operator->() { return &clock_; }

 private:
  VirtualClock clock_;
  Clock* previous_;
};

}  // namespace platform
