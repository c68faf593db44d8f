#include <gtest/gtest.h>

#include <string>

#include "automation/command_file.h"

namespace {

// A device name opens the device in any folder: it is refused, never read.
TEST(CommandFileWin32Test, DevicesAreRefused) {
  for (const std::string& path : {"NUL"}) {
    const CommandFileRead read = ReadCommandFile(path);
    EXPECT_FALSE(read.lines.has_value()) << path;
    EXPECT_EQ(read.refusal, "neni obycejny soubor") << path;
  }
}

}  // namespace
