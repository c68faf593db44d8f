/*
 * Checks through the Win32 priority calls that the raised priority class lasts for one scope, and
 * that lowering a thread's priority leaves the main thread alone.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/process.h"

namespace {

TEST(ProcessWin32Test, TheRaisedPriorityIsHighAndTheOldClassComesBack) {
  const DWORD before = GetPriorityClass(GetCurrentProcess());
  {
    platform::RaisedProcessPriority raised(true);
    EXPECT_TRUE(raised.Raised());
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  }
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
  {
    platform::RaisedProcessPriority not_wanted(false);
    EXPECT_FALSE(not_wanted.Raised());
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
  }
}

TEST(ProcessWin32Test, TheWatcherThreadRunsOneStepBelowTheMainThread) {
  const int main_before = GetThreadPriority(GetCurrentThread());
  int watcher = 0;
  std::thread([&watcher] {
    platform::LowerThisThreadPriority();
    watcher = GetThreadPriority(GetCurrentThread());
  }).join();
  // GetThreadPriority answers relative to the process's class, so the value expected here does not
  // depend on which class the test was started in.
  EXPECT_EQ(watcher, THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), main_before);
}

}  // namespace
