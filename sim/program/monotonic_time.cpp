/*
 * Reads CLOCK_MONOTONIC as a nanosecond count and sleeps until absolute instants on that clock.
 */
#include "program/monotonic_time.h"

#include <cerrno>

namespace orvane_sim {

SimTime monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return SimTime{static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec};
}

timespec to_timespec(SimTime t) {
  const std::int64_t ns = t.count();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  return ts;
}

void sleep_until(SimTime t) {
  const timespec ts = to_timespec(t);
  // A signal can cut the sleep short; the deadline is absolute, so retrying does not lengthen it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace orvane_sim
