// Record and status layouts, and the terminal's clock.

#include <gtest/gtest.h>

#include <chrono>

#include "core/person_record.h"
#include "core/status_record.h"
#include "core/terminal_clock.h"
#include "test_bytes.h"

namespace orvane_sim {
namespace {

using std::chrono::seconds;
using testing::Bytes;
using testing::record_payload;
using testing::text_bytes;

// The upload holds the letter, the number high byte first, the card, the flags, 14 meal bytes and
// a credit, zero here. Hex characters pack two to a byte, so ABCDEF01 becomes AB CD EF 01; the
// command's 14 text bytes are not sent back.
TEST(PersonRecord, RecordWithoutStampIs24BytesWithCardAsFourBytes) {
  const auto half = decode_record_command(record_payload('R', 12, "ABCDEF01", '0', 0x01));
  ASSERT_TRUE(half.has_value());
  Bytes out;
  append_upload_record(*half, false, out);
  const Bytes expected{'R',  0x00, 0x0C, 0xAB, 0xCD, 0xEF, 0x01, '0',  0x01, 0x02, 0x03, 0x04,
                       0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x00, 0x00};
  EXPECT_EQ(out, expected);
}

TEST(PersonRecord, CreditedQRecordComesBackAsZWithStampThenCredit) {
  // Letter X goes in and Z comes out. Lower-case hex digits count too: 0000beef gives 00 00 BE EF.
  Bytes payload = record_payload('X', 0x1234, "0000beef", 0x80, 0x41);
  payload.insert(payload.end(), {'K', 0xFF, 0x69});  // credit -150 as the PC sends it
  auto half = decode_record_command(payload);
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(half->credit, 0xFF69);
  // The command carries no time, so the stamp is filled in by hand before the append. It takes
  // bytes 22 to 26, ahead of the credit, which makes 24 bytes into 29.
  half->stamp = {0x16, 0x07, 0x08, 0x10, 0x30};
  Bytes out;
  append_upload_record(*half, true, out);
  const Bytes expected{'Z',  0x12, 0x34, 0x00, 0x00, 0xBE, 0xEF, 0x80, 0x41, 0x42,
                       0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C,
                       0x4D, 0x4E, 0x16, 0x07, 0x08, 0x10, 0x30, 0xFF, 0x69};
  EXPECT_EQ(out, expected);
}

TEST(PersonRecord, SecondHalvesKeepTheirLowerCaseLetters) {
  for (char letter : {'r', 'q'}) {
    const auto half = decode_record_command(record_payload(letter, 7, "00000000", '0', 1));
    ASSERT_TRUE(half.has_value());
    Bytes out;
    append_upload_record(*half, false, out);
    EXPECT_EQ(out[0], static_cast<std::uint8_t>(letter));
  }
}

TEST(PersonRecord, WrongLetterOrSizeIsNotARecord) {
  Bytes r39 = record_payload('R', 1, "00000000", '0', 1);
  r39.pop_back();
  Bytes r43 = record_payload('R', 1, "00000000", '0', 1);
  r43.insert(r43.end(), {'K', 0, 0});  // only 'X' carries a credit
  Bytes x42 = record_payload('X', 1, "00000000", '0', 1);
  x42.insert(x42.end(), {'K', 0});
  Bytes s40 = record_payload('S', 1, "00000000", '0', 1);
  for (const Bytes& p : {r39, r43, x42, s40}) {
    EXPECT_FALSE(decode_record_command(p).has_value()) << p.size() << " bytes, letter " << p[0];
  }
}

TEST(StatusRecord, LayoutIsLetterClockModeNameAndPersonCount) {
  // Each clock field goes out as two decimal digits in one byte, so 45 minutes is 0x45. The
  // nine-character name is filled with zeros to 16 bytes and the count goes high byte first, 27
  // bytes in all.
  const ClockFields clock{24, 3, 15, 5, 13, 45, 9};
  const auto r = encode_status_record(clock, kStatusModeSlave, "KANTYNA 1", 0x0102);
  const Bytes expected{'S', 0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09, 0x01,
                       'K', 'A',  'N',  'T',  'Y',  'N',  'A',  ' ',  '1',
                       0,   0,    0,    0,    0,    0,    0,    0x01, 0x02};
  EXPECT_EQ(Bytes(r.begin(), r.end()), expected);
}

TEST(TerminalClock, SetTimeTextIsReadOrRefused) {
  const auto valid = parse_set_time(text_bytes("T24022904235959"));
  ASSERT_TRUE(valid.has_value());
  EXPECT_EQ(*valid, (ClockFields{24, 2, 29, 4, 23, 59, 59}));

  // A valid text is exactly 15 characters: T and seven two-digit fields. The out-of-range ones
  // here are month 13, weekdays 0 and 8, hour 24, minute 60 and second 60.
  for (const char* bad :
       {"T2402290423595", "T240229042359590", "T2402290423595x",
        "T23022904235959",  // no 29 February in 2023
        "T24130104000000", "T24010100000000", "T24010108000000", "T24010101240000",
        "T24010101006000", "T24010101000060", "X24010101000000"}) {
    EXPECT_FALSE(parse_set_time(text_bytes(bad)).has_value()) << bad;
  }
}

TEST(TerminalClock, RunsOnAcrossDayMonthAndYearWithTheWeekday) {
  struct Case {
    ClockFields set;
    SimTime later;
    ClockFields expected;
  };
  // Weekday 7 wraps to 1, 999 ms does not yet count as a second, and year 99 rolls over to 0.
  const std::vector<Case> cases = {
      {{24, 12, 31, 2, 23, 59, 59}, seconds{1}, {25, 1, 1, 3, 0, 0, 0}},
      {{24, 2, 28, 3, 23, 59, 59}, seconds{1}, {24, 2, 29, 4, 0, 0, 0}},
      {{24, 3, 17, 7, 23, 0, 0}, seconds{3600}, {24, 3, 18, 1, 0, 0, 0}},
      {{24, 3, 17, 7, 12, 0, 0}, std::chrono::milliseconds{999}, {24, 3, 17, 7, 12, 0, 0}},
      {{99, 12, 31, 5, 23, 59, 59}, seconds{1}, {0, 1, 1, 6, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The start is not zero, so a clock that counted absolute time instead of time since it was
    // set would read 1000 s ahead.
    const SimTime t0 = seconds{1000};
    TerminalClock clock(c.set, t0);
    EXPECT_EQ(clock.read(t0 + c.later), c.expected)
        << c.set.year2 << "-" << c.set.month << "-" << c.set.day;
  }
}

}  // namespace
}  // namespace orvane_sim
