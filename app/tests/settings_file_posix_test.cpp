#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/service_folder.h"
#include "app/settings_file.h"
#include "app/settings_file_posix.h"
#include "platform/testing/environment.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform_testing::ScopedEnvironment;

class SettingsFilePosixTest : public ::testing::Test {
 protected:
  SettingsFilePosixTest() { mkdir(folder_.File("home").c_str(), 0700); }

  platform_testing::TempFolder folder_;
  ScopedEnvironment config_{"XDG_CONFIG_HOME", folder_.File("config")};
  ScopedEnvironment home_{"HOME", folder_.File("home")};
};

// An installed program: its folder is not the user's (here one that cannot be written, which
// even root cannot write into: it does not exist).
TEST_F(SettingsFilePosixTest, AnInstalledProgramUsesThePerUserFileAndMakesItsFolder) {
  const std::string installed = folder_.File("usr/bin/kalmira.ini");
  SettingsFile chosen = ChooseSettingsFile("", installed);
  EXPECT_EQ(chosen.path, folder_.File("config/kalmira/kalmira.ini"));
  EXPECT_EQ(chosen.origin, SettingsFile::Origin::PerUser);
  struct stat info {};
  EXPECT_EQ(stat(folder_.File("config/kalmira").c_str(), &info), 0);
  EXPECT_EQ(access(chosen.path.c_str(), F_OK), -1) << "the file itself waits for the first save";

  for (const char* unusable : {"", "relative/config"}) {
    config_.Set(unusable);
    EXPECT_EQ(ChooseSettingsFile("", installed).path,
              folder_.File("home/.config/kalmira/kalmira.ini"))
        << unusable;
  }
  config_.Set(std::nullopt);
  EXPECT_EQ(ChooseSettingsFile("", installed).path,
            folder_.File("home/.config/kalmira/kalmira.ini"));
}

// Installed under a system prefix, the program never keeps its settings beside itself (root
// could write into /usr/bin): root uses the machine's file, anyone else their own.
TEST_F(SettingsFilePosixTest, AProgramInASystemFolderKeepsNoSettingsBesideItself) {
  for (const auto& [folder, system] : std::vector<std::pair<std::string, bool>>{
           {"/usr/bin", true},
           {"/usr/local/bin", true},
           {KALMIRA_INSTALL_BINDIR, true},
           {"/usr/bin/", false},
           {"/home/me/kalmira/build", false},
           {"/usr", false}}) {
    EXPECT_EQ(IsSystemProgramFolder(folder), system) << folder;
  }
  const SettingsFile machine = InstalledSettingsFile(true);
  EXPECT_EQ(machine.path, "/etc/kalmira/kalmira.ini");
  EXPECT_EQ(machine.origin, SettingsFile::Origin::Machine);
  const SettingsFile own = InstalledSettingsFile(false);
  EXPECT_EQ(own.path, folder_.File("config/kalmira/kalmira.ini"));
  EXPECT_EQ(own.origin, SettingsFile::Origin::PerUser);

  // /usr/bin is writable for root, yet its file beside the program is not chosen.
  const SettingsFile chosen = ChooseSettingsFile("", "/usr/bin/kalmira.ini");
  EXPECT_NE(chosen.path, "/usr/bin/kalmira.ini");
  EXPECT_EQ(chosen.origin,
            geteuid() == 0 ? SettingsFile::Origin::Machine : SettingsFile::Origin::PerUser);
}

// The system service kalmira@NAME reads SETTINGS/NAME.ini and runs in STATE/NAME: the client
// and --show-settings find its folder from the file's place, however the file is named.
TEST(ServiceWorkFolderTest, AFileOfTheServicesLayoutNamesTheFolderTheServiceRunsIn) {
  platform_testing::TempFolder folder;
  const std::string etc = folder.File("etc");
  ASSERT_EQ(mkdir(etc.c_str(), 0755), 0);
  ASSERT_EQ(symlink(etc.c_str(), folder.File("link").c_str()), 0);
  const std::string state = "/var/lib/kalmira";
  const std::pair<std::string, std::string> cases[] = {
      {etc + "/canteen.ini", state + "/canteen"},
      {folder.File("link") + "/canteen.ini", state + "/canteen"},  // the same folder
      {etc + "/../etc/site-2.ini", state + "/site-2"},
      {etc + "/canteen.conf", ""},                 // no unit reads it
      {etc + "/.ini", ""},
      {folder.File("canteen.ini"), ""},            // another folder
      {folder.File("nowhere/canteen.ini"), ""},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(ServiceWorkFolderIn(path, etc, state), expected) << path;
  }
}

}  // namespace
