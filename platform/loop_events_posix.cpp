// Linux: an eventfd for the wake-up, a signalfd for the termination signals, one poll().
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/loop_events.h"

namespace platform {

LoopEvents::LoopEvents() : wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

LoopEvents::~LoopEvents() {
  if (wake_ >= 0) close(static_cast<int>(wake_));
  if (close_ >= 0) close(static_cast<int>(close_));
}

void LoopEvents::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(static_cast<int>(wake_), &one, sizeof one);
}

void LoopEvents::ClearWake() {
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = read(static_cast<int>(wake_), &count, sizeof count);
}

void LoopEvents::CatchCloseRequests() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  // A closed terminal or a service manager's reload: an orderly close as well, never a death
  // in the middle of a request.
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  close_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

bool LoopEvents::TakeCloseRequests() {
  if (close_ < 0) return false;
  bool taken = false;
  signalfd_siginfo info{};
  while (read(static_cast<int>(close_), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
    taken = true;
  return taken;
}

LoopEvents::Seen LoopEvents::Wait(Descriptor fd, Readiness what, int timeout_ms) {
  UseFineTimerSlack();
  pollfd fds[3] = {
      {static_cast<int>(wake_), POLLIN, 0},
      {static_cast<int>(close_), POLLIN, 0},  // poll skips a negative descriptor
      {static_cast<int>(fd), static_cast<short>(what == Readiness::Input ? POLLIN : POLLOUT), 0},
  };
  Seen seen;
  const int ready = poll(fds, fd >= 0 ? 3 : 2, timeout_ms);
  if (ready < 0) {
    seen.watched = WaitEnd::Events;  // interrupted: the caller looks again
    return seen;
  }
  if ((fds[0].revents & POLLIN) != 0) {
    // Cleared here: a wake set just after a dispatch looked must not leave the descriptor
    // readable and the wait spinning.
    ClearWake();
    seen.woken = true;
  }
  // Read now, or the descriptor would end every wait until a dispatch.
  if ((fds[1].revents & POLLIN) != 0) seen.close_request = TakeCloseRequests();
  if (fd >= 0 && fds[2].revents != 0) {
    seen.watched = (fds[2].revents & fds[2].events) != 0 ? WaitEnd::Ready : WaitEnd::HungUp;
  }
  return seen;
}

}  // namespace platform
