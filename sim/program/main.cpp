// orvane-sim: one simulated RS-485 terminal line on a pseudo-terminal.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "core/line_simulator.h"
#include "program/capture_file.h"
#include "program/line_runner.h"
#include "program/monotonic_time.h"
#include "program/pty_link.h"

namespace {

using orvane_sim::ClockFields;

// The terminals start with the host's local time, as if someone had set them that morning.
ClockFields local_clock() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  ClockFields f;
  f.year2 = t.tm_year % 100;
  f.month = t.tm_mon + 1;
  f.day = t.tm_mday;
  f.weekday = t.tm_wday == 0 ? 7 : t.tm_wday;
  f.hour = t.tm_hour;
  f.minute = t.tm_min;
  f.second = t.tm_sec > 59 ? 59 : t.tm_sec;
  return f;
}

std::string describe_line(const orvane_sim::SimOptions& o, const std::string& device) {
  std::string text = o.link + " -> " + device + ", " + std::to_string(o.timing.baud) + " baud";
  for (const orvane_sim::TerminalSetup& t : o.terminals) {
    text += ", terminal " + std::to_string(t.address) +
            (t.mode == orvane_sim::TerminalMode::master ? " MASTER" : " SLAVE");
  }
  return text;
}

}  // namespace

namespace {
constexpr int kSimulatorNice = -10;
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const orvane_sim::ParsedCommandLine parsed = orvane_sim::parse_command_line(args);
  if (!parsed.options) {
    std::fprintf(stderr, "orvane-sim: %s\n(orvane-sim --help explains the options)\n",
                 parsed.error.c_str());
    return 2;
  }
  const orvane_sim::SimOptions& options = *parsed.options;
  if (options.help) {
    std::fputs(orvane_sim::help_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("orvane-sim %s\n", ORVANE_SIM_VERSION);
    return 0;
  }

  // The terminals it plays are hardware: they answer on time whatever the PC is doing. On a busy
  // machine a simulator scheduled late would answer late and look like a fault of the program
  // under test, so it asks for a higher priority where the system allows (root, or a raised
  // RLIMIT_NICE); elsewhere it runs as it is.
  setpriority(PRIO_PROCESS, 0, kSimulatorNice);

  // Signals arrive through a descriptor, so the wait in poll() sees them and no handler runs
  // in the middle of the line's work.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  const int signal_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd < 0) {
    std::fprintf(stderr, "orvane-sim: signalfd: %s\n", std::strerror(errno));
    return 1;
  }
  // Absolute sleeps wake within microseconds of their deadline instead of the default 50 µs slack.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  std::string error;
  std::optional<orvane_sim::PtyLink> link =
      orvane_sim::PtyLink::create(options.link, options.timing.baud, error);
  if (!link) {
    std::fprintf(stderr, "orvane-sim: %s\n", error.c_str());
    close(signal_fd);
    return 1;
  }

  const orvane_sim::SimTime start = orvane_sim::monotonic_now();
  orvane_sim::CaptureWriter capture(start, options.verbose);
  const std::string description = describe_line(options, link->device());
  if (!options.capture.empty() &&
      !capture.open(options.capture, "orvane-sim capture: " + description)) {
    std::fprintf(stderr, "orvane-sim: %s: %s\n", options.capture.c_str(), std::strerror(errno));
    close(signal_fd);
    return 1;
  }

  orvane_sim::LineSimulator line(options.timing, options.faults, options.profile, options.terminals,
                                 local_clock(), start);
  line.set_event_sink([&capture](const orvane_sim::LineEvent& e) { capture.write(e); });

  std::printf("orvane-sim: line ready: %s\n", description.c_str());
  std::fflush(stdout);

  const int code = orvane_sim::run_line(*link, line, signal_fd);
  close(signal_fd);
  return code;
}
