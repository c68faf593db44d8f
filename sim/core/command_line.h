#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fault_plan.h"
#include "core/line_simulator.h"
#include "core/simulated_terminal.h"

namespace orvane_sim {

struct SimOptions {
  std::string link;
  std::vector<TerminalSetup> terminals;
  LineTiming timing;
  TerminalProfile profile;
  FaultPlan faults;
  std::string capture;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

struct ParsedCommandLine {
  std::optional<SimOptions> options;  // empty on an error
  std::string error;                  // one line naming the option at fault
};

// Reads the arguments after the program name. "--name value" and "--name=value" both work.
ParsedCommandLine parse_command_line(const std::vector<std::string_view>& args);

std::string help_text();

}  // namespace orvane_sim
