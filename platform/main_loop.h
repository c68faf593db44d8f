// The main thread's message queue: timers, work handed over by other threads, and the
// termination signals, all dispatched on the main thread. Run() blocks in poll() between
// events, so an idle program costs no CPU; DispatchPending() is what the serial waits call
// (through the message pump) so that the queue keeps moving during an exchange.
//
// Work handed over while the line is busy is held back until the exchange has ended: it is
// never run nested inside another exchange on the same line.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class MainLoop {
 public:
  MainLoop();
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // From another thread: runs `work` on the main thread at its next dispatch and waits until it
  // has run there; an exception it throws is thrown again here. Returns false without running
  // it when the loop has been stopped.
  bool RunOnMainThread(std::function<void()> work);

  // Main thread only. A timer calls `tick` every interval_ms while enabled.
  int AddTimer(uint32_t interval_ms, std::function<void()> tick, bool enabled);
  void EnableTimer(int timer, bool enabled);

  // Handed-over work waits while this answers true (an exchange holds the line).
  void SetHoldBack(std::function<bool()> line_busy) { line_busy_ = std::move(line_busy); }

  // SIGTERM and SIGINT (blocked in every thread from here on) become a close request.
  void CatchTerminationSignals(std::function<void()> on_close_request);

  // Runs due timers and waiting work once, without blocking.
  void DispatchPending();

  // Dispatches until Quit() (or a close request that quits); returns then.
  void Run();
  void Quit();

  // From then on handed-over work is refused (RunOnMainThread returns false): shutdown.
  void Stop();

  // Dispatches for up to ms milliseconds, on the main thread (waits that must keep the
  // watcher's hand-over moving).
  void DispatchFor(uint32_t ms);

  // The descriptor that becomes readable when work is handed over: a window toolkit's event
  // loop watches it to call DispatchPending() without polling.
  int WakeFd() const { return wake_fd_; }

 private:
  struct Handover {
    std::function<void()> work;
    std::exception_ptr error;
    bool done = false;
    bool refused = false;
  };
  struct Timer {
    uint32_t interval_ms;
    std::function<void()> tick;
    bool enabled;
    uint64_t due_ms;
  };

  void Wake();
  void DrainWake();
  void RunDueTimers();
  void RunHandovers();
  void CheckSignals();
  int MillisecondsToNextTimer() const;
  void WaitForEvents(int timeout_ms);

  std::thread::id main_thread_;
  int wake_fd_ = -1;
  int signal_fd_ = -1;
  std::function<void()> on_close_request_;
  std::function<bool()> line_busy_;
  std::vector<Timer> timers_;
  bool quit_ = false;
  int depth_ = 0;  // nested dispatches (inside serial waits)
  uint64_t signals_checked_ms_ = 0;
  std::atomic<bool> woken_{false};  // spares the serial waits a read of the wake fd each round

  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Handover>> handovers_;
  bool stopped_ = false;
};

}  // namespace platform
