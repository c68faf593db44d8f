#include "app/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "config/working_settings.h"
#include "platform/testing/temp_folder.h"
#include "status/testing/error_log_reader.h"

namespace {

class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() {
    Keep("XDG_CONFIG_HOME", saved_config_);
    Keep("HOME", saved_home_);
    setenv("XDG_CONFIG_HOME", folder_.File("config").c_str(), 1);
    setenv("HOME", folder_.File("home").c_str(), 1);
    mkdir(folder_.File("home").c_str(), 0700);
    mkdir(folder_.File("bin").c_str(), 0755);
  }
  ~SettingsFileTest() override {
    Restore("XDG_CONFIG_HOME", saved_config_);
    Restore("HOME", saved_home_);
  }
  static void Keep(const char* name, std::optional<std::string>& saved) {
    const char* value = std::getenv(name);
    if (value != nullptr) saved = value;
  }
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved) {
      setenv(name, saved->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  platform_testing::TempFolder folder_;
  std::optional<std::string> saved_config_;
  std::optional<std::string> saved_home_;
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
  std::ofstream(beside) << "[Konfigurace]\r\n";
  chmod(folder_.File("bin").c_str(), 0555);
  EXPECT_EQ(ChooseSettingsFile("", beside).path, beside);
  chmod(folder_.File("bin").c_str(), 0755);
}

// An installed program: its folder is not the user's (here one that cannot be written, which
// even root cannot write into: it does not exist).
TEST_F(SettingsFileTest, AnInstalledProgramUsesThePerUserFileAndMakesItsFolder) {
  const std::string installed = folder_.File("usr/bin/kalmira.ini");
  SettingsFile chosen = ChooseSettingsFile("", installed);
  EXPECT_EQ(chosen.path, folder_.File("config/kalmira/kalmira.ini"));
  EXPECT_EQ(chosen.origin, SettingsFile::Origin::PerUser);
  struct stat info {};
  EXPECT_EQ(stat(folder_.File("config/kalmira").c_str(), &info), 0);
  EXPECT_EQ(access(chosen.path.c_str(), F_OK), -1) << "the file itself waits for the first save";

  for (const char* unusable : {"", "relative/config"}) {
    setenv("XDG_CONFIG_HOME", unusable, 1);
    EXPECT_EQ(ChooseSettingsFile("", installed).path,
              folder_.File("home/.config/kalmira/kalmira.ini"))
        << unusable;
  }
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ChooseSettingsFile("", installed).path,
            folder_.File("home/.config/kalmira/kalmira.ini"));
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
            (std::vector<std::string>{"settings file: " + missing,
                                      "settings file " + missing + " not found; defaults in use",
                                      "settings file: " + missing}));
}

}  // namespace
