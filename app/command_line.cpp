/*
 * Turns the argument list into a CommandLine in two stages. The loop handles the words from left
 * to right and stops at the first error; the checks after it judge which options may stand
 * together, so their order on the command line does not matter. Problems are reported only through
 * the error field, which a caller has to test before using the rest.
 */
#include "app/command_line.h"

namespace {

// "--ini FILE" or "--ini=FILE": the value, advancing past it; false when it is missing.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& option,
               std::string& value, std::string& error) {
  // This reference keeps naming the option's own element even after i moves on to the value.
  const std::string& arg = args[i];
  if (arg.size() > option.size() && arg.compare(0, option.size() + 1, option + "=") == 0) {
    value = arg.substr(option.size() + 1);
  } else if (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) {
    // A next word that starts with "--" is taken as another option, so "--ini --json" reports a
    // missing value. Such a value can still be given as "--ini=--json".
    value = args[++i];
  } else {
    value.clear();
  }
  // Catches both the missing word and an empty value, as in "--ini=".
  if (value.empty()) {
    error = option + " needs a value";
    return false;
  }
  return true;
}

// The "=" is part of the comparison, so a longer name such as "--initial" does not pass for
// "--ini".
bool Is(const std::string& arg, const std::string& option) {
  return arg == option || arg.compare(0, option.size() + 1, option + "=") == 0;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 0; i < args.size() && line.error.empty(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--headless") {
      line.headless = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (Is(arg, "--ini")) {
      if (!TakeValue(args, i, "--ini", line.ini, line.error)) line.error += " (--ini FILE)";
    } else if (arg == "--service") {
      line.service = CommandLine::Service::Run;
    } else if (arg == "--install-service") {
      line.service = CommandLine::Service::Install;
    } else if (arg == "--remove-service") {
      line.service = CommandLine::Service::Remove;
    } else if (arg == "--show-settings") {
      line.show_settings = true;
    } else if (Is(arg, "--set")) {
      std::string assignment;
      if (!TakeValue(args, i, "--set", assignment, line.error)) {
        line.error += " (--set NAME=VALUE)";
      } else if (assignment.find('=') == std::string::npos || assignment[0] == '=') {
        line.error = "--set " + assignment + ": expected NAME=VALUE";
      } else {
        line.sets.push_back(assignment);
      }
    } else if (arg == "--probe") {
      line.probe = true;
    } else if (Is(arg, "--baud")) {
      if (!TakeValue(args, i, "--baud", line.baud, line.error)) line.error += " (--baud all|RATE)";
    } else if (Is(arg, "--addresses")) {
      if (!TakeValue(args, i, "--addresses", line.addresses, line.error)) {
        line.error += " (--addresses A-B)";
      }
    } else if (arg == "--json") {
      line.json = true;
    } else if (Is(arg, "--trace")) {
      if (!TakeValue(args, i, "--trace", line.trace, line.error)) line.error += " (--trace FILE)";
    } else if (arg.compare(0, 1, "-") != 0) {
      // Kept without an error for now, since --probe may still follow: "COM3 --probe" is accepted,
      // "COM3" alone is refused below.
      line.probe_lines.push_back(arg);
    } else {
      line.error = "unknown argument '" + arg + "'";
    }
  }
  if (!line.error.empty()) return line;
  if (!line.probe && (!line.probe_lines.empty() || !line.baud.empty() ||
                      !line.addresses.empty() || line.json)) {
    line.error = !line.probe_lines.empty()
                     ? "unknown argument '" + line.probe_lines.front() + "'"
                     : std::string("--baud, --addresses and --json go with --probe");
  } else if (line.probe && (line.show_settings || !line.sets.empty() ||
                            line.service != CommandLine::Service::None || !line.trace.empty())) {
    line.error = "--probe goes alone (with --ini, its lines, --baud, --addresses and --json)";
  }
  return line;
}
