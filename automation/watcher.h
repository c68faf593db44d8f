// The watcher THlidac: the program's one worker thread. Every 100 ms it ticks; about once a
// second it looks for the request file and, when there is one, has the main thread process it;
// about every ten seconds it has the main thread re-detect the terminals. It touches no port
// itself: both actions run on the main thread while it waits. Where the system tells it that
// the request file has arrived, it wakes in the middle of its tick and takes the request then,
// under the same rules as at a look; the looks stay for what no notice announced.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "automation/request_notices.h"
#include "automation/request_settling.h"

class THlidac {
 public:
  struct Actions {
    std::function<void(const std::string& path)> process_request;  // run on the main thread
    std::function<void()> recheck_terminals;                       // run on the main thread
    // Runs an action on the main thread and waits for it; an error it raises comes back.
    std::function<void(std::function<void()>)> hand_over;
    // Whether the request file is still written (empty: the system's answer, FileWriters).
    RequestSettling::WritersOf writers = {};
  };

  // The request file is PATH_data + "/" + the request file name, as they stand now. Without
  // notices the watcher finds a request at its looks alone.
  THlidac(const std::string& request_name, Actions actions,
          std::unique_ptr<RequestNotices> notices = nullptr);
  ~THlidac();
  THlidac(const THlidac&) = delete;
  THlidac& operator=(const THlidac&) = delete;

  // The thread starts suspended; Resume() lets it run.
  void Start(bool suspended);
  void Suspend();
  void Resume();
  bool Suspended() const { return suspended_; }
  // True while the thread has not ended (its exit code reads "still active").
  bool StillActive() const { return started_ && !ended_; }
  void Terminate();
  // Waits for the thread's end.
  void Join();

  // One round of the loop: counters, at most one action, the 100 ms wait (in which a notice
  // may hand a request over). False when the loop is to end. The thread runs it; tests run it
  // on the virtual clock.
  bool Tick();

  // True while the watcher waits for an action it handed to the main thread.
  bool WaitsForMainThread() const { return waiting_for_main_; }

  std::string RequestPath;
  int8_t RequestTick = 0;
  int8_t RecheckTick = 0;

 private:
  void Execute();
  void WaitWhileSuspended();
  void WaitOutTick();
  void TakeNoticedRequest();
  void HandOverRequest();
  void HandOver(std::function<void()> work);

  Actions actions_;
  std::unique_ptr<RequestNotices> notices_;
  // A notice came that has not been acted on yet: it came while a batch ran, or while the
  // watcher was suspended for an operator's send.
  bool noticed_ = false;
  RequestSettling settling_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable resumed_;
  std::atomic<bool> suspended_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> started_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> waiting_for_main_{false};
  // WatchdogCounter and BatchProgress as the watchdog's last look left them (the looks run on
  // the main thread).
  int32_t ticks_at_look_ = 0;
  uint32_t progress_at_look_ = 0;
  friend bool Timer1Timer(THlidac& watcher);
};

// The watchdog (every 10 s, on the main thread): resumes a watcher left suspended, else resets
// its counter. True when the program is working: the watcher has gone round since the last
// look, or it waits for the main thread's action and that action has got on meanwhile (a
// request's batch sends and receives for minutes while the watcher waits for it). A watcher
// that hangs elsewhere, or an action that makes no progress, gives false; a main thread that
// hangs never comes here at all.
bool Timer1Timer(THlidac& watcher);
