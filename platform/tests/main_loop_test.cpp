#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/clock.h"
#include "platform/main_loop.h"
#include "platform/testing/test_line.h"

namespace {

TEST(MainLoopTest, HandedOverWorkRunsOnTheMainThreadAndPassesErrorsBack) {
  platform::MainLoop loop;
  const std::thread::id main_id = std::this_thread::get_id();
  std::thread::id ran_on;
  bool thrown_back = false;
  std::thread watcher([&] {
    loop.RunOnMainThread([&] { ran_on = std::this_thread::get_id(); });
    try {
      loop.RunOnMainThread([] { throw std::runtime_error("x"); });
    } catch (const std::runtime_error&) {
      thrown_back = true;
    }
    loop.RunOnMainThread([&] { loop.Quit(); });
  });
  loop.Run();
  watcher.join();
  EXPECT_EQ(ran_on, main_id);
  EXPECT_TRUE(thrown_back);
}

TEST(MainLoopTest, WorkWaitsWhileTheLineIsBusyAndIsRefusedAfterStop) {
  platform::MainLoop loop;
  bool line_busy = true;
  loop.SetHoldBack([&] { return line_busy; });
  std::atomic<bool> ran{false};
  std::atomic<bool> first_returned{false};
  bool second_result = true;
  std::thread watcher([&] {
    loop.RunOnMainThread([&] { ran = true; });
    first_returned = true;
  });
  // While the line is busy, dispatching inside the exchange runs nothing.
  for (int i = 0; i < 50 && !ran; ++i) loop.DispatchFor(2);
  EXPECT_FALSE(ran);
  line_busy = false;
  while (!first_returned) loop.DispatchFor(2);
  EXPECT_TRUE(ran);
  watcher.join();

  loop.Stop();
  std::thread late([&] { second_result = loop.RunOnMainThread([] {}); });
  late.join();
  EXPECT_FALSE(second_result);
}

TEST(MainLoopTest, StopReleasesAThreadThatIsWaitingForTheMainThread) {
  platform::MainLoop loop;
  std::atomic<bool> returned{false};
  bool result = true;
  std::thread watcher([&] {
    result = loop.RunOnMainThread([] {});
    returned = true;
  });
  while (true) {  // wait until the hand-over is queued; nobody dispatches it
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop.Stop();
    if (returned) break;
  }
  watcher.join();
  EXPECT_FALSE(result);
}

TEST(MainLoopTest, TimersTickWhileRunning) {
  platform::MainLoop loop;
  int ticks = 0;
  loop.AddTimer(
      5,
      [&] {
        if (++ticks == 3) loop.Quit();
      },
      true);
  const int disabled = loop.AddTimer(
      1, [&] { ADD_FAILURE() << "disabled timer ran"; }, false);
  loop.Run();
  EXPECT_EQ(ticks, 3);
  loop.EnableTimer(disabled, false);
}

using platform::Readiness;
using platform::WaitEnd;
using Clock = std::chrono::steady_clock;

using platform_testing::IsReady;
using platform_testing::TestLine;

// The serial waits block in the loop's Wait: it ends for the line, for the loop's own events
// (hand-over, timer) and at the time-out, and for nothing else.
TEST(MainLoopWaitTest, EndsForTheLineTheLoopsEventsOrTheTimeOut) {
  platform::MainLoop loop;
  TestLine line;

  EXPECT_EQ(loop.Wait(line.Watched(), Readiness::Input, 20), WaitEnd::TimedOut);
  line.MakeReady();
  EXPECT_EQ(loop.Wait(line.Watched(), Readiness::Input, -1), WaitEnd::Ready);
  line.Clear();

  // A hand-over from another thread ends a wait without a limit; the dispatch then runs it.
  bool ran = false;
  std::thread watcher([&] { loop.RunOnMainThread([&] { ran = true; }); });
  EXPECT_EQ(loop.Wait(line.Watched(), Readiness::Input, -1), WaitEnd::Events);
  while (!ran) {
    loop.DispatchPending();
    if (!ran) loop.Wait(line.Watched(), Readiness::Input, 50);
  }
  watcher.join();

  // A timer falling due ends the wait, and its tick runs at the next dispatch.
  // The timer's 30 ms count from its start, not from the wait's: the dispatch in between
  // may take a while on a loaded machine.
  int ticks = 0;
  const auto start = Clock::now();
  loop.AddTimer(
      30, [&] { ++ticks; }, true);
  loop.DispatchPending();  // takes the wake of the new timer
  EXPECT_EQ(loop.Wait(line.Watched(), Readiness::Input, 5000), WaitEnd::Events);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
  loop.DispatchPending();
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(IsReady(loop.WakeFd()));  // taken, or every later wait would end at once
}

// The program's clock at half the system's speed: every wait the system ends on time ends
// early on this clock, as a system that wakes a wait before its time-out does on the real one.
class HalfSpeedClock final : public platform::Clock {
 public:
  uint64_t Counter() override { return real_.Counter() / 2; }
  uint64_t CounterFrequency() override { return real_.CounterFrequency(); }
  uint32_t TickMs() override { return real_.TickMs() / 2; }
  void SleepMs(uint32_t ms) override { real_.SleepMs(2 * ms); }
  void WaitUntilCounter(uint64_t deadline) override { real_.WaitUntilCounter(2 * deadline); }
  void SleepUntilCounter(uint64_t deadline) override { real_.SleepUntilCounter(2 * deadline); }

