#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/texts.h"
#include "config/working_settings.h"
#include "status/testing/error_log_reader.h"
#include "terminal/orvane.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A record command text, field by field, so each test names only what it is about.
struct RecordText {
  char letter = 'R';
  std::string person = "0001";
  std::string copied = "ABCDEFGH";  // positions 5 to 12
  char flags = 'F';                 // position 13
  std::string main = "**************";
  std::string breakfast = "**************";
  std::string dinner = "**************";
  std::string name = "Novak Jan     ";
  std::string credit;  // positions 70 to 76, only when given

  std::string Build() const {
    return letter + person + copied + flags + main + breakfast + dinner + name + credit;
  }
};

// Settings, meal error flag and error log are process-wide: every test starts from defaults
// with a log of its own.
class EncodingFixture : public ::testing::Test {
 protected:
  EncodingFixture() {
    ResetWorkingSettings();
    CodingErrorFlag = false;
    saved_start_ = StartDirectory;
    StartDirectory = folder_.Path();
  }
  ~EncodingFixture() override {
    StartDirectory = saved_start_;
    ResetWorkingSettings();
    CodingErrorFlag = false;
  }

  // Encodes `text` as the command runner's zero-filled buffer holds it; returns the payload
  // and checks the 0 byte after it.
  Bytes Encode(const std::string& text) {
    CommandBuffer buffer{};
    std::memcpy(buffer.data(), text.data(), text.size());
    const int n = terminal_.EncodeCommand(buffer);
    EXPECT_EQ(buffer[static_cast<size_t>(n)], 0);
    return Bytes(buffer.begin(), buffer.begin() + n);
  }

  std::vector<std::string> LoggedMessages() {
    return automation_testing::LoggedMessagesIn(folder_.File("errorlog.txt"));
  }

  platform_testing::TempFolder folder_;
  TOrvane terminal_{nullptr, 1};
  std::string saved_start_;
};

class CommandEncodingTest : public EncodingFixture {};
class MealCodeTest : public EncodingFixture {};

// --- Number reading

struct WordCase {
  std::string field;
  bool valid;
  uint16_t value;
};

TEST(ParseNumberTest, WordReadsWholeFieldsInBase10OrAfterXInBase16) {
  const WordCase cases[] = {
      {"0012", true, 12},     {"0x1A", true, 0x1A},
      {"0X1a", true, 0x1A},   {"12  ", true, 12},
      {" 12 ", true, 12},      // leading blanks are skipped by the conversion
      {"-1  ", true, 0xFFFF},  // low 16 bits of -1
      {"+7", true, 7},        {"", true, 0},
      {"    ", true, 0},      {"70000", true, 70000 - 65536},
      {"1x2A", false, 0},                         // base 16 reads only the "1"
      {"12a", false, 0},      {"1 2", false, 0},  // a blank inside is not trailing
      {"0x", false, 0},       {"-", false, 0},
      {"\t", false, 0},       {std::string("12\0\0", 4), true, 12},  // a field ends at its first 0
  };
  for (const WordCase& c : cases) {
    uint16_t value = 0x5555;
    EXPECT_EQ(TOrvane::ParseWord(c.field, value), c.valid) << '"' << c.field << '"';
    if (c.valid) {
      EXPECT_EQ(value, c.value) << '"' << c.field << '"';
    }
  }
}

TEST(ParseNumberTest, LongSaturatesToThe32BitRange) {
  const struct {
    std::string field;
    int32_t value;
  } cases[] = {
      {"-99999", -99999},         {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},  {"99999999999999999999", INT32_MAX},  // past the 64-bit range too
      {"-2147483649", INT32_MIN}, {"-99999999999999999999", INT32_MIN},
      {"0x7FFFFFFF", INT32_MAX},  {"0xFFFFFFFF", INT32_MAX},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_TRUE(TOrvane::ParseLong(c.field, value)) << c.field;
    EXPECT_EQ(value, c.value) << c.field;
  }
  uint16_t word = 0;
  EXPECT_TRUE(TOrvane::ParseWord("99999999999", word));
  EXPECT_EQ(word, 0xFFFF);  // saturated to INT32_MAX first, then cut
}

// --- Record commands

