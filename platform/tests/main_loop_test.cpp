#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/main_loop.h"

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

}  // namespace
