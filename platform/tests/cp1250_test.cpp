#include <gtest/gtest.h>

#include <string>

#include "platform/cp1250.h"

namespace {

TEST(Cp1250Test, CzechLettersBothWays) {
  const std::string utf8 = "Překročena kapacita paměti – Špatný počet snídaní, večeří";
  const std::string cp1250 = platform::Utf8ToCp1250(utf8);
  EXPECT_EQ(cp1250.substr(0, 10), std::string("P\xF8\x65kro\xE8\x65na"));
  EXPECT_EQ(platform::Cp1250ToUtf8(cp1250), utf8);
}

TEST(Cp1250Test, EveryByteSurvivesTheRoundTripIncludingTheUndefinedOnes) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(platform::Utf8ToCp1250(platform::Cp1250ToUtf8(all)), all);
  EXPECT_EQ(platform::Cp1250ToUtf8("\x81"), "\xC2\x81");      // the C1 control of the same value
  EXPECT_EQ(platform::Cp1250ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
}

TEST(Cp1250Test, WhatCp1250CannotHoldBecomesAQuestionMark) {
  EXPECT_EQ(platform::Utf8ToCp1250("日本"), "??");
  EXPECT_EQ(platform::Utf8ToCp1250("a\xFF"
                                   "b"),
            "a?b");                                  // malformed lead byte
  EXPECT_EQ(platform::Utf8ToCp1250("a\xC5"), "a?");  // cut-off sequence
}

}  // namespace
