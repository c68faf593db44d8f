#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file_names.h"

namespace {

// "Ěšč Jídelna" in CP1250: letters the Western code page 1252 lacks, and one it has.
const std::string kCzechText =
    "\xCC\x9A\xE8 J\xED"
    "delna";

TEST(FileNamesWin32Test, OnACzechSystemNamesGoToTheAnsiCallsByteForByte) {
  if (GetACP() != 1250) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not 1250";
  EXPECT_EQ(platform::PathFromText(kCzechText), kCzechText);
  const std::string all_bytes = [] {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
  }();
  EXPECT_EQ(platform::TextFromPath(all_bytes), all_bytes);
}

// Elsewhere a letter the code page lacks is '?', which no file name holds: such a name opens
// nothing instead of another file.
TEST(FileNamesWin32Test, ElsewhereALetterTheCodePageLacksNamesNoFile) {
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not 1252";
  EXPECT_EQ(platform::PathFromText(kCzechText),
            "?\x9A? J\xED"
            "delna");  // 'š' is in both, 'Ě' and 'č' not even as 'E' and 'c'

  EXPECT_EQ(platform::TextFromPath("J\xED"
                                   "delna"),
            "J\xED"
            "delna");
}

}  // namespace
