// The real orvane-sim on a real pty, opened the way Kalmira opens its port. Every wait is a
// poll() with a generous deadline, so a loaded machine slows the test down but does not fail it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kDeadline{2000};
const Bytes kBeacon{0x10, 0x04, 0x55, 0x69};

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads up to `count` bytes, stopping at the deadline.
Bytes read_bytes(int fd, std::size_t count, milliseconds within) {
  const auto deadline = Clock::now() + within;
  Bytes out;
  while (out.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, remaining_ms(deadline)) <= 0) break;
    std::uint8_t buffer[256];
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - out.size()));
    if (n > 0) out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

// Waits for a complete beacon; returns when its last byte came.
std::optional<Clock::time_point> wait_beacon(int fd, milliseconds within) {
  const auto deadline = Clock::now() + within;
  Bytes window;
  while (Clock::now() < deadline) {
    const Bytes b = read_bytes(fd, 1, milliseconds{remaining_ms(deadline)});
    if (b.empty()) return std::nullopt;
    window.push_back(b[0]);
    if (window.size() > 4) window.erase(window.begin());
    if (window == kBeacon) return Clock::now();
  }
  return std::nullopt;
}

// The answer to a frame, with any beacons that were already under way in front of it dropped.
Bytes read_answer(int fd, std::size_t count) {
  Bytes out = read_bytes(fd, count, kDeadline);
  while (out.size() >= 4 && Bytes(out.begin(), out.begin() + 4) == kBeacon) {
    out.erase(out.begin(), out.begin() + 4);
    const Bytes more = read_bytes(fd, 4, kDeadline);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

void write_all(int fd, const Bytes& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// One orvane-sim process with its link in a private folder.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> extra) {
    char folder[] = "/tmp/orvane-sim-test-XXXXXX";
    folder_ = mkdtemp(folder);
    link_ = folder_ + "/com1";
    capture_ = folder_ + "/capture.txt";
    std::vector<std::string> args{ORVANE_SIM_BINARY, "--link", link_, "--capture", capture_};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_fd_ = out[0];
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));

    // The program says when its link exists.
    const auto deadline = Clock::now() + kDeadline;
    while (ready_line_.find('\n') == std::string::npos) {
      pollfd p{stdout_fd_, POLLIN, 0};
      if (poll(&p, 1, remaining_ms(deadline)) <= 0) break;
      char buffer[256];
      const ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      ready_line_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  ~SimProcess() {
    if (pid_ > 0) stop();
    if (stdout_fd_ >= 0) close(stdout_fd_);
    if (pidfd_ >= 0) close(pidfd_);
    unlink(capture_.c_str());
    unlink(link_.c_str());
    rmdir(folder_.c_str());
  }

  // SIGTERM, then the exit status (or -1 when it did not end in time).
  int stop() {
    kill(pid_, SIGTERM);
    pollfd p{pidfd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kDeadline.count())) <= 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Opens the line as Kalmira does: non-blocking, exclusive, raw; stale bytes dropped.
  int open_client(bool exclusive, speed_t speed = B19200) const {
    const int fd = open(link_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    if (exclusive) {
      EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
      EXPECT_EQ(ioctl(fd, TIOCEXCL), 0);
    }
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, speed);
    tcsetattr(fd, TCSANOW, &tio);
    tcflush(fd, TCIFLUSH);
    return fd;
  }

  // CPU seconds the process has used (user + system).
  double cpu_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // fields 3..13
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  std::string capture_text() const {
    std::ifstream in(capture_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  const std::string& ready_line() const { return ready_line_; }
  const std::string& link() const { return link_; }

 private:
  std::string folder_, link_, capture_, ready_line_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int pidfd_ = -1;
};

TEST(OrvaneSimBinary, SlaveLineAnswersPollAndStatusAtTheLineRate) {
  SimProcess sim({"--term", "1:slave", "--term", "3:slave", "--baud", "9600"});
  ASSERT_NE(sim.ready_line().find(sim.link()), std::string::npos) << sim.ready_line();

  // A client at another rate is not heard, as by a real terminal's UART.
  int fd = sim.open_client(false, B19200);
  ASSERT_GE(fd, 0);
  write_all(fd, {0x01, 0x04, 0x41, 0x46});  // poll to address 1
  EXPECT_EQ(read_bytes(fd, 1, std::chrono::milliseconds(300)), Bytes{});
  close(fd);

  // A first client comes and goes; the line keeps working for the next one.
  fd = sim.open_client(false, B9600);
  ASSERT_GE(fd, 0);
  write_all(fd, {0x01, 0x04, 0x41, 0x46});  // poll to address 1
  EXPECT_EQ(read_bytes(fd, 1, kDeadline), Bytes{0x06});
  close(fd);

  fd = sim.open_client(true, B9600);
  ASSERT_GE(fd, 0);
  const auto sent_at = Clock::now();
  write_all(fd, {0x01, 0x04, 0x53, 0x58});  // "S" to address 1
  const Bytes answer = read_bytes(fd, 28, kDeadline);
  const auto elapsed = Clock::now() - sent_at;
  ASSERT_EQ(answer.size(), 28u);
  EXPECT_EQ(answer[0], 0x06);
  EXPECT_EQ(answer[1], 'S');
  EXPECT_EQ(answer[9], 0x01) << "mode byte of a SLAVE";
  EXPECT_EQ(std::string(answer.begin() + 10, answer.begin() + 22), "ORVANE SIM 1");
  // 28 bytes of 10 bits at 9600 baud cannot arrive sooner than 29.2 ms.
  EXPECT_GE(elapsed, std::chrono::microseconds{29'000});

  write_all(fd, {0x05, 0x04, 0x41, 0x4A});  // poll to an address nobody has
  EXPECT_TRUE(read_bytes(fd, 1, milliseconds{300}).empty());
  write_all(fd, {0x03, 0x04, 0x41, 0x48});  // the third terminal is there too
  EXPECT_EQ(read_bytes(fd, 1, kDeadline), Bytes{0x06});
  close(fd);

  EXPECT_EQ(sim.stop(), 0);
  struct stat st {};
  EXPECT_NE(lstat(sim.link().c_str(), &st), 0) << "the link is removed on exit";
  const std::string capture = sim.capture_text();
  EXPECT_NE(capture.find(" ack #1 01 04 41 46 -- poll\n"), std::string::npos) << capture;
  EXPECT_NE(capture.find(" ack #2 01 04 53 58 -- 'S': status; upload 27 bytes\n"),
            std::string::npos)
      << capture;
  EXPECT_NE(capture.find(" other-address 05 04 41 4A\n"), std::string::npos) << capture;
}

TEST(OrvaneSimBinary, MasterBeaconsAndTakesCommandsAfterIt) {
  SimProcess sim({"--term", "2:master"});
  const int fd = sim.open_client(true);
  ASSERT_GE(fd, 0);

  std::vector<Clock::time_point> beacons;
  for (int i = 0; i < 6; ++i) {
    const auto at = wait_beacon(fd, kDeadline);
    ASSERT_TRUE(at.has_value()) << "beacon " << i;
    beacons.push_back(*at);
  }
  std::vector<Clock::duration> gaps;
  for (std::size_t i = 1; i < beacons.size(); ++i) gaps.push_back(beacons[i] - beacons[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  EXPECT_LT(gaps[gaps.size() / 2], milliseconds{100}) << "a beacon about every 50 ms";
  EXPECT_GT(gaps[gaps.size() / 2], milliseconds{25});

  // As the PC does in MASTER mode: the frame goes right after a beacon.
  ASSERT_TRUE(wait_beacon(fd, kDeadline).has_value());
  write_all(fd, {0x02, 0x04, 0x53, 0x59});  // "S" to address 2
  const Bytes status = read_answer(fd, 28);
  ASSERT_EQ(status.size(), 28u);
  EXPECT_EQ(status[0], 0x06);
  EXPECT_EQ(status[1], 'S');
  EXPECT_EQ(status[9], 0x00) << "mode byte of a MASTER";

  ASSERT_TRUE(wait_beacon(fd, kDeadline).has_value());
  write_all(fd, {0x02, 0x06, 0x4F, 0x31, 0x31, 0xB9});  // "O11"
  EXPECT_EQ(read_answer(fd, 1), Bytes{0x06});
  EXPECT_TRUE(read_bytes(fd, 1, milliseconds{300}).empty()) << "a SLAVE sends no beacon";

  write_all(fd, {0x02, 0x06, 0x4F, 0x30, 0x30, 0xB7});  // "O00"
  EXPECT_EQ(read_bytes(fd, 1, kDeadline), Bytes{0x06});
  EXPECT_TRUE(wait_beacon(fd, kDeadline).has_value());
  close(fd);
  EXPECT_EQ(sim.stop(), 0);
}

TEST(OrvaneSimBinary, IdleMasterLineCostsAlmostNoCpu) {
  SimProcess sim({"--term", "1:master"});
  const int fd = sim.open_client(true);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(wait_beacon(fd, kDeadline).has_value());
  const double before = sim.cpu_seconds();
  const auto until = Clock::now() + milliseconds{1000};
  while (Clock::now() < until) read_bytes(fd, 4096, milliseconds{remaining_ms(until)});
  const double used = sim.cpu_seconds() - before;
  EXPECT_LT(used, 0.1) << "CPU seconds in one second of beacons";
  close(fd);
  EXPECT_EQ(sim.stop(), 0);
}

TEST(OrvaneSimBinary, StopsOnSigtermWhileTheLineIsNeverIdle) {
  // A beacon every millisecond keeps the transmitter busy all the time: only short exact
  // sleeps between bytes, and the signal must still be seen.
  SimProcess sim({"--term", "1:master", "--beacon-ms", "1"});
  ASSERT_NE(sim.ready_line().find("MASTER"), std::string::npos) << sim.ready_line();
  const int fd = sim.open_client(true);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(wait_beacon(fd, kDeadline).has_value());
  close(fd);
  EXPECT_EQ(sim.stop(), 0);
}

TEST(OrvaneSimBinary, HelpExplainsTheOptionsAndBadUsageFails) {
  const auto run = [](const char* arg, std::string& out) {
    const std::string command = std::string(ORVANE_SIM_BINARY) + " " + arg + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string help;
  EXPECT_EQ(run("--help", help), 0);
  for (const char* option :
       {"--link", "--term", "--baud", "--dt", "--capture", "--refuse", "--ignore", "--wrong-length",
        "--beacon-after-upload", "--noise", "--silence"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  std::string error;
  EXPECT_EQ(run("--link /tmp/never --term 1:boss", error), 2);
  EXPECT_NE(error.find("--term"), std::string::npos) << error;
}

}  // namespace
