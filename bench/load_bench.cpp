// Acknowledgments under CPU load: the real kalmira binary against orvane-sim (one SLAVE
// terminal at 19200 baud) while busy threads spin on every core, the way a busy office PC
// treats the program, and without the raised priority (as for a normal user, who cannot raise
// it). Drops request files of five record commands each and prints, measured in this one run:
//  1. the commands that reached the line, those the terminal acknowledged, and those the
//     program counted as acknowledged in its status reports (target: counted = acknowledged);
//  2. the requests whose status reported fewer than five.
// Arguments: the number of requests (default 40), busy threads per core (default 2).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/binary_fixture.h"

namespace {

constexpr int kCommandsPerRequest = 5;

std::string RecordLine(int person) {
  char head[32];
  std::snprintf(head, sizeof head, "R%04d%08X0", person,
                0xCB000000u + static_cast<unsigned>(person));
  char name[16];
  std::snprintf(name, sizeof name, "ZATEZ %04d    ", person % 10000);
  return head + std::string(14, '1') + std::string(14, '0') + std::string(14, '*') + name;
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 40;
  const int per_core = argc > 2 ? std::atoi(argv[2]) : 2;
  if (requests <= 0 || per_core < 0) {
    std::fprintf(stderr, "usage: load_bench [REQUESTS [BUSY-THREADS-PER-CORE]]\n");
    return 2;
  }
  kalmira_e2e::Settings settings;
  settings.terminals[0] = {true, 1, 1};
  settings.raise_priority = false;
  kalmira_e2e::Rig rig({"--term", "1:slave", "--baud", "19200"}, settings);
  if (!rig.Started()) {
    std::fprintf(stderr, "orvane-sim or kalmira did not start\n");
    return 1;
  }

  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  const unsigned busy_threads =
      std::max(1u, std::thread::hardware_concurrency()) * static_cast<unsigned>(per_core);
  for (unsigned i = 0; i < busy_threads; ++i) {
    busy.emplace_back([&stop] {
      volatile unsigned long spin = 0;
      while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
    });
  }

  int counted = 0;
  int cut_short = 0;
  int unanswered = 0;
  for (int r = 0; r < requests; ++r) {
    std::string request = "TERM1\r\n";
    for (int c = 0; c < kCommandsPerRequest; ++c) {
      request += RecordLine(r * kCommandsPerRequest + c) + "\r\n";
    }
    // The TERM line reports "1,0" first, the batch its own pair after it.
    const std::vector<std::string> reports = rig.Request(request, 2);
    if (reports.size() < 2) {
      ++unanswered;
      continue;
    }
    const int first = std::atoi(reports.back().c_str());
    counted += first;
    if (first < kCommandsPerRequest) ++cut_short;
  }
  stop = true;
  for (std::thread& t : busy) t.join();

  int sent = 0;
  int acknowledged = 0;
  for (const kalmira_e2e::Frame& f : rig.Captured()) {
    if (!f.Whole() || f.IsPoll()) continue;
    ++sent;
    if (f.fate == "ack") ++acknowledged;
  }
  std::printf("Requests of %d record commands under load (%u busy threads), %d requests:\n",
              kCommandsPerRequest, busy_threads, requests);
  std::printf(
      "1. commands on the line %d, acknowledged by the terminal %d, counted by kalmira %d"
      "   (target: counted = acknowledged)\n",
      sent, acknowledged, counted);
  std::printf("2. requests cut short %d, requests without a final status %d\n", cut_short,
              unanswered);
  rig.Stop();
  return counted == acknowledged && unanswered == 0 ? 0 : 1;
}
