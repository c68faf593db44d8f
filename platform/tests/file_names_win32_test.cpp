#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/atomic_file.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/small_file.h"
#include "platform/testing/temp_folder.h"
#include "platform/wide_path.h"

namespace {

// "Ěšč Jídelna" in CP1250: letters the Western code page 1252 lacks, and ones it has.
const std::string kCzechText =
    "\xCC\x9A\xE8 J\xED"
    "delna";

// The settings' CP1250 name is the same folder on the disk, under its own letters, and in the
// log, whatever the system's ANSI code page (tools/wine-tests.sh runs this under 1250 and 1252).
TEST(FileNamesWin32Test, ACzechNameIsTheSameFolderUnderAnyCodePage) {
  SCOPED_TRACE("ANSI code page " + std::to_string(GetACP()));
  platform_testing::TempFolder temp;
  const std::string base = platform::CanonicalPath(temp.Path());
  ASSERT_FALSE(base.empty());
  const std::string folder =
      platform::PathFromText(platform::TextFromPath(base) + "\\" + kCzechText);
  ASSERT_TRUE(platform::MakeFolder(folder));
  ASSERT_EQ(platform::FolderWriteProblem(folder), 0);
  const std::string status = folder + "\\mavlon.sta";
  ASSERT_TRUE(platform::ReplaceFileAtomically(status, "1,0\r\n"));
  ASSERT_TRUE(platform::ReplaceFileAtomically(status, "2,0\r\n"));
  EXPECT_EQ(platform::ReadSmallRegularFile(status, 100).bytes, "2,0\r\n");
  std::FILE* log = platform::OpenFileStream(folder + "\\errorlog.txt", "ab");
  ASSERT_NE(log, nullptr);
  std::fclose(log);
  EXPECT_TRUE(platform::FileExists(folder + "\\errorlog.txt"));
  EXPECT_EQ(platform::CanonicalPath(status), status);

  // The system has it under its own letters.
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(platform::WidePath(folder).c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName), L"\u011A\u0161\u010D J\u00EDdelna");
  EXPECT_EQ(platform::TextFromPath(folder), platform::TextFromPath(base) + "\\" + kCzechText);

  EXPECT_TRUE(platform::RemoveFile(status));
  EXPECT_FALSE(platform::FileExists(status));
}

}  // namespace
