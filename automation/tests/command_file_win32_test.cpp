#include <gtest/gtest.h>

#include "automation/command_file.h"

namespace {

// A device name opens the device in any folder: it is refused, never read.
TEST(CommandFileWin32Test, DevicesAreRefused) {
  const CommandFileRead read = ReadCommandFile("NUL");
  EXPECT_FALSE(read.lines.has_value());
  EXPECT_EQ(read.refusal, "neni obycejny soubor");
}

}  // namespace
