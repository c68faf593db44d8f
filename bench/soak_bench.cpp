// A soak with faults: the real kalmira binary against orvane-sim with refused, ignored and
// malformed answers, noise and beacons in the data, fed request files one after another (some
// written slowly, in two goes), then killed with SIGKILL at random moments and started again.
// Prints, measured in this one run:
//  1. requests dropped, answered with exactly one final status, lost (target 0), files left;
//  2. log lines per request; VmRSS and open descriptors at the start and the end (target: no
//     growth beyond noise);
//  3. after each kill: output.txt, mavlon.sta and the INI whole (old or new, never half), and
//     the requests that ran twice or not at all.
// Arguments: requests (default 300), kills (default 20), seed (default 1).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/binary_fixture.h"
#include "bench/process_stats.h"

namespace {

using kalmira_e2e::Rig;
using std::chrono::milliseconds;

int OpenDescriptors(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (dir == nullptr) return -1;
  int n = 0;
  while (readdir(dir) != nullptr) ++n;
  closedir(dir);
  return n - 2;
}

std::string RecordLine(int person) {
  char head[32];
  std::snprintf(head, sizeof head, "R%04d%08X0", person % 2000,
                0xCC000000u + static_cast<unsigned>(person));
  char name[16];
  std::snprintf(name, sizeof name, "SOAK %05d    ", person % 100000);
  return head + std::string(14, '1') + std::string(14, '0') + std::string(14, '*') + name;
}

// A request of its own kind: records, an upload, a status query, or a mix.
std::string MakeRequest(int n) {
  std::string r = "TERM1\r\n";
  switch (n % 4) {
    case 0:
      for (int i = 0; i < 3; ++i) r += RecordLine(n * 3 + i) + "\r\n";
      break;
    case 1:
      r += "S\r\n";
      break;
    case 2:
      r += "P" + std::to_string(n % 50) + "\r\n";
      break;
    default:
      r += RecordLine(n) + "\r\nS\r\nY\r\n";
      break;
  }
  return r;
}

// Slowly: the writer holds the file open between its two halves.
void WriteSlowly(const std::string& path, const std::string& bytes, milliseconds pause) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const size_t half = bytes.size() / 2;
  [[maybe_unused]] ssize_t a = write(fd, bytes.data(), half);
  std::this_thread::sleep_for(pause);
  [[maybe_unused]] ssize_t b = write(fd, bytes.data() + half, bytes.size() - half);
  close(fd);
}

// "first,second" CR LF, each a decimal number with an optional minus.
bool WholeStatus(const std::string& text) {
  size_t at = 0;
  auto number = [&] {
    if (at < text.size() && text[at] == '-') ++at;
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at > digits;
  };
  if (!number() || at >= text.size() || text[at++] != ',' || !number()) return false;
  return text.compare(at, std::string::npos, "\r\n") == 0;
}

