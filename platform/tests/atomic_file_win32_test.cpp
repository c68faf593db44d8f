#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/testing/temp_folder.h"

namespace {

// The C runtime opens a file without sharing its deletion: while another program reads the
// status file that way, it cannot be replaced. A reader that lets go soon must not cost the
// report.
TEST(AtomicFileWin32Test, AReaderHoldingTheOldFileForAMomentIsWaitedFor) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("mavlon.sta");
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "1,0\r\n"));
  auto reader = std::make_unique<std::ifstream>(path, std::ios::binary);
  ASSERT_TRUE(reader->is_open());
  std::thread let_go([&reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reader.reset();
  });
  const bool replaced = platform::ReplaceFileAtomically(path, "3,0\r\n");
  let_go.join();
  EXPECT_TRUE(replaced);
  EXPECT_EQ(platform_testing::ReadWholeFile(path), "3,0\r\n");
}

// A reader that holds the file open with the C runtime's default sharing (read and write, not
// delete) refuses the replace for as long as it holds it: the file is written in place, and the
// reader finds the new contents in the file it holds.
TEST(AtomicFileWin32Test, AFileAReaderHoldsOpenIsWrittenInPlace) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("mavlon.sta");
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "1,1\r\n"));
  std::FILE* reader = std::fopen(path.c_str(), "rb");
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(platform::ReplaceFileAtomically(path, "12,0\r\n"));
  char seen[16] = {};
  const size_t n = std::fread(seen, 1, sizeof seen, reader);
  std::fclose(reader);
  EXPECT_EQ(std::string(seen, n), "12,0\r\n");
  EXPECT_EQ(platform_testing::ReadWholeFile(path), "12,0\r\n");
  // no temporary left beside it
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

}  // namespace