 private:
  platform::Clock& real_ = platform::SystemClock();
};

double ProgramMs() {
  return static_cast<double>(platform::Counter()) * 1000.0 /
         static_cast<double>(platform::CounterFrequency());
}

// Woken before its deadline, a wait waits again for the rest: neither its time-out nor a
// timer's ends before its time on the program's clock.
TEST(MainLoopWaitTest, AWaitWokenEarlyWaitsForTheRest) {
  HalfSpeedClock half;
  platform::Clock* previous = platform::UseClock(&half);
  platform::MainLoop loop;
  TestLine line;

  double start = ProgramMs();
  EXPECT_EQ(loop.Wait(line.Watched(), Readiness::Input, 20), WaitEnd::TimedOut);
  EXPECT_GE(ProgramMs() - start, 20.0);

  int ticks = 0;
  start = ProgramMs();
  loop.AddTimer(
      15, [&] { ++ticks; }, true);
  loop.DispatchPending();  // takes the wake of the new timer
  EXPECT_EQ(loop.Wait(line.Watched(), Readiness::Input, 5000), WaitEnd::Events);
  EXPECT_GE(ProgramMs() - start, 15.0);
  loop.DispatchPending();
  EXPECT_EQ(ticks, 1);
  platform::UseClock(previous);
}

// A hook plugged in instead of the message pump may never dispatch: a timer it left due must
// not turn every later wait into a spin.
TEST(MainLoopWaitTest, ATimerLeftDueDoesNotEndTheWaitsThatFollow) {
  platform::MainLoop loop;
  loop.AddTimer(
      1, [] {}, true);
  loop.DispatchPending();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // due, and nobody runs it
  const auto start = Clock::now();
  EXPECT_EQ(loop.Wait(-1, Readiness::Input, 30), WaitEnd::TimedOut);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(29));
}

// Work held back for the line runs as soon as the exchange ends: the freed line wakes the
// loop, so a toolkit's event loop dispatches it without waiting for an unrelated event.
TEST(MainLoopWaitTest, AFreedLineWakesTheLoopForTheWorkHeldBack) {
  platform::MainLoop loop;
  bool busy = true;
  loop.SetHoldBack([&] { return busy; });
  std::atomic<bool> ran{false};
  std::thread watcher([&] { loop.RunOnMainThread([&] { ran = true; }); });
  while (!IsReady(loop.WakeFd())) std::this_thread::yield();
  loop.DispatchPending();  // inside the exchange: held back, the wake taken
  EXPECT_FALSE(ran);
  EXPECT_FALSE(IsReady(loop.WakeFd()));
  busy = false;
  loop.LineFreed();
  EXPECT_TRUE(IsReady(loop.WakeFd()));
  loop.DispatchPending();
  watcher.join();
  EXPECT_TRUE(ran);
}

// Work the main thread posts for itself: in turn with the handed-over work, held back while the
// line is busy, run once; dropped after Stop().
TEST(MainLoopTest, PostedWorkWaitsForTheLineAndRunsOnce) {
  platform::MainLoop loop;
  bool busy = true;
  loop.SetHoldBack([&] { return busy; });
  int runs = 0;
  loop.Post([&] { ++runs; });
  EXPECT_TRUE(IsReady(loop.WakeFd()));
  loop.DispatchPending();
  EXPECT_EQ(runs, 0);
  busy = false;
  loop.LineFreed();
  loop.DispatchPending();
  loop.DispatchPending();
  EXPECT_EQ(runs, 1);

  loop.Stop();
  loop.Post([&] { ++runs; });
  loop.DispatchPending();
  EXPECT_EQ(runs, 1);
}

}  // namespace
