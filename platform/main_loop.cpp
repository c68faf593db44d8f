#include "platform/main_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/clock.h"

namespace platform {
namespace {

uint64_t NowMs() {
  return CurrentClock().Counter() / (CurrentClock().CounterFrequency() / 1000);
}

}  // namespace

MainLoop::MainLoop()
    : main_thread_(std::this_thread::get_id()), wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

MainLoop::~MainLoop() {
  Stop();
  if (wake_fd_ >= 0) close(wake_fd_);
  if (signal_fd_ >= 0) close(signal_fd_);
}

void MainLoop::Wake() {
  woken_ = true;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
}

void MainLoop::DrainWake() {
  if (!woken_.exchange(false)) return;
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = read(wake_fd_, &count, sizeof count);
}

bool MainLoop::RunOnMainThread(std::function<void()> work) {
  auto handover = std::make_shared<Handover>();
  handover->work = std::move(work);
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopped_) return false;
  handovers_.push_back(handover);
  Wake();
  done_.wait(lock, [&] { return handover->done; });
  if (handover->refused) return false;
  if (handover->error) std::rethrow_exception(handover->error);
  return true;
}

int MainLoop::AddTimer(uint32_t interval_ms, std::function<void()> tick, bool enabled) {
  timers_.push_back({interval_ms, std::move(tick), enabled, NowMs() + interval_ms});
  return static_cast<int>(timers_.size()) - 1;
}

void MainLoop::EnableTimer(int timer, bool enabled) {
  Timer& t = timers_.at(static_cast<size_t>(timer));
  if (enabled && !t.enabled) t.due_ms = NowMs() + t.interval_ms;
  t.enabled = enabled;
}

void MainLoop::CatchTerminationSignals(std::function<void()> on_close_request) {
  on_close_request_ = std::move(on_close_request);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal_fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Inside a serial wait the dispatch runs every millisecond; a close request may wait 10 ms.
void MainLoop::CheckSignals() {
  if (signal_fd_ < 0) return;
  const uint64_t now = NowMs();
  if (depth_ > 1 && now - signals_checked_ms_ < 10) return;
  signals_checked_ms_ = now;
  signalfd_siginfo info{};
  bool requested = false;
  while (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
    requested = true;
  if (requested && on_close_request_) on_close_request_();
}

void MainLoop::RunDueTimers() {
  const uint64_t now = NowMs();
  for (size_t i = 0; i < timers_.size(); ++i) {
    if (!timers_[i].enabled || now < timers_[i].due_ms) continue;
    timers_[i].due_ms = now + timers_[i].interval_ms;
    timers_[i].tick();  // may add timers: index, not reference
  }
}

void MainLoop::RunHandovers() {
  for (;;) {
    if (line_busy_ && line_busy_()) return;  // held back until the exchange has ended
    std::shared_ptr<Handover> next;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (handovers_.empty()) return;
      next = handovers_.front();
      handovers_.pop_front();
    }
    try {
      next->work();
    } catch (...) {
      next->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      next->done = true;
    }
    done_.notify_all();
  }
}

void MainLoop::DispatchPending() {
  if (std::this_thread::get_id() != main_thread_) return;
  ++depth_;
  DrainWake();
  CheckSignals();
  RunDueTimers();
  RunHandovers();
  --depth_;
}

int MainLoop::MillisecondsToNextTimer() const {
  const uint64_t now = NowMs();
  int64_t next = -1;
  for (const Timer& t : timers_) {
    if (!t.enabled) continue;
    const int64_t in = t.due_ms > now ? static_cast<int64_t>(t.due_ms - now) : 0;
    if (next < 0 || in < next) next = in;
  }
  return next < 0 ? -1 : static_cast<int>(std::min<int64_t>(next, INT_MAX));
}

void MainLoop::WaitForEvents(int timeout_ms) {
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
  const nfds_t count = signal_fd_ >= 0 ? 2 : 1;
  if (poll(fds, count, timeout_ms) > 0 && (fds[0].revents & POLLIN) != 0) {
    // Drained here whatever the flag says: a wake written just after a dispatch looked at the
    // flag must not leave the descriptor readable and the loop spinning.
    uint64_t wakes = 0;
    [[maybe_unused]] ssize_t n = read(wake_fd_, &wakes, sizeof wakes);
    woken_ = true;  // the next dispatch looks at the queue
  }
  if (signal_fd_ >= 0 && (fds[1].revents & POLLIN) != 0) signals_checked_ms_ = 0;
}

// A quit asked for before Run (a signal during the start-up) is kept: it ends Run at once.
void MainLoop::Run() {
  while (!quit_) {
    DispatchPending();
    if (quit_) break;
    WaitForEvents(MillisecondsToNextTimer());
  }
}

void MainLoop::Quit() {
  quit_ = true;
  Wake();
}

void MainLoop::Stop() {
  std::deque<std::shared_ptr<Handover>> refused;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    refused.swap(handovers_);
    for (auto& h : refused) {
      h->refused = true;
      h->done = true;
    }
  }
  done_.notify_all();
}

void MainLoop::DispatchFor(uint32_t ms) {
  const uint64_t until = NowMs() + ms;
  for (;;) {
    DispatchPending();
    const uint64_t now = NowMs();
    if (now >= until) return;
    const int to_timer = MillisecondsToNextTimer();
    const int left = static_cast<int>(until - now);
    WaitForEvents(to_timer < 0 ? left : std::min(left, to_timer));
  }
}

}  // namespace platform
