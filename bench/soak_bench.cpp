// A soak with faults: the real kalmira binary against orvane-sim with refused, ignored and
// malformed answers, noise and beacons in the data, fed request files one after another (some
// written slowly, in two goes), and killed with SIGKILL at random moments of some of them (half
// of the kills once the request has been taken, while its batch runs) and started again.
// A request is finished when neither its file nor its journal ("request.cfg.in-hand") is
// there any more. Checked for every request, and printed, measured in this one run:
//  1. requests, kills, final statuses: every request has exactly one (one or two status
//     writes in all, the early "1,0" of its TERM line and the final one; a request that ran
//     twice would write more), and none is lost;
//  2. records: the sum of the final statuses' counts (of those that sent anything) against the
//     person and status lines in output.txt after each request (an interrupted request's come
//     from its journal); an output file with fewer lines than its status claims is a loss;
//  3. after each kill: output.txt, mavlon.sta and the INI whole (old or new, never half);
//  4. VmRSS and open descriptors of the first program at its start and of the last at the end,
//     log lines per request, the time per request.
// Arguments: requests (default 300), kills (default 20), seed (default 1). SIGTERM or SIGINT
// ends the run after the request in hand, with the figures of the requests that ran (a long
// run on a busy machine may not get to its end in the time there is).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

volatile sig_atomic_t stop_asked = 0;

void AskToStop(int) {
  stop_asked = 1;
}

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

int OutputLines(const std::string& text) {
  int lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines;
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
  signal(SIGTERM, AskToStop);
  signal(SIGINT, AskToStop);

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

  // Which requests are killed: spread over the run, at random within their share.
  std::vector<bool> killed(static_cast<size_t>(requests), false);
  for (int k = 0; k < kills && requests > 0; ++k) {
    const int share = std::max(1, requests / std::max(1, kills));
    killed[static_cast<size_t>(
        std::min(requests - 1, k * share + static_cast<int>(random() % share)))] = true;
  }

  int finished = 0, lost = 0, extra = 0, slow = 0, kills_done = 0, interrupted = 0;
  int broken = 0, short_output = 0;
  long long records_reported = 0, lines_in_output = 0;
  const auto started = std::chrono::steady_clock::now();
  int ran = 0;
  for (int n = 0; n < requests && stop_asked == 0; ++n, ran = n) {
    const size_t before = rig.StatusReports().size();
    const std::string bytes = MakeRequest(n);
    if (n % 5 == 4) {
      ++slow;
      WriteSlowly(rig.File("request.cfg"), bytes, milliseconds(300 + random() % 1500));
    } else {
      rig.DropRequest(bytes);
    }
    if (killed[static_cast<size_t>(n)]) {
      // Half at any moment, half once the request is taken, while its batch runs.
      if (kills_done % 2 == 1) {
        kalmira_e2e::WaitUntil([&] { return !rig.Exists("request.cfg"); }, milliseconds(30000));
        std::this_thread::sleep_for(milliseconds(random() % 300));
      } else {
        std::this_thread::sleep_for(milliseconds(random() % 1500));
      }
      if (!rig.KillAndRestart()) {
        std::fprintf(stderr, "kill %d: the program did not start again\n", kills_done);
        return 1;
      }
      ++kills_done;
      const bool status_whole = !rig.Exists("mavlon.sta") || WholeStatus(rig.Read("mavlon.sta"));
      const bool output_whole = WholeOutput(rig.Read("output.txt"));
      const bool ini_whole = rig.Read("kalmira.ini") == ini_before;
      if (!(status_whole && output_whole && ini_whole)) {
        ++broken;
        std::fprintf(stderr, "request %d: a file is broken after the kill\n", n);
      }
    }
    const bool done = kalmira_e2e::WaitUntil(
        [&] {
          return !rig.Exists("request.cfg") && !rig.Exists("request.cfg.in-hand") &&
                 rig.StatusReports().size() > before;
        },
        milliseconds(60000));
    std::this_thread::sleep_for(milliseconds(50));  // a further report would come now
    const std::vector<std::string> reports = rig.StatusReports();
    const size_t count = reports.size() - before;
    if (!done) {
      ++lost;
      std::fprintf(stderr, "request %d: no final status\n", n);
      continue;
    }
    if (count > 2) {
      ++extra;
      std::fprintf(stderr, "request %d: %zu status reports\n", n, count);
    } else {
      ++finished;
    }
    // An interrupted request's final status follows the log line that says so (CP1250).
    const std::vector<std::string> log = rig.Log();
    for (size_t i = log.size(); i-- > 1;) {
      if (log[i] != reports.back()) continue;
      if (log[i - 1].find("p\xF8"
                          "eru\x9A"
                          "en") != std::string::npos)
        ++interrupted;
      break;
    }
    // "0,b": nothing was sent (the terminal did not answer at its last detection), and b is
    // left over from the last command that terminal ran: no records of this request.
    const std::string& final_status = reports.back();
    const int accepted = std::atoi(final_status.c_str());
    const int records =
        accepted > 0 ? std::atoi(final_status.c_str() + final_status.find(',') + 1) : 0;
    const int lines = OutputLines(rig.Read("output.txt"));
    records_reported += std::max(records, 0);
    lines_in_output += lines;
    if (lines < records) {
      ++short_output;
      std::fprintf(stderr, "request %d: status %s, %d lines in output.txt\n", n,
                   final_status.c_str(), lines);
    }
    // The tallies so far, for a run too long to wait for blind.
    if ((n + 1) % 500 == 0) {
      std::fprintf(stderr,
                   "after %d requests, %.0f s: kills %d, one final status %d, interrupted %d, "
                   "lost %d, extra %d, records %lld, lines %lld, short %d, broken %d, "
                   "VmRSS %ld kB, descriptors %d\n",
                   n + 1,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                       .count(),
                   kills_done, finished, interrupted, lost, extra, records_reported,
                   lines_in_output, short_output, broken, bench::StatusKb(rig.Pid(), "VmRSS"),
                   OpenDescriptors(rig.Pid()));
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const long rss1 = bench::StatusKb(rig.Pid(), "VmRSS");
  const int fds1 = OpenDescriptors(rig.Pid());
  const size_t log1 = rig.Log().size();
  std::printf(
      "Soak with faults (refused, ignored, wrong lengths, noise, beacons in uploads) and kills, "
      "%d requests (of %d asked), %d of them written slowly, %.0f s (%.2f s a request):\n",
      ran, requests, slow, seconds, ran > 0 ? seconds / ran : 0.0);
  std::printf(
      "1. kills %d; requests with exactly one final status %d, reported as interrupted %d; "
      "lost %d, more status writes than one run gives %d (targets 0)\n",
      kills_done, finished, interrupted, lost, extra);
  std::printf(
      "2. records in the final statuses %lld, report lines in output.txt %lld; outputs with "
      "fewer lines than their status claims %d (target 0)\n",
      records_reported, lines_in_output, short_output);
  std::printf("3. files broken after a kill %d of %d (target 0)\n", broken, kills_done);
  std::printf(
      "4. log lines per request %.2f; VmRSS %.1f MB (first program at its start) -> %.1f MB "
      "(last program at the end), open descriptors %d -> %d\n",
      ran > 0 ? static_cast<double>(log1 - log0) / ran : 0.0, rss0 / 1024.0,
      rss1 / 1024.0, fds0, fds1);
  rig.Stop();
  return lost == 0 && extra == 0 && broken == 0 && short_output == 0 ? 0 : 1;
}
