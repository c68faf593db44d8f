#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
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

}  // namespace
