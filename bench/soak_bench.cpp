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
// Arguments: requests (default 300), kills (default 20), seed (default 1), rigs (default 1).
// With more than one rig, the requests are shared among that many rigs that run side by side,
// each a program and a simulated line of its own in a folder of its own, each in a child
// process: a soak request waits mostly on the line (1 s acknowledgment waits, retries), so
// rigs side by side reach 10,000 requests in the time one rig takes for a fraction of them.
// The first rig is never killed, so that its one program's memory and descriptors over its
// whole run show a leak; the other rigs share the kills. SIGTERM or SIGINT ends the run after
// the request in hand, with the figures of the requests that ran.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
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
#include "status/testing/error_log_reader.h"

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

// The error log read as it grows: each look reads only what was added since the last one (a
// long run's log is read hundreds of times a request) and takes whole lines only, as a killed
// program may leave its last line half written.
class LogTail {
 public:
  explicit LogTail(std::string path) : path_(std::move(path)) {}

  void Update() {
    const int fd = open(path_.c_str(), O_RDONLY);
    if (fd < 0) return;
    char buffer[65536];
    ssize_t got;
    while ((got = pread(fd, buffer, sizeof buffer, offset_ + static_cast<off_t>(pending_.size()))) >
           0)
      pending_.append(buffer, static_cast<size_t>(got));
    close(fd);
    const size_t whole = pending_.rfind("\r\n");
    if (whole == std::string::npos) return;
    for (const std::string& m : automation_testing::LoggedMessages(pending_.substr(0, whole + 2))) {
      messages_.push_back(m);
      if (kalmira_e2e::IsStatusMessage(m)) reports_.push_back(m);
    }
    offset_ += static_cast<off_t>(whole + 2);
    pending_.erase(0, whole + 2);
  }
  const std::vector<std::string>& Messages() const { return messages_; }
  const std::vector<std::string>& Reports() const { return reports_; }

 private:
  std::string path_;
  off_t offset_ = 0;
  std::string pending_;  // read, not yet a whole line
  std::vector<std::string> messages_;
  std::vector<std::string> reports_;
};

// What one rig counted; plain numbers, so that a child process can hand them over a pipe.
struct Tallies {
  int ran = 0, slow = 0, kills = 0, finished = 0, interrupted = 0, lost = 0, extra = 0;
  int broken = 0, short_output = 0;
  long long records = 0, lines = 0, log_lines = 0;
  long rss0 = -1, rss1 = -1;
  int fds0 = -1, fds1 = -1;
  double seconds = 0;
  bool started = false;

  void Add(const Tallies& t) {
    ran += t.ran, slow += t.slow, kills += t.kills, finished += t.finished;
    interrupted += t.interrupted, lost += t.lost, extra += t.extra, broken += t.broken;
    short_output += t.short_output, records += t.records, lines += t.lines;
    log_lines += t.log_lines;
    seconds = std::max(seconds, t.seconds);
  }
  bool Clean() const { return lost == 0 && extra == 0 && broken == 0 && short_output == 0; }
};

