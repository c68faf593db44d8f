// Command encoding: the record commands ('R', 'Q', 'r', 'q') and the 'c' command reach the
// terminal as bytes, every other command as its own text. Also the meal code alphabets and the
// packing of three meal codes into one meal byte, which the report lines unpack again.
#include "terminal/orvane.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "config/texts.h"
#include "config/working_settings.h"
#include "status/status_files.h"

bool CodingErrorFlag = false;

namespace {

// The meal code alphabets: a code value is an index into the one CCode1 chooses.
constexpr std::string_view kMealCodes = "*01A2B3C4D5E6F7G8H";
constexpr std::string_view kMealCodesWithN = "*N01A2B3C4D5E6F7G8H";

// A record's text is typed in DOS 852; its accented letters go out as plain ones, other bytes
// from 0x80 up unchanged. Entry i is the byte sent for 0x80 + i.
constexpr std::array<uint8_t, 128> kTransliterationTable = {
    0x80, 0xFC, 0x65, 0x61, 0x61, 0x75, 0x63, 0x63,
    0x6C, 0x65, 0x4F, 0x6F, 0x69, 0x5A, 0x41, 0x43,  // 8_
    0x45, 0x4C, 0x6C, 0x6F, 0x6F, 0x4C, 0x6C, 0x53,
    0x73, 0x4F, 0x55, 0x54, 0x74, 0x4C, 0x9E, 0x63,  // 9_
    0x61, 0x69, 0x6F, 0x75, 0x41, 0x61, 0x5A, 0x7A,
    0x45, 0x65, 0xAA, 0x7A, 0x43, 0x73, 0xAA, 0xBB,  // A_
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0x41, 0x41, 0x45,
    0x53, 0xB9, 0xBA, 0xBB, 0xBC, 0x5A, 0x7A, 0xBF,  // B_
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
    0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,  // C_
    0x64, 0x44, 0x44, 0x45, 0x64, 0x4E, 0x49, 0x49,
    0x65, 0xD9, 0xDA, 0xDB, 0xDC, 0x54, 0x55, 0xDF,  // D_
    0x4F, 0xDF, 0x4F, 0x4E, 0x6E, 0x6E, 0x53, 0x73,
    0x52, 0x55, 0x72, 0x55, 0x79, 0x59, 0x74, 0xEF,  // E_
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
    0xF8, 0xF9, 0xFA, 0x75, 0x52, 0x72, 0xFE, 0xFF,  // F_
};

std::string_view MealAlphabet() {
  return CCode1 ? kMealCodes : kMealCodesWithN;
}

// Record text layout: positions of the fields in the command text.
constexpr int kPersonPos = 1, kPersonWidth = 4;
constexpr int kCopiedPos = 5, kCopiedWidth = 9;
constexpr int kFlagsPos = 13;
constexpr int kRowsPos = 14, kEntries = 14, kRows = 3;
constexpr int kNamePos = 56, kNameWidth = 14;
constexpr int kCreditTagPos = 70, kCreditSignPos = 71, kCreditPos = 72;
// Record payload layout.
constexpr int kMealPayload = 12, kNamePayload = 26, kRecordLength = 40;
constexpr int kCreditTagPayload = 40, kCreditPayload = 41, kRecordWithCreditLength = 43;
// A credit is capped at this much either way.
constexpr int32_t kMaxCredit = 31000;
// 'c' layout: the letter and four characters, then six numbers of four behind separators.
constexpr int kConfigHeadWidth = 5, kConfigNumbers = 6, kConfigNumberWidth = 4;
constexpr int kConfigLength = kConfigHeadWidth + 2 * kConfigNumbers;

using Payload = std::array<uint8_t, 80>;

// A field read as if copied into a zero-filled buffer of its width: it ends at the first 0, so
// the missing tail of a short text reads as an empty field.
std::string Field(const CommandBuffer& text, int pos, int width) {
  const char* start = text.data() + pos;
  return std::string(start, strnlen(start, static_cast<size_t>(width)));
}

uint8_t TextByte(const CommandBuffer& text, int pos) {
  return static_cast<uint8_t>(text[pos]);
}

// The terminal expects every 16-bit number high byte first.
void StoreWord(Payload& payload, int pos, uint16_t value) {
  payload[pos] = static_cast<uint8_t>(value >> 8);
  payload[pos + 1] = static_cast<uint8_t>(value & 0xFF);
}

void StoreWordField(Payload& payload, int payload_pos, const CommandBuffer& text, int pos,
                    int width) {
  uint16_t value = 0;
  if (TOrvane::ParseWord(Field(text, pos, width), value)) StoreWord(payload, payload_pos, value);
}

int EncodeConfig(const CommandBuffer& text, Payload& payload) {
  std::copy_n(text.begin(), kConfigHeadWidth, payload.begin());
  for (int i = 0; i < kConfigNumbers; ++i) {
    StoreWordField(payload, kConfigHeadWidth + 2 * i, text, kConfigHeadWidth + 1 + 5 * i,
                   kConfigNumberWidth);
  }
  return kConfigLength;
}

// A negative credit goes out as 0xFFFF minus its magnitude (ones' complement), as the terminal
// reads it.
void EncodeCredit(const CommandBuffer& text, Payload& payload) {
  payload[kCreditTagPayload] = TextByte(text, kCreditTagPos);
  int32_t credit = 0;
  if (!TOrvane::ParseLong(Field(text, kCreditSignPos, 6), credit)) return;
  if (text[kCreditSignPos] == '-') {
    const int32_t magnitude = std::min(-std::max(credit, -kMaxCredit), kMaxCredit);
    StoreWord(payload, kCreditPayload, static_cast<uint16_t>(0xFFFF - magnitude));
  } else if (uint16_t magnitude = 0; TOrvane::ParseWord(Field(text, kCreditPos, 5), magnitude)) {
    StoreWord(payload, kCreditPayload, std::min<uint16_t>(magnitude, kMaxCredit));
  }
}

int EncodeRecord(const CommandBuffer& text, Payload& payload) {
  const char letter = text[0];
  StoreWordField(payload, 1, text, kPersonPos, kPersonWidth);
  std::copy_n(text.begin() + kCopiedPos, kCopiedWidth, payload.begin() + 3);
  payload[0] = static_cast<uint8_t>(letter == 'Q' ? 'X' : letter);

  // A flags character with bit 7 set says the meal bytes are already in the text.
  if (TextByte(text, kFlagsPos) < 0x80) {
    for (int row = 0; row < kRows; ++row) {
      for (int d = 0; d < kEntries; ++d) {
        payload[kMealPayload + d] = TOrvane::EncodeMealChar(
            payload[kMealPayload + d], text[kRowsPos + kEntries * row + d], row);
      }
    }
    // The per-entry messages do not say which person they belong to; the whole text does.
    if (CodingErrorFlag) {
      WriteErrorLog(std::string(text.data(), strnlen(text.data(), text.size())));
      CodingErrorFlag = false;
    }
  } else {
    std::copy_n(text.begin() + kRowsPos, kEntries, payload.begin() + kMealPayload);
  }

  for (int d = 0; d < kNameWidth; ++d) {
    payload[kNamePayload + d] = TOrvane::ConvertChar(TextByte(text, kNamePos + d));
  }
  if (letter == 'Q' && Kredit1) {
    EncodeCredit(text, payload);
    return kRecordWithCreditLength;
  }
  return kRecordLength;
}

// Number reading as the standard signed long conversion does it, saturated to 32 bits.
bool ParseNumber(std::string field, int32_t& value) {
  field.resize(strnlen(field.c_str(), field.size()));
  while (!field.empty() && field.back() == ' ') field.pop_back();
  const int base = field.size() > 1 && (field[1] == 'x' || field[1] == 'X') ? 16 : 10;
  char* end = nullptr;
  const int saved_errno = errno;
  const long converted = std::strtol(field.c_str(), &end, base);
  errno = saved_errno;
  value = static_cast<int32_t>(std::clamp<long>(converted, INT32_MIN, INT32_MAX));
  return end == field.c_str() + field.size();
}

}  // namespace

