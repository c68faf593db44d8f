// The windowed program's start-up: the real kalmira binary on Qt's offscreen platform with no
// terminal connected (T1's "connected" byte cleared), from the start of the process to its
// "tray ready" line (KALMIRA_TRAY_READY=1: the window exists and the tray icon is shown, before
// the settings and the ports; with no port open the start-up then stops at its warning box,
// which nobody answers offscreen). Prints, measured in this one run:
//  1. the median of the runs' start-up times (target 150 ms), with the fastest and slowest;
//  2. the same over the median of "kalmira --version" (the same binary and shared libraries
//     loaded, no window): what the window costs beyond starting the process at all;
//  3. the resident memory (VmRSS, target 45 MB) once the start-up has settled (the warning box
//     up), the median over the runs, and the largest peak (VmHWM).
// An argument sets another number of runs (default 10).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_stats.h"
#include "config/version.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kStartupTargetMs = 150;
constexpr double kRssTargetMb = 45;
constexpr int kDefaultRuns = 10;
constexpr auto kReadyDeadline = std::chrono::seconds(20);
constexpr auto kExitDeadline = std::chrono::seconds(10);
// After the line the program still reads its settings and puts up its warning box; the memory
// is read once that is done.
constexpr auto kSettle = std::chrono::milliseconds(500);

// The program's default settings record with byte 2 (T1 connected) cleared: no port is opened.
constexpr const char* kNoTerminalRecord =
    "01000000000000000000000004000000C40900000400000006000000010001726571756573742E636667000000"
    "006F75747075742E747874000000000000000114000000";

double Ms(Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Folder {
  std::string root, work, runtime, ini;
};

std::optional<Folder> MakeFolder() {
  char pattern[] = "/tmp/startup_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return std::nullopt;
  Folder folder{pattern, std::string(pattern) + "/work", std::string(pattern) + "/runtime", {}};
  folder.ini = folder.work + "/kalmira.ini";
  // The runtime folder holds the single-instance lock: private, as XDG_RUNTIME_DIR must be.
  if (mkdir(folder.work.c_str(), 0755) != 0 || mkdir(folder.runtime.c_str(), 0700) != 0)
    return std::nullopt;
  std::ofstream ini(folder.ini, std::ios::binary);
  ini << "[Konfigurace]\r\nCfg_binary=" << kNoTerminalRecord << "\r\nPATH_data=" << folder.work
      << "\r\n";
  return ini ? std::optional<Folder>(folder) : std::nullopt;
}

void RemoveFolder(const Folder& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder.root, error);
  if (error)
    std::fprintf(stderr, "cannot remove %s: %s\n", folder.root.c_str(), error.message().c_str());
}

// Starts kalmira with `args` in the work folder, its stdout on the returned pipe.
pid_t Start(const Folder& folder, const std::vector<const char*>& args, int* stdout_fd) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (chdir(folder.work.c_str()) != 0) _exit(127);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", folder.runtime.c_str(), 1);
    setenv("KALMIRA_INSTANCE", folder.root.c_str() + folder.root.rfind('/') + 1, 1);
    setenv("KALMIRA_TRAY_READY", "1", 1);
    std::vector<char*> argv{const_cast<char*>(KALMIRA_BINARY)};
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    execv(KALMIRA_BINARY, argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return -1;
  }
  *stdout_fd = pipe_fds[0];
  return pid;
}

// Reads `fd` until `line` has come (true) or the deadline has passed or the pipe has closed.
bool WaitForLine(int fd, const std::string& line, Clock::time_point deadline) {
  std::string seen;
  while (seen.find(line + "\n") == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// The exit status, or -1 when the process had to be killed.
int Stop(pid_t pid, bool terminate) {
  if (terminate) kill(pid, SIGTERM);
  const auto deadline = Clock::now() + kExitDeadline;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Run {
  double ready_ms = 0;
  long rss_kb = -1;
  long peak_kb = -1;
};

std::optional<Run> StartToTrayReady(const Folder& folder) {
  int out = -1;
  const auto t0 = Clock::now();
  const pid_t pid = Start(folder, {"--ini", folder.ini.c_str()}, &out);
  if (pid < 0) return std::nullopt;
  const bool ready = WaitForLine(out, "tray ready", t0 + kReadyDeadline);
  const auto t1 = Clock::now();
  Run run{Ms(t1 - t0), -1, -1};
  if (ready) {
    std::this_thread::sleep_for(kSettle);
    run.rss_kb = bench::StatusKb(pid, "VmRSS");
    run.peak_kb = bench::StatusKb(pid, "VmHWM");
  }
  const int code = Stop(pid, true);
  close(out);
  if (!ready || code != 0) {
    std::fprintf(stderr, "kalmira %s (exit code %d)\n",
                 ready ? "did not end cleanly on SIGTERM" : "never said \"tray ready\"", code);
    return std::nullopt;
  }
  return run;
}

std::optional<double> VersionOnly(const Folder& folder) {
  int out = -1;
  const auto t0 = Clock::now();
  const pid_t pid = Start(folder, {"--version"}, &out);
  if (pid < 0) return std::nullopt;
  const bool said = WaitForLine(out, "Kalmira " KALMIRA_VERSION, t0 + kReadyDeadline);
  const int code = Stop(pid, false);
  const auto t1 = Clock::now();
  close(out);
  if (!said || code != 0) return std::nullopt;
  return Ms(t1 - t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : kDefaultRuns;
  if (runs <= 0) {
    std::fprintf(stderr, "usage: startup_bench [RUNS]\n");
    return 2;
  }
  const std::optional<Folder> folder = MakeFolder();
  if (!folder) {
    std::fprintf(stderr, "cannot make a temporary folder: %s\n", std::strerror(errno));
    return 1;
  }

  std::vector<double> ready_ms, version_ms, rss_mb;
  long peak_kb = 0;
  bool failed = false;
  for (int i = 0; i < runs && !failed; ++i) {
    // Alternated, so that a slow patch of the machine falls on both alike.
    const std::optional<double> version = VersionOnly(*folder);
    const std::optional<Run> run = StartToTrayReady(*folder);
    if (!version || !run) {
      failed = true;
      break;
    }
    version_ms.push_back(*version);
    ready_ms.push_back(run->ready_ms);
    rss_mb.push_back(static_cast<double>(run->rss_kb) / 1024);
    peak_kb = std::max(peak_kb, run->peak_kb);
  }
  RemoveFolder(*folder);
  if (failed) {
    std::fprintf(stderr, "startup_bench: a run failed\n");
    return 1;
  }

  const double ready = Median(ready_ms);
  const double version = Median(version_ms);
  const double rss = Median(rss_mb);
  std::printf("windowed start-up to \"tray ready\", offscreen, no terminal, %d runs\n", runs);
  std::printf(
      "  start-up, median         %7.1f ms  (fastest %.1f, slowest %.1f)  target <= %.0f ms  %s\n",
      ready, *std::min_element(ready_ms.begin(), ready_ms.end()),
      *std::max_element(ready_ms.begin(), ready_ms.end()), kStartupTargetMs,
      ready <= kStartupTargetMs ? "met" : "MISSED");
  std::printf("  \"kalmira --version\"      %7.1f ms  start-up over it: %.2f\n", version,
              version > 0 ? ready / version : 0.0);
  std::printf(
      "  VmRSS after start-up     %7.1f MB  (median; peak VmHWM %.1f MB)  target <= %.0f MB  %s\n",
      rss, static_cast<double>(peak_kb) / 1024, kRssTargetMb,
      rss <= kRssTargetMb ? "met" : "MISSED");
  return 0;
}
