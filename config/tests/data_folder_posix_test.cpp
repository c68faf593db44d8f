#include <gtest/gtest.h>

#include <string>

#include "config/working_settings.h"

namespace {

// The data folder's files as the file system names them: the settings hold CP1250 text, Linux
// names files in UTF-8; an empty PATH_data and its default are the start directory itself.
TEST(DataFolderTest, SettingsTextBecomesTheFileSystemsNames) {
  ResetWorkingSettings();
  StartDirectory =
      "/home/kuchyn/\xD0\x9A\xD1\x83\xD1\x85\xD0\xBD\xD1\x8F";  // Cyrillic: no CP1250 form
  struct Case {
    const char* what;
    std::string path_data;
    std::string name;
    std::string expected;
  } cases[] = {
      {"CP1250 folder and name",
       "/srv/J\xED"
       "delna",
       "v\xFDstup.txt",
       "/srv/J\xC3\xAD"
       "delna/v\xC3\xBDstup.txt"},
      {"empty: the start directory", "", "mavlon.sta", StartDirectory + "/mavlon.sta"},
      {"the default, whatever the start directory's characters", "/home/kuchyn/?????",
       "request.cfg", StartDirectory + "/request.cfg"},
      {"plain ASCII", "/data", "output.txt", "/data/output.txt"},
  };
  for (const Case& c : cases) {
    PATH_data = c.path_data;
    EXPECT_EQ(DataFilePath(c.name), c.expected) << c.what;
  }
  ResetWorkingSettings();
  StartDirectory.clear();
}

}  // namespace
