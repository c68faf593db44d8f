#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/request_notices.h"
#include "automation/request_settling.h"
#include "automation/watcher.h"
#include "config/run_flags.h"
#include "config/working_settings.h"
#include "platform/main_loop.h"
#include "platform/testing/temp_folder.h"
#include "platform/virtual_clock.h"
#include "status/testing/error_log_reader.h"

namespace {

// The virtual clock, noting whether the watcher was busy during each of its sleeps.
class WatchingClock final : public platform::Clock {
 public:
  uint64_t Counter() override { return clock_.Counter(); }
  uint64_t CounterFrequency() override { return clock_.CounterFrequency(); }
  uint32_t TickMs() override { return clock_.TickMs(); }
  void SleepMs(uint32_t ms) override {
    busy_during_sleep.push_back(WatcherBusy);
    clock_.SleepMs(ms);
  }
  void WaitUntilCounter(uint64_t deadline) override { clock_.WaitUntilCounter(deadline); }
  void SleepUntilCounter(uint64_t deadline) override { clock_.SleepUntilCounter(deadline); }

  platform::VirtualClock& Virtual() { return clock_; }

  std::vector<bool> busy_during_sleep;

 private:
  platform::VirtualClock clock_;
};

constexpr uint64_t kNsPerMs = 1'000'000;

// The system's notices as a test schedules them on the virtual clock: a wait ends at the first
// one due within it.
class ScriptedNotices final : public RequestNotices {
 public:
  ScriptedNotices(platform::VirtualClock& clock, std::vector<uint64_t>& due,
                  const platform::Arrival& arrival)
      : clock_(clock), due_(due), arrival_(arrival) {}
  platform::Arrival LastArrival() const override { return arrival_; }
  bool Wait(uint32_t ms) override {
    const uint64_t until = clock_.NowNs() + ms * kNsPerMs;
    if (!due_.empty() && due_.front() <= until) {
      clock_.AdvanceTo(due_.front());
      due_.erase(due_.begin());
      return true;
    }
    clock_.AdvanceTo(until);
    return false;
  }

 private:
  platform::VirtualClock& clock_;
  std::vector<uint64_t>& due_;
  const platform::Arrival& arrival_;
};

class WatcherTest : public ::testing::Test {
 protected:
  WatcherTest() : previous_clock_(platform::UseClock(&clock_)) {
    ResetRunFlags();
    ResetWorkingSettings();
    PATH_data = folder_.Path();
    StartDirectory = folder_.Path();
    Build(nullptr);
  }
  // The watcher anew, with these notices (none: the looks alone).
  void Build(std::unique_ptr<RequestNotices> notices) {
    THlidac::Actions actions;
    actions.process_request = [this](const std::string& path) {
      actions_.push_back("request " + path.substr(path.rfind('/') + 1));
      taken_at_ms_.push_back(ElapsedMs());
      std::remove(path.c_str());  // as the real processing does before anything else
      if (throw_next_) throw std::runtime_error("dropped");
    };
    actions.recheck_terminals = [this] {
      actions_.push_back("recheck");
      if (during_recheck_) during_recheck_();
      clock_.Virtual().Advance(300 * kNsPerMs);  // it listens on the line a while
    };
    actions.hand_over = [](std::function<void()> work) { work(); };
    actions.writers = writers_;
    watcher_.reset();
    watcher_ = std::make_unique<THlidac>("request.cfg", std::move(actions), std::move(notices));
  }
  void UseScriptedNotices() {
    Build(std::make_unique<ScriptedNotices>(clock_.Virtual(), notices_due_, notice_arrival_));
  }
  // A notice `ms` from now on the virtual clock.
  void NoticeIn(uint32_t ms) { notices_due_.push_back(clock_.Virtual().NowNs() + ms * kNsPerMs); }
  uint64_t ElapsedMs() { return (clock_.Virtual().NowNs() - start_ns_) / kNsPerMs; }

