// Any line of a request file as a command for the terminal: the encoding in the command buffer
// (record commands, 'c', every other letter as its text), under settings that change it.
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "config/working_settings.h"
#include "fuzz/fuzz_support.h"
#include "terminal/orvane.h"

namespace {

struct Coding {
  bool ccode;
  bool credit;
  int32_t breakfasts;  // MxSn1
  int32_t dinners;     // MxVec1
};

// The defaults, the other alphabet without credit, and meal counts the settings file may hold
// although no canteen uses them (the load takes any 32-bit number).
constexpr std::array<Coding, 7> kCodings = {{
    {true, true, 4, 6},
    {false, false, 4, 6},
    {true, true, 1, 1},
    {false, true, -1, 7},
    {true, false, 255, 2},
    {true, true, INT32_MIN, -1},
    {true, true, INT32_MAX, INT32_MAX},
}};

bool IsRecordLetter(char c) {
  return c == 'R' || c == 'Q' || c == 'r' || c == 'q';
}

void EncodeUnder(const Coding& coding, const uint8_t* data, size_t size) {
  CCode1 = coding.ccode;
  Kredit1 = coding.credit;
  MxSn1 = coding.breakfasts;
  MxVec1 = coding.dinners;
  CodingErrorFlag = false;

  // As the command runner hands a line over: zero-filled, at most 199 characters.
  CommandBuffer text{};
  std::copy_n(data, std::min(size, text.size() - 1), reinterpret_cast<uint8_t*>(text.data()));
  const CommandBuffer line = text;
  static TOrvane terminal(nullptr, 1);
  const int length = terminal.EncodeCommand(text);

  FUZZ_CHECK(length >= 0 && static_cast<size_t>(length) < text.size());
  FUZZ_CHECK(text[static_cast<size_t>(length)] == '\0');
  if (line[0] == 'c') {
    FUZZ_CHECK(length == 17);
  } else if (IsRecordLetter(line[0])) {
    FUZZ_CHECK(length == (line[0] == 'Q' && coding.credit ? 43 : 40));
  } else {
    FUZZ_CHECK(length == static_cast<int>(strnlen(line.data(), line.size())));
    FUZZ_CHECK(text == line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FreshProcessState state;
  for (const Coding& coding : kCodings) EncodeUnder(coding, data, size);

  // Meal counts of 0 cannot code a meal: a record command whose flags character asks for coded
  // meals stops with the division error, which ends the batch. Any other command goes out.
  const uint8_t flags = size > 13 ? data[13] : 0;
  const bool codes_meals = size > 0 && IsRecordLetter(static_cast<char>(data[0])) && flags < 0x80;
  for (const Coding& coding : {Coding{true, true, 0, 6}, Coding{true, true, 4, 0}}) {
    try {
      EncodeUnder(coding, data, size);
      FUZZ_CHECK(!codes_meals);
    } catch (const EDivByZero&) {
      FUZZ_CHECK(codes_meals);
    }
  }
  CodingErrorFlag = false;
  return 0;
}
