#pragma once

#include <time.h>

#include "core/sim_time.h"

namespace orvane_sim {

// CLOCK_MONOTONIC as the simulator's time line, and back for absolute sleeps.
SimTime monotonic_now();
timespec to_timespec(SimTime t);

// Sleeps until the absolute instant `t` on CLOCK_MONOTONIC (no drift from repeated sleeps).
void sleep_until(SimTime t);

}  // namespace orvane_sim