// One program and one simulated line, fed `requests` requests of which `kills` are killed.
// `label` starts each line it prints ("" for a run of one rig).
Tallies RunRig(int requests, int kills, unsigned seed, const std::string& label) {
  Tallies t;
  std::mt19937 random(seed);

  // Faults spread over the run: frames and uploads are counted by the simulator from 1.
  std::string refuse, ignore, wrong_length, beacon_after;
  const auto add = [](std::string& list, int number) {
    if (!list.empty()) list += ',';
    list += std::to_string(number);
  };
  for (int f = 7; f < requests * 6; f += 13) add(refuse, f);
  for (int f = 11; f < requests * 6; f += 17) add(ignore, f);
  for (int u = 3; u < requests; u += 7) add(wrong_length, u);
  for (int u = 5; u < requests; u += 11) add(beacon_after, u);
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
    std::fprintf(stderr, "%sorvane-sim or kalmira did not start\n", label.c_str());
    return t;
  }
  t.started = true;
  LogTail log(rig.File("errorlog.txt"));
  const std::string ini_before = rig.Read("kalmira.ini");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  t.rss0 = bench::StatusKb(rig.Pid(), "VmRSS");
  t.fds0 = OpenDescriptors(rig.Pid());
  log.Update();
  const size_t log0 = log.Messages().size();

  // Which requests are killed: spread over the run, at random within their share.
  std::vector<bool> killed(static_cast<size_t>(requests), false);
  for (int k = 0; k < kills && requests > 0; ++k) {
    const int share = std::max(1, requests / std::max(1, kills));
    killed[static_cast<size_t>(
        std::min(requests - 1, k * share + static_cast<int>(random() % share)))] = true;
  }

  const auto started = std::chrono::steady_clock::now();
  for (int n = 0; n < requests && stop_asked == 0; ++n, t.ran = n) {
    log.Update();
    const size_t before = log.Reports().size();
    const std::string bytes = MakeRequest(n);
    if (n % 5 == 4) {
      ++t.slow;
      WriteSlowly(rig.File("request.cfg"), bytes, milliseconds(300 + random() % 1500));
    } else {
      rig.DropRequest(bytes);
    }
    if (killed[static_cast<size_t>(n)]) {
      // Half at any moment, half once the request is taken, while its batch runs.
      if (t.kills % 2 == 1) {
        kalmira_e2e::WaitUntil([&] { return !rig.Exists("request.cfg"); }, milliseconds(30000));
        std::this_thread::sleep_for(milliseconds(random() % 300));
      } else {
        std::this_thread::sleep_for(milliseconds(random() % 1500));
      }
      if (!rig.KillAndRestart()) {
        std::fprintf(stderr, "%skill %d: the program did not start again\n", label.c_str(),
                     t.kills);
        ++t.lost;
        break;
      }
      ++t.kills;
      const bool status_whole = !rig.Exists("mavlon.sta") || WholeStatus(rig.Read("mavlon.sta"));
      const bool output_whole = WholeOutput(rig.Read("output.txt"));
      const bool ini_whole = rig.Read("kalmira.ini") == ini_before;
      if (!(status_whole && output_whole && ini_whole)) {
        ++t.broken;
        std::fprintf(stderr, "%srequest %d: a file is broken after the kill\n", label.c_str(), n);
      }
    }
    const bool done = kalmira_e2e::WaitUntil(
        [&] {
          if (rig.Exists("request.cfg") || rig.Exists("request.cfg.in-hand")) return false;
          log.Update();
          return log.Reports().size() > before;
        },
        milliseconds(60000));
    std::this_thread::sleep_for(milliseconds(50));  // a further report would come now
    log.Update();
    const std::vector<std::string>& reports = log.Reports();
    const size_t count = reports.size() - before;
    if (!done) {
      ++t.lost;
      std::fprintf(stderr, "%srequest %d: no final status\n", label.c_str(), n);
      continue;
    }
    if (count > 2) {
      ++t.extra;
      std::fprintf(stderr, "%srequest %d: %zu status reports\n", label.c_str(), n, count);
    } else {
      ++t.finished;
    }
    // An interrupted request's final status follows the log line that says so (CP1250).
    const std::vector<std::string>& messages = log.Messages();
    for (size_t i = messages.size(); i-- > 1;) {
      if (messages[i] != reports.back()) continue;
      if (messages[i - 1].find("p\xF8"
                               "eru\x9A"
                               "en") != std::string::npos)
        ++t.interrupted;
      break;
    }
    // "0,b": nothing was sent (the terminal did not answer at its last detection), and b is
    // left over from the last command that terminal ran: no records of this request.
    const std::string& final_status = reports.back();
    const int accepted = std::atoi(final_status.c_str());
    const int records =
        accepted > 0 ? std::atoi(final_status.c_str() + final_status.find(',') + 1) : 0;
    const int lines = OutputLines(rig.Read("output.txt"));
    t.records += std::max(records, 0);
    t.lines += lines;
    if (lines < records) {
      ++t.short_output;
      std::fprintf(stderr, "%srequest %d: status %s, %d lines in output.txt\n", label.c_str(), n,
                   final_status.c_str(), lines);
    }
    // The tallies so far, for a run too long to wait for blind.
    if ((n + 1) % 500 == 0) {
      std::fprintf(
          stderr,
          "%safter %d requests, %.0f s: kills %d, one final status %d, interrupted %d, "
          "lost %d, extra %d, records %lld, lines %lld, short %d, broken %d, "
          "VmRSS %ld kB, descriptors %d\n",
          label.c_str(), n + 1,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
          t.kills, t.finished, t.interrupted, t.lost, t.extra, t.records, t.lines, t.short_output,
          t.broken, bench::StatusKb(rig.Pid(), "VmRSS"), OpenDescriptors(rig.Pid()));
    }
  }
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  t.rss1 = bench::StatusKb(rig.Pid(), "VmRSS");
  t.fds1 = OpenDescriptors(rig.Pid());
  log.Update();
  t.log_lines = static_cast<long long>(log.Messages().size() - log0);
  rig.Stop();
  return t;
}

