/*
 * Checks the program's own path and the canonical form of a path against real files.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/testing/temp_folder.h"

namespace {

TEST(ProcessTest, TheProgramFileIsThisTestProgram) {
  const std::string path = platform::ProgramFilePath();
  EXPECT_NE(path.find("platform_tests"), std::string::npos) << path;
  EXPECT_TRUE(std::ifstream(path, std::ios::binary).is_open()) << path;
}

TEST(ProcessTest, ACanonicalPathNamesAnExistingFile) {
  platform_testing::TempFolder folder;
  std::ofstream(folder.File("ttyUSB0"), std::ios::binary) << "";
  // An empty regular file is enough, since only its existence counts; the "./" is there to be
  // resolved away. A canonical path resolves to itself, and a missing file gives an empty string.
  const std::string canonical = platform::CanonicalPath(folder.File("./ttyUSB0"));
  EXPECT_FALSE(canonical.empty());
  EXPECT_EQ(canonical.find("./"), std::string::npos) << canonical;
  EXPECT_EQ(platform::CanonicalPath(canonical), canonical);
  EXPECT_EQ(platform::CanonicalPath(folder.File("missing")), "");
}

}  // namespace