  ~WatcherTest() override {
    watcher_.reset();
    platform::UseClock(previous_clock_);
    ResetRunFlags();
    ResetWorkingSettings();
  }

  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ++ticks_;
      const size_t before = actions_.size();
      ASSERT_TRUE(watcher_->Tick());
      for (size_t a = before; a < actions_.size(); ++a) at_tick_.push_back(ticks_);
    }
  }
  void DropRequest() { std::ofstream(folder_.File("request.cfg"), std::ios::binary) << "S\r\n"; }

  platform_testing::TempFolder folder_;
  WatchingClock clock_;
  platform::Clock* previous_clock_;
  std::unique_ptr<THlidac> watcher_;
  std::vector<std::string> actions_;
  std::vector<int> at_tick_;
  std::vector<uint64_t> taken_at_ms_;  // on the virtual clock, from the test's start
  std::vector<uint64_t> notices_due_;
  platform::Arrival notice_arrival_ = platform::Arrival::Unnamed;  // what the notices tell
  RequestSettling::WritersOf writers_;  // empty: the system's answer
  std::function<void()> during_recheck_;
  uint64_t start_ns_ = 0;
  int ticks_ = 0;
  bool throw_next_ = false;
};

TEST_F(WatcherTest, LooksForTheRequestEveryEleventhTickAndRechecksEveryHundredAndFirst) {
  Ticks(22);
  // Busy for exactly one 100 ms sleep at each look, though no file was found.
  std::vector<bool> expected(22, false);
  expected[10] = expected[21] = true;
  EXPECT_EQ(clock_.busy_during_sleep, expected);
  EXPECT_TRUE(actions_.empty());
  EXPECT_EQ(clock_.TickMs() - 1000, 2200u);

  Ticks(79);
  EXPECT_EQ(actions_, std::vector<std::string>{"recheck"});
  EXPECT_EQ(at_tick_, std::vector<int>{101});

  DropRequest();
  Ticks(20);
  EXPECT_EQ(actions_.back(), "request request.cfg");
  EXPECT_EQ(at_tick_.back(), 110);  // the next look after the re-check
  EXPECT_EQ(WatchdogCounter, 121);
}

// A request file its writer still holds open is left in place: what was written so far must
// not run alone while the rest goes into a deleted file. It is taken at the first look after
// the writer has closed it.
TEST_F(WatcherTest, ARequestStillBeingWrittenWaitsForItsWriter) {
  std::ofstream writer(folder_.File("request.cfg"), std::ios::binary);
  ASSERT_TRUE(writer << "TERM1\r\nS\r\n" << std::flush);
  Ticks(33);  // three looks
  EXPECT_TRUE(actions_.empty());
  ASSERT_TRUE(writer << "Y\r\n" << std::flush);
  writer.close();
  Ticks(11);
  EXPECT_EQ(actions_, std::vector<std::string>{"request request.cfg"});
  EXPECT_EQ(at_tick_, std::vector<int>{44});
}

// Where the system cannot tell whether the file is still written (another user's file, a
// network file system), it is taken once its size and time of change held for one look.
TEST(RequestSettlingTest, AFileThatCannotBeJudgedIsTakenOnceItHoldsStillForALook) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("request.cfg");
  RequestSettling settling([](const std::string&) { return platform::Writers::Unknown; });
  EXPECT_FALSE(settling.Ready(path));  // not there
  std::ofstream(path, std::ios::binary) << "TERM1\r\n";
  EXPECT_FALSE(settling.Ready(path));  // first seen
  std::ofstream(path, std::ios::binary | std::ios::app) << "S\r\n";
  EXPECT_FALSE(settling.Ready(path));  // it grew
  EXPECT_TRUE(settling.Ready(path));   // it held still

  RequestSettling told([](const std::string&) { return platform::Writers::Some; });
  EXPECT_FALSE(told.Ready(path));
  EXPECT_FALSE(told.Ready(path));
}

TEST_F(WatcherTest, HeldBackActionsComeRequestFirstThenTheRecheck) {
  DropRequest();
  BatchRunning = true;
  Ticks(120);
  EXPECT_TRUE(actions_.empty());
  BatchRunning = false;
  Ticks(2);
  EXPECT_EQ(actions_, (std::vector<std::string>{"request request.cfg", "recheck"}));
  EXPECT_EQ(at_tick_, (std::vector<int>{121, 122}));
}

