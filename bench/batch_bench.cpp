// A batch of 500 'R' record commands through the whole program: the real kalmira binary picks
// up a request file (TERM1 and 500 R lines) and sends them to a SLAVE terminal of orvane-sim at
// 19200 baud. Prints, measured in this one run:
//  1. the batch's time, from the first frame on the line to the status file's final change,
//     over the least time the protocol's own waits allow for 500 commands;
//  2. kalmira's CPU time over wall time during the request.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/binary_fixture.h"
#include "bench/process_stats.h"

namespace {

using kalmira_e2e::Frame;
using kalmira_e2e::Rig;
using kalmira_e2e::Settings;

constexpr int kCommands = 500;
constexpr double kBaud = 19200;
constexpr double kBitsPerByte = 10;

double Seconds(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

double Now() {
  return Seconds(std::chrono::steady_clock::now());
}

std::string RecordLine(int person) {
  char head[32];
  std::snprintf(head, sizeof head, "R%04d%08X0", person,
                0xCA000000u + static_cast<unsigned>(person));
  char name[16];
  std::snprintf(name, sizeof name, "OSOBA %04d    ", person);
  // Main meal '1', breakfast '0', dinner none on each of the 14 days.
  return head + std::string(14, '1') + std::string(14, '0') + std::string(14, '*') + name;
}

// Blocks until the status file reads `wanted`; the instant it was replaced, or -1. Watched
// rather than polled, so the benchmark takes no CPU from the program it measures.
double WaitForStatus(const std::string& path, const std::string& wanted, double give_up_at) {
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  inotify_add_watch(watch, path.substr(0, path.rfind('/')).c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  double at = -1;
  while (Now() < give_up_at) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 500) > 0) {
      const double seen = Now();
      char events[4096];
      while (read(watch, events, sizeof events) > 0) {
      }
      if (platform_testing::ReadWholeFile(path) == wanted) {
        at = seen;
        break;
      }
    }
  }
  close(watch);
  return at;
}

}  // namespace

int main() {
  Settings settings;
  settings.terminals[0] = {true, 1, 1};

  Rig rig({"--term", "1:slave", "--baud", "19200"}, settings);
  if (!rig.Started()) {
    std::fprintf(stderr, "orvane-sim or kalmira did not start\n");
    return 1;
  }
  // The capture's times count from the simulator's start: taken as the middle of the span in
  // which it started, whose half is printed as the offset's uncertainty.
  const double sim_before = Seconds(rig.SimSpawned());
  const double sim_after = Seconds(rig.SimReady());
  const double origin = (sim_before + sim_after) / 2;

  std::string request = "TERM1\r\n";
  for (int person = 0; person < kCommands; ++person) request += RecordLine(person) + "\r\n";

  const double cpu0 = bench::ProcessCpuSeconds(rig.Pid());
  const double dropped = Now();
  rig.DropRequest(request);
  const std::string wanted = std::to_string(kCommands) + ",0\r\n";
  const double done = WaitForStatus(rig.File("mavlon.sta"), wanted, dropped + 120);
  const double cpu1 = bench::ProcessCpuSeconds(rig.Pid());
  if (done < 0) {
    std::fprintf(stderr, "no status %d,0 within 120 s; status file: %s\n", kCommands,
                 rig.Read("mavlon.sta").c_str());
    return 1;
  }

  std::vector<Frame> records;
  for (const Frame& f : rig.Captured()) {
    if (f.Whole() && !f.Payload().empty() && f.Payload()[0] == 'R') records.push_back(f);
  }
  int acknowledged = 0;
  for (const Frame& f : records) acknowledged += f.fate == "ack" ? 1 : 0;
  if (records.size() != static_cast<size_t>(kCommands) || acknowledged != kCommands) {
    std::fprintf(stderr, "expected %d acknowledged R frames, the line saw %zu (%d acknowledged)\n",
                 kCommands, records.size(), acknowledged);
    return 1;
  }

  // The least time per command in SLAVE mode, from the program's own fixed waits.
  const int frame_bytes = static_cast<int>(records.front().bytes.size());  // 40 payload + 3
  const double byte_us = kBitsPerByte * 1e6 / kBaud;
  const double lead_us = 50;
  const double wire_us = frame_bytes * byte_us;
  const double tail_us = 6700 + 500.0 * frame_bytes;
  const double answer_us = 1000 + byte_us;
  const double pause_us = 20000;
  // The tail starts when the frame is handed over, so the frame's wire time and the
  // terminal's answer run inside it whenever they are shorter.
  const double turn_us = std::max(tail_us, wire_us + answer_us);
  const double per_command_us = lead_us + turn_us + pause_us;
  // From the first frame (sent after the first lead) to the end of the last command's pause.
  const double minimum_s = (kCommands * per_command_us - lead_us) / 1e6;

  const double first_frame = origin + records.front().seconds;
  const double measured_s = done - first_frame;
  const double line_span_s = records.back().seconds - records.front().seconds;
  const double line_minimum_s = (kCommands - 1) * per_command_us / 1e6;

  std::printf("Batch of %d 'R' commands to a SLAVE terminal at 19200 baud, whole program:\n",
              kCommands);
  std::printf("  least time of one command:\n");
  std::printf("    lead (TxLeadUs)                           %9.1f us\n", lead_us);
  std::printf("    frame on the wire, %d bytes x 10 bits     %9.1f us\n", frame_bytes, wire_us);
  std::printf("    tail, 6700 + 500 x %d bytes               %9.1f us\n", frame_bytes, tail_us);
  std::printf("    terminal's answer, 1000 + one byte        %9.1f us\n", answer_us);
  std::printf("    turn-round: max(tail, wire + answer)      %9.1f us\n", turn_us);
  std::printf("    pause after the command (SLAVE)           %9.1f us\n", pause_us);
  std::printf("    one command: lead + turn-round + pause    %9.1f us\n", per_command_us);
  std::printf("  least batch time (first frame to last pause) %8.3f s\n", minimum_s);
  std::printf("  request picked up after                      %8.3f s (watcher, about 1.1 s)\n",
              first_frame - dropped);
  std::printf("  clock offset of the capture, uncertain by   +-%6.3f ms\n",
              (sim_after - sim_before) / 2 * 1e3);
  std::printf(
      "1. first frame to status %d,0: %.3f s; over the least time %.4f   (target <= 1.02)\n",
      kCommands, measured_s, measured_s / minimum_s);
  std::printf("   on the line alone, first to last frame %.3f s over %.3f s: %.4f\n", line_span_s,
              line_minimum_s, line_span_s / line_minimum_s);
  std::printf(
      "2. kalmira's CPU over wall, drop to status %.4f (%.3f s CPU in %.3f s)   "
      "(target <= 0.05)\n",
      (cpu1 - cpu0) / (done - dropped), cpu1 - cpu0, done - dropped);

  const kalmira_e2e::ExitOf end = rig.Stop();
  if (!end.exited || end.code != 0) {
    std::fprintf(stderr, "kalmira did not end cleanly after SIGTERM\n");
    return 1;
  }
  return 0;
}
