// The program at rest: the real kalmira binary with two connected SLAVE terminals on one
// orvane-sim line, no request, for 60 s (the watcher ticking, a request check about every
// 1.1 s, a re-detection of both terminals about every 10 s), first headless, then with its
// window on Qt's offscreen platform. Prints, measured in this one run, for each:
//  1. kalmira's CPU time over wall time;
//  2. its resident memory (VmRSS) at the end, and its peak (VmHWM).
// An argument sets another number of seconds.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "app/tests/binary_fixture.h"
#include "bench/process_stats.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: idle_bench [SECONDS]\n");
    return 2;
  }

  kalmira_e2e::Settings settings;
  settings.terminals[0] = {true, 1, 1};
  settings.terminals[1] = {true, 2, 1};
  bool ok = true;
  for (const auto front : {kalmira_e2e::Front::Headless, kalmira_e2e::Front::OffscreenWindow}) {
    const bool windowed = front == kalmira_e2e::Front::OffscreenWindow;
    kalmira_e2e::Rig rig({"--term", "1:slave", "--term", "2:slave"}, settings, front);
    if (!rig.Started()) {
      std::fprintf(stderr, "orvane-sim or kalmira did not start\n");
      return 1;
    }
    const pid_t pid = rig.Pid();
    // The start-up itself (settings, ports, two detections) is not idle time.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const double cpu0 = bench::ProcessCpuSeconds(pid);
    const double wall0 = Now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu1 = bench::ProcessCpuSeconds(pid);
    const double wall1 = Now();
    const long rss_kb = bench::StatusKb(pid, "VmRSS");
    const long peak_kb = bench::StatusKb(pid, "VmHWM");

    // The re-detections show on the line as polls: proof that the watcher kept working.
    int polls = 0;
    for (const kalmira_e2e::Frame& f : rig.Captured()) polls += f.IsPoll() ? 1 : 0;

    std::printf("Kalmira idle, %s, two connected SLAVE terminals on one line, %.1f s:\n",
                windowed ? "windowed (offscreen)" : "headless", wall1 - wall0);
    std::printf("   polls on the line since start-up: %d (two at start-up, two per re-check)\n",
                polls);
    std::printf("1. CPU over wall %.5f (%.3f s CPU)   (target <= %s)\n",
                (cpu1 - cpu0) / (wall1 - wall0), cpu1 - cpu0, windowed ? "0.003" : "0.002");
    std::printf("2. resident memory VmRSS %.1f MB, peak VmHWM %.1f MB   (target <= %s MB)\n",
                rss_kb / 1024.0, peak_kb / 1024.0, windowed ? "45" : "20");

    const kalmira_e2e::ExitOf end = rig.Stop();
    if (!end.exited || end.code != 0) {
      std::fprintf(stderr, "kalmira did not end cleanly after SIGTERM\n");
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