TEST_F(WatcherTest, CountersWrapWhileABatchHoldsThemBack) {
  BatchRunning = true;
  Ticks(130);  // 127 → -128 on the 128th tick
  EXPECT_EQ(watcher_->RequestTick, -126);
  EXPECT_EQ(watcher_->RecheckTick, -126);
  BatchRunning = false;
  DropRequest();
  Ticks(140);
  ASSERT_FALSE(actions_.empty());
  EXPECT_EQ(actions_.front(), "request request.cfg");
  EXPECT_EQ(at_tick_.front(), 130 + 137);  // -126 counts up past 10
}

TEST_F(WatcherTest, AnErrorFromTheMainThreadIsDroppedAndBusyLastsOneMoreTick) {
  DropRequest();
  throw_next_ = true;
  Ticks(11);
  EXPECT_EQ(actions_.size(), 1u);
  EXPECT_TRUE(WatcherBusy);  // the sleep and the clearing were skipped
  throw_next_ = false;
  Ticks(1);
  EXPECT_FALSE(WatcherBusy);
}

TEST_F(WatcherTest, StopEndsTheLoopWithoutAnAction) {
  DropRequest();
  Ticks(10);
  StopRequested = true;
  EXPECT_FALSE(watcher_->Tick());
  EXPECT_TRUE(actions_.empty());
}

// With the system's notices a request is taken when it arrives, not at the look due on the
// eleventh tick; a notice whose file is not there does nothing, and the ticks keep their pace.
TEST_F(WatcherTest, ARequestIsTakenAtItsNoticeNotAtTheNextLook) {
  UseScriptedNotices();
  Ticks(2);
  DropRequest();
  NoticeIn(30);
  Ticks(1);
  NoticeIn(50);
  Ticks(19);
  EXPECT_EQ(actions_, std::vector<std::string>{"request request.cfg"});
  EXPECT_EQ(at_tick_, std::vector<int>{3});
  EXPECT_EQ(taken_at_ms_, std::vector<uint64_t>{230});
  EXPECT_EQ(ElapsedMs(), 2200u);
}