// Every line of the output file ends in CR LF: a half-written file would end mid-line.
bool WholeOutput(const std::string& text) {
  return text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 300;
  const int kills = argc > 2 ? std::atoi(argv[2]) : 20;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;
  if (requests < 0 || kills < 0) {
    std::fprintf(stderr, "usage: soak_bench [REQUESTS [KILLS [SEED]]]\n");
    return 2;
  }
  std::mt19937 random(seed);

  // Faults spread over the run: frames and uploads are counted by the simulator from 1.
  std::string refuse, ignore, wrong_length, beacon_after;
  for (int f = 7; f < requests * 6; f += 13)
    refuse += (refuse.empty() ? "" : ",") + std::to_string(f);
  for (int f = 11; f < requests * 6; f += 17)
    ignore += (ignore.empty() ? "" : ",") + std::to_string(f);
  for (int u = 3; u < requests; u += 7)
    wrong_length += (wrong_length.empty() ? "" : ",") + std::to_string(u);
  for (int u = 5; u < requests; u += 11)
    beacon_after += (beacon_after.empty() ? "" : ",") + std::to_string(u);
  std::vector<std::string> sim = {"--term", "1:slave", "--persons", "40", "--noise", "900:3"};
  for (const auto& [option, list] : {std::pair<const char*, std::string&>{"--refuse", refuse},
                                     {"--ignore", ignore},
                                     {"--wrong-length", wrong_length},
                                     {"--beacon-after-upload", beacon_after}}) {
    if (list.empty()) continue;
    sim.push_back(option);
    sim.push_back(list);
  }

  kalmira_e2e::Settings settings;
  settings.terminals[0] = {true, 1, 1};
  settings.attempts = 2;
  settings.end_batch_on_failure = false;
  Rig rig(sim, settings);
  if (!rig.Started()) {
    std::fprintf(stderr, "orvane-sim or kalmira did not start\n");
    return 1;
  }
  const std::string ini_before = rig.Read("kalmira.ini");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long rss0 = bench::StatusKb(rig.Pid(), "VmRSS");
  const int fds0 = OpenDescriptors(rig.Pid());
  const size_t log0 = rig.Log().size();

  // 1. Requests one after another; every fifth written slowly.
  int answered = 0, lost = 0, extra = 0, slow = 0;
  for (int n = 0; n < requests; ++n) {
    const size_t before = rig.StatusReports().size();
    const std::string bytes = MakeRequest(n);
    if (n % 5 == 4) {
      ++slow;
      WriteSlowly(rig.File("request.cfg"), bytes, milliseconds(300 + random() % 1500));
    } else {
      rig.DropRequest(bytes);
    }
    // The TERM line reports "1,0" at once, the batch its final pair after it.
    const bool done = kalmira_e2e::WaitUntil(
        [&] { return rig.StatusReports().size() >= before + 2 && !rig.Exists("request.cfg"); },
        milliseconds(60000));
    std::this_thread::sleep_for(milliseconds(50));  // a third report would come now
    const size_t reports = rig.StatusReports().size() - before;
    if (!done) {
      ++lost;
      std::fprintf(stderr, "request %d: no final status\n", n);
    } else if (reports == 2) {
      ++answered;
    } else {
      ++extra;
      std::fprintf(stderr, "request %d: %zu status reports\n", n, reports);
    }
  }
  const long rss1 = bench::StatusKb(rig.Pid(), "VmRSS");
  const int fds1 = OpenDescriptors(rig.Pid());
  const size_t log1 = rig.Log().size();
  const bool left = rig.Exists("request.cfg");
  std::printf(
      "Soak with faults (refused, ignored, wrong lengths, noise, beacons in uploads), "
      "%d requests, %d of them written slowly:\n",
      requests, slow);
  std::printf(
      "1. dropped %d, answered with exactly one final status %d, lost %d (target 0), "
      "more than one final status %d, files left %d\n",
      requests, answered, lost, extra, left ? 1 : 0);
  std::printf(
      "2. log lines per request %.2f; VmRSS %.1f -> %.1f MB, open descriptors %d -> %d "
      "(target: no growth)\n",
      requests > 0 ? static_cast<double>(log1 - log0) / requests : 0.0, rss0 / 1024.0,
      rss1 / 1024.0, fds0, fds1);

  // 2. kill -9 at random moments of a request, then a restart.
  int whole = 0, broken = 0, ran_after_restart = 0, never_finished = 0, twice = 0;
  for (int k = 0; k < kills; ++k) {
    const size_t before = rig.StatusReports().size();
    rig.DropRequest(MakeRequest(3));  // records, an upload and a status query: a long batch
    std::this_thread::sleep_for(milliseconds(random() % 2500));
    const bool still_there = rig.Exists("request.cfg");  // not picked up yet
    if (!rig.KillAndRestart()) {
      std::fprintf(stderr, "kill %d: the program did not start again\n", k);
      return 1;
    }
    const bool status_whole = !rig.Exists("mavlon.sta") || WholeStatus(rig.Read("mavlon.sta"));
    const bool output_whole = WholeOutput(rig.Read("output.txt"));
    const bool ini_whole = rig.Read("kalmira.ini") == ini_before;
    (status_whole && output_whole && ini_whole ? whole : broken)++;
    if (still_there) {
      // Not taken before the kill: the new program takes it; it must finish once.
      kalmira_e2e::WaitUntil([&] { return !rig.Exists("request.cfg"); }, milliseconds(30000));
      kalmira_e2e::WaitUntil([&] { return rig.StatusReports().size() >= before + 2; },
                             milliseconds(60000));
      std::this_thread::sleep_for(milliseconds(1500));  // a second run would report again
      ++ran_after_restart;
      if (rig.StatusReports().size() > before + 2) ++twice;
    } else if (rig.StatusReports().size() < before + 2) {
      ++never_finished;  // taken and deleted, the kill came before its final status
    }
  }
  std::printf(
      "3. %d kills: files whole after %d, broken after %d; a request taken before the "
      "kill never finished %d times (its file was already gone: the other application "
      "sees no final status and must send it again); not yet taken, it ran after the "
      "restart %d times, of which it ran twice %d times\n",
      kills, whole, broken, never_finished, ran_after_restart, twice);
  rig.Stop();
  return lost == 0 && broken == 0 ? 0 : 1;
}
