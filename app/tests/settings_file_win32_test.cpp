#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/settings_file.h"
#include "app/settings_file_win32.h"
#include "platform/testing/temp_folder.h"

namespace {

// A machine with its Program Files and ProgramData in a temporary folder.
class SettingsFileWin32Test : public ::testing::Test {
 protected:
  SettingsFileWin32Test() {
    std::filesystem::create_directories(folder_.File("Program Files\\Kalmira"));
    std::filesystem::create_directories(folder_.File("portable"));
    std::filesystem::create_directories(folder_.File("ProgramData"));
    places_.program_folders = {folder_.File("Program Files"), folder_.File("Program Files (x86)")};
    places_.machine_folder = folder_.File("ProgramData\\Kalmira");
  }

  platform_testing::TempFolder folder_;
  WindowsPlaces places_;
};

// The rule: a portable copy keeps everything beside itself; a program in Program Files (even one
// whose folder its user may write, as the service may) or in a folder it cannot write keeps
// everything in the machine's folder, which is made then (writable for every user: an access
// list the system refuses leaves no folder); --ini keeps the log and the data
// beside the named file.
TEST_F(SettingsFileWin32Test, OnePlaceForSettingsLogAndData) {
  struct Case {
    std::string beside;
    SettingsFile::Origin origin;
    std::string folder;  // of the settings, the log and the data
  };
  const std::string machine = places_.machine_folder;
  const Case cases[] = {
      {folder_.File("portable\\kalmira.ini"), SettingsFile::Origin::BesideProgram,
       folder_.File("portable")},
      {folder_.File("Program Files\\Kalmira\\kalmira.ini"), SettingsFile::Origin::Machine, machine},
      {folder_.File("PROGRAM FILES/Kalmira/kalmira.ini"), SettingsFile::Origin::Machine, machine},
      {folder_.File("no such folder\\kalmira.ini"), SettingsFile::Origin::Machine, machine},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(machine);
    const SettingsFile chosen = ChooseSettingsFileIn(places_, "", c.beside);
    EXPECT_EQ(chosen.origin, c.origin) << c.beside;
    EXPECT_EQ(chosen.work_folder, c.folder) << c.beside;
    EXPECT_EQ(std::filesystem::path(chosen.path).parent_path(), std::filesystem::path(c.folder))
        << c.beside;
    EXPECT_EQ(std::filesystem::is_directory(machine), c.origin == SettingsFile::Origin::Machine)
        << c.beside;
  }

  const SettingsFile named =
      ChooseSettingsFileIn(places_, "given.ini", folder_.File("Program Files\\Kalmira\\k.ini"));
  EXPECT_EQ(named.origin, SettingsFile::Origin::CommandLine);
  EXPECT_EQ(named.path, "given.ini");
  EXPECT_EQ(std::filesystem::path(named.work_folder), std::filesystem::current_path());
}

TEST(PathInsideFolderTest, AsWindowsComparesNames) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Kalmira", "C:\\Program Files", true},
      {"c:/program files/kalmira", "C:\\Program Files\\", true},
      {"C:\\Program Files", "C:\\Program Files", true},
      {"C:\\Program Files (x86)\\Kalmira", "C:\\Program Files", false},
      {"C:\\Program", "C:\\Program Files", false},
      {"D:\\Kalmira", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
  }
}

// The program file's name with ".ini": Windows names it with backslashes, and a dot in a
// folder's name is no extension.
TEST(SettingsFileWin32, TheFileBesideTheProgramIsItsNameWithIni) {
  const std::string beside = SettingsFileBesideProgram("ignored");
  EXPECT_NE(beside.find('\\'), std::string::npos) << beside;
  EXPECT_EQ(beside.substr(beside.find_last_of('\\') + 1), "app_tests.ini") << beside;
}

}  // namespace
