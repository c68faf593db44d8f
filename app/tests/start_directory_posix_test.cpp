#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/kalmira_core.h"
#include "platform/testing/temp_folder.h"

namespace {

// The start folder is where the log lives: its real path, however deep (the fixed buffers that
// once limited it to 254 characters are gone). Windows' ANSI calls stop at 260 characters.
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
