#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/desk.h"
#include "platform/testing/temp_folder.h"
#include "status/testing/error_log_reader.h"

namespace {

class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() { std::filesystem::create_directory(folder_.File("bin")); }

  platform_testing::TempFolder folder_;
};

TEST_F(SettingsFileTest, TheNamedFileThenTheOneBesideTheProgramWhereItCanBe) {
  const std::string beside = folder_.File("bin/kalmira.ini");
  SettingsFile chosen = ChooseSettingsFile("given.ini", beside);
  EXPECT_EQ(chosen.path, "given.ini");
  EXPECT_EQ(chosen.origin, SettingsFile::Origin::CommandLine);

  // None there yet, but the folder can take it: as the program always did.
  chosen = ChooseSettingsFile("", beside);
  EXPECT_EQ(chosen.path, beside);
  EXPECT_EQ(chosen.origin, SettingsFile::Origin::BesideProgram);

  // An existing file is used even where its folder cannot be written.
  std::ofstream(beside, std::ios::binary) << "[Konfigurace]\r\n";
  using std::filesystem::perms;
  std::filesystem::permissions(folder_.File("bin"), perms::owner_read | perms::owner_exec |
                                                        perms::group_read | perms::group_exec |
                                                        perms::others_read | perms::others_exec);
  EXPECT_EQ(ChooseSettingsFile("", beside).path, beside);
  std::filesystem::permissions(folder_.File("bin"), perms::owner_write,
                               std::filesystem::perm_options::add);
}

}  // namespace

namespace {

// The log's start names the file in use; a named file that is missing is never taken silently.
TEST_F(SettingsFileTest, TheLogSaysWhichFileAndWhenANamedOneIsMissing) {
  const std::string saved_start = StartDirectory;
  StartDirectory = folder_.Path();
  const std::string missing = folder_.File("typo.ini");
  ReportSettingsFile({missing, SettingsFile::Origin::CommandLine});
  // The same file found where the program looks by itself is no mistake: it is created on save.
  ReportSettingsFile({missing, SettingsFile::Origin::PerUser});
  StartDirectory = saved_start;
  EXPECT_EQ(automation_testing::LoggedMessagesIn(folder_.File("errorlog.txt")),
            (std::vector<std::string>{
                platform::Utf8ToCp1250("Soubor nastavení: " + missing),
                platform::Utf8ToCp1250("Soubor nastavení " + missing +
                                       " nenalezen, platí výchozí hodnoty"),
                platform::Utf8ToCp1250("Soubor nastavení: " + missing)}));
}

}  // namespace

namespace {

// A log folder or a settings folder that cannot be written is said at once in a box (stderr
// without a window), both in one, in the operator's words; a folder that can be written says
// nothing. Without a window the settings are never saved: a settings folder the program may
// only read (a service's) is not said.
TEST_F(SettingsFileTest, FoldersThatCannotBeWrittenAreSaidAtOnce) {
  platform::RecordingDesk desk;
  platform::Desk* previous = platform::UseDesk(&desk);
  const std::string saved_start = StartDirectory;

  StartDirectory = folder_.Path();
  CheckWorkFolders({folder_.File("kalmira.ini"), SettingsFile::Origin::BesideProgram}, true);
  EXPECT_TRUE(desk.boxes.empty());
  CheckWorkFolders({folder_.File("gone/kalmira.ini"), SettingsFile::Origin::CommandLine}, false);
  EXPECT_TRUE(desk.boxes.empty());

  const std::string gone = folder_.File("gone");
  StartDirectory = gone;
  CheckWorkFolders({folder_.File("gone/kalmira.ini"), SettingsFile::Origin::BesideProgram}, true);
  StartDirectory = saved_start;
  platform::UseDesk(previous);
  ASSERT_EQ(desk.boxes.size(), 1u);
  const std::string text = platform::Cp1250ToUtf8(desk.boxes[0].text);
  EXPECT_NE(text.find("Chybový protokol " + gone), std::string::npos) << text;
  EXPECT_NE(text.find("Soubor nastavení " + gone + "/kalmira.ini nepůjde uložit"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("dejte uživateli právo zápisu"), std::string::npos) << text;
}

}  // namespace