TEST_F(CommandEncodingTest, RecordPayloadLayout) {
  CCode1 = true;
  MxSn1 = 2;
  MxVec1 = 3;
  RecordText record;
  record.person = "0x1A";
  record.copied = "12345678";
  record.flags = '\x7F';           // the highest flags character that still has meal rows
  record.main = "1*0***********";  // entries 1 and 3
  record.breakfast = "0*0***********";
  record.dinner = "1*0**********1";
  record.name =
      "Nov\xA0k \x9F"
      "estmir ";  // DOS 852 á and č
  const Bytes expected = Concat({
      {'R', 0x00, 0x1A},
      ToBytes("12345678\x7F"),
      {0x11, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02},
      ToBytes("Novak cestmir "),
  });
  EXPECT_EQ(Encode(record.Build()), expected);
  EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(CommandEncodingTest, LettersOfTheRecordCommands) {
  Kredit1 = false;
  const struct {
    char letter;
    uint8_t sent;
  } cases[] = {{'R', 'R'}, {'Q', 'X'}, {'r', 'r'}, {'q', 'q'}};
  for (const auto& c : cases) {
    RecordText record;
    record.letter = c.letter;
    record.credit = "K+00150";  // read only for 'Q' with Kredit1
    const Bytes payload = Encode(record.Build());
    ASSERT_EQ(payload.size(), 40u) << c.letter;
    EXPECT_EQ(payload[0], c.sent) << c.letter;
  }
}

TEST_F(CommandEncodingTest, PersonNumberHighByteFirst) {
  const struct {
    std::string field;
    uint8_t high, low;
  } cases[] = {
      {"0012", 0x00, 0x0C}, {"0x1A", 0x00, 0x1A}, {"12  ", 0x00, 0x0C}, {" 12 ", 0x00, 0x0C},
      {"1x2A", 0x00, 0x00}, {"-1  ", 0xFF, 0xFF}, {"1234", 0x04, 0xD2},
  };
  for (const auto& c : cases) {
    RecordText record;
    record.person = c.field;
    const Bytes payload = Encode(record.Build());
    ASSERT_EQ(payload.size(), 40u);
    EXPECT_EQ(payload[1], c.high) << '"' << c.field << '"';
    EXPECT_EQ(payload[2], c.low) << '"' << c.field << '"';
  }
}

TEST_F(CommandEncodingTest, CreditOfQWithKredit1) {
  ASSERT_TRUE(Kredit1);
  const struct {
    std::string field;  // positions 71 to 76
    uint8_t high, low;
  } cases[] = {
      {"+00150", 0x00, 0x96}, {"-00150", 0xFF, 0x69},  // 0xFFFF minus the magnitude
      {"-99999", 0x86, 0xE7},                          // -31000 at most
      {" 40000", 0x79, 0x18},                          // 31000 at most
      {"000150", 0x00, 0x96},                          // position 71 is not part of the magnitude
      {"900150", 0x00, 0x96}, {"      ", 0x00, 0x00},
      {"-0    ", 0xFF, 0xFF}, {"+1x2  ", 0x00, 0x00},
  };
  for (const auto& c : cases) {
    RecordText record;
    record.letter = 'Q';
    record.credit = "K" + c.field;
    const Bytes payload = Encode(record.Build());
    ASSERT_EQ(payload.size(), 43u) << '"' << c.field << '"';
    EXPECT_EQ(payload[0], 'X');
    EXPECT_EQ(payload[40], 'K');
    EXPECT_EQ(payload[41], c.high) << '"' << c.field << '"';
    EXPECT_EQ(payload[42], c.low) << '"' << c.field << '"';
  }
}

TEST_F(CommandEncodingTest, ShortRecordTextReadsMissingPositionsAsZero) {
  CCode1 = false;  // an absent code still reads as value 0
  EXPECT_EQ(Encode("R0012"), Concat({{'R', 0x00, 0x0C}, Bytes(37, 0)}));
  EXPECT_EQ(Encode("Q12"), Concat({{'X', 0x00, 0x0C}, Bytes(40, 0)}));

  const Bytes payload = Encode(
      "Q0001ABCDEFGH\x01"
      "1");  // main row begins, the rest is missing
  ASSERT_EQ(payload.size(), 43u);
  EXPECT_EQ(payload[12], 3 * 4 * 6);  // '1' is 3 with CCode1 clear, S = 4, V = 6
  EXPECT_EQ(Bytes(payload.begin() + 13, payload.end()), Bytes(30, 0));
}

TEST_F(CommandEncodingTest, RawFlagsCopyTheMealBytesAndIgnoreRows) {
  MxSn1 = 0;  // would make the meal coding divide by zero
  for (const uint8_t flags : {uint8_t{0x80}, uint8_t{0xFF}}) {
    RecordText record;
    record.flags = static_cast<char>(flags);
    record.main =
        "\x01\x7F\x80\xFF"
        "ABCDEFGHIJ";
    record.breakfast = "HHHHHHHHHHHHHH";  // far above any breakfast count
    record.dinner = "HHHHHHHHHHHHHH";
    const Bytes payload = Encode(record.Build());
    ASSERT_EQ(payload.size(), 40u);
    EXPECT_EQ(payload[11], flags);
    EXPECT_EQ(Bytes(payload.begin() + 12, payload.begin() + 26),
              Concat({{0x01, 0x7F, 0x80, 0xFF}, ToBytes("ABCDEFGHIJ")}));
  }
  EXPECT_FALSE(CodingErrorFlag);
  EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(CommandEncodingTest, TextBytesAreTransliterated) {
  RecordText record;
  record.name =
      "\x9F\xE7\x80\xB5\xFF"
      "aZ09 -./\x7F";
  const Bytes payload = Encode(record.Build());
  EXPECT_EQ(Bytes(payload.begin() + 26, payload.begin() + 40),
            Concat({{0x63, 0x73, 0x80, 0x41, 0xFF}, ToBytes("aZ09 -./\x7F")}));
}

// --- The 'c' command and the other letters

TEST_F(CommandEncodingTest, ConfigCommandSixWordsHighByteFirst) {
  // Separators, even digits, are not read; an invalid number is sent as 0.
  const std::string text = std::string("cABCD") + " " + "0001" + "," + "0x1F" + "9" + "1234" + "|" +
                           "-1  " + ";" + "1x2A" + "/" + "   7";
  const Bytes expected = {'c',  'A',  'B',  'C',  'D',  0x00, 0x01, 0x00, 0x1F,
                          0x04, 0xD2, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x07};
  EXPECT_EQ(Encode(text), expected);
  // Numbers missing from a short text read as empty fields.
  EXPECT_EQ(Encode("cABCD 0002 12"),
            Concat({ToBytes("cABCD"), {0x00, 0x02, 0x00, 0x0C}, Bytes(8, 0)}));
}

TEST_F(CommandEncodingTest, OtherLettersGoOutUnchanged) {
  for (const std::string text : {"S", "O11", "T20240131123456", "Y", "x0012", "P1", ""}) {
    CommandBuffer buffer{};
    std::memcpy(buffer.data(), text.data(), text.size());
    const CommandBuffer before = buffer;
    EXPECT_EQ(terminal_.EncodeCommand(buffer), static_cast<int>(text.size())) << text;
    EXPECT_EQ(buffer, before) << text;
  }
  CodingErrorFlag = true;  // only a record command's meal rows log and clear it
  Encode("S");
  EXPECT_TRUE(CodingErrorFlag);
}

// --- Meal codes

// The meal byte of one entry, its rows encoded in order as a record command does.
uint8_t MealByte(char main, char breakfast, char dinner) {
  uint8_t meal = TOrvane::EncodeMealChar(0, main, 0);
  meal = TOrvane::EncodeMealChar(meal, breakfast, 1);
  return TOrvane::EncodeMealChar(meal, dinner, 2);
}

TEST_F(MealCodeTest, WorkedExamples) {
  MxSn1 = 2;
  MxVec1 = 3;
  CCode1 = true;
  EXPECT_EQ(MealByte('1', '0', '1'), 0x11);
  EXPECT_EQ(MealByte('0', '0', '0'), 0x0A);
  EXPECT_EQ(MealByte('*', '*', '*'), 0x00);
  EXPECT_EQ(MealByte('A', '1', '1'), 26);  // breakfast equal to S is accepted and carries
  EXPECT_EQ(MealByte('0', '0', 'A'), 12);  // so is dinner equal to V
  CCode1 = false;
  EXPECT_EQ(MealByte('1', 'N', '0'), 0x17);
  EXPECT_FALSE(CodingErrorFlag);
  EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(MealCodeTest, EachRowReplacesOnlyItsDigit) {
  MxSn1 = 2;
  MxVec1 = 3;
  // 0x11 holds M 2, B 1, D 2.
  EXPECT_EQ(TOrvane::EncodeMealChar(0x11, '0', 0), 1 * 6 + 1 * 3 + 2);
  EXPECT_EQ(TOrvane::EncodeMealChar(0x11, '*', 1), 2 * 6 + 0 * 3 + 2);
  EXPECT_EQ(TOrvane::EncodeMealChar(0x11, '*', 2), 2 * 6 + 1 * 3 + 0);
}

TEST_F(MealCodeTest, MainDigitIsCutToTheByte) {
  ASSERT_EQ(MxSn1 * MxVec1, 24);
  EXPECT_EQ(TOrvane::EncodeMealChar(0, 'H', 0), (17 * 24) & 0xFF);  // 408 → 0x98
  MxSn1 = 100000;  // counts are not range-checked where they are edited
  MxVec1 = 100000;
  EXPECT_EQ(TOrvane::EncodeMealChar(0, 'H', 0), static_cast<uint8_t>(17ULL * 10000000000ULL));
}

TEST_F(MealCodeTest, CharactersOutsideTheAlphabetReadAsZero) {
  MxSn1 = 1;
  MxVec1 = 1;  // row 0 then gives the code value itself
  for (const bool ccode : {true, false}) {
    CCode1 = ccode;
    for (const char ch : {' ', '\0', '9', 'I', 'M', 'a', 'h', '\x80', '\xFF'}) {
      EXPECT_EQ(TOrvane::EncodeMealChar(0xAB, ch, 0), 0) << ccode << ' ' << int{ch};
    }
  }
  CCode1 = true;
  EXPECT_EQ(TOrvane::EncodeMealChar(0xAB, 'N', 0), 0);
}

TEST_F(MealCodeTest, CodeToCharMatchesEncoding) {
  MxSn1 = 1;
  MxVec1 = 1;
  CCode1 = true;
  EXPECT_EQ(TOrvane::CodeToChar(0), '*');
  EXPECT_EQ(TOrvane::CodeToChar(3), 'A');
  EXPECT_EQ(TOrvane::CodeToChar(17), 'H');
  EXPECT_EQ(TOrvane::CodeToChar(18), '0');
  EXPECT_EQ(TOrvane::CodeToChar(-1), '0');
  CCode1 = false;
  EXPECT_EQ(TOrvane::CodeToChar(1), 'N');
  EXPECT_EQ(TOrvane::CodeToChar(2), '0');
  EXPECT_EQ(TOrvane::CodeToChar(18), 'H');
  EXPECT_EQ(TOrvane::CodeToChar(19), '0');
  EXPECT_EQ(TOrvane::CodeToChar(255), '0');
  // Both directions use one alphabet: every value comes back through its character.
  for (const auto& [ccode, size] : {std::pair{true, 18}, std::pair{false, 19}}) {
    CCode1 = ccode;
    for (int value = 0; value < size; ++value) {
      EXPECT_EQ(TOrvane::EncodeMealChar(0, TOrvane::CodeToChar(value), 0), value) << ccode;
    }
  }
}

TEST_F(MealCodeTest, RejectedCodeIsLoggedAndKeepsTheByte) {
  MxSn1 = 2;
  MxVec1 = 3;
  const uint8_t before = 2 * 6 + 1 * 3 + 1;
  EXPECT_EQ(TOrvane::EncodeMealChar(before, 'A', 1), before);  // 'A' is 3 > S
  EXPECT_TRUE(CodingErrorFlag);
  CodingErrorFlag = false;
  EXPECT_EQ(TOrvane::EncodeMealChar(before, 'B', 2), before);  // 'B' is 5 > V
  EXPECT_TRUE(CodingErrorFlag);
  EXPECT_EQ(LoggedMessages(),
            (std::vector<std::string>{"Spatne kodovani snidani", "Spatne kodovani veceri"}));
}

TEST_F(MealCodeTest, RecordWithBadCodesLogsEachThenItsTextOnce) {
  MxSn1 = 2;
  MxVec1 = 3;
  RecordText record;
  record.main = "11************";
  record.breakfast = "A*A***********";  // entries 1 and 3 fail
  record.dinner = "*B************";     // entry 2 fails
  const std::string text = record.Build();
  const Bytes payload = Encode(text);
  ASSERT_EQ(payload.size(), 40u);
  // A failed row leaves the entry's byte as the row before made it.
  EXPECT_EQ(Bytes(payload.begin() + 12, payload.begin() + 15), (Bytes{2 * 6, 2 * 6, 0}));
  EXPECT_EQ(LoggedMessages(),
            (std::vector<std::string>{"Spatne kodovani snidani", "Spatne kodovani snidani",
                                      "Spatne kodovani veceri", text}));
  EXPECT_FALSE(CodingErrorFlag);

  Encode(RecordText{}.Build());  // the next good record logs nothing more
  EXPECT_EQ(LoggedMessages().size(), 4u);
}

TEST_F(MealCodeTest, FlagLeftByEarlierErrorIsLoggedWithTheNextRecord) {
  CodingErrorFlag = true;
  RecordText record;
  record.letter = 'q';
  Encode(record.Build());
  EXPECT_EQ(LoggedMessages(), std::vector<std::string>{record.Build()});
  EXPECT_FALSE(CodingErrorFlag);
}

TEST_F(MealCodeTest, ZeroMealCountThrowsAndLeavesTheFlagSet) {
  const std::string message = "Snidane nebo ve\xE8\x65\xF8\x65 = 0!";  // CP1250
  ASSERT_EQ(CzechText(TextId::MealCountZeroEncoding), message);
  for (const auto& [s, v] : {std::pair{0, 3}, std::pair{2, 0}, std::pair{0, 0}}) {
    MxSn1 = s;
    MxVec1 = v;
    CodingErrorFlag = false;
    const std::string text = RecordText{}.Build();
    CommandBuffer buffer{};
    std::memcpy(buffer.data(), text.data(), text.size());
    const CommandBuffer before = buffer;
    try {
      terminal_.EncodeCommand(buffer);
      ADD_FAILURE() << "no exception for S " << s << ", V " << v;
    } catch (const EDivByZero& e) {
      EXPECT_EQ(e.what(), message);
    }
    EXPECT_TRUE(CodingErrorFlag);
    EXPECT_EQ(buffer, before);  // nothing of the command was encoded
  }
  EXPECT_TRUE(LoggedMessages().empty());
}

// --- Transliteration

TEST(TransliterationTest, Dos852LettersBecomePlain) {
  for (int byte = 0; byte < 0x80; ++byte) {
    EXPECT_EQ(TOrvane::ConvertChar(static_cast<uint8_t>(byte)), byte);
  }
  const Bytes row8 = {0x80, 0xFC, 0x65, 0x61, 0x61, 0x75, 0x63, 0x63,
                      0x6C, 0x65, 0x4F, 0x6F, 0x69, 0x5A, 0x41, 0x43};
  const Bytes rowE = {0x4F, 0xDF, 0x4F, 0x4E, 0x6E, 0x6E, 0x53, 0x73,
                      0x52, 0x55, 0x72, 0x55, 0x79, 0x59, 0x74, 0xEF};
  for (int column = 0; column < 16; ++column) {
    EXPECT_EQ(TOrvane::ConvertChar(static_cast<uint8_t>(0x80 + column)), row8[column]) << column;
    EXPECT_EQ(TOrvane::ConvertChar(static_cast<uint8_t>(0xE0 + column)), rowE[column]) << column;
    EXPECT_EQ(TOrvane::ConvertChar(static_cast<uint8_t>(0xC0 + column)), 0xC0 + column) << column;
  }
  const struct {
    uint8_t in, out;
  } singles[] = {{0x9E, 0x9E}, {0x9F, 0x63}, {0xA0, 0x61}, {0xAE, 0xAA},
                 {0xAF, 0xBB}, {0xB5, 0x41}, {0xBD, 0x5A}, {0xD2, 0x44},
                 {0xD8, 0x65}, {0xDF, 0xDF}, {0xFB, 0x75}, {0xFD, 0x72}};
  for (const auto& c : singles) EXPECT_EQ(TOrvane::ConvertChar(c.in), c.out) << int{c.in};
}

}  // namespace
