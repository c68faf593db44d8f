#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "config/working_settings.h"
#include "platform/virtual_clock.h"
#include "serial/ser_port.h"
#include "serial/testing/scripted_driver.h"

namespace {

using testing_serial::LineChange;
using testing_serial::ScriptedDriver;
using testing_serial::ScriptedLine;

constexpr uint64_t kUs = 1'000;
constexpr uint64_t kMs = 1'000'000;

int hook_calls = 0;
int CountingHook(CommPort*) {
  ++hook_calls;
  return 0;
}

class SerPortTest : public ::testing::Test {
 protected:
  SerPortTest() {
    ResetWorkingSettings();
    hook_calls = 0;
    saved_hook_ = IdleHook;
    IdleHook = CountingHook;
    driver_.Line(0);
  }
  ~SerPortTest() override {
    IdleHook = saved_hook_;
    ResetWorkingSettings();
  }

  ScriptedLine& Line(int index = 0) { return driver_.Line(index); }
  uint64_t Now() { return clock_->NowNs(); }

  platform::ScopedVirtualClock clock_;
  ScriptedDriver driver_{*clock_};

 private:
  IdleHookFn saved_hook_;
};

TEST_F(SerPortTest, OpensWithEightDataBitsOneStopBitAndTheConfiguredParity) {
  for (bool mark : {false, true}) {
    Parita = mark;
    TSer_Port port(0, 9600);
    ASSERT_TRUE(port.Opened);
    EXPECT_NE(port.Port, nullptr);
    EXPECT_EQ(Line().baud, 9600);
    EXPECT_EQ(Line().parity, mark ? 'M' : 'N');
    EXPECT_EQ(Line().data_bits, 8);
    EXPECT_EQ(Line().stop_bits, 1);
  }
}

TEST_F(SerPortTest, ZeroLineTimesBecome9500OnlyAfterASuccessfulOpen) {
  TxLeadUs = 0;
  TxTailUs = 0;
  TSer_Port missing(5, 19200);  // nothing behind COM6
  EXPECT_FALSE(missing.Opened);
  EXPECT_EQ(TxLeadUs, 0);
  EXPECT_EQ(TxTailUs, 0);

  TSer_Port port(0, 19200);
  EXPECT_EQ(TxLeadUs, 9500);
  EXPECT_EQ(TxTailUs, 9500);

  TxLeadUs = 70;
  TxTailUs = 0;
  Line(1);
  TSer_Port second(1, 19200);
  EXPECT_EQ(TxLeadUs, 70);
  EXPECT_EQ(TxTailUs, 9500);
}

TEST_F(SerPortTest, EveryOperationIsHarmlessWhenTheOpenFailed) {
  Line().open_result = PORT_ERR_IN_USE;
  TSer_Port port(0, 19200);
  EXPECT_FALSE(port.Opened);
  EXPECT_EQ(port.Port, nullptr);

  const uint8_t block[3] = {1, 2, 3};
  EXPECT_EQ(port.ReadByte(100), -1);
  EXPECT_FALSE(port.WriteBlock(block, 3));
  EXPECT_EQ(port.LastError(), -1);
  port.BeginTransmit();
  port.EndTransmit();
  port.ClearOutput();
  port.FlushInput();
  port.Close();
  EXPECT_EQ(Now(), 0u);  // no waits
  EXPECT_EQ(hook_calls, 0);
  EXPECT_TRUE(Line().rts.empty());
  EXPECT_TRUE(Line().writes.empty());
}

TEST_F(SerPortTest, TransmissionIsBracketedByTheLeadAndTailTimes) {
  TSer_Port port(0, 19200);
  const std::vector<uint8_t> frame = {0x01, 0x04, 0x53, 0x58, 0x10, 0x04, 0x55, 0x69, 0x06, 0x00};

  port.BeginTransmit();
  EXPECT_EQ(Line().rts.back().on, true);
  EXPECT_EQ(Now() - Line().rts.back().at_ns, 50 * kUs + 1);  // TxLeadUs, then one count more

  ASSERT_TRUE(port.WriteBlock(frame.data(), 10));
  EXPECT_EQ(port.BlockTailUs, 5000);
  EXPECT_EQ(Line().Sent(), frame);

  const uint64_t end_start = Now();
  port.EndTransmit();
  ASSERT_EQ(Line().rts.size(), 2u);
  EXPECT_FALSE(Line().rts.back().on);
  EXPECT_EQ(Line().rts.back().at_ns - end_start, 11700 * kUs + 1);  // 6700 + 10 × 500 µs

  port.EndTransmit();  // the tail is not reset: the same wait again
  EXPECT_EQ(Line().rts.back().at_ns - Line().rts[1].at_ns, 11700 * kUs + 1);
}

TEST_F(SerPortTest, EmptyBlockSucceedsWithNoTail) {
  TSer_Port port(0, 19200);
  EXPECT_TRUE(port.WriteBlock(nullptr, 0));
  EXPECT_EQ(port.BlockTailUs, 0);
}

TEST_F(SerPortTest, SlowLineKeepsRtsUntilTheFrameHasLeftTheWire) {
  // 46 bytes at 9600 baud take 47.9 ms on the wire; the tail alone would be 29.7 ms.
  TSer_Port port(0, 9600);
  const std::vector<uint8_t> frame(46, 0x5A);
  port.BeginTransmit();
  const uint64_t handed_over = Now();
  ASSERT_TRUE(port.WriteBlock(frame.data(), 46));
  port.EndTransmit();
  EXPECT_EQ(Line().rts.back().at_ns - handed_over, 46 * 10 * 1'000'000'000ull / 9600);
}

TEST_F(SerPortTest, RtsWaitsForADeviceThatReportsBytesStillGoingOut) {
  Line().tells_transmitter = true;
  TSer_Port port(0, 19200);
  const uint8_t frame[4] = {0x01, 0x04, 0x53, 0x58};
  ASSERT_TRUE(port.WriteBlock(frame, 4));
  Line().transmitter_busy_until_ns = Now() + 15 * kMs;
  port.EndTransmit();
  const uint64_t dropped = Line().rts.back().at_ns;
  EXPECT_GE(dropped, 15 * kMs);
  EXPECT_LE(dropped, 15 * kMs + 100 * kUs + 1);

  // A transmitter that never empties (held by flow control) cannot hold the line for ever.
  Line().transmitter_busy_until_ns = UINT64_MAX;
  ASSERT_TRUE(port.WriteBlock(frame, 4));
  const uint64_t start = Now();
  port.EndTransmit();
  EXPECT_LT(Line().rts.back().at_ns - start, 50 * kMs);
}

TEST_F(SerPortTest, OverflowFallsBackToSingleBytesAndTheErrorSticks) {
  TSer_Port port(0, 19200);
  const std::vector<uint8_t> block = {10, 11, 12, 13, 14, 15, 16, 17};
  Line().accept = {3};                 // three bytes taken, then a full transmitter...
  Line().refuse_until_ns = 230 * kMs;  // ...that frees up after the block's 200 ms

  EXPECT_FALSE(port.WriteBlock(block.data(), 8));
  EXPECT_EQ(Line().Sent(), block);  // every byte went out, in order
  ASSERT_EQ(Line().writes.size(), 6u);
  EXPECT_EQ(Line().writes[1].bytes.size(), 1u);  // the rest one byte at a time
  EXPECT_EQ(Line().writes[1].at_ns, 230 * kMs);
  EXPECT_EQ(port.LastError(), PORT_ERR_TX_FULL);
  EXPECT_EQ(port.BlockTailUs, 4000);

  // The driver keeps the error, the wrapper never clears it.
  EXPECT_FALSE(port.WriteBlock(block.data(), 8));
  EXPECT_EQ(port.LastError(), PORT_ERR_TX_FULL);
}

TEST_F(SerPortTest, BytesTheTransmitterNeverTakesAreSkippedAfter50MsEach) {
  TSer_Port port(0, 19200);
  const uint8_t block[5] = {1, 2, 3, 4, 5};
  Line().accept = {2};
  Line().refuse_until_ns = UINT64_MAX;
  EXPECT_FALSE(port.WriteBlock(block, 5));
  EXPECT_EQ(Line().Sent(), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(Now(), (200 + 3 * 50) * kMs);
}

TEST_F(SerPortTest, ReadByteReturnsBytesOrMinusOneOnTimeOut) {
  TSer_Port port(0, 19200);
  EXPECT_EQ(port.ReadByte(0), -1);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(port.LastError(), PORT_OK);  // a time-out is no error

  Line().Arrive(Now() + 3 * kMs, {0xFF});
  EXPECT_EQ(port.ReadByte(100), 255);
  EXPECT_EQ(port.ReadByte(20), -1);
  // The wait after a byte first lets a stream gather for two byte times (1.04 ms); the
  // time-out still ends in the tick it was due in.
  EXPECT_EQ(Now() / kMs, 23u);
}

TEST_F(SerPortTest, ClearOutputPurgesUnlessTheQueueIsFull) {
  TSer_Port port(0, 19200);
  Line().tx_waiting = 1050;
  port.ClearOutput();
  EXPECT_EQ(Line().clear_tx_calls, 0);
  Line().tx_waiting = 12;
  port.ClearOutput();
  EXPECT_EQ(Line().clear_tx_calls, 1);
  EXPECT_EQ(Line().tx_waiting, 0);
}

TEST_F(SerPortTest, FlushInputDiscardsWhatIsWaitingOnly) {
  TSer_Port port(0, 19200);
  Line().Arrive(0, std::vector<uint8_t>(100, 0x33));
  Line().Arrive(5 * kMs, {0x44});
  port.FlushInput();
  EXPECT_EQ(Now(), 0u);  // no waiting for more
  EXPECT_EQ(port.ReadByte(10), 0x44);
}

TEST_F(SerPortTest, CloseEndsThePortForGood) {
  TSer_Port port(0, 19200);
  port.Close();
  EXPECT_FALSE(port.Opened);
  EXPECT_EQ(port.Port, nullptr);
  EXPECT_FALSE(Line().is_open);
  EXPECT_EQ(port.LastError(), -1);
  EXPECT_EQ(OpenPorts, nullptr);
}

int PortsInRegistry() {
  int n = 0;
  for (CommPort* port = OpenPorts; port != nullptr; port = port->Next) ++n;
  return n;
}

// While an adapter stays unplugged every re-check opens it again (one every 10 s); what a failed
// re-open made is let go, so a day of them leaves nothing behind.
TEST_F(SerPortTest, AThousandFailedReopensLeaveTheRegistryAsItWas) {
  TSer_Port port(0, 19200);
  ASSERT_EQ(PortsInRegistry(), 1);
  Line().lost = true;
  EXPECT_EQ(port.Port->Ops.RxCount(port.Port), PORT_ERR_NOT_FOUND);
  ASSERT_TRUE(port.DeviceLost());

  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(port.Reopen());
  EXPECT_EQ(PortsInRegistry(), 0);
  EXPECT_TRUE(port.DeviceLost());
  EXPECT_NE(port.LossReason(), 0);

  Line().lost = false;
  EXPECT_TRUE(port.Reopen());
  EXPECT_EQ(PortsInRegistry(), 1);
  EXPECT_FALSE(port.DeviceLost());
}

// An adapter back that opens and then refuses a setting is closed again at once: kept open, it
// would hold the device (exclusively, on Linux) and every later re-open would find it in use.
TEST_F(SerPortTest, AReopenThatRefusedASettingLetsGoOfTheDevice) {
  TSer_Port port(0, 19200);
  Line().lost = true;
  port.Port->Ops.RxCount(port.Port);
  ASSERT_TRUE(port.DeviceLost());

  Line().lost = false;
  Line().settings_result = PORT_ERR_PARITY;
  EXPECT_FALSE(port.Reopen());
  EXPECT_FALSE(Line().is_open);
  EXPECT_EQ(PortsInRegistry(), 0);
  EXPECT_TRUE(port.DeviceLost());  // tried again at the next re-check

  Line().settings_result = PORT_OK;
  EXPECT_TRUE(port.Reopen());
  EXPECT_TRUE(Line().is_open);
}

// An upload at 19200 baud, one byte every byte time: the waits take the bytes a few at a time,
// yet every byte is handed out no later than one byte time after it arrived.
TEST_F(SerPortTest, AStreamIsTakenInBatchesAndNoByteIsSeenMoreThanAByteTimeLate) {
  TSer_Port port(0, 19200);
  constexpr uint64_t kByteNs = 10 * 1'000'000'000ull / 19200;  // 520833 ns
  constexpr int kBytes = 200;
  const uint64_t first = Now() + 5 * kMs;
  for (int i = 0; i < kBytes; ++i) {
    Line().Arrive(first + static_cast<uint64_t>(i) * kByteNs, {static_cast<uint8_t>(i)});
  }
  uint64_t latest = 0;
  for (int i = 0; i < kBytes; ++i) {
    ASSERT_EQ(port.ReadByte(200), i);
    latest = std::max(latest, Now() - (first + static_cast<uint64_t>(i) * kByteNs));
  }
  EXPECT_LE(latest, kByteNs);
  EXPECT_LE(Line().reads, kBytes / 2 + 1);  // two bytes a read, one read a wake-up
  EXPECT_EQ(port.ReadByte(0), -1);

  // After a frame of ours the answer is waited for at once, not gathered.
  const uint8_t poll[4] = {1, 4, 'A', 0x46};
  port.BeginTransmit();
  port.WriteBlock(poll, 4);
  port.EndTransmit();
  const uint64_t ack_at = Now() + 300 * kUs;
  Line().Arrive(ack_at, {0x06});
  EXPECT_EQ(port.ReadByte(80), 0x06);
  EXPECT_EQ(Now(), ack_at);

  // Bytes already taken are received bytes: a flush discards them too.
  Line().Arrive(Now(), {1, 2, 3});
  EXPECT_EQ(port.ReadByte(0), 1);
  port.FlushInput();
  EXPECT_EQ(port.ReadByte(0), -1);
}

}  // namespace

namespace {

// What an observer of the line hears, as kinds and bytes.
class RecordingObserver : public LineObserver {
 public:
  RecordingObserver() { previous_ = ObserveLines(this); }
  ~RecordingObserver() override { ObserveLines(previous_); }
  void OnLineEvent(const LineEvent& event) override {
    kinds.push_back(event.Kind);
    bytes.emplace_back(event.Bytes, event.Bytes + event.Length);
  }
  std::vector<LineEventKind> kinds;
  std::vector<std::vector<uint8_t>> bytes;

 private:
  LineObserver* previous_;
};

// Every byte in and out passes the one seam, with the line direction, the open and the close;
// bytes a flush discards are heard too (as dropped), and an answer arriving meanwhile is no echo.
TEST_F(SerPortTest, AnObserverHearsEveryByteAndTheLineDirection) {
  RecordingObserver observer;
  {
    TSer_Port port(0, 19200);
    Line().Arrive(Now(), {0x10, 0x04});
    port.FlushInput();
    const uint8_t frame[] = {0x01, 0x04, 0x53, 0x58};
    Line().on_write = [this](const std::vector<uint8_t>&) { Line().Arrive(Now() + kMs, {0x06}); };
    port.BeginTransmit();
    port.WriteBlock(frame, sizeof frame);
    port.EndTransmit();
    EXPECT_EQ(port.ReadByte(80), 0x06);
  }
  using K = LineEventKind;
  EXPECT_EQ(observer.kinds, (std::vector<K>{K::Opened, K::Dropped, K::RtsOn, K::Sent, K::RtsOff,
                                            K::Received, K::Closed}));
  EXPECT_EQ(observer.bytes[1], (std::vector<uint8_t>{0x10, 0x04}));
  EXPECT_EQ(observer.bytes[3], (std::vector<uint8_t>{0x01, 0x04, 0x53, 0x58}));
  EXPECT_EQ(observer.bytes[5], (std::vector<uint8_t>{0x06}));
}

}  // namespace
