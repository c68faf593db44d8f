#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace platform {
namespace {

// clock_nanosleep wakes 25 to 65 µs late in the median on the machines we measured, and a
// few hundred µs late at the 99th percentile. Sleeping until this much before the deadline
// and spinning the rest keeps the delay exact while the CPU sleeps through the bulk.
constexpr uint64_t kSpinStretchNs = 500'000;

uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

void SleepUntilNs(uint64_t deadline) {
  timespec at{static_cast<time_t>(deadline / 1'000'000'000u),
              static_cast<long>(deadline % 1'000'000'000u)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

class SystemClockImpl final : public Clock {
 public:
  uint64_t Counter() override { return MonotonicNs(); }
  uint64_t CounterFrequency() override { return 1'000'000'000u; }
  uint32_t TickMs() override { return static_cast<uint32_t>(MonotonicNs() / 1'000'000u); }

  void SleepMs(uint32_t ms) override {
    UseFineTimerSlack();
    SleepUntilNs(MonotonicNs() + uint64_t{ms} * 1'000'000u);
  }

  void SleepUntilCounter(uint64_t deadline) override {
    UseFineTimerSlack();
    if (deadline > MonotonicNs()) SleepUntilNs(deadline);
  }

  void WaitUntilCounter(uint64_t deadline) override {
    UseFineTimerSlack();
    uint64_t now = MonotonicNs();
    if (deadline > now + kSpinStretchNs) SleepUntilNs(deadline - kSpinStretchNs);
    while (MonotonicNs() < deadline) {
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static SystemClockImpl clock;
  return clock;
}

// The kernel's default timer slack (50 µs) would make every sleep and every 1 ms poll of the
// serial waits that much late; a thread that times a line asks for 1 µs once.
void UseFineTimerSlack() {
  thread_local bool done = false;
  if (!done) {
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);  // nanoseconds
    done = true;
  }
}

}  // namespace platform
