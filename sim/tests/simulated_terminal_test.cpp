// The terminal's memory and its answers, without the wire's timing.

#include "core/simulated_terminal.h"

#include <gtest/gtest.h>

#include <chrono>

#include "test_bytes.h"

namespace orvane_sim {
namespace {

using std::chrono::seconds;
using testing::Bytes;
using testing::record_payload;
using testing::text_bytes;

const ClockFields kMorning{24, 3, 15, 5, 7, 30, 0};

// GoogleTest builds a new fixture for each test, so every test starts with an empty slave terminal
// at address 1, with capacity 100 and its clock at kMorning. Time is an argument, so hours can
// pass without a wait.
class SimulatedTerminalTest : public ::testing::Test {
 protected:
  // Uses no member of the fixture, which is why the initializer of terminal can call it. With
  // date_time true the records grow to 29 bytes and records_in no longer fits them.
  SimulatedTerminal make(bool date_time = false) {
    return SimulatedTerminal({1, TerminalMode::slave}, {100, date_time, "KANTYNA 1"}, kMorning,
                             SimTime{0});
  }
  CommandOutcome run(const Bytes& payload, SimTime at = SimTime{0}) {
    return terminal.execute(payload, at);
  }
  // Text commands run at time zero; a test that needs a later moment calls text_bytes itself and
  // passes the time.
  CommandOutcome run(std::string_view text) { return run(text_bytes(text)); }

  // Letter and person number of each record in an upload of 24-byte records.
  static std::vector<std::pair<char, int>> records_in(const Bytes& upload) {
    std::vector<std::pair<char, int>> out;
    // A tail shorter than 24 bytes is left out of the list, so tests that depend on the exact
    // length check the upload size as well.
    for (std::size_t i = 0; i + 24 <= upload.size(); i += 24) {
      out.emplace_back(static_cast<char>(upload[i]), upload[i + 1] << 8 | upload[i + 2]);
    }
    return out;
  }

