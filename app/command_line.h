// The program's command line, read into what it asks for.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  bool headless = false;
  bool help = false;              // --help, -h
  bool version = false;           // --version
  std::string ini;                // --ini FILE, --ini=FILE; empty: the usual choice
  bool show_settings = false;     // --show-settings
  std::vector<std::string> sets;  // --set NAME=VALUE, in order
  // --probe [COMn|DEVICE ...] [--baud all|RATE] [--addresses A-B] [--json]
  bool probe = false;
  std::vector<std::string> probe_lines;  // the words that are no option, in order
  std::string baud;                      // empty: the settings' rate
  std::string addresses;                 // empty: 1-255
  bool json = false;
  std::string trace;  // --trace FILE
  // Windows' service: --service (run under the Service Control Manager), --install-service,
  // --remove-service.
  enum class Service { None, Run, Install, Remove };
  Service service = Service::None;
  std::string error;              // what is wrong with the command line; empty when nothing
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);
