#include <gtest/gtest.h>

#include <string>

#include "config/working_settings.h"
#include "platform/file_names.h"

namespace {

// The program's paths are UTF-8 on Windows too (the file calls take them as UTF-16, whatever the
// ANSI code page): the settings' CP1250 text is converted whole.
TEST(DataFolderWin32Test, SettingsTextBecomesTheFileSystemsNames) {
  ResetWorkingSettings();
  StartDirectory = "C:\\Kuchy\xC5\x88";  // 'ň' in UTF-8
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
       "D:\\J\xC3\xAD"
       "delna/v\xC3\xBDstup.txt"},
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