// What held a noticed request back ends: the request goes on the next tick, not at the look.
TEST_F(WatcherTest, ARequestNoticedWhileTheWatcherIsHeldIsTakenWhenThatEnds) {
  struct Case {
    const char* what;
    std::function<void()> hold;
    std::function<void()> release;
    int ticks_held;  // a suspended watcher's thread ends the tick in hand, then stops
  };
  const Case cases[] = {
      {"a batch", [] { BatchRunning = true; }, [] { BatchRunning = false; }, 3},
      {"an operator's send", [this] { watcher_->Suspend(); }, [this] { watcher_->Resume(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseScriptedNotices();
    actions_.clear();
    at_tick_.clear();
    ticks_ = 0;
    c.hold();
    DropRequest();
    NoticeIn(20);
    Ticks(c.ticks_held);
    EXPECT_TRUE(actions_.empty());
    c.release();
    Ticks(1);
    EXPECT_EQ(actions_, std::vector<std::string>{"request request.cfg"});
    EXPECT_EQ(at_tick_, std::vector<int>{c.ticks_held + 1});
  }
}

// The re-check holds the line a while; a request that arrives meanwhile goes as soon as the
// re-check has ended, not at the next tick or look.
TEST_F(WatcherTest, ARequestThatArrivesDuringARecheckIsTakenWhenItEnds) {
  UseScriptedNotices();
  during_recheck_ = [this] {
    DropRequest();
    NoticeIn(100);
  };
  Ticks(102);
  EXPECT_EQ(actions_, (std::vector<std::string>{"recheck", "request request.cfg"}));
  EXPECT_EQ(at_tick_, (std::vector<int>{101, 101}));
  EXPECT_EQ(taken_at_ms_, std::vector<uint64_t>{10'300});  // the re-check's end
}

TEST_F(WatcherTest, AFileStillOpenForWritingIsNotTakenAtItsNotice) {
  UseScriptedNotices();
  std::ofstream writer(folder_.File("request.cfg"), std::ios::binary);
  ASSERT_TRUE(writer << "TERM1\r\nS\r\n" << std::flush);
  NoticeIn(20);
  Ticks(3);
  EXPECT_TRUE(actions_.empty());
  writer.close();
  NoticeIn(20);  // closed after writing
  Ticks(1);
  EXPECT_EQ(at_tick_, std::vector<int>{4});
}

// The application's user is not Kalmira's (the service): nobody can tell whether its file is
// still written. Renamed into place, or closed after writing, it is taken at its notice all the
// same; a notice that names no file (Windows', a queue that ran over) leaves it to the looks,
// which take it once it has held still from one look to the next.
TEST_F(WatcherTest, AnotherUsersRequestIsTakenAtItsNoticeWhenTheNoticeSaysItIsWhole) {
  struct Case {
    platform::Arrival arrival;
    int taken_at_tick;
  };
  const Case cases[] = {
      {platform::Arrival::MovedIn, 3},
      {platform::Arrival::ClosedAfterWriting, 3},
      {platform::Arrival::Unnamed, 22},
  };
  writers_ = [](const std::string&) { return platform::Writers::Unknown; };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.arrival));
    UseScriptedNotices();
    actions_.clear();
    at_tick_.clear();
    ticks_ = 0;
    notice_arrival_ = c.arrival;
    Ticks(2);
    DropRequest();
    NoticeIn(30);
    Ticks(22);
    EXPECT_EQ(actions_, std::vector<std::string>{"request request.cfg"});
    EXPECT_EQ(at_tick_, std::vector<int>{c.taken_at_tick});
  }
}

// The system's own notices. A data folder that is not there yet cannot be watched: said once in
// the log, and the looks find the request. The first look after the folder has come watches it.
TEST_F(WatcherTest, AWatchThatCannotBeSetUpIsLoggedOnceAndTheLooksGoOn) {
  PATH_data = folder_.File("data");
  const auto watch_lines = [this] {
    int lines = 0;
    for (const std::string& m : automation_testing::LoggedMessagesIn(folder_.File("errorlog.txt")))
      lines += m.find("nelze sledovat") != std::string::npos ? 1 : 0;
    return lines;
  };
  Build(SystemRequestNotices(DataFilePath("request.cfg")));
  EXPECT_EQ(watch_lines(), 1);
  std::filesystem::create_directory(PATH_data);
  std::ofstream(folder_.File("data/request.cfg"), std::ios::binary) << "S\r\n";
  Ticks(11);
  EXPECT_EQ(at_tick_, std::vector<int>{11});
#ifndef _WIN32
  // Watched now (on Linux the notice is queued by the rename itself, so no real time passes).
  std::ofstream(folder_.File("data/request.tmp"), std::ios::binary) << "S\r\n";
  std::filesystem::rename(folder_.File("data/request.tmp"), folder_.File("data/request.cfg"));
  Ticks(1);
  EXPECT_EQ(at_tick_, (std::vector<int>{11, 12}));
  // The folder goes, and the watch with it; the looks go on without saying it again.
  std::filesystem::remove(PATH_data);
  Ticks(11);
  EXPECT_EQ(at_tick_.size(), 2u);
#endif
  EXPECT_EQ(watch_lines(), 1);
}

// The service manager's watchdog hears the program as long as it gets on: a request's batch
// that sends and receives for minutes (the watcher waits for it meanwhile) keeps the heartbeat,
// one that stops getting on loses it, and so does a watcher that stops going round. The looks
// come every 10 s on the program's clock, from the main thread's event loop, as Timer1's.
TEST_F(WatcherTest, TheHeartbeatGoesOnWhileABatchGetsOnAndStopsWhenNothingDoes) {
  std::vector<bool> beats;
  auto look_every_10_s = [&](int seconds, bool progress) {
    for (int s = 1; s <= seconds; ++s) {
      clock_.Virtual().Advance(1000 * kNsPerMs);
      if (progress) BatchProgress.fetch_add(240);  // an upload at 2400 baud
      if (s % 10 == 0) beats.push_back(Timer1Timer(*watcher_));
    }
  };
  Build(nullptr);
  THlidac::Actions actions;
  actions.process_request = [&](const std::string& path) {
    std::remove(path.c_str());
    look_every_10_s(300, true);  // five minutes of upload: longer than WatchdogSec
    look_every_10_s(30, false);  // then stuck in a wait that never ends
  };
  actions.recheck_terminals = [] {};
  actions.hand_over = [](std::function<void()> work) { work(); };
  watcher_ = std::make_unique<THlidac>("request.cfg", std::move(actions));

  Ticks(5);
  beats.push_back(Timer1Timer(*watcher_));  // going round
  DropRequest();
  Ticks(6);  // the look takes the request
  ASSERT_EQ(beats.size(), 1u + 30u + 3u);
  EXPECT_EQ(std::vector<bool>(beats.begin(), beats.begin() + 31), std::vector<bool>(31, true));
  EXPECT_EQ(std::vector<bool>(beats.begin() + 31, beats.end()),
            (std::vector<bool>{false, false, false}));

  // Back from the request, the watcher goes round again.
  beats.clear();
  Ticks(3);
  beats.push_back(Timer1Timer(*watcher_));
  // A watcher that no longer goes round, outside a hand-over: no heartbeat, whatever else
  // raises the progress.
  BatchProgress.fetch_add(1);
  beats.push_back(Timer1Timer(*watcher_));
  EXPECT_EQ(beats, (std::vector<bool>{true, false}));
}

TEST(WatcherThreadTest, WatchdogResumesASuspendedWatcherAndTheThreadEndsOnStop) {
  ResetRunFlags();
  platform_testing::TempFolder folder;
  PATH_data = folder.Path();
  THlidac::Actions actions;
  actions.process_request = [](const std::string&) {};
  actions.recheck_terminals = [] {};
  actions.hand_over = [](std::function<void()> work) { work(); };
  THlidac watcher("request.cfg", actions);
  watcher.Start(/*suspended=*/true);
  EXPECT_TRUE(watcher.Suspended());
  Timer1Timer(watcher);  // resumes it
  EXPECT_FALSE(watcher.Suspended());
  while (WatchdogCounter < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Timer1Timer(watcher);  // running: the counter starts again
  EXPECT_LT(WatchdogCounter, 2);
  StopRequested = true;
  watcher.Join();
  EXPECT_FALSE(WatcherRunning);
  EXPECT_FALSE(watcher.StillActive());
  ResetRunFlags();
  ResetWorkingSettings();
}

// The shutdown's order: the stop flag, the thread asked to end, the main loop refusing hand-overs,
// then the wait for the loop's end. A watcher waiting for the main thread at that moment is
// released instead of waiting for ever.
TEST(WatcherThreadTest, ShutdownWhileAHandOverIsPendingEndsWithoutDeadlock) {
  ResetRunFlags();
  ResetWorkingSettings();
  platform_testing::TempFolder folder;
  PATH_data = folder.Path();
  std::ofstream(folder.File("request.cfg"), std::ios::binary) << "S\r\n";
  platform::MainLoop loop;
  std::atomic<bool> handed_over{false};
  THlidac::Actions actions;
  actions.process_request = [](const std::string&) { ADD_FAILURE() << "ran during shutdown"; };
  actions.recheck_terminals = [] {};
  actions.hand_over = [&](std::function<void()> work) {
    handed_over = true;
    loop.RunOnMainThread(std::move(work));
  };
  THlidac watcher("request.cfg", actions);
  watcher.Start(/*suspended=*/false);
  while (!handed_over) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  StopRequested = true;
  watcher.Terminate();
  loop.Stop();
  while (WatcherRunning) loop.DispatchFor(100);
  watcher.Join();
  EXPECT_FALSE(watcher.StillActive());
  ResetRunFlags();
  ResetWorkingSettings();
}

}  // namespace
