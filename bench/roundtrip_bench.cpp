// One request at a time through the whole program, as the application that drives it waits for
// each answer: the real kalmira binary with one SLAVE terminal of orvane-sim at 19200 baud, a
// single 'S' request dropped at a random moment (so at a random phase of the watcher's looks),
// half of them written under another name and renamed in, half written in place and closed.
// Each is timed from the rename (or the close) to the final status file. Run twice: with the
// system's notices, then with KALMIRA_REQUEST_NOTICES=off (the looks alone, as on a folder the
// system gives no notices for). Prints two least times: the exchange's (frame, acknowledgment,
// upload and the MasterWaitMs of silence after which no byte can join the upload: the earliest
// the answer can be known), and the line's whole cycle by its fixed timings (the upload's last
// 200 ms read, then the 20 ms pause after a command, before the next frame may go). Then,
// measured in this one run, for each:
//  1. the median and the worst round trip over both least times;
//  2. the median time from the drop to the request's frame on the line, and from it to the
//     status (the simulator's capture gives the frame's instant);
//  3. how many requests a re-check of the terminal held back (a poll of the re-check on the line
//     between the drop and the request's frame), and how long their round trips were.
// Arguments: [REQUESTS [SEED]] (50, and a seed from the clock). With KALMIRA_BENCH_TRACE=1 the
// program runs with its line trace on ([Trace] File in its folder), to compare with it off.
// KALMIRA_BENCH_REQUEST_OWNER=USER gives every request file to USER before it is handed in, as
// the service meets the files of the application's user: the program cannot tell whether such a
// file is still written. It needs the right to give files away (root, or CAP_CHOWN); the
// program must run as a user other than USER without CAP_LEASE: run as root, for instance,
//   KALMIRA_BENCH_REQUEST_OWNER=root setpriv --reuid=U --regid=U --init-groups
//   --inh-caps=+chown --ambient-caps=+chown roundtrip_bench
// (one command line): the bench and the program then run as the user U, the requests are
// root's.
//
// With --ser2net first, the same requests with the system's notices go through the local line
// and then through ser2net serving that line on the loop-back address, as a raw TCP stream and
// with RFC 2217 (a converter in place of the adapter), and the medians are compared in the run.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tests/binary_fixture.h"
#include "app/tests/ser2net_process.h"

