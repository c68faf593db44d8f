#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/testing/environment.h"

namespace {

// Each test its own name, so that a Kalmira running on the machine is not in the way.
class SingleInstanceTest : public ::testing::Test {
 protected:
  static std::string InstanceName() {
    return "test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  platform_testing::ScopedEnvironment instance_{"KALMIRA_INSTANCE", InstanceName()};
};

// The lock does not live in the environment's folders: started from a desktop and from cron
// (another XDG_RUNTIME_DIR, or none), the second is refused all the same.
TEST_F(SingleInstanceTest, OneInstancePerUserWhateverTheEnvironment) {
  std::optional<platform_testing::ScopedEnvironment> runtime;
  runtime.emplace("XDG_RUNTIME_DIR", "/nonexistent-runtime");
  SingleInstance first;
  ASSERT_EQ(first.Result(), SingleInstance::Outcome::Acquired) << first.Failure();
  runtime.reset();
  {
    platform_testing::ScopedEnvironment temp("TMPDIR", "/nonexistent-temp");
    SingleInstance second;
    EXPECT_EQ(second.Result(), SingleInstance::Outcome::AlreadyRunning);
  }
  // Let go with the process (or the object): the next one takes it at once.
  { SingleInstance gone; }
}

TEST_F(SingleInstanceTest, TheLockIsFreeAgainOnceItsHolderIsGone) {
  { SingleInstance first; }
  SingleInstance next;
  EXPECT_TRUE(next.Acquired());
}

}  // namespace
