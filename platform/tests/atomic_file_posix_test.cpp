#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/atomic_file.h"
#include "platform/testing/temp_folder.h"

namespace {

// mkstemp makes its file 0600; the replaced file is read by another program.
TEST(AtomicFilePosixTest, TheNewFileIsReadableByOthers) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("mavlon.sta");
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "1,0\r\n"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u);  // readable by the other application, not 0600
}

// A folder that takes no new file from the program's user, holding a file that does take
// writes: the replace is refused, and the file is written in place. A file that is not there
// is not made so.
TEST(AtomicFilePosixTest, AFolderThatTakesNoNewFileHasItsFileWrittenInPlace) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("mavlon.sta");
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "1,1\r\n"));
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.Path().c_str(), 0555), 0);
  // Root passes every permission check: the writes are made as another user.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(seteuid(65534), 0);
  }
  const bool written = platform::ReplaceFileAtomically(path, "12,0\r\n");
  const bool made = platform::ReplaceFileAtomically(folder.File("output.txt"), "x");
  if (root) {
    EXPECT_EQ(seteuid(0), 0);
  }
  chmod(folder.Path().c_str(), 0755);
  EXPECT_TRUE(written);
  EXPECT_FALSE(made);
  EXPECT_EQ(platform_testing::ReadWholeFile(path), "12,0\r\n");
  // no temporary left beside it
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

}  // namespace
