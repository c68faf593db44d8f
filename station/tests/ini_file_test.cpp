/*
 * Checks how INI text is parsed, changed and written back, on text in memory and on files in a
 * temporary folder. Value looks a key up by section and returns nullopt for a missing one, so an
 * empty value stays distinct from no value. SetValue edits the held text, Contents gives it back
 * with CRLF ends, and ReadFrom and SaveTo carry the same text from and to the disk. ReadFrom gives
 * no object for a path that exists but cannot be read, which callers must tell apart from a file
 * that is absent.
 */
#include "station/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/testing/temp_folder.h"

namespace {

struct ReadCase {
  const char* what;
  std::string contents;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

TEST(IniFileTest, ReadsValuesAsTheWindowsProfileFunctionsDo) {
  const ReadCase cases[] = {
      {"backslash kept", "[Konfigurace]\r\nPATH_data=C:\\data\r\n", "Konfigurace", "PATH_data",
       "C:\\data"},
      {"comma kept", "[K]\r\nv=a,b, c\r\n", "K", "v", "a,b, c"},
      {"CP1250 bytes kept", "[K]\r\nv=\xE8\xF8\x9A\x81\xFF\r\n", "K", "v", "\xE8\xF8\x9A\x81\xFF"},
      {"names without case", "[KONFIGURACE]\r\nparita=1\r\n", "Konfigurace", "PARITA", "1"},
      {"blanks trimmed", "  [ K ]  \r\n \t key \t=  a b \t\r\n", "K", "key", "a b"},
      {"LF line ends", "[A]\nx=1\n[K]\nv=2\n", "K", "v", "2"},
      {"CR line ends", "[A]\rv=1\r[K]\rv=2\r", "K", "v", "2"},
      {"no line end at the end", "[K]\r\nv=3", "K", "v", "3"},
      {"empty value is a value", "[K]\r\nv=\r\n", "K", "v", ""},
      {"only the first '=' splits", "[K]\r\nv=a=b\r\n", "K", "v", "a=b"},
      {"one pair of quotes dropped", "[K]\r\nv=\"C:\\x\"\r\n", "K", "v", "C:\\x"},
      {"unpaired quote kept", "[K]\r\nv=\"C:\\x\r\n", "K", "v", "\"C:\\x"},
      {"first of two keys", "[K]\r\nv=1\r\nv=2\r\n", "K", "v", "1"},
      {"key of another section", "[A]\r\nv=1\r\n[K]\r\n", "K", "v", std::nullopt},
      {"key before any section", "v=1\r\n[K]\r\n", "K", "v", std::nullopt},
      {"comment is no key", "[K]\r\n;v=1\r\n", "K", ";v", std::nullopt},
      {"missing section", "[A]\r\nv=1\r\n", "K", "v", std::nullopt},
      {"empty file", "", "K", "v", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    // nullopt and an empty string compare unequal, so a row can demand that a key is absent and
    // not merely blank.
    EXPECT_EQ(IniFile(c.contents).Value(c.section, c.key), c.expected) << c.what;
  }
}

TEST(IniFileTest, SetValueKeepsEverythingElseAndWritesCrLf) {
  IniFile ini(
      "; settings of the canteen PC\n"
      "[Porty]\n"
      "COM1=/dev/ttyUSB0\n"
      "\n"
      "[konfigurace]\r\n"
      "  PARITA = 0\r\n"
      "junk line\r\n"
      "PATH_data=C:\\old\r\n"
      "\r\n"
      "[Dalsi]\r"
      "a=b,c");
  // Section and key match without case. The line keeps the file's own spelling and place, but the
  // blanks around '=' go: "  PARITA = 0" becomes "PARITA=1".
  ini.SetValue("Konfigurace", "Parita", "1");
  // A new key goes after the last line of its section that is not blank, so the blank line before
  // [Dalsi] still separates the two sections.
  ini.SetValue("Konfigurace", "Cekani_na_data", "500");
  // The text ends in "a=b,c" without a line end; one has to be added first, or [Nova] would run on
  // from that line.
  ini.SetValue("Nova", "x", "\xE8");
  EXPECT_EQ(ini.Contents(),
            "; settings of the canteen PC\r\n"
            "[Porty]\r\n"
            "COM1=/dev/ttyUSB0\r\n"
            "\r\n"
            "[konfigurace]\r\n"
            "PARITA=1\r\n"
            "junk line\r\n"
            "PATH_data=C:\\old\r\n"
            "Cekani_na_data=500\r\n"
            "\r\n"
            "[Dalsi]\r\n"
            "a=b,c\r\n"
            "[Nova]\r\n"
            "x=\xE8\r\n");
}

TEST(IniFileTest, NewKeyInAnEmptySectionFollowsItsHeader) {
  IniFile ini("[K]\r\n\r\n[L]\r\n");
  ini.SetValue("k", "v", "1");
  EXPECT_EQ(ini.Contents(), "[K]\r\nv=1\r\n\r\n[L]\r\n");
}

// Blanks around a value and a pair of quotes around it are dropped when it is read, so a value
// that has them is written inside quotes: the file gives back what was saved.
TEST(IniFileTest, ValueWithBlanksOrQuotesAtItsEndsReadsBackAsSet) {
  struct Case {
    std::string value;
    std::string line;
  };
  const Case cases[] = {
      {"\t", "v=\"\t\"\r\n"},
      {" C:\\Data ", "v=\" C:\\Data \"\r\n"},
      {"\"C:\\Data\"", "v=\"\"C:\\Data\"\"\r\n"},
      {"'a'", "v=\"'a'\"\r\n"},
      {"\"\"", "v=\"\"\"\"\r\n"},
      {"\"a", "v=\"a\r\n"},  // no pair: as it stands
      {"a b", "v=a b\r\n"},
  };
  for (const Case& c : cases) {
    IniFile ini;
    // Reading drops the outer pair of quotes, so a value of two quotes is written as four and
    // comes back as two. A lone quote needs no wrapping, as nothing is stripped from it.
    ini.SetValue("K", "v", c.value);
    EXPECT_EQ(ini.Contents(), "[K]\r\n" + c.line) << c.value;
    EXPECT_EQ(IniFile(ini.Contents()).Value("K", "v"), c.value);
  }
}

TEST(IniFileTest, MissingFileReadsEmptyAndSaveCreatesIt) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File("kalmira.ini");
  std::optional<IniFile> ini = IniFile::ReadFrom(path);
  ASSERT_TRUE(ini.has_value());
  EXPECT_EQ(ini->Contents(), "");

  ini->SetValue("Konfigurace", "PATH_data", "C:\\data, 2");
  ASSERT_TRUE(ini->SaveTo(path));
  EXPECT_EQ(platform_testing::ReadWholeFile(path), "[Konfigurace]\r\nPATH_data=C:\\data, 2\r\n");
  EXPECT_EQ(IniFile::ReadFrom(path)->Value("KONFIGURACE", "path_data"), "C:\\data, 2");
}

TEST(IniFileTest, FileThatCannotBeReadIsNotTakenForEmpty) {
  platform_testing::TempFolder folder;
  // A folder in place of the file: it exists, but has no contents to read.
  EXPECT_FALSE(IniFile::ReadFrom(folder.Path()).has_value());
}

}  // namespace