namespace {

using kalmira_e2e::Frame;
using kalmira_e2e::Rig;

constexpr double kBaud = 19200;
constexpr double kBitsPerByte = 10;
constexpr int kStatusUploadBytes = 27;
constexpr double kSilenceS = 0.120;  // MasterWaitMs at the default Delay_add
// The upload's reads wait 200 ms for the next byte; the one after the last byte finds the line
// silent, and then the batch pauses 20 ms after a command to a SLAVE.
constexpr double kLastReadS = 0.200;
constexpr double kPauseS = 0.020;
constexpr double kLookS = 1.1;       // the watcher's looks, whose phase the drops spread over

// The machine's load: the figures are only as quiet as the machine was.
std::string LoadAverage() {
  std::string text = platform_testing::ReadWholeFile("/proc/loadavg");
  const size_t third_space = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
  return third_space == std::string::npos ? text : text.substr(0, third_space);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The uid and gid of KALMIRA_BENCH_REQUEST_OWNER, or -1 when it is not set; exits when the user
// does not exist.
std::pair<uid_t, gid_t> RequestOwner() {
  const char* name = std::getenv("KALMIRA_BENCH_REQUEST_OWNER");
  if (name == nullptr || *name == '\0') return {static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
  const passwd* user = getpwnam(name);
  if (user == nullptr) {
    std::fprintf(stderr, "roundtrip_bench: no user %s\n", name);
    std::exit(2);
  }
  return {user->pw_uid, user->pw_gid};
}

// The request file given to the owner named, before it arrives; exits when it cannot be.
void GiveAway(int fd, std::pair<uid_t, gid_t> owner) {
  if (owner.first == static_cast<uid_t>(-1)) return;
  if (fchown(fd, owner.first, owner.second) != 0) {
    std::fprintf(stderr, "roundtrip_bench: cannot give the request away: %s\n",
                 std::strerror(errno));
    std::exit(2);
  }
}

double ByteS() {
  return kBitsPerByte / kBaud;
}

// Waits for the status file to be written anew: the instant its new name appeared (the program
// replaces it by a rename), or -1; `status` gets what it says. Watched rather than polled, so
// the benchmark takes no CPU from the program it measures.
double WaitForStatus(int watch, const std::string& path, double give_up_at, std::string& status) {
  while (Now() < give_up_at) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    const double seen = Now();
    alignas(inotify_event) char events[4096];
    bool status_named = false;
    for (;;) {
      const ssize_t n = read(watch, events, sizeof events);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        inotify_event e;
        std::memcpy(&e, events + at, sizeof e);
        if (e.len > 0 && std::strcmp(events + at + sizeof e, "mavlon.sta") == 0) {
          status_named = true;
        }
        at += static_cast<ssize_t>(sizeof e + e.len);
      }
    }
    if (!status_named) continue;
    status = platform_testing::ReadWholeFile(path);
    return seen;
  }
  return -1;
}

struct Run {
  std::vector<double> round_trips;  // seconds, rename (or close) to status
  std::vector<bool> held;           // a re-check's poll came between the drop and the frame
  std::vector<double> to_frame;     // seconds, rename (or close) to the request's frame
  std::vector<double> from_frame;   // seconds, the request's frame to the status
  int held_by_recheck = 0;
  int failed = 0;  // requests whose status was not "1,1"
  double origin_uncertainty = 0;  // of the capture's clock against ours, seconds
  bool ok = false;
};

enum class Line { Local, Raw, Rfc2217 };

Run Measure(bool notices, int requests, unsigned seed, Line line = Line::Local) {
  Run run;
  kalmira_e2e::Ser2net server;
  bool server_started = line == Line::Local;
  if (notices) {
    unsetenv("KALMIRA_REQUEST_NOTICES");
  } else {
    setenv("KALMIRA_REQUEST_NOTICES", "off", 1);
  }
  kalmira_e2e::Settings settings;
  settings.terminals[0] = {true, 1, 1};
  if (line != Line::Local) {
    settings.com1 = [&](const std::string& link) {
      server_started = server.Start(link);
      return line == Line::Raw ? server.Raw() : server.Telnet();
    };
  }
  const char* trace = std::getenv("KALMIRA_BENCH_TRACE");
  if (trace != nullptr && std::string(trace) == "1") settings.trace_file = "trace.txt";
  Rig rig({"--term", "1:slave", "--baud", "19200"}, settings);
  if (!rig.Started() || !server_started) {
    std::fprintf(stderr, "orvane-sim or kalmira did not start\n");
    return run;
  }
  const double spawned = std::chrono::duration<double>(rig.SimSpawned().time_since_epoch()).count();
  const double ready = std::chrono::duration<double>(rig.SimReady().time_since_epoch()).count();
  const double origin = (spawned + ready) / 2;
  run.origin_uncertainty = (ready - spawned) / 2;
  const std::string status = rig.File("mavlon.sta");
  const std::string request = rig.File("request.cfg");
  const std::string temporary = rig.File("request.tmp");
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  inotify_add_watch(watch, rig.File("").c_str(), IN_MOVED_TO);

  const std::pair<uid_t, gid_t> owner = RequestOwner();
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> phase(0, kLookS);
  std::vector<double> dropped_at;
  for (int i = 0; i < requests; ++i) {
    std::this_thread::sleep_for(std::chrono::duration<double>(phase(random)));
    double dropped = 0;
    if (i % 2 == 0) {
      {
        std::FILE* f = std::fopen(temporary.c_str(), "wb");
        std::fputs("S\r\n", f);
        std::fflush(f);
        GiveAway(fileno(f), owner);
        std::fclose(f);
      }
      dropped = Now();
      std::rename(temporary.c_str(), request.c_str());
    } else {
      const int fd = open(request.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      GiveAway(fd, owner);
      [[maybe_unused]] const ssize_t n = write(fd, "S\r\n", 3);
      dropped = Now();
      close(fd);
    }
    std::string said;
    const double done = WaitForStatus(watch, status, dropped + 30, said);
    if (done < 0 || said != "1,1\r\n") {
      if (done >= 0 && ++run.failed > 1) continue;  // the first one is shown
      std::fprintf(stderr, "request %d: %s; status file: %s\n", i,
                   done < 0 ? "no status within 30 s" : "a status other than 1,1",
                   rig.Read("mavlon.sta").c_str());
      // The line around it, for the reason: what the terminal made of the last frames.
      const std::vector<Frame> frames = rig.Captured();
      std::fprintf(stderr, "dropped at %.3f s on the line's clock; the line's last pieces:\n",
                   dropped - origin);
      for (size_t k = frames.size() > 12 ? frames.size() - 12 : 0; k < frames.size(); ++k) {
        std::fprintf(stderr, "  %.3f %s '%s' %s\n", frames[k].seconds, frames[k].fate.c_str(),
                     frames[k].Payload().c_str(), frames[k].note.c_str());
      }
      const std::string log = rig.Read("errorlog.txt");
      std::fprintf(stderr, "the log's end:\n%s\n",
                   log.substr(log.size() > 800 ? log.size() - 800 : 0).c_str());
      if (done >= 0) continue;
      close(watch);
      return run;
    }
    run.round_trips.push_back(done - dropped);
    dropped_at.push_back(dropped);
  }
  close(watch);
  if (run.failed > 0) {
    // A failed request may have sent its frame more than once, or not at all: the frames no
    // longer pair with the requests.
    run.ok = !run.round_trips.empty();
    return run;
  }

  // The line afterwards: each request's 'S' frame, and the re-checks' polls between a drop and
  // the frame that answered it.
  // The simulator writes its capture as the line goes: the last frame may still be on its way.
  std::vector<Frame> frames;
  kalmira_e2e::WaitUntil([&] {
    frames = rig.Captured();
    size_t s_frames = 0;
    for (const Frame& f : frames) s_frames += f.Whole() && f.Payload() == "S" ? 1 : 0;
    return s_frames >= dropped_at.size();
  });
  // Requests go one at a time, one frame each: the k-th 'S' frame answered the k-th request.
  // Polls of a re-check count against a request when they came after its drop (within the
  // capture clock's uncertainty) and before its frame.
  const double slack = run.origin_uncertainty;
  std::vector<double> polls;
  std::vector<double> s_frames;
  for (const Frame& f : frames) {
    if (!f.Whole()) continue;
    if (f.IsPoll()) polls.push_back(origin + f.seconds);
    if (f.Payload() == "S") s_frames.push_back(origin + f.seconds);
  }
  run.ok = s_frames.size() == dropped_at.size();
  if (!run.ok) {
    std::fprintf(stderr, "the line shows %zu 'S' frames for %zu requests\n", s_frames.size(),
                 dropped_at.size());
    return run;
  }
  for (size_t k = 0; k < dropped_at.size(); ++k) {
    const bool held = std::any_of(polls.begin(), polls.end(), [&](double at) {
      return at > dropped_at[k] + slack && at < s_frames[k];
    });
    run.held.push_back(held);
    run.to_frame.push_back(s_frames[k] - dropped_at[k]);
    run.from_frame.push_back(dropped_at[k] + run.round_trips[k] - s_frames[k]);
    run.held_by_recheck += held ? 1 : 0;
  }
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Worst(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

}  // namespace

// The local line against ser2net serving it: the medians, measured one after the other.
int CompareWithSer2net(int requests, unsigned seed) {
  if (kalmira_e2e::Ser2netBinary().empty()) {
    std::fprintf(stderr, "ser2net is not installed\n");
    return 1;
  }
  std::printf("One 'S' request at a time to a SLAVE terminal at 19200 baud, %d requests (seed "
              "%u), the local line and ser2net serving it, load average %s:\n",
              requests, seed, LoadAverage().c_str());
  double local_median = 0;
  for (const Line line : {Line::Local, Line::Raw, Line::Rfc2217}) {
    const Run run = Measure(true, requests, seed, line);
    if (!run.ok) return 1;
    const double median = Median(run.round_trips);
    if (line == Line::Local) local_median = median;
    const char* name = line == Line::Local ? "local line      "
                       : line == Line::Raw ? "socket:// (raw) "
                                           : "rfc2217://      ";
    std::printf("  %s round trip median %.3f s, worst %.3f s, %d failed", name, median,
                Worst(run.round_trips), run.failed);
    if (line != Line::Local) {
      std::printf(", median %.3f x the local line's (target <= 1.10)", median / local_median);
    }
    std::printf("\n");
  }
  std::printf("Load average at the end: %s\n", LoadAverage().c_str());
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--ser2net") == 0) {
    const int requests = argc > 2 ? std::atoi(argv[2]) : 50;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10))
                                   : static_cast<unsigned>(std::random_device{}());
    return CompareWithSer2net(requests < 2 ? 50 : requests, seed);
  }
  const int requests = argc > 1 ? std::atoi(argv[1]) : 50;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
                                 : static_cast<unsigned>(std::random_device{}());
  if (requests < 2) {
    std::fprintf(stderr, "usage: roundtrip_bench [--ser2net] [REQUESTS [SEED]]\n");
    return 2;
  }

