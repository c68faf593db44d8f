/*
 * Derives the wrapping 32-bit millisecond tick from the nanosecond count, and waits by jumping
 * ahead.
 */
#include "platform/virtual_clock.h"

namespace platform {

VirtualClock::VirtualClock(uint32_t start_tick) : start_tick_(start_tick) {}

uint32_t VirtualClock::TickMs() {
  // The sum wraps: a start of 4294967295 and 2'500'000 ns give tick 1.
  return start_tick_ + static_cast<uint32_t>(now_ns_ / 1'000'000u);
}

void VirtualClock::WaitUntilCounter(uint64_t deadline) {
  AdvanceTo(deadline);
}

}  // namespace platform
