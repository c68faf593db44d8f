#include "platform/small_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/atomic_file.h"
#include "platform/testing/temp_folder.h"

namespace {

// A request piped to the client: CR LF line ends, a meal byte 0x1A (Ctrl+Z, which a Windows
// text stream takes for the end) and bytes above 0x7F.
const std::string kPiped = "TERM1\r\nQ0001\x1A\xFF\x8A\r\nS\r\n";

// Each case runs in a process of its own (the tests are listed one by one), so standard input
// may be taken over here.
bool StandardInputFrom(const std::string& path) {
  return std::freopen(path.c_str(), "r", stdin) != nullptr;
}

TEST(StandardInputTest, IsReadAsItsBytesUpToTheLimit) {
  platform_testing::TempFolder folder;
  const std::string path = folder.Path() + "/piped";
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, kPiped));

  ASSERT_TRUE(StandardInputFrom(path));
  const platform::SmallFile whole = platform::ReadStandardInput(kPiped.size());
  EXPECT_EQ(whole.result, platform::FileRead::Ok);
  EXPECT_EQ(whole.bytes, kPiped);

  ASSERT_TRUE(StandardInputFrom(path));
  const platform::SmallFile over = platform::ReadStandardInput(kPiped.size() - 1);
  EXPECT_EQ(over.result, platform::FileRead::TooLarge);
  EXPECT_TRUE(over.bytes.empty());
}

}  // namespace
