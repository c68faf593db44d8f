#include "app/fatal_end.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/kalmira_core.h"
#include "config/working_settings.h"
#include "platform/testing/environment.h"
#include "platform/testing/temp_folder.h"
#include "status/testing/error_log_reader.h"

namespace {

// An end nobody planned for is logged, said on stderr and a failure to whoever started the
// program, whether an error reaches the entry or an exception escapes a thread.
TEST(FatalEndTest, AnUnexpectedEndIsLoggedAndFails) {
  platform_testing::TempFolder folder;
  const std::string saved = StartDirectory;
  StartDirectory = folder.Path();
  EXPECT_EQ(EndOnFatalError("std::bad_alloc"), kFatalExit);
  EXPECT_NE(kFatalExit, 0);
  EXPECT_EQ(automation_testing::LoggedMessagesIn(folder.File("errorlog.txt")),
            std::vector<std::string>{"Program ukoncen chybou: std::bad_alloc"});
  StartDirectory = saved;
}

TEST(FatalEndTest, AnExceptionEscapingAThreadIsLoggedAndEndsTheProgram) {
  // On Windows the dying child is a new run of this test: the log's folder reaches it in the
  // environment, not in a folder of its own.
  platform_testing::TempFolder folder;
  const char* handed = std::getenv("KALMIRA_TEST_LOG_FOLDER");
  const std::string log_folder = handed != nullptr ? handed : folder.Path();
  platform_testing::ScopedEnvironment hand_on("KALMIRA_TEST_LOG_FOLDER", log_folder);
  const std::string saved = StartDirectory;
  StartDirectory = log_folder;
  EXPECT_DEATH(
      {
        InstallFatalEndHandler();
        std::thread([] { throw std::runtime_error("watcher"); }).join();
      },
      "Program ukoncen chybou: neosetrena vyjimka: watcher");
  EXPECT_EQ(automation_testing::LoggedMessagesIn(log_folder + "/errorlog.txt"),
            std::vector<std::string>{"Program ukoncen chybou: neosetrena vyjimka: watcher"});
  StartDirectory = saved;
}

}  // namespace