// Each rig in a child process of its own; its tallies come back over a pipe. SIGTERM to this
// process goes on to the children, which end after their request in hand.
std::vector<Tallies> RunRigsSideBySide(int requests, int kills, unsigned seed, int rigs) {
  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (int r = 0; r < rigs; ++r) {
    const int share = requests / rigs + (r < requests % rigs ? 1 : 0);
    // The first rig is never killed; the others share the kills.
    const int rig_kills = r == 0 ? 0 : kills / (rigs - 1) + (r - 1 < kills % (rigs - 1) ? 1 : 0);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) break;  // not inherited by the programs the rigs start
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      const Tallies t = RunRig(share, rig_kills, seed + 7919u * static_cast<unsigned>(r),
                               "rig " + std::to_string(r + 1) + ": ");
      [[maybe_unused]] ssize_t w = write(ends[1], &t, sizeof t);
      _exit(0);
    }
    close(ends[1]);
    if (child < 0) {
      close(ends[0]);
      break;
    }
    children.push_back(child);
    pipes.push_back(ends[0]);
  }
  bool passed_on = false;
  for (size_t left = children.size(); left > 0;) {
    if (stop_asked != 0 && !passed_on) {
      for (pid_t c : children) kill(c, SIGTERM);
      passed_on = true;
    }
    left = 0;
    for (pid_t c : children) left += waitpid(c, nullptr, WNOHANG) == 0 ? 1 : 0;
    if (left > 0) std::this_thread::sleep_for(milliseconds(200));
  }
  std::vector<Tallies> all;
  for (int fd : pipes) {
    Tallies t;
    if (read(fd, &t, sizeof t) != static_cast<ssize_t>(sizeof t)) t = Tallies{};
    close(fd);
    all.push_back(t);
  }
  // waitpid above reaped children that had ended; reap the rest.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 300;
  const int kills = argc > 2 ? std::atoi(argv[2]) : 20;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;
  const int rigs = argc > 4 ? std::atoi(argv[4]) : 1;
  if (requests < 0 || kills < 0 || rigs < 1 || rigs > 32) {
    std::fprintf(stderr, "usage: soak_bench [REQUESTS [KILLS [SEED [RIGS]]]]\n");
    return 2;
  }
  signal(SIGTERM, AskToStop);
  signal(SIGINT, AskToStop);

  const std::vector<Tallies> each = rigs == 1
                                        ? std::vector<Tallies>{RunRig(requests, kills, seed, "")}
                                        : RunRigsSideBySide(requests, kills, seed, rigs);
  Tallies t;
  bool all_started = static_cast<int>(each.size()) == rigs;
  for (const Tallies& e : each) {
    t.Add(e);
    all_started = all_started && e.started;
  }
  if (rigs > 1) {
    for (size_t r = 0; r < each.size(); ++r) {
      const Tallies& e = each[r];
      std::printf(
          "rig %zu: %d requests, %d kills, %.0f s; VmRSS %.1f -> %.1f MB, descriptors "
          "%d -> %d%s\n",
          r + 1, e.ran, e.kills, e.seconds, e.rss0 / 1024.0, e.rss1 / 1024.0, e.fds0, e.fds1,
          e.started ? (r == 0 ? " (one program throughout)" : "") : " (did not start)");
    }
  }
  std::printf(
      "Soak with faults (refused, ignored, wrong lengths, noise, beacons in uploads) and kills, "
      "%d requests (of %d asked) on %d rig(s) side by side, %d of them written slowly, %.0f s "
      "(%.2f s a request on a rig):\n",
      t.ran, requests, rigs, t.slow, t.seconds,
      t.ran > 0 ? t.seconds * static_cast<double>(rigs) / t.ran : 0.0);
  std::printf(
      "1. kills %d; requests with exactly one final status %d, reported as interrupted %d; "
      "lost %d, more status writes than one run gives %d (targets 0)\n",
      t.kills, t.finished, t.interrupted, t.lost, t.extra);
  std::printf(
      "2. records in the final statuses %lld, report lines in output.txt %lld; outputs with "
      "fewer lines than their status claims %d (target 0)\n",
      t.records, t.lines, t.short_output);
  std::printf("3. files broken after a kill %d of %d (target 0)\n", t.broken, t.kills);
  const Tallies& first = each.empty() ? t : each.front();
  std::printf(
      "4. log lines per request %.2f; VmRSS %.1f MB (first program at its start) -> %.1f MB "
      "(%s at the end), open descriptors %d -> %d\n",
      t.ran > 0 ? static_cast<double>(t.log_lines) / t.ran : 0.0, first.rss0 / 1024.0,
      first.rss1 / 1024.0, first.kills == 0 ? "the same program" : "the last program", first.fds0,
      first.fds1);
  return all_started && t.Clean() ? 0 : 1;
}
