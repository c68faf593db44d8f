/*
 * Checks that a CP1250 folder name converted to a path reaches one folder on disk and converts
 * back to the same text.
 */
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/small_file.h"
#include "platform/testing/temp_folder.h"

namespace {

// "Jídelna" in CP1250, as the settings file holds a data folder's name.
const std::string kFolderText =
    "J\xED"
    "delna";

TEST(FileNamesTest, AFolderNamedInTheSettingsIsTheSameFolderOnTheDiskAndInTheLog) {
  platform_testing::TempFolder folder;
  const std::string path = platform::PathFromText(folder.Path() + "/" + kFolderText);
  ASSERT_TRUE(platform::MakeFolder(path));
  ASSERT_TRUE(platform::ReplaceFileAtomically(path + "/mavlon.sta", "1,0\r\n"));
  // Converted afresh from the same text: the read below finds the file only if both conversions
  // name the same folder.
  const std::string again = platform::PathFromText(folder.Path() + "/" + kFolderText);
  EXPECT_EQ(platform::ReadSmallRegularFile(again + "/mavlon.sta", 100).bytes, "1,0\r\n");
  // The way back must restore each byte, 0xED included.
  EXPECT_EQ(platform::TextFromPath(again), folder.Path() + "/" + kFolderText);
}

}  // namespace
