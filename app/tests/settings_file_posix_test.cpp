#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "app/settings_file.h"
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

}  // namespace
