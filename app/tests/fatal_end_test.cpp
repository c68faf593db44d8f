#include "app/fatal_end.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/kalmira_core.h"
#include "config/working_settings.h"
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

  EXPECT_DEATH(
      {
        InstallFatalEndHandler();
        std::thread([] { throw std::runtime_error("watcher"); }).join();
      },
      "Program ukoncen chybou: neosetrena vyjimka: watcher");
  EXPECT_EQ(automation_testing::LoggedMessagesIn(folder.File("errorlog.txt")).back(),
            "Program ukoncen chybou: neosetrena vyjimka: watcher");
  StartDirectory = saved;
}

// The start folder is where the log lives: its real path, however deep (the fixed buffers that
// once limited it to 254 characters are gone).
TEST(StartDirectoryTest, ADeepStartFolderIsTakenAsItIs) {
  platform_testing::TempFolder folder;
  std::string deep = folder.Path();
  while (deep.size() < 600) {
    deep += "/" + std::string(60, 's');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  char* before = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  const std::string captured = CaptureStartDirectory();
  ASSERT_EQ(chdir(before), 0);
  std::free(before);
  EXPECT_EQ(captured, deep);
}

}  // namespace
