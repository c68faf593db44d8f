#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/settings_file.h"
#include "platform/testing/environment.h"
#include "platform/testing/temp_folder.h"

namespace {

// An installed program (its folder here one that does not exist): the user's own settings
// live in the roaming application data, in a folder of the program's own, made when chosen.
TEST(SettingsFileWin32Test, AnInstalledProgramUsesThePerUserFileAndMakesItsFolder) {
  platform_testing::TempFolder folder;
  platform_testing::ScopedEnvironment app_data("APPDATA", folder.Path());
  const SettingsFile chosen = ChooseSettingsFile("", folder.File("Program Files\\kalmira.ini"));
  EXPECT_EQ(chosen.origin, SettingsFile::Origin::PerUser);
  EXPECT_EQ(chosen.path, folder.Path() + "\\kalmira/kalmira.ini");
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "\\kalmira"));
  EXPECT_FALSE(std::filesystem::exists(chosen.path)) << "the file itself waits for the first save";
}

// The program file's name with ".ini": Windows names it with backslashes, and a dot in a
// folder's name is no extension.
TEST(SettingsFileWin32Test, TheFileBesideTheProgramIsItsNameWithIni) {
  const std::string beside = SettingsFileBesideProgram("ignored");
  EXPECT_NE(beside.find('\\'), std::string::npos) << beside;
  EXPECT_EQ(beside.substr(beside.find_last_of('\\') + 1), "app_tests.ini") << beside;
}

}  // namespace
