#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/working_settings.h"
#include "platform/desk.h"
#include "platform/testing/temp_folder.h"
#include "status/status_files.h"
#include "status/testing/error_log_reader.h"

namespace {

// Paths have no length limit of their own: a start folder deep in the tree keeps its log there.
// (Windows' ANSI file calls stop at 260 characters.)
TEST(StatusFilesPosixTest, DeepFoldersAreUsedAsTheyAre) {
  ResetWorkingSettings();
  platform_testing::TempFolder folder;
  platform::ScopedRecordingDesk desk;
  const std::string saved_start = StartDirectory;
  std::string deep = folder.Path();
  while (deep.size() < 600) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  StartDirectory = deep;
  PATH_data = deep;
  ReportStatus(2, 0);
  EXPECT_EQ(platform_testing::ReadWholeFile(deep + "/mavlon.sta"), "2,0\r\n");
  EXPECT_EQ(automation_testing::LoggedMessagesIn(deep + "/errorlog.txt"),
            std::vector<std::string>{"2,0"});
  StartDirectory = saved_start;
  ResetWorkingSettings();
}

}  // namespace
