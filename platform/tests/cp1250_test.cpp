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

// A character spelt in more bytes than it needs is malformed too: read as what it spells, a
// NUL or a line end would cut a command in two.
TEST(Cp1250Test, OverlongUtf8IsAQuestionMarkNotTheCharacterItSpells) {
  struct Case {
    std::string utf8;
    std::string cp1250;
  };
  const Case cases[] = {
      {"S\xC0\x80Y", "S?Y"},                 // NUL in two bytes
      {"S\xC0\x8AY", "S?Y"},                 // LF in two bytes
      {"\xC1\xBF", "?"},                     // the largest two-byte overlong
      {"\xE0\x80\x8D", "?"},                 // CR in three bytes
      {"\xE0\x9F\xBF", "?"},                 // U+07FF in three bytes
      {"\xF0\x80\x80\x8A", "?"},             // LF in four bytes
      {"\xC3\xA1\xE2\x82\xAC", "\xE1\x80"},  // shortest forms: a-acute and the euro sign
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Utf8ToCp1250(c.utf8), c.cp1250) << c.utf8;
}

TEST(Cp1250Test, Utf16SurrogatesGiveOneQuestionMarkAndHideNothing) {
  struct Case {
    const char* what;
    std::string big_endian;
    std::string cp1250;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"a pair is one character", "\xD8\x3D\xDE\x00\x00S"s, "?S"},
      // A line end after an unpaired high surrogate ends the line, so two commands stay two.
      {"high surrogate, then LF", "\xDB\xD6\x00\x0A"s, "?\n"},
      {"high surrogate, then a letter", "\xD8\x00\x00S"s, "?S"},
      {"high surrogate, then another", "\xD8\x00\xD8\x01\xDC\x02"s, "??"},
      {"high surrogate at the end", "\x00S\xD8\x00"s, "S?"},
      {"low surrogate alone", "\xDC\x00\x00S"s, "?S"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Utf16ToCp1250(c.big_endian, true), c.cp1250) << c.what;
    std::string little_endian = c.big_endian;
    for (size_t i = 0; i + 1 < little_endian.size(); i += 2) {
      std::swap(little_endian[i], little_endian[i + 1]);
    }
    EXPECT_EQ(platform::Utf16ToCp1250(little_endian, false), c.cp1250) << c.what;
  }
}

}  // namespace
