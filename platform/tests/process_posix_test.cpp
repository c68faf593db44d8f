/*
 * Checks through Linux nice values that the raised process priority lasts for one scope, and that
 * lowering a thread's priority touches that thread alone.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/process.h"

namespace {

// On Linux each thread has a nice value of its own, so the kernel's thread id is what getpriority
// is asked about.
int ThreadNice() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

TEST(ProcessPosixTest, TheRaisedPriorityIsRestoredAfterwards) {
  const int before = getpriority(PRIO_PROCESS, 0);
  {
    platform::RaisedProcessPriority raised(true);
    if (!raised.Raised()) GTEST_SKIP() << "this user may not raise the priority";
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), -10);
  }
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
  {
    platform::RaisedProcessPriority not_wanted(false);
    EXPECT_FALSE(not_wanted.Raised());
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
  }
}

TEST(ProcessPosixTest, TheWatcherThreadRunsOneStepBelowTheMainThread) {
  if (getpriority(PRIO_PROCESS, 0) > 1) GTEST_SKIP() << "the process runs below that already";
  const int main_before = ThreadNice();
  int watcher = 0;
  std::thread([&watcher] {
    platform::LowerThisThreadPriority();
    watcher = ThreadNice();
  }).join();
  // An absolute value, not the main thread's plus one. An unprivileged thread cannot lower its
  // nice value, hence the skip above 1.
  EXPECT_EQ(watcher, 1);
  EXPECT_EQ(ThreadNice(), main_before);
}

}  // namespace
