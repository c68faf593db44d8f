#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/testing/temp_folder.h"

namespace {

int EntriesIn(const std::string& dir) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

// The second save replaces a file that exists: a plain rename refuses that on Windows.
TEST(AtomicFileTest, ReplacesTheWholeFileAndLeavesNoTemporary) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("mavlon.sta");
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "1,0\r\n"));
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "3,0\r\n"));
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "-1,-1\r\n"));
  EXPECT_EQ(platform_testing::ReadWholeFile(path), "-1,-1\r\n");
  EXPECT_EQ(EntriesIn(folder.Path()), 1);
}

TEST(AtomicFileTest, MissingFolderFailsWithoutHarm) {
  EXPECT_FALSE(platform::ReplaceFileAtomically("/nonexistent-folder/mavlon.sta", "1,0\r\n"));
}

// A folder in the file's place cannot be replaced: the written temporary goes again.
TEST(AtomicFileTest, AFailedReplaceLeavesNoTemporaryAndSaysWhy) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("mavlon.sta");
  std::filesystem::create_directory(path);
  errno = 0;
  EXPECT_FALSE(platform::ReplaceFileAtomically(path, "1,0\r\n"));
  EXPECT_NE(errno, 0);
  EXPECT_EQ(EntriesIn(folder.Path()), 1);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// Bytes go to the file as they are: no CR before an LF, no end at 0x1A.
TEST(AtomicFileTest, WritesTheBytesAsTheyAre) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("output.txt");
  const std::string bytes("a\nb\x1A\r\nc\0d", 10);
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, bytes));
  EXPECT_EQ(platform_testing::ReadWholeFile(path), bytes);
}

// The reader lets go of the file between its reads, as the status readers do: one that holds
// it for longer than the replace is retried has it written in place instead (on Windows).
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
      // Windows refuses an open in the instant of the replace: no file seen, no half of one.
      std::ifstream in(path, std::ios::binary);
      if (!in.is_open()) continue;
      const std::string seen(std::istreambuf_iterator<char>(in), {});
      in.close();
      if (seen != a && seen != b) ++torn;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int i = 0; i < 300; ++i) platform::ReplaceFileAtomically(path, i % 2 ? a : b);
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
