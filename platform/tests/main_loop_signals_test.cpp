// The termination signals of a POSIX system as the main loop's close requests.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/main_loop.h"
#include "platform/testing/test_line.h"

namespace {

using platform::Readiness;
using platform::WaitEnd;

// A termination signal ends a serial wait and becomes the close request at the next dispatch.
TEST(MainLoopWaitTest, ATerminationSignalEndsTheWaitAndIsACloseRequest) {
  platform::MainLoop loop;
  platform_testing::TestLine line;
  bool close_requested = false;
  loop.CatchTerminationSignals([&] { close_requested = true; });
  raise(SIGTERM);  // blocked in this thread from now on: it waits in the loop's descriptor
  EXPECT_EQ(loop.Wait(line.Watched(), Readiness::Input, 5000), WaitEnd::Events);
  EXPECT_FALSE(platform_testing::IsReady(loop.SignalFd()));  // read at once, or waits would spin
  loop.DispatchPending();
  EXPECT_TRUE(close_requested);
  // A hang-up (a closed terminal) is a close request too, never a death in mid-request.
  close_requested = false;
  raise(SIGHUP);
  EXPECT_EQ(loop.Wait(line.Watched(), Readiness::Input, 5000), WaitEnd::Events);
  loop.DispatchPending();
  EXPECT_TRUE(close_requested);
}

}  // namespace
