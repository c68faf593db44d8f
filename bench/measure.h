// Wall and CPU time of a piece of work, for the benchmarks' ratios.
#pragma once

#include <sys/resource.h>

#include "platform/clock.h"

namespace bench {

inline double WallSeconds() {
  return static_cast<double>(platform::Counter()) / 1e9;
}

// RUSAGE_THREAD for the calling thread, RUSAGE_SELF for the whole process.
inline double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Span {
  double wall = 0;
  double cpu = 0;
  double Ratio() const { return wall > 0 ? cpu / wall : 0; }
};

template <typename Work>
Span Measure(int who, Work work) {
  const double wall0 = WallSeconds();
  const double cpu0 = CpuSeconds(who);
  work();
  return {WallSeconds() - wall0, CpuSeconds(who) - cpu0};
}

}  // namespace bench
