// The main thread's message queue: timers, work handed over by other threads, and the
// termination signals, all dispatched on the main thread. Run() blocks in poll() between
// events, so an idle program costs no CPU; DispatchPending() is what the serial waits call
// (through the message pump) so that the queue keeps moving during an exchange. As the main
// thread's EventWait, the loop also ends a serial wait the moment one of its events arrives,
// so the wait itself can sleep until its line, an event or its deadline.
//
// Work handed over while the line is busy is held back until the exchange has ended: it is
// never run nested inside another exchange on the same line.
#pragma once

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

#include "platform/event_wait.h"
#include "platform/loop_events.h"

namespace platform {

class MainLoop final : public EventWait {
 public:
  MainLoop();
  ~MainLoop() override;
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // From another thread: runs `work` on the main thread at its next dispatch and waits until it
  // has run there; an exception it throws is thrown again here. Returns false without running
  // it when the loop has been stopped.
  bool RunOnMainThread(std::function<void()> work);
  // Main thread only: runs `work` at a later dispatch, in turn with the handed-over work and
  // held back like it while the line is busy, without waiting for it. What an operator starts
  // during an exchange goes this way. `work` catches its own errors: nobody is left to take
  // them; after Stop() it is dropped.
  void Post(std::function<void()> work);

  // Main thread only. A timer calls `tick` every interval_ms while enabled.
  int AddTimer(uint32_t interval_ms, std::function<void()> tick, bool enabled);
  void EnableTimer(int timer, bool enabled);
  // Milliseconds until the next enabled timer is due (0: due now), -1 without one: how long a
  // toolkit's event loop may sleep before it calls DispatchPending() for the timers.
  int MillisecondsToNextTimer() const;

  // Handed-over work waits while this answers true (an exchange holds the line).
  void SetHoldBack(std::function<bool()> line_busy) { line_busy_ = std::move(line_busy); }
  // The exchange has ended: work held back meanwhile is dispatched at once, not at the next
  // event that happens to come.
  void LineFreed();

  // The system's close requests become a close request of the program: SIGTERM, SIGINT and
  // SIGHUP (blocked in every thread from here on); on Windows Ctrl+C, Ctrl+Break, a closed
  // console, log-off and shutdown (which wait for the loop to end in order).
  void CatchTerminationSignals(std::function<void()> on_close_request);

  // A native window on the main thread: from now on (until off) the loop's waits, the serial
  // waits among them, also end when window messages are queued, and answer Events; the message
  // pump (platform::SetMessagePump) then dispatches them. Main thread only.
  void WatchWindowMessages(bool on) { events_.WatchWindowMessages(on); }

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

  // Called by every wake-up, on the thread that wakes (any thread), for an event loop that
  // cannot watch WakeFd(): the modal loop of a Windows message box, a dialog or a menu waits for
  // window messages only, so the window posts itself one and dispatches from there.
  // nullptr: none.
  using WakeHook = void (*)();
  void SetWakeHook(WakeHook hook) { wake_hook_ = hook; }

  // The descriptor that becomes readable when work is handed over or a timer changes: a
  // window toolkit's event loop watches it to call DispatchPending() without polling.
  Descriptor WakeFd() const { return events_.WakeDescriptor(); }
  // The descriptor that becomes readable with a termination signal (-1 before
  // CatchTerminationSignals): the toolkit calls ServeSignals() when it does.
  Descriptor SignalFd() const { return events_.CloseDescriptor(); }
  void ServeSignals();

  // EventWait, on the main thread: returns as soon as fd is ready, work is handed over, a
  // signal comes or a timer falls due; timers already due are left to the next dispatch.
  // From another thread: fd alone.
  WaitEnd Wait(Descriptor fd, Readiness what, int timeout_ms) override;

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
    uint64_t due_ns;
  };

  void Wake();
  void DrainWake();
  void RunDueTimers();
  void RunHandovers();
  void TakeSignals();
  void CheckSignals();
  int MillisecondsToTimer(bool skip_due) const;
  WaitEnd PollWithEvents(Descriptor fd, Readiness what, int timeout_ms);

  std::thread::id main_thread_;
  LoopEvents events_;
  std::function<void()> on_close_request_;
  std::function<bool()> line_busy_;
  std::vector<Timer> timers_;
  bool quit_ = false;
  int depth_ = 0;  // nested dispatches (inside serial waits)
  uint64_t signals_checked_ns_ = 0;
  bool close_asked_ = false;        // a signal was read and its close request not yet made
  bool held_back_ = false;          // handed-over work waited for the line
  std::atomic<bool> woken_{false};  // spares the serial waits a read of the wake fd each round
  std::atomic<WakeHook> wake_hook_{nullptr};

  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Handover>> handovers_;
  bool stopped_ = false;
};

}  // namespace platform
