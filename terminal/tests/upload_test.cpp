/*
 * Runs whole commands through RunCommand on the scripted line and virtual clock, and checks what
 * they leave behind: result lines, counts, the status panel, the dump file, the error log, the
 * cursor. Record and Concat build upload bytes. Run installs them as the terminal's answer before
 * it sends the command, because the answer is triggered by the write itself. The report lines then
 * come back through the recording desk, and files are read from a temporary folder.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/texts.h"
#include "platform/testing/temp_folder.h"
#include "status/testing/error_log_reader.h"
#include "terminal/tests/terminal_fixture.h"

namespace {

using platform::Cursor;
using terminal_testing::kBeaconBytes;
using terminal_testing::kMs;
using terminal_testing::TerminalTest;
using Bytes = std::vector<uint8_t>;

// An 'R'-style record: letter, person number, four bytes DE AD BE EF, flags, 14 meal bytes,
// then 2 filler bytes (24 in all) or five date-time bytes and 2 fillers (29).
Bytes Record(char letter, uint16_t person, uint8_t flags, Bytes meals, Bytes date_time = {}) {
  Bytes r = {static_cast<uint8_t>(letter),
             static_cast<uint8_t>(person >> 8),
             static_cast<uint8_t>(person),
             0xDE,
             0xAD,
             0xBE,
             0xEF,
             flags};
  // Missing meals become 0, which decodes to code 0 three times and shows as '*' in all three
  // rows. The 14 bytes fill offsets 8 to 21, so date-time bytes start at offset 22, where
  // ReportRecords reads them.
  meals.resize(14, 0);
  r.insert(r.end(), meals.begin(), meals.end());
  r.insert(r.end(), date_time.begin(), date_time.end());
  r.push_back(0xEE);
  r.push_back(0xEE);
  return r;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// With MxSn1 4 and MxVec1 6: main '1' (2), breakfast '0' (1), dinner 'A' (3) is 2·24 + 6 + 3.
constexpr uint8_t k10A = 57;

class UploadTest : public TerminalTest {
 protected:
  UploadTest() {
    PATH_data = dir_;
    StartDirectory = dir_;
    // As a SLAVE the terminal is sent to directly, so tests need no beacon before the frame.
    terminal_->Slave = true;
  }
  ~UploadTest() override { StartDirectory.clear(); }

  // The text goes by reference because RunCommand overwrites its first letter with 'E' when the
  // upload has a wrong length.
  bool Run(std::string& text, const Bytes& upload) {
    AnswerEveryFrame(upload);
    return terminal_->RunCommand(text);
  }
  std::vector<std::string> Lines() { return desk_->results; }

  // Declared before dir_, which is initialised from it.
  platform_testing::TempFolder folder_;
  const std::string dir_ = folder_.Path();
};

TEST_F(UploadTest, StatusRecordGivesOneLine) {
  Bytes status = {'S', 1, 2, 3, 4, 5, 6, 0xAB, 0x99};
  const std::string name = "TERMINAL 1";
  status.insert(status.end(), name.begin(), name.end());
  status.resize(27, 0);
  std::string text = "S";
  EXPECT_TRUE(Run(text, Concat({status, status})));  // 54 bytes: two records, one line
  // Only the first record is reported, though RecordCount counts both. The name is printed from
  // byte 9 and stops at its first 0.
  EXPECT_EQ(Lines(), std::vector<std::string>{"S010203040506ABTERMINAL 1"});  // byte 8 not shown
  EXPECT_EQ(terminal_->RecordCount, 2);
  EXPECT_EQ(terminal_->SentCount, 1);
  EXPECT_EQ(desk_->panels[3], "54");
  EXPECT_EQ(platform_testing::ReadWholeFile(dir_ + "/binarni.bin").size(), 54u);
  EXPECT_EQ(text, "S");
}

TEST_F(UploadTest, RecordsArePairedWithTheirSecondHalves) {
  // The record after this one is a 'Z', not a 'q' or 'r', so it gets a line of its own with three
  // rows instead of six.
  const Bytes single = Record('R', 18, 'F', {k10A});
  const Bytes z = Record('Z', 10000, 'F', {});
  const Bytes second_half = Record('q', 18, 'F', Bytes(14, k10A));
  std::string text = "P";
  EXPECT_TRUE(Run(text, Concat({single, z, second_half, second_half})));
  const std::vector<std::string> expected = {
      "R0018DEADBEEFF1*************0*************A*************",
      // 'Z' shows as 'Q'; five digits push the line right; it takes the next 'q' as partner.
      "Q10000DEADBEEFF" + std::string(42, '*') + std::string(14, '1') + std::string(14, '0') +
          std::string(14, 'A'),
      // A 'q' that is nobody's partner stands alone with its own letter.
      "q0018DEADBEEFF1111111111111100000000000000AAAAAAAAAAAAAA",
  };
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(terminal_->RecordCount, 4);
  EXPECT_EQ(desk_->panels[3], "96");
}

TEST_F(UploadTest, FlagsChooseRawMealsAndAZeroFlagsByteEndsTheLine) {
  std::string text = "Y";
  Bytes raw_meals;
  for (char c = 'A'; c < 'A' + 14; ++c) raw_meals.push_back(static_cast<uint8_t>(c));
  EXPECT_TRUE(Run(text, Concat({Record('R', 1, 0x80, raw_meals), Record('R', 2, 0, {k10A})})));
  ASSERT_EQ(Lines().size(), 2u);
  // The literal is split after \x80 because a hex escape would otherwise swallow the letters A to
  // F that follow.
  EXPECT_EQ(Lines()[0], std::string("R0001DEADBEEF\x80") + "ABCDEFGHIJKLMN" + std::string(28, '*'));
  // The 0 flags byte is printed with %c and so terminates the string before the meal rows.
  EXPECT_EQ(Lines()[1], "R0002DEADBEEF");
}

TEST_F(UploadTest, DateTimeRecordsEndWithTheirFiveBytes) {
  DT_use1 = true;
  const Bytes stamp = {0x16, 0x07, 0x08, 0x10, 0x99};
  std::string text = "P";
  // A lower-case 'r' is a second half just as 'q' is. The pair gives six rows of 14 stars, and the
  // stamp is taken from the first record.
  EXPECT_TRUE(Run(text, Concat({Record('R', 7, 'F', {}, stamp), Record('r', 7, 'F', {}, stamp)})));
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0], "R0007DEADBEEFF" + std::string(84, '*') + "1607081099");
  EXPECT_EQ(terminal_->RecordCount, 2);
}

TEST_F(UploadTest, WrongLengthMarksTheCommandAndLogsRecordUploads) {
  std::string text = "P";
  Bytes upload = Concat({Record('R', 1, 'F', {}), Record('R', 2, 'F', {})});
  // Two whole records take 48 bytes, and 50 % 24 leaves 2. One stray byte is enough to reject the
  // whole upload, so not even the complete records are reported.
  upload.resize(50, 0x20);
  EXPECT_FALSE(Run(text, upload));
  EXPECT_EQ(text, "E");
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(terminal_->RecordCount, 0);
  // The command counts as sent once it is acknowledged, before the upload is judged.
  EXPECT_EQ(terminal_->SentCount, 1);
  EXPECT_EQ(automation_testing::LoggedMessagesIn(dir_ + "/errorlog.txt"),
            std::vector<std::string>{"R,Z chybne nacteno: 50 byte"});
  EXPECT_EQ(platform_testing::ReadWholeFile(dir_ + "/binarni.bin").size(),
            50u);  // the dump is written first

  std::string status = "S1";
  EXPECT_FALSE(Run(status, Bytes(28, 'S')));
  EXPECT_EQ(status, "E1");  // a status upload is marked too, without a log line
}

TEST_F(UploadTest, BeaconAfterTheRecordsEndsTheUploadWithThreeOfItsBytes) {
  std::string text = "P";
  EXPECT_FALSE(Run(text, Concat({Record('R', 1, 'F', {}), kBeaconBytes})));
  // The beacon is recognised when its fourth byte is read, before that byte is stored. The three
  // already stored make 27, no multiple of 24, so the command fails.
  EXPECT_EQ(terminal_->ReceivedBytes, 24 + 3);
  EXPECT_EQ(text, "E");

  // An upload that begins with the beacon keeps all four bytes and runs on to silence.
  std::string again = "P";
  // The first byte never enters the beacon window, so the window sees 04 55 69 AA and does not
  // match. The buffer then starts with 0x10, which is no record letter: success without lines.
  EXPECT_TRUE(Run(again, Concat({kBeaconBytes, {0xAA, 0xBB}})));
  EXPECT_EQ(terminal_->ReceivedBytes, 6);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(UploadTest, SilentTerminalGivesAnEmptyUpload) {
  std::string text = "S";
  Line().on_write = [this](const Bytes&) { Line().Arrive(Now() + 15 * kMs, {0x06}); };
  const uint64_t start = Now();
  EXPECT_TRUE(terminal_->RunCommand(text));
  EXPECT_EQ(terminal_->ReceivedBytes, 0);
  EXPECT_EQ(desk_->panels[3], "0");
  // An empty upload is complete, not failed, so the dump is still replaced, with no content.
  EXPECT_EQ(platform_testing::ReadWholeFile(dir_ + "/binarni.bin"), "");
  EXPECT_TRUE(Lines().empty());
  EXPECT_LT(Now() - start, 1000 * kMs);
}

TEST_F(UploadTest, UploadFillsTheBufferExactlyAndOneByteMoreOverflows) {
  // Must be set before `small` is constructed, to give it a buffer of exactly two 24-byte records.
  // terminal_ already has its own.
  DataBufferSize = 48;
  TOrvane small(port_.get(), 1);
  small.Slave = true;
  const Bytes two = Concat({Record('R', 1, 'F', {}), Record('R', 2, 'F', {})});

  std::string text = "P";
  AnswerEveryFrame(two);
  // A full buffer is no overflow in itself; ReceiveData gives up only when another byte arrives
  // with no room left.
  EXPECT_TRUE(small.RunCommand(text));
  EXPECT_EQ(small.ReceivedBytes, 48);
  EXPECT_EQ(Lines().size(), 2u);

  desk_->results.clear();
  Bytes too_many = two;
  too_many.push_back('R');
  AnswerEveryFrame(too_many);
  EXPECT_TRUE(small.RunCommand(text));  // not repeated: a retry would overflow again
  EXPECT_EQ(text, "P");
  EXPECT_EQ(small.ReceivedBytes, 48);  // the previous count
  EXPECT_EQ(desk_->panels[3], "48");
  EXPECT_TRUE(Lines().empty());
  ASSERT_EQ(desk_->messages.size(), 1u);
  EXPECT_EQ(desk_->messages[0], CzechText(TextId::MemoryCapacityExceeded) + "\n" +
                                    CzechText(TextId::RaiseMemoryCapacity));
  EXPECT_EQ(platform_testing::ReadWholeFile(dir_ + "/binarni.bin").size(),
            48u);  // the overflowing upload is not dumped
}

TEST_F(UploadTest, ZeroMealCountsEndTheCommandWithTheWindowRestored) {
  // DecodeMealByte checks the counts before dividing, so even a record with all meals 0 throws.
  MxVec1 = 0;
  std::string text = "P";
  try {
    Run(text, Record('R', 1, 'F', {}));
    FAIL() << "no exception";
  } catch (const EDivByZero& e) {
    EXPECT_EQ(e.what(), CzechText(TextId::MealCountZeroDecoding));
  }
  EXPECT_TRUE(CodingErrorFlag);
  // The exception skips the normal ending of RunCommand; the destructor of DeskRestorer shows the
  // list and puts the cursor back during unwinding.
  EXPECT_TRUE(desk_->results_visible);
  EXPECT_EQ(desk_->cursor, Cursor::Default);
}

TEST_F(UploadTest, TheWindowShowsTheWorkAndEndsAsItWas) {
  std::string text = "P";
  EXPECT_TRUE(Run(text, Record('R', 1, 'F', {})));
  // In order: sending, sent, receiving, reporting, done. DeskRestorer adds no further change when
  // the cursor is already back.
  EXPECT_EQ(desk_->cursor_changes,
            (std::vector<Cursor>{Cursor::AppStart, Cursor::Default, Cursor::HourGlass,
                                 Cursor::AppStart, Cursor::Default}));
  EXPECT_EQ(desk_->visibility_changes, (std::vector<bool>{false, true}));
  EXPECT_EQ(terminal_->UploadBuffer[0], 0);  // the used part is cleared after the command

  BINARY_output = false;
  // The first run left a dump here; without removing it, the check below could not tell whether
  // the second run wrote one.
  std::remove((dir_ + "/binarni.bin").c_str());
  EXPECT_TRUE(Run(text, Record('R', 1, 'F', {})));
  struct stat st {};
  EXPECT_NE(stat((dir_ + "/binarni.bin").c_str(), &st), 0);
}

TEST_F(UploadTest, CommandsWithoutDataPauseOnlyInMasterMode) {
  std::string text = "T20161231235959";
  AnswerEveryFrame();
  EXPECT_TRUE(terminal_->RunCommand(text));
  const uint64_t slave_end = Now();
  EXPECT_LT(slave_end - Line().writes.back().at_ns, 40 * kMs);

  // MASTER: the acknowledgment, then 300 ms more.
  std::string set_time = "T20161231235959";
  terminal_->Slave = false;
  terminal_->Master = true;
  // A MASTER terminal is sent to only after a beacon, so one must arrive or the frame is dropped.
  Beacons(Now() + 10 * kMs, 50 * kMs, 1);
  AnswerEveryFrame({}, 20 * kMs);
  EXPECT_TRUE(terminal_->RunCommand(set_time));
  // Exact equality is possible because time moves only on the virtual clock.
  EXPECT_EQ(Now() - Line().writes.back().at_ns, (20 + 300) * kMs);
  EXPECT_EQ(terminal_->SentCount, 2);

  // Not acknowledged: false, no count.
  Line().on_write = nullptr;
  terminal_->Master = false;
  terminal_->Slave = true;
  EXPECT_FALSE(terminal_->RunCommand(set_time));
  EXPECT_EQ(terminal_->SentCount, 2);
}

}  // namespace
