#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "automation/command_file.h"
#include "platform/testing/temp_folder.h"

namespace {

// A FIFO or a device is never read: a FIFO without a writer would block, a device never ends.
TEST(CommandFilePosixTest, FifosAndDevicesAreRefusedWithoutWaiting) {
  platform_testing::TempFolder folder;
  ASSERT_EQ(mkfifo(folder.File("fifo.cfg").c_str(), 0600), 0);  // no writer: a read would block
  for (const std::string& path : {folder.File("fifo.cfg"), std::string("/dev/zero")}) {
    const CommandFileRead read = ReadCommandFile(path);
    EXPECT_FALSE(read.lines.has_value()) << path;
    EXPECT_EQ(read.refusal, "neni obycejny soubor") << path;
  }
}

}  // namespace