  // The exchange's least time: the command's frame (address, length, 'S', checksum), the
  // acknowledgment, the 27-byte status upload, and the silence that tells the upload has ended.
  const double frame_s = 4 * ByteS();
  const double ack_s = ByteS();
  const double upload_s = kStatusUploadBytes * ByteS();
  const double minimum_s = frame_s + ack_s + upload_s + kSilenceS;
  const double cycle_s = frame_s + ack_s + upload_s + kLastReadS + kPauseS;
  std::printf("One 'S' request at a time to a SLAVE terminal at 19200 baud, whole program, %d "
              "requests (seed %u), load average %s:\n",
              requests, seed, LoadAverage().c_str());
  std::printf("  least time: frame %.2f ms + acknowledgment %.2f ms + upload %.2f ms + "
              "silence %.0f ms = %.4f s\n",
              frame_s * 1e3, ack_s * 1e3, upload_s * 1e3, kSilenceS * 1e3, minimum_s);
  std::printf("  line's cycle: frame, acknowledgment and upload + last read %.0f ms + pause "
              "%.0f ms = %.4f s (the next frame's earliest start)\n",
              kLastReadS * 1e3, kPauseS * 1e3, cycle_s);

  for (const bool notices : {true, false}) {
    const Run run = Measure(notices, requests, seed);
    if (!run.ok) return 1;
    const double median = Median(run.round_trips);
    const double worst = Worst(run.round_trips);
    std::printf("%s:\n", notices ? "With the system's notices" : "Looks alone (notices off)");
    if (run.failed > 0) {
      std::printf("  %d of %d requests failed (not counted below; the line's analysis is left "
                  "out)\n",
                  run.failed, requests);
    }
    std::printf("  round trip median %.3f s = %.2f x least, %.2f x line's cycle   %s\n", median,
                median / minimum_s, median / cycle_s, notices ? "(target <= 1.2 x least)" : "");
    std::printf("  round trip worst  %.3f s = %.2f x least, %.2f x line's cycle   %s\n", worst,
                worst / minimum_s, worst / cycle_s, notices ? "(target <= 1.5 x least)" : "");
    // Where the time goes: before the frame is the hand-over's, after it the exchange's and
    // the writing of the answer's files.
    if (run.failed > 0) continue;
    std::printf("  median rename to frame %.1f ms, frame to status %.1f ms (capture clock +- "
                "%.1f ms)\n",
                Median(run.to_frame) * 1e3, Median(run.from_frame) * 1e3,
                run.origin_uncertainty * 1e3);
    // A request a re-check held back: its round trip over the median is the hold's length.
    std::vector<double> held_trips;
    std::vector<double> free_trips;
    for (size_t k = 0; k < run.round_trips.size(); ++k) {
      (run.held[k] ? held_trips : free_trips).push_back(run.round_trips[k]);
    }
    std::printf("  held back by a re-check: %d of %d requests", run.held_by_recheck, requests);
    if (!held_trips.empty()) {
      std::printf(", their round trips up to %.3f s (%.0f ms over the median)",
                  Worst(held_trips), (Worst(held_trips) - median) * 1e3);
    }
    std::printf("\n");
    if (!held_trips.empty() && !free_trips.empty()) {
      std::printf("  worst of the others %.3f s = %.2f x least, %.2f x line's cycle\n",
                  Worst(free_trips), Worst(free_trips) / minimum_s, Worst(free_trips) / cycle_s);
    }
  }
  std::printf("Load average at the end: %s\n", LoadAverage().c_str());
  return 0;
}
