#pragma once

#include <chrono>

namespace orvane_sim {

// One time line for the whole simulated line, in nanoseconds from an arbitrary origin. The
// program feeds it CLOCK_MONOTONIC; tests feed chosen instants, so the core never waits itself.
using SimTime = std::chrono::nanoseconds;

}  // namespace orvane_sim