  SimulatedTerminal terminal = make();
};

// Person 30 is written first but listed last, and X comes back as Z. A second half with no first
// half, person 9, is still stored and uploaded.
TEST_F(SimulatedTerminalTest, UploadListsPersonsInNumberOrderWithSecondHalvesAfterFirst) {
  ASSERT_TRUE(run(record_payload('R', 30, "00000001", '0', 1)).accepted);
  ASSERT_TRUE(run(record_payload('X', 5, "00000002", '0', 1)).accepted);
  ASSERT_TRUE(run(record_payload('q', 5, "00000002", '0', 15)).accepted);
  ASSERT_TRUE(run(record_payload('r', 9, "00000003", '0', 15)).accepted);  // no first half

  const CommandOutcome y = run("Y");
  EXPECT_TRUE(y.data_command);
  ASSERT_EQ(y.upload.size(), 4u * 24);
  const std::vector<std::pair<char, int>> expected{{'Z', 5}, {'q', 5}, {'r', 9}, {'R', 30}};
  EXPECT_EQ(records_in(y.upload), expected);
}

TEST_F(SimulatedTerminalTest, PreloadedPersonsStayWithinTheCapacity) {
  // Five persons are asked for with room for three, so only numbers 0, 1 and 2 exist.
  SimulatedTerminal full({1, TerminalMode::slave}, {3, false, "", 5}, kMorning, SimTime{0});
  const CommandOutcome y = full.execute(text_bytes("Y"), SimTime{0});
  EXPECT_EQ(records_in(y.upload),
            (std::vector<std::pair<char, int>>{{'R', 0}, {'R', 1}, {'R', 2}}));
  EXPECT_EQ(y.upload.size(), 3u * 24);
  // Meals start 8 bytes into a record, after letter, number, card and flags; the second record
  // starts at 24, so its meals are at 32 to 45.
  EXPECT_NE(Bytes(y.upload.begin() + 8, y.upload.begin() + 22),
            Bytes(y.upload.begin() + 32, y.upload.begin() + 46));  // each person its own meals
}

TEST_F(SimulatedTerminalTest, FirstHalfRewrittenDropsTheOldSecondHalf) {
  run(record_payload('R', 4, "00000001", '0', 1));
  run(record_payload('r', 4, "00000001", '0', 15));
  // The new first meal byte, 0x21 instead of 1, tells the rewritten half from the old one. An
  // upload of 24 bytes then proves that the r record is gone.
  run(record_payload('R', 4, "00000001", '0', 0x21));
  const Bytes upload = run("Y").upload;
  ASSERT_EQ(upload.size(), 24u);
  EXPECT_EQ(upload[8], 0x21);
}

TEST_F(SimulatedTerminalTest, PWithANumberUploadsThatPersonOnly) {
  run(record_payload('R', 5, "00000001", '0', 1));
  run(record_payload('r', 5, "00000001", '0', 15));
  run(record_payload('R', 6, "00000001", '0', 1));
  struct Case {
    const char* command;
    std::vector<std::pair<char, int>> records;
  };
  // Blanks around the number are ignored, and an unknown person gives an empty upload that is
  // still a data command. Without a readable number, as in P or Pxyz, everybody is sent.
  const std::vector<Case> cases = {
      {"P0005", {{'R', 5}, {'r', 5}}},
      {"P 6 ", {{'R', 6}}},
      {"P0099", {}},
      {"P", {{'R', 5}, {'r', 5}, {'R', 6}}},
      {"Pxyz", {{'R', 5}, {'r', 5}, {'R', 6}}},
  };
  for (const Case& c : cases) {
    const CommandOutcome out = run(c.command);
    EXPECT_TRUE(out.data_command) << c.command;
    EXPECT_EQ(records_in(out.upload), c.records) << c.command;
  }
}

TEST_F(SimulatedTerminalTest, CommandsItCannotApplyAreRefusedAndChangeNothing) {
  Bytes short_record = record_payload('R', 1, "00000001", '0', 1);
  short_record.pop_back();
  // Numbers run from 0 to capacity - 1, so 100 is the first one refused. A settings command needs
  // 17 bytes: the letter, four characters and six two-byte values.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"record of 39 bytes", short_record},
      {"person 100 with capacity 100", record_payload('R', 100, "00000001", '0', 1)},
      {"'c' of 16 bytes", text_bytes("cABCD0123456789A")},
      {"'T' with month 13", text_bytes("T24130105073000")},
  };
  for (const auto& [name, payload] : cases) {
    EXPECT_FALSE(run(payload).accepted) << name;
  }
  EXPECT_TRUE(terminal.persons().empty());
  // The refused T must not have moved the clock, not even in part; no simulated time has passed,
  // so it still reads kMorning.
  EXPECT_EQ(terminal.clock_at(SimTime{0}), kMorning);
}

TEST_F(SimulatedTerminalTest, HighestPersonNumberBelowCapacityIsStored) {
  EXPECT_TRUE(run(record_payload('R', 99, "00000001", '0', 1)).accepted);
  EXPECT_EQ(terminal.persons().count(99), 1u);
}

TEST_F(SimulatedTerminalTest, StatusShowsTheClockSetByTAndTheMode) {
  run("T24122402235930");
  run("O00");
  run(record_payload('R', 1, "00000001", '0', 1));
  // 31 s after 23:59:30 on 24 December is 00:00:01 on the 25th, so weekday 2 becomes 3. The byte
  // after the seconds is the mode, 0 for the master set by O00.
  const CommandOutcome s = run(text_bytes("S"), seconds{31});
  EXPECT_TRUE(s.data_command);
  const Bytes expected{'S', 0x24, 0x12, 0x25, 0x03, 0x00, 0x00, 0x01, 0x00,
                       'K', 'A',  'N',  'T',  'Y',  'N',  'A',  ' ',  '1',
                       0,   0,    0,    0,    0,    0,    0,    0x00, 0x01};
  EXPECT_EQ(s.upload, expected);
}

TEST_F(SimulatedTerminalTest, RecordsCarryTheClockOfTheirWritingWithDateTime) {
  // Replacing the terminal discards its memory and clock, so this has to come before the commands.
  terminal = make(true);
  run("T16070805102959");
  // Written one second after 10:29:59, the record is stamped 10:30. The stamp is year, month, day,
  // hour and minute, and reading it two hours later does not change it.
  run(record_payload('R', 1, "00000001", '0', 1), seconds{1});
  const Bytes upload = run(text_bytes("Y"), seconds{7200}).upload;
  ASSERT_EQ(upload.size(), 29u);
  EXPECT_EQ(Bytes(upload.begin() + 22, upload.begin() + 27), (Bytes{0x16, 0x07, 0x08, 0x10, 0x30}));
}

TEST_F(SimulatedTerminalTest, ModeCommandsSwitchAndOthersLeaveIt) {
  run("O00");
  EXPECT_EQ(terminal.mode(), TerminalMode::master);
  // Sent while the terminal is master, so a fall back to the starting slave mode would show.
  run("O22");
  EXPECT_EQ(terminal.mode(), TerminalMode::master);
  run("O11");
  EXPECT_EQ(terminal.mode(), TerminalMode::slave);
}

TEST_F(SimulatedTerminalTest, SettingsCommandIsKeptByItsFourCharacters) {
  // Each value is unsigned with its high byte first: 80 00 is read as 0x8000, not as a negative
  // number.
  const Bytes payload{'c',  'M',  'E',  'A',  'L',  0x00, 0x01, 0x00, 0x02,
                      0x00, 0x03, 0x7F, 0xFF, 0x80, 0x00, 0xFF, 0xFF};
  ASSERT_TRUE(run(payload).accepted);
  const auto values = terminal.settings_for("MEAL");
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(*values, (std::array<std::uint16_t, 6>{1, 2, 3, 0x7FFF, 0x8000, 0xFFFF}));
}

TEST_F(SimulatedTerminalTest, EraseEmptiesThePersonMemory) {
  run(record_payload('R', 1, "00000001", '0', 1));
  EXPECT_TRUE(run("C").accepted);
  EXPECT_TRUE(terminal.persons().empty());
  const CommandOutcome y = run("Y");
  // An empty memory still answers as a data command, with nothing to upload.
  EXPECT_TRUE(y.data_command);
  EXPECT_TRUE(y.upload.empty());
}

TEST_F(SimulatedTerminalTest, OtherLettersAreAcceptedWithoutUpload) {
  // The lower-case o00 is not a mode command; if it were taken for O00, the terminal would end as
  // master.
  for (const char* text : {"A", "E0012", "Zzz", "o00"}) {
    const CommandOutcome out = run(text);
    EXPECT_TRUE(out.accepted) << text;
    EXPECT_FALSE(out.data_command) << text;
  }
  EXPECT_EQ(terminal.mode(), TerminalMode::slave);
}

}  // namespace
}  // namespace orvane_sim
