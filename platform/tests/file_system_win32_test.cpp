#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"

namespace {

// Windows takes both separators, and a drive's root keeps its own: "C:\kalmira.ini" is in
// "C:\", not in "C:" (which is the drive's current folder).
TEST(FileSystemWin32Test, FolderAndFileNameOfWindowsPaths) {
  struct Case {
    std::string path;
    std::string folder;
    std::size_t name_start;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Kalmira\\kalmira.exe", "C:\\Program Files\\Kalmira", 25},
      {"C:\\data/sub\\mavlon.sta", "C:\\data/sub", 12},
      {"C:\\kalmira.ini", "C:\\", 3},
      {"\\kalmira.ini", "\\", 1},
      {"C:kalmira.ini", ".", 2},
      {"kalmira.ini", ".", 0},
      {"\\\\server\\share\\kalmira.ini", "\\\\server\\share", 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(platform::FileNameStart(c.path), c.name_start) << c.path;
  }
}

}  // namespace
