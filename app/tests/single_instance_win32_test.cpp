#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/single_instance.h"
#include "platform/process.h"
#include "platform/testing/environment.h"

namespace {

// Run only as the child of the test below, which names it; it inherits KALMIRA_INSTANCE.
TEST(SingleInstanceWin32Child, DISABLED_FindsTheParentsInstance) {
  SingleInstance second;
  EXPECT_EQ(second.Result(), SingleInstance::Outcome::AlreadyRunning) << second.Failure();
}

// The named mutex is seen by every process of the machine: a second Kalmira started while
// the first runs ends with its message.
TEST(SingleInstanceWin32Test, ASecondProcessFindsTheFirstRunning) {
  platform_testing::ScopedEnvironment instance(
      "KALMIRA_INSTANCE", "test-child-" + std::to_string(GetCurrentProcessId()));
  SingleInstance first;
  ASSERT_TRUE(first.Acquired()) << first.Failure();

  std::string command = "\"" + platform::ProgramFilePath() +
                        "\" --gtest_also_run_disabled_tests"
                        " --gtest_filter=SingleInstanceWin32Child.DISABLED_FindsTheParentsInstance";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &child));
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  DWORD exit_code = 1;
  GetExitCodeProcess(child.hProcess, &exit_code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(exit_code, 0u) << "the child did not find the instance";
}

}  // namespace
