#include "platform/folder_notices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/testing/temp_folder.h"

namespace {

// The system delivers a notice on its own time (Wine's server forwards the host's): waited for
// against a generous deadline, so a loaded machine slows the test, never fails it.
bool NoticeQueued(const platform::FolderNotices& notices) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::PollDescriptor(notices.WaitDescriptor(), platform::Readiness::Input, 100) ==
        platform::WaitEnd::Ready) {
      return true;
    }
  }
  return false;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

#ifdef _WIN32
constexpr bool kNamesTheFile = false;  // a change notification names no file
#else
constexpr bool kNamesTheFile = true;
#endif

TEST(FolderNoticesTest, TellWhenTheFileIsRenamedInOrWrittenAndClosed) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> act;
    bool concerns;
  };
  const Case cases[] = {
      {"renamed in",
       [](const std::string& folder) {
         WriteFile(folder + "/request.tmp", "S\r\n");
         std::rename((folder + "/request.tmp").c_str(), (folder + "/request.cfg").c_str());
       },
       true},
      {"written in place and closed",
       [](const std::string& folder) { WriteFile(folder + "/request.cfg", "S\r\n"); }, true},
      {"another file written", [](const std::string& folder) { WriteFile(folder + "/o.txt", "x"); },
       !kNamesTheFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform_testing::TempFolder folder;
    platform::FolderNotices notices;
    ASSERT_TRUE(notices.Watch(folder.Path(), "request.cfg")) << notices.Failure();
    EXPECT_FALSE(notices.Take());  // nothing yet
    c.act(folder.Path());
    ASSERT_TRUE(NoticeQueued(notices));
    EXPECT_EQ(notices.Take(), c.concerns);
    EXPECT_TRUE(notices.Watching());
  }
}

TEST(FolderNoticesTest, AMissingFolderGivesNoWatchAndSaysWhy) {
  platform_testing::TempFolder folder;
  platform::FolderNotices notices;
  EXPECT_FALSE(notices.Watch(folder.File("missing"), "request.cfg"));
  EXPECT_FALSE(notices.Watching());
  EXPECT_FALSE(notices.Failure().empty());
  EXPECT_FALSE(notices.Take());
}

#ifndef _WIN32
// The watch follows the folder, not its path: once the folder has gone, the watch ends (a
// request then waits for the caller's next look, which watches whatever the path names now).
TEST(FolderNoticesTest, AFolderRemovedEndsTheWatch) {
  platform_testing::TempFolder folder;
  const std::string data = folder.File("data");
  std::filesystem::create_directory(data);
  platform::FolderNotices notices;
  ASSERT_TRUE(notices.Watch(data, "request.cfg"));
  std::filesystem::remove(data);
  ASSERT_TRUE(NoticeQueued(notices));
  EXPECT_TRUE(notices.Take());
  EXPECT_FALSE(notices.Watching());
}
#endif

}  // namespace
