#pragma once

#include "core/line_simulator.h"
#include "program/pty_link.h"

namespace orvane_sim {

// Runs the line in real time until a signal arrives on `signal_fd`: reads what the PC sends,
// lets the simulator act, and writes each answer byte when its time on the wire is over.
// Returns the process exit code.
int run_line(const PtyLink& link, LineSimulator& line, int signal_fd);

}  // namespace orvane_sim
