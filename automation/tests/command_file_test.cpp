#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "automation/command_file.h"
#include "platform/testing/temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

TEST(CommandFileTest, LinesEndWithCrLfCrOrLf) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"S", {"S"}},      // a last line without a line end counts
      {"S\r\n", {"S"}},  // a line end at the end adds no line
      {"\r\n", {""}},    // a file of one line end: one empty line
      {"TERM2\r\nO11\r\n", {"TERM2", "O11"}},
      {"S\n\nY", {"S", "", "Y"}},  // empty lines are kept
      {"S\rY\r\nP\n", {"S", "Y", "P"}},
      {"S\n\r\nY", {"S", "", "Y"}},
      {std::string("R\0X\r\nS", 6), {std::string("R\0X", 3), "S"}},  // NUL bytes stay in the line
      {" S \r\n", {" S "}},                                          // no trimming
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLines(c.bytes), c.lines) << c.bytes;
}

TEST(CommandFileTest, ByteOrderMarksChooseTheEncoding) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      // CP1250 without a mark: bytes unchanged.
      {"Nov\xE1k", {"Nov\xE1k"}},
      // UTF-8: "Novák" and "Dvořák" to CP1250; a character CP1250 lacks becomes '?'.
      {"\xEF\xBB\xBFNov\xC3\xA1k\r\nDvo\xC5\x99\xC3\xA1k \xE6\x97\xA5",
       {"Nov\xE1k", "Dvo\xF8\xE1k ?"}},
      // Invalid UTF-8 behind the mark: '?' for each broken byte.
      {"\xEF\xBB\xBF"
       "S\xFF\xC3\r\nY",
       {"S??", "Y"}},
      // UTF-16 LE and BE.
      {std::string("\xFF\xFES\0\r\0\n\0\xE1\0", 10), {"S", "\xE1"}},
      {std::string("\xFE\xFF\0S\0\r\0\n\0Y", 10), {"S", "Y"}},
      // An odd last byte of UTF-16.
      {std::string("\xFF\xFES\0Y", 5), {"S?"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLines(c.bytes), c.lines);
}

TEST(CommandFileTest, TermLineNamesATerminalOnlyInCapitals) {
  struct Case {
    std::string line;
    std::optional<int> number;
  };
  const Case cases[] = {
      {"TERM2", 2},
      {"TERM 2", 2},
      {"TERM2 any text", 2},
      {"TERM\t3x", 3},
      {"TERM", 0},
      {"TERMx", 0},
      {"TERM-1", -1},
      {"TERM+4", 4},
      {"TERM99999999999", 2147483647},
      {"term2", std::nullopt},
      {" TERM2", std::nullopt},
      {"S", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TermLineNumber(c.line), c.number) << c.line;
}

// A file that cannot be read now is no list and no refusal (it is looked at again); one that can
// never be read as a command file is refused with the reason, without blocking or flooding.
TEST(CommandFileTest, UnreadableFilesAreNoListAndFilesThatAreNoneAreRefused) {
  platform_testing::TempFolder folder;
  const CommandFileRead missing = ReadCommandFile(folder.File("missing.cfg"));
  EXPECT_FALSE(missing.lines.has_value());
  EXPECT_EQ(missing.refusal, "");

  std::ofstream(folder.File("huge.cfg"), std::ios::binary)
      << std::string(kLargestCommandFile + 1, 'S');
  const struct {
    std::string path;
    std::string refusal;
  } refused[] = {
      {folder.Path(), "neni obycejny soubor"},
      {folder.File("huge.cfg"), "soubor je vetsi nez 16777216 B"},
  };
  for (const auto& r : refused) {
    const CommandFileRead read = ReadCommandFile(r.path);
    EXPECT_FALSE(read.lines.has_value()) << r.path;
    EXPECT_EQ(read.refusal, r.refusal) << r.path;
  }

  std::ofstream(folder.File("request.cfg"), std::ios::binary) << "TERM1\r\nS\r\n";
  EXPECT_EQ(ReadCommandFile(folder.File("request.cfg")).lines, (Lines{"TERM1", "S"}));
  std::ofstream(folder.File("largest.cfg"), std::ios::binary)
      << std::string(kLargestCommandFile, 'S');
  EXPECT_EQ(ReadCommandFile(folder.File("largest.cfg")).lines->size(), 1u);
}

// A whole terminal's persons in one request, each in the longest record line, fits even as
// UTF-16.
TEST(CommandFileTest, AFullTerminalsRecordsFitInOneRequest) {
  platform_testing::TempFolder folder;
  const std::string line = "R" + std::string(116, '1') + "\r\n";
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("TERM1\r\n")) utf16 += {c, '\0'};
  for (int person = 0; person < 65535; ++person)
    for (const char c : line) utf16 += {c, '\0'};
  std::ofstream(folder.File("request.cfg"), std::ios::binary) << utf16;
  const CommandFileRead read = ReadCommandFile(folder.File("request.cfg"));
  ASSERT_TRUE(read.lines.has_value()) << read.refusal;
  EXPECT_EQ(read.lines->size(), 65536u);
  EXPECT_EQ(read.lines->back(), line.substr(0, 117));
}

// A file is read as its bytes to its end: 0x1A is no end of file, and "Ě" in UTF-16 holds that
// byte too (1A 01).
TEST(CommandFileTest, FilesAreReadWholeAsTheirBytes) {
  platform_testing::TempFolder folder;
  std::ofstream(folder.File("ctrl-z.cfg"), std::ios::binary) << "S\x1AY\r\nP\r\n";
  EXPECT_EQ(ReadCommandFile(folder.File("ctrl-z.cfg")).lines, (Lines{"S\x1AY", "P"}));
  std::ofstream(folder.File("utf16.cfg"), std::ios::binary)
      << std::string("\xFF\xFE\x1A\x01\r\0\n\0S\0", 10);
  EXPECT_EQ(ReadCommandFile(folder.File("utf16.cfg")).lines, (Lines{"\xCC", "S"}));
}

}  // namespace
