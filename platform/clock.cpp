/*
 * Routes delays through one replaceable process-wide clock pointer.
 */
#include "platform/clock.h"

namespace platform {
namespace {

Clock* current_clock = nullptr;  // the system clock

}  // namespace

Clock& CurrentClock() {
  return current_clock != nullptr ? *current_clock : SystemClock();
}

Clock* UseClock(Clock* clock) {
  // Never null: with no clock installed this is the system clock.
  Clock* previous = &CurrentClock();
  current_clock = clock;
  return previous;
}

void DelayMicroseconds(uint32_t us) {
  Clock& clock = CurrentClock();
  uint64_t start = clock.Counter();
  uint64_t ticks = uint64_t{us} * clock.CounterFrequency() / 1'000'000u;
  // The division rounds down, so one more count covers the lost fraction: 1 µs at 1,500,000
  // counts/s waits 2.
  clock.WaitUntilCounter(start + ticks + 1);
}

}  // namespace platform
