#include "platform/main_loop.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/clock.h"

namespace platform {
namespace {

constexpr uint64_t kNsPerMs = 1'000'000;
// A dispatch nested in a serial wait reads the signal descriptor itself at most this often;
// the wait watches the descriptor, so this is only a safety net.
constexpr uint64_t kNestedSignalLookNs = 10 * kNsPerMs;

uint64_t NowNs() {
  Clock& clock = CurrentClock();
  const uint64_t counts = clock.Counter();
  const uint64_t frequency = clock.CounterFrequency();
  return counts / frequency * 1'000'000'000u + counts % frequency * 1'000'000'000u / frequency;
}

// The shorter of two poll time-outs, where -1 is "no limit".
int Shorter(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

MainLoop::MainLoop() : main_thread_(std::this_thread::get_id()) {}

MainLoop::~MainLoop() {
  Stop();
}

void MainLoop::Wake() {
  woken_ = true;
  events_.Wake();
  if (const WakeHook hook = wake_hook_.load()) hook();
}

void MainLoop::DrainWake() {
  if (!woken_.exchange(false)) return;
  events_.ClearWake();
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

void MainLoop::Post(std::function<void()> work) {
  auto handover = std::make_shared<Handover>();
  handover->work = std::move(work);
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return;
  handovers_.push_back(handover);
  Wake();
}

// A changed timer may be due sooner than the wait in progress expects: the wake makes the
// waiting loop (ours or a toolkit's) look again.
int MainLoop::AddTimer(uint32_t interval_ms, std::function<void()> tick, bool enabled) {
  timers_.push_back({interval_ms, std::move(tick), enabled, NowNs() + interval_ms * kNsPerMs});
  Wake();
  return static_cast<int>(timers_.size()) - 1;
}

void MainLoop::EnableTimer(int timer, bool enabled) {
  Timer& t = timers_.at(static_cast<size_t>(timer));
  if (enabled && !t.enabled) t.due_ns = NowNs() + t.interval_ms * kNsPerMs;
  if (enabled != t.enabled) Wake();
  t.enabled = enabled;
}

void MainLoop::CatchTerminationSignals(std::function<void()> on_close_request) {
  on_close_request_ = std::move(on_close_request);
  events_.CatchCloseRequests();
}

void MainLoop::TakeSignals() {
  signals_checked_ns_ = NowNs();
  if (events_.TakeCloseRequests()) close_asked_ = true;
}

// A top-level dispatch reads the descriptor; one nested in a serial wait leaves that to the
// wait, which watches it.
void MainLoop::CheckSignals() {
  if (depth_ == 1 || NowNs() - signals_checked_ns_ >= kNestedSignalLookNs) TakeSignals();
  if (!close_asked_) return;
  close_asked_ = false;
  if (on_close_request_) on_close_request_();
}

void MainLoop::ServeSignals() {
  TakeSignals();
  DispatchPending();
}

void MainLoop::RunDueTimers() {
  const uint64_t now = NowNs();
  for (size_t i = 0; i < timers_.size(); ++i) {
    if (!timers_[i].enabled || now < timers_[i].due_ns) continue;
    timers_[i].due_ns = now + timers_[i].interval_ms * kNsPerMs;
    timers_[i].tick();  // may add timers: index, not reference
  }
}

void MainLoop::RunHandovers() {
  for (;;) {
    if (line_busy_ && line_busy_()) {
      held_back_ = true;  // until the exchange has ended
      return;
    }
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

void MainLoop::LineFreed() {
  if (!held_back_) return;
  held_back_ = false;
  Wake();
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
  return MillisecondsToTimer(false);
}

// Rounded up, so that a wait bounded by it wakes with the timer due, not just before.
int MainLoop::MillisecondsToTimer(bool skip_due) const {
  const uint64_t now = NowNs();
  int64_t next = -1;
  for (const Timer& t : timers_) {
    if (!t.enabled || (skip_due && t.due_ns <= now)) continue;
    const int64_t in =
        t.due_ns > now ? static_cast<int64_t>((t.due_ns - now + kNsPerMs - 1) / kNsPerMs) : 0;
    if (next < 0 || in < next) next = in;
  }
  return next < 0 ? -1 : static_cast<int>(std::min<int64_t>(next, INT_MAX));
}

// One wait over the loop's own events and, where given, the caller's descriptor.
WaitEnd MainLoop::PollWithEvents(Descriptor fd, Readiness what, int timeout_ms) {
  const LoopEvents::Seen seen = events_.Wait(fd, what, timeout_ms);
  if (seen.woken) woken_ = true;  // the next dispatch looks at the queue
  if (seen.close_request) close_asked_ = true;
  if (seen.watched != WaitEnd::TimedOut) return seen.watched;
  return seen.woken || seen.close_request || seen.messages ? WaitEnd::Events : WaitEnd::TimedOut;
}

// The system may end a wait a little before its time-out (Windows and Wine by up to a timer
// tick): a wait never ends before its deadline, or before the timer it waits for is due, on the
// program's clock; woken early, it waits again for the rest. (A clock that stood still across
// the wait is a test's virtual clock, which moves only by the waits it is told of: the wait
// ends as the system ended it.)
WaitEnd MainLoop::Wait(Descriptor fd, Readiness what, int timeout_ms) {
  if (std::this_thread::get_id() != main_thread_) return WaitWithoutEvents(fd, what, timeout_ms);
  const uint64_t start = NowNs();
  const int to_timer = MillisecondsToTimer(true);
  const uint64_t deadline = start + static_cast<uint64_t>(std::max(timeout_ms, 0)) * kNsPerMs;
  const uint64_t timer_due = start + static_cast<uint64_t>(std::max(to_timer, 0)) * kNsPerMs;
  int left = Shorter(timeout_ms, to_timer);
  for (;;) {
    const WaitEnd end = PollWithEvents(fd, what, left);
    if (end != WaitEnd::TimedOut) return end;
    const uint64_t now = NowNs();
    // A timer that fell due ended the wait: its tick is an event to serve.
    const bool timer_first = to_timer >= 0 && (timeout_ms < 0 || to_timer < timeout_ms);
    const uint64_t until = timer_first ? timer_due : deadline;
    if (now >= until || now == start) return timer_first ? WaitEnd::Events : WaitEnd::TimedOut;
    left = static_cast<int>((until - now + kNsPerMs - 1) / kNsPerMs);
  }
}

// A quit asked for before Run (a signal during the start-up) is kept: it ends Run at once.
void MainLoop::Run() {
  while (!quit_) {
    DispatchPending();
    if (quit_) break;
    PollWithEvents(-1, Readiness::Input, MillisecondsToTimer(false));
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
  const uint64_t until = NowNs() + ms * kNsPerMs;
  for (;;) {
    DispatchPending();
    const uint64_t now = NowNs();
    if (now >= until) return;
    const int left = static_cast<int>((until - now + kNsPerMs - 1) / kNsPerMs);
    PollWithEvents(-1, Readiness::Input, Shorter(left, MillisecondsToTimer(false)));
  }
}

}  // namespace platform
