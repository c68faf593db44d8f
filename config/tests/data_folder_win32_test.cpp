#include <gtest/gtest.h>

#include <string>

#include "config/working_settings.h"
#include "platform/file_names.h"

namespace {

// Windows names files in its ANSI code page: CP1250 itself on a Czech system, where the names
// pass byte for byte; the letters below are the same bytes in the Western code page too.
TEST(DataFolderWin32Test, SettingsTextBecomesTheFileSystemsNames) {
  ResetWorkingSettings();
  StartDirectory = "C:\\Kuchyn\xD8";  // 'Ř' in CP1250, 'Ø' in the Western code page
  struct Case {
    const char* what;
    std::string path_data;
    std::string name;
    std::string expected;
  } cases[] = {
      {"CP1250 folder and name",
       "D:\\J\xED"
       "delna",
       "v\xFDstup.txt",
       "D:\\J\xED"
       "delna/v\xFDstup.txt"},
      {"empty: the start directory", "", "mavlon.sta", StartDirectory + "/mavlon.sta"},
      {"the default, whatever the start directory's characters",
       platform::TextFromPath(StartDirectory), "request.cfg", StartDirectory + "/request.cfg"},
      {"plain ASCII", "D:\\data", "output.txt", "D:\\data/output.txt"},
  };
  for (const Case& c : cases) {
    PATH_data = c.path_data;
    EXPECT_EQ(DataFilePath(c.name), c.expected) << c.what;
  }
  ResetWorkingSettings();
  StartDirectory.clear();
}

}  // namespace