int TOrvane::EncodeCommand(CommandBuffer& text) {
  Payload payload{};
  int length = 0;
  switch (text[0]) {
    case 'c':
      length = EncodeConfig(text, payload);
      break;
    case 'R':
    case 'Q':
    case 'r':
    case 'q':
      length = EncodeRecord(text, payload);
      break;
    default:
      return static_cast<int>(strnlen(text.data(), text.size()));
  }
  payload[length] = 0;
  std::copy_n(payload.begin(), length + 1, text.begin());
  return length;
}

bool TOrvane::ParseWord(std::string field, uint16_t& value) {
  int32_t number = 0;
  const bool valid = ParseNumber(std::move(field), number);
  value = static_cast<uint16_t>(static_cast<uint32_t>(number) & 0xFFFF);
  return valid;
}

bool TOrvane::ParseLong(std::string field, int32_t& value) {
  return ParseNumber(std::move(field), value);
}

uint8_t TOrvane::ConvertChar(uint8_t byte) {
  return byte < 0x80 ? byte : kTransliterationTable[byte - 0x80];
}

uint8_t TOrvane::EncodeMealChar(uint8_t meal, char ch, int row) {
  const int32_t s = MxSn1;
  const int32_t v = MxVec1;
  if (s == 0 || v == 0) {
    CodingErrorFlag = true;
    throw EDivByZero(CzechText(TextId::MealCountZeroEncoding));
  }
  // The counts are not range-checked where they are edited, so split in 64 bits (no overflow
  // for any pair of 32-bit counts) and build the byte in wrapping unsigned arithmetic, which
  // keeps the low 8 bits of each step exact.
  const int64_t sv = int64_t{s} * v;
  const int64_t main = meal / sv;
  const int64_t breakfast = (meal / v) % s;
  const int64_t dinner = meal % v;
  const size_t column = MealAlphabet().find(ch);
  const int64_t code = column == std::string_view::npos ? 0 : static_cast<int64_t>(column);

  const auto pack = [sv, v](int64_t m, int64_t b, int64_t d) {
    const uint64_t value = static_cast<uint64_t>(m) * static_cast<uint64_t>(sv) +
                           static_cast<uint64_t>(b) * static_cast<uint64_t>(v) +
                           static_cast<uint64_t>(d);
    return static_cast<uint8_t>(value & 0xFF);
  };
  switch (row) {
    case 0:
      return pack(code, breakfast, dinner);
    case 1:
      // A code equal to the count is let through: it carries into the main digit.
      if (code > s) break;
      return pack(main, code, dinner);
    default:
      if (code > v) break;
      return pack(main, breakfast, code);
  }
  // A rejected code leaves the byte as it was before this row.
  WriteErrorLog(CzechText(row == 1 ? TextId::BadBreakfastCode : TextId::BadDinnerCode));
  CodingErrorFlag = true;
  return meal;
}

char TOrvane::CodeToChar(int value) {
  const std::string_view alphabet = MealAlphabet();
  if (value < 0 || static_cast<size_t>(value) >= alphabet.size()) return '0';
  return alphabet[static_cast<size_t>(value)];
}
