// The Windows clock: GetTickCount for the 32-bit tick, QueryPerformanceCounter for the
// microsecond delays, Sleep for the rest at the 1 ms timer resolution asked of the system.
#include <windows.h>
// After windows.h, whose types it uses.
#include <timeapi.h>

#include "platform/clock.h"

namespace platform {
namespace {

// Sleep wakes up to one timer period (1 ms once asked for) late; the last stretch of an exact
// delay is spun.
constexpr uint64_t kSpinStretchUs = 2000;

uint64_t PerformanceCounter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart);
}

uint64_t PerformanceFrequency() {
  static const uint64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<uint64_t>(f.QuadPart);
  }();
  return frequency;
}

// Whole milliseconds until the counter reaches the deadline, rounded up.
DWORD MillisecondsUntil(uint64_t deadline) {
  const uint64_t now = PerformanceCounter();
  if (deadline <= now) return 0;
  const uint64_t f = PerformanceFrequency();
  return static_cast<DWORD>(((deadline - now) * 1000u + f - 1) / f);
}

class SystemClockImpl final : public Clock {
 public:
  uint64_t Counter() override { return PerformanceCounter(); }
  uint64_t CounterFrequency() override { return PerformanceFrequency(); }
  uint32_t TickMs() override { return GetTickCount(); }

  void SleepMs(uint32_t ms) override {
    UseFineTimerSlack();
    Sleep(ms);
  }

  void SleepUntilCounter(uint64_t deadline) override {
    UseFineTimerSlack();
    const DWORD ms = MillisecondsUntil(deadline);
    if (ms > 0) Sleep(ms);
  }

  void WaitUntilCounter(uint64_t deadline) override {
    UseFineTimerSlack();
    const uint64_t stretch = kSpinStretchUs * PerformanceFrequency() / 1'000'000u;
    if (deadline > PerformanceCounter() + stretch) SleepUntilCounter(deadline - stretch);
    while (PerformanceCounter() < deadline) {
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static SystemClockImpl clock;
  return clock;
}

// The default timer period (15.6 ms) would make every sleep and every serial wait that late.
// Asked once for the whole process and kept until it ends.
void UseFineTimerSlack() {
  static const bool asked = timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)asked;
}

}  // namespace platform
