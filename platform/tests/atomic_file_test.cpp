#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/testing/temp_folder.h"

namespace {

int EntriesIn(const std::string& dir) {
  int count = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(d);
  return count;
}

TEST(AtomicFileTest, ReplacesTheWholeFileAndLeavesNoTemporary) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("mavlon.sta");
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "1,0\r\n"));
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "3,0\r\n"));
  EXPECT_EQ(platform_testing::ReadWholeFile(path), "3,0\r\n");
  EXPECT_EQ(EntriesIn(folder.Path()), 1);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u);  // readable by the other application, not 0600
}

TEST(AtomicFileTest, MissingFolderFailsWithoutHarm) {
  EXPECT_FALSE(platform::ReplaceFileAtomically("/nonexistent-folder/mavlon.sta", "1,0\r\n"));
}

TEST(AtomicFileTest, AReaderNeverSeesHalfAFile) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("mavlon.sta");
  const std::string a(20000, 'a');
  const std::string b(30000, 'b');
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, a));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      std::string seen = platform_testing::ReadWholeFile(path);
      if (seen != a && seen != b) ++torn;
    }
  });
  for (int i = 0; i < 300; ++i) platform::ReplaceFileAtomically(path, i % 2 ? a : b);
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
