#include <sys/stat.h>

#include <gtest/gtest.h>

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

}  // namespace
