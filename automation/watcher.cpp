#include "automation/watcher.h"

#include "config/run_flags.h"
#include "config/working_settings.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace {

constexpr uint32_t kTickMs = 100;
constexpr int8_t kRequestEvery = 10;   // a check on every eleventh tick
constexpr int8_t kRecheckEvery = 100;  // a re-check on every hundred-and-first

// 8-bit counters that wrap from 127 to -128, as the watcher's were.
int8_t Next(int8_t counter) {
  return static_cast<int8_t>(static_cast<uint8_t>(counter) + 1);
}

}  // namespace

THlidac::THlidac(const std::string& request_name, Actions actions,
                 std::unique_ptr<RequestNotices> notices)
    : RequestPath(DataFilePath(request_name)),
      actions_(std::move(actions)),
      notices_(std::move(notices)),
      settling_(actions_.writers ? actions_.writers : platform::FileWriters) {}

THlidac::~THlidac() {
  Terminate();
  Join();
}

void THlidac::Start(bool suspended) {
  suspended_ = suspended;
  started_ = true;
  thread_ = std::thread([this] {
    // Below the main thread, as the watcher always ran.
    platform::LowerThisThreadPriority();
    Execute();
    ended_ = true;
  });
}

void THlidac::Suspend() {
  suspended_ = true;
}

void THlidac::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    suspended_ = false;
  }
  resumed_.notify_all();
}

void THlidac::Terminate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    terminated_ = true;
  }
  resumed_.notify_all();
}

void THlidac::Join() {
  if (thread_.joinable()) thread_.join();
}

// A suspended thread stops at the top of its tick until it is resumed (or terminated).
void THlidac::WaitWhileSuspended() {
  std::unique_lock<std::mutex> lock(mutex_);
  resumed_.wait(lock, [this] { return !suspended_ || terminated_; });
}

void THlidac::Execute() {
  for (;;) {
    WaitWhileSuspended();
    if (terminated_ || !Tick()) break;
  }
  WatcherRunning = false;
}

bool THlidac::Tick() {
  RequestTick = Next(RequestTick);
  RecheckTick = Next(RecheckTick);
  ++WatchdogCounter;
  try {
    WatcherRunning = true;
    if (StopRequested) return false;
    if (!BatchRunning && RequestTick > kRequestEvery) {
      RequestTick = 0;
      WatcherBusy = true;
      noticed_ = false;  // this look answers it
      if (notices_) notices_->Renew();
      if (settling_.Ready(RequestPath)) HandOverRequest();
    } else if (!BatchRunning && noticed_) {
      // What held the notice back has ended: the request goes now, before a re-check.
      TakeNoticedRequest();
    } else if (!BatchRunning && RecheckTick > kRecheckEvery) {
      RecheckTick = 0;
      WatcherBusy = true;
      HandOver([this] { actions_.recheck_terminals(); });
    }
    WaitOutTick();
    WatcherBusy = false;
  } catch (...) {
    // Dropped; the loop goes on, and WatcherBusy stays set until the end of the next tick.
  }
  return true;
}

void THlidac::HandOverRequest() {
  const std::string path = RequestPath;
  HandOver([this, path] { actions_.process_request(path); });
}

void THlidac::HandOver(std::function<void()> work) {
  struct Waiting {
    std::atomic<bool>& flag;
    explicit Waiting(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~Waiting() { flag = false; }
  } waiting(waiting_for_main_);
  actions_.hand_over(std::move(work));
}

void THlidac::TakeNoticedRequest() {
  noticed_ = false;
  WatcherBusy = true;
  if (settling_.ReadyOnNotice(RequestPath, notices_->LastArrival())) HandOverRequest();
}

// The tick's 100 ms, counted from the end of its action. A notice wakes it early; the request
// is taken at once unless a batch runs, an operator's send has suspended the watcher or the
// program is stopping (it then goes at the next tick that is free). A notice that came during
// this tick's own action (a request or a re-check) is taken as soon as that action has ended:
// the line itself keeps the gaps its last exchange owes it before the next frame (see
// TSer_Port::Settle). The rest of the tick is waited out after a request, so that the looks
// and re-checks keep their pace however many notices come.
void THlidac::WaitOutTick() {
  if (!notices_) {
    platform::SleepMs(kTickMs);
    return;
  }
  const uint32_t start = platform::TickMs();
  for (;;) {
    const int32_t left =
        static_cast<int32_t>(kTickMs) - platform::TickDiff(platform::TickMs(), start);
    if (left <= 0 || !notices_->Wait(static_cast<uint32_t>(left))) return;
    noticed_ = true;
    if (BatchRunning || suspended_ || terminated_ || StopRequested) continue;
    TakeNoticedRequest();
  }
}

bool Timer1Timer(THlidac& watcher) {
  const bool ticked = WatchdogCounter != watcher.ticks_at_look_;
  const uint32_t progress = BatchProgress.load(std::memory_order_relaxed);
  const bool progressed = watcher.WaitsForMainThread() && progress != watcher.progress_at_look_;
  watcher.progress_at_look_ = progress;
  if (watcher.Suspended()) {
    watcher.Resume();
  } else if (watcher.StillActive()) {
    WatchdogCounter = 0;
  }
  watcher.ticks_at_look_ = WatchdogCounter;
  return ticked || progressed;
}
