#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "automation/command_runner.h"
#include "automation/request_processing.h"
#include "automation/testing/runner_fixture.h"
#include "config/run_flags.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/desk.h"
#include "platform/main_loop.h"
#include "platform/message_pump.h"
#include "platform/testing/temp_folder.h"
#include "station/line_guard.h"
#include "status/testing/error_log_reader.h"

namespace {

using runner_testing::Bytes;
using runner_testing::kMs;
using runner_testing::RunnerTest;

TEST_F(RunnerTest, RefusedCommandIsTriedRepWriteTimesASecondApart) {
  station_.Form.Rep_write = 2;  // "3"
  accepts_ = [](const std::string&) { return false; };
  EXPECT_FALSE(SendWithRetry(station_, "T1"));
  ASSERT_EQ(Line().writes.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_GE(Line().writes[i].at_ns - Line().writes[i - 1].at_ns, 1000 * kMs);
    EXPECT_LT(Line().writes[i].at_ns - Line().writes[i - 1].at_ns, 1200 * kMs);
  }
  EXPECT_EQ(desk_->panels[5], "3");
  station_.Form.Rep_write = -1;  // nothing selected: no attempt at all
  EXPECT_FALSE(SendWithRetry(station_, "T1"));
  EXPECT_EQ(Line().writes.size(), 3u);
}

TEST_F(RunnerTest, FailedCommandEndsTheBatchOnlyWhenWriteErrorRepeatIsSet) {
  accepts_ = [](const std::string& payload) { return payload != "T2"; };
  for (bool stop_on_failure : {true, false}) {
    frames_.clear();
    desk_->balloons.clear();
    station_.Form.Write_error_repeat = stop_on_failure;
    station_.CommandList = {"T1", "T2", "", "T4", "T5"};
    RunBatch(station_);
    if (stop_on_failure) {
      EXPECT_EQ(frames_, (std::vector<std::string>{"T1", "T2"}));
      EXPECT_EQ(Progress(), std::vector<std::string>{"1/5"});
      EXPECT_EQ(station_.Terminals[0]->SentCount, 1);
    } else {
      EXPECT_EQ(frames_,
                (std::vector<std::string>{"T1", "T2", "T4", "T5"}));  // the empty line is not sent
      EXPECT_EQ(Progress(), (std::vector<std::string>{"1/5", "2/5", "3/5", "4/5", "5/5"}));
      EXPECT_EQ(station_.Terminals[0]->SentCount, 3);
    }
    EXPECT_EQ(desk_->panels[9], "");
    EXPECT_EQ(desk_->tray_icons.back(), 0);
  }
}

// A batch ends once its last upload is complete, MasterWaitMs (120) after its last byte: no
// byte can join it after that. What the line is still owed, the rest of the upload's 200 ms
// read (which a byte coming sooner ends) and the 20 ms pause after a command, is kept before
// the next frame, whenever that comes.
TEST_F(RunnerTest, ABatchEndsWithItsUploadAndTheLineKeepsItsGapsBeforeTheNextFrame) {
  Bytes status(27, 0);
  status[0] = 'S';
  struct Case {
    const char* what;
    int stray_byte_ms;  // after the upload; -1: none
    uint64_t next_frame_ms;
  };
  const Case cases[] = {
      {"silent line", -1, 200 + 20},
      {"a byte 150 ms after the upload ends its read", 150, 150 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uploads_ = {status};
    station_.CommandList = {"S"};
    const uint32_t progress_before = BatchProgress;
    RunBatch(station_);
    const uint64_t upload_at = Line().writes.back().at_ns + 20 * kMs;
    EXPECT_EQ(station_.Terminals[0]->RecordCount, 1);
    // What the watchdog hears of a long batch: the attempt, then each byte of the upload.
    EXPECT_EQ(BatchProgress - progress_before, 1u + 27u);
    EXPECT_GE(clock_->NowNs(), upload_at + 120 * kMs);
    EXPECT_LT(clock_->NowNs(), upload_at + 125 * kMs);

    if (c.stray_byte_ms >= 0) Line().Arrive(upload_at + c.stray_byte_ms * kMs, {0x55});
    station_.CommandList = {"T1"};
    RunBatch(station_);
    const uint64_t next_frame = Line().writes.back().at_ns;
    EXPECT_GE(next_frame, upload_at + c.next_frame_ms * kMs);
    EXPECT_LT(next_frame, upload_at + (c.next_frame_ms + 5) * kMs);
    EXPECT_EQ(frames_.back(), "T1");
    EXPECT_EQ(station_.Terminals[0]->SentCount, 1);  // the stray byte was no answer
  }
}

TEST_F(RunnerTest, LongRecordCommandsGoAsTwoHalvesAndOverlongLinesNotAtAll) {
  std::string head = "Q0012DEADBEEFF";  // 14 characters
  const std::string first_block(42, '1'), second_block(42, '2'), tail = "Novak Jan     +00150";
  const std::string long_q = head + first_block + second_block + tail + "9";  // 119 characters
  ASSERT_EQ(long_q.size(), 119u);
  station_.CommandList = {long_q, std::string(98, 'S'), std::string(120, 'R'), "T9"};
  station_.Form.Write_error_repeat = false;
  RunBatch(station_);
  ASSERT_EQ(frames_.size(), 3u);
  EXPECT_EQ(frames_[0][0], 'X');  // the first half: head, first block, tail
  EXPECT_EQ(frames_[0].size(), 43u);
  EXPECT_EQ(frames_[1][0], 'q');  // the second half: lower-case letter, head, second block, tail
  EXPECT_EQ(frames_[1].size(), 40u);
  EXPECT_EQ(frames_[2], "T9");  // 98 characters not Q or R, and 120 characters: not sent
  EXPECT_EQ(automation_testing::LoggedMessagesIn(folder_.File("errorlog.txt")),
            std::vector<std::string>{
                platform::Utf8ToCp1250("Příkaz má 120 znaků, nejvýše 119 lze odeslat; neodeslán")});
  EXPECT_EQ(station_.Terminals[0]->SentCount, 3);
}

TEST_F(RunnerTest, ALineEndsAtItsFirstNulByte) {
  station_.CommandList = {std::string("\0\0", 2), std::string("T1\0T2", 5)};
  RunBatch(station_);
  EXPECT_EQ(frames_, std::vector<std::string>{"T1"});  // no frame without a command
  EXPECT_EQ(Progress(), (std::vector<std::string>{"1/2", "2/2"}));
}

TEST_F(RunnerTest, MalformedUploadIsFollowedByTheECommandAndARepeat) {
  station_.Form.Rep_write = 2;
  Bytes status(27, 'S');
  Bytes too_long = status;
  too_long.push_back(0);
  uploads_ = {too_long, status};
  EXPECT_TRUE(SendWithRetry(station_, "S"));
  EXPECT_EQ(frames_, (std::vector<std::string>{"S", "E", "S"}));
  // Both 'S' commands were accepted; the accepted 'E' command is taken off again.
  EXPECT_EQ(station_.Terminals[0]->SentCount, 2);
  EXPECT_EQ(desk_->panels[7], "2");
  EXPECT_EQ(station_.Terminals[0]->RecordCount, 1);
}

// The attempts end right after the accepted 'E': the data never came whole, so the command has
// failed, as a single attempt with a bad upload has, and the batch ends there.
TEST_F(RunnerTest, AttemptsThatEndOnTheECommandAreAFailure) {
  station_.Form.Rep_write = 1;  // two attempts
  Bytes too_long(28, 'S');
  uploads_ = {too_long};
  station_.CommandList = {"S", "T1"};
  RunBatch(station_);
  EXPECT_EQ(frames_, (std::vector<std::string>{"S", "E"}));  // "T1" is not sent
  EXPECT_EQ(station_.Terminals[0]->SentCount, 1);            // the accepted 'E' is not counted
}

TEST(SetTimeCommandTest, SevenTwoDigitFieldsWithSundayAsSeven) {
  std::tm sunday{};
  sunday.tm_year = 116;
  sunday.tm_mon = 2;
  sunday.tm_mday = 6;
  sunday.tm_wday = 0;
  sunday.tm_hour = 14;
  sunday.tm_min = 7;
  sunday.tm_sec = 9;
  EXPECT_EQ(SetTimeCommand(sunday), "T16030607140709");
  sunday.tm_wday = 1;
  sunday.tm_year = 100;
  EXPECT_EQ(SetTimeCommand(sunday), "T00030601140709");
}

// Work handed over by the watcher while a batch is in a serial wait must not run inside the
// batch: it runs once the batch has ended.
TEST_F(RunnerTest, HandOverDuringABatchWaitsForItsEnd) {
  platform::MainLoop loop;
  static platform::MainLoop* pumped = nullptr;
  pumped = &loop;
  platform::MessagePump previous = platform::SetMessagePump([] { pumped->DispatchPending(); });
  loop.SetHoldBack([] { return LineGuard::Busy(); });

  std::vector<std::string> order;
  std::atomic<bool> queued{false};
  std::thread watcher([&] {
    queued = true;
    loop.RunOnMainThread([&] { order.push_back("hand-over"); });
  });
  while (!queued) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the hand-over is in the queue

  station_.CommandList = {"T1", "T2"};
  accepts_ = [&](const std::string& payload) {
    order.push_back(payload);
    return true;
  };
  RunBatch(station_);
  order.push_back("batch ended");
  while (order.back() != "hand-over") loop.DispatchPending();
  watcher.join();
  EXPECT_EQ(order, (std::vector<std::string>{"T1", "T2", "batch ended", "hand-over"}));
  platform::SetMessagePump(previous);
}

// The operator's send waits for a busy watcher; the wait keeps serving the watcher's hand-over,
// or the two threads would wait for each other.
TEST(WatcherBusyWaitTest, WaitServesTheHandOverTheWatcherIsWaitingFor) {
  ResetRunFlags();
  platform::MainLoop loop;
  static platform::MainLoop* pumped = nullptr;
  pumped = &loop;
  platform::MessagePump previous = platform::SetMessagePump([] { pumped->DispatchPending(); });
  WatcherBusy = true;
  std::thread watcher([&] {
    loop.RunOnMainThread([] {});
    WatcherBusy = false;
  });
  WaitWhileWatcherBusy();  // would never return without serving the hand-over
  watcher.join();
  EXPECT_FALSE(WatcherBusy);
  platform::SetMessagePump(previous);
}

}  // namespace
