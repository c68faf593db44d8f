#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/virtual_clock.h"

namespace {

TEST(TickTest, ComparesAcrossTheWrap) {
  struct Case {
    uint32_t now, deadline;
    bool reached;
  };
  const Case cases[] = {
      {100, 100, true},
      {99, 100, false},
      {0x00000005u, 0xFFFFFFF0u, true},   // deadline set just before the wrap, now after it
      {0xFFFFFFF0u, 0x00000005u, false},  // deadline after the wrap, now before it
      {0x80000000u, 0x00000000u, false},  // half a cycle apart counts as before
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::TickReached(c.now, c.deadline), c.reached) << c.now << " vs " << c.deadline;
  }
}

TEST(VirtualClockTest, TickWrapsAndDelaysAreExact) {
  platform::ScopedVirtualClock clock(0xFFFFFFFEu);
  EXPECT_EQ(platform::TickMs(), 0xFFFFFFFEu);
  platform::SleepMs(3);
  EXPECT_EQ(platform::TickMs(), 1u);

  const uint64_t start = clock->NowNs();
  platform::DelayMicroseconds(11700);
  EXPECT_EQ(clock->NowNs() - start, 11'700'001u);  // the counts of 11700 µs and one more

  const uint64_t before_zero = clock->NowNs();
  platform::DelayMicroseconds(0);
  EXPECT_EQ(clock->NowNs() - before_zero, 1u);  // still waits for the counter to move
}

TEST(SystemClockTest, DelayNeverEndsEarly) {
  for (uint32_t us : {0u, 50u, 400u, 2000u}) {
    const uint64_t start = platform::Counter();
    platform::DelayMicroseconds(us);
    EXPECT_GT(platform::Counter() - start, uint64_t{us} * platform::CounterFrequency() / 1'000'000u)
        << us;
  }
}

int pumped = 0;

TEST(MessagePumpTest, RunsTheRegisteredPumpOnly) {
  platform::MessagePump previous = platform::SetMessagePump(nullptr);
  platform::RunPendingMessages();  // nothing registered: nothing to run
  platform::SetMessagePump([] { ++pumped; });
  platform::RunPendingMessages();
  platform::RunPendingMessages();
  EXPECT_EQ(pumped, 2);
  platform::SetMessagePump(previous);
}

}  // namespace
