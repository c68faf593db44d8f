#include "program/line_runner.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "program/monotonic_time.h"

namespace orvane_sim {

namespace {

using std::chrono::milliseconds;

// Below this the wait is one exact absolute sleep; poll() only counts whole milliseconds.
constexpr SimTime kExactSleepBelow = milliseconds{2};
// How long to back off when the pty reports that no client side exists (should our own slave
// descriptor ever be gone): long enough not to spin, short enough to pick a client up quickly.
constexpr SimTime kNoClientBackoff = milliseconds{5};

void write_to_line(const PtyLink& link, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  bool discarded = false;
  while (done < bytes.size()) {
    const ssize_t n = write(link.master_fd(), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && !discarded) {
      // The client's queue is full: nobody reads the line. A real line loses such bytes too.
      link.discard_unread_output();
      discarded = true;
    } else {
      return;
    }
  }
}

enum class InputState { open, no_client };

InputState read_from_line(const PtyLink& link, LineSimulator& line) {
  std::array<std::uint8_t, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(link.master_fd(), buffer.data(), buffer.size());
    if (n > 0) {
      // The rate as the client has it now, not as it was when the loop went to sleep.
      line.set_pc_baud(link.client_baud());
      line.receive({buffer.data(), static_cast<std::size_t>(n)}, monotonic_now());
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO) return InputState::no_client;
    return InputState::open;
  }
}

}  // namespace

int run_line(const PtyLink& link, LineSimulator& line, int signal_fd) {
  for (;;) {
    // The client may set its rate at any time; a real terminal's UART hears only its own.
    line.set_pc_baud(link.client_baud());
    SimTime now = monotonic_now();
    line.advance(now);
    const std::vector<std::uint8_t> due = line.take_due_output(now);
    if (!due.empty()) write_to_line(link, due);

    const std::optional<SimTime> next = line.next_event();
    now = monotonic_now();
    if (next && *next <= now) continue;

    // Every round looks at the signal and the line, even when the next byte is only
    // microseconds away: a long upload or a busy MASTER must not hold off SIGTERM.
    int timeout_ms = -1;
    if (next) {
      const SimTime remaining = *next - now;
      if (remaining < kExactSleepBelow) {
        timeout_ms = 0;
      } else {
        // Wake a little early and finish with an exact sleep to the deadline.
        timeout_ms = static_cast<int>(
            std::chrono::duration_cast<milliseconds>(remaining - milliseconds{1}).count());
      }
    }

    std::array<pollfd, 2> fds{{{link.master_fd(), POLLIN, 0}, {signal_fd, POLLIN, 0}}};
    const int ready = poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0 && errno != EINTR) {
      std::fprintf(stderr, "orvane-sim: poll: %s\n", std::strerror(errno));
      return 1;
    }
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      [[maybe_unused]] const ssize_t n = read(signal_fd, &info, sizeof info);
      return 0;
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      if (read_from_line(link, line) == InputState::no_client || (fds[0].revents & POLLHUP) != 0) {
        sleep_until(monotonic_now() + kNoClientBackoff);
      }
      continue;
    }
    // Bytes that come in during this short sleep wait in the pty for the next round.
    if (next) sleep_until(*next);
  }
}

}  // namespace orvane_sim
