#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/tests/terminal_fixture.h"

namespace {

using terminal_testing::kBeaconBytes;
using terminal_testing::kMs;
using terminal_testing::TerminalTest;

using Bytes = std::vector<uint8_t>;

class LinkTest : public TerminalTest {
 protected:
  int Send(const std::string& text) {
    CommandBuffer buffer{};
    std::copy(text.begin(), text.end(), buffer.begin());
    return terminal_->SendCommand(buffer);
  }
};

TEST_F(LinkTest, FramesCarryAddressLengthPayloadAndChecksum) {
  struct Case {
    int address;
    std::string text;
    Bytes frame;
  };
  const Case cases[] = {
      {1, "S", {0x01, 0x04, 0x53, 0x58}},
      {2, "O11", {0x02, 0x06, 0x4F, 0x31, 0x31, 0xB9}},
      {0x1FF, "Y", {0xFF, 0x04, 0x59, 0x5C}},  // the low 8 bits of the address; carries dropped
  };
  for (const Case& c : cases) {
    Line().writes.clear();
    terminal_->Address = c.address;
    terminal_->Slave = true;
    terminal_->Master = false;
    AnswerEveryFrame();
    EXPECT_EQ(Send(c.text), 0) << c.text;
    ASSERT_FALSE(Line().writes.empty());
    EXPECT_EQ(Line().writes.front().bytes, c.frame) << c.text;
  }

  Line().writes.clear();
  terminal_->Address = 5;
  terminal_->Master = false;
  EXPECT_TRUE(terminal_->PollSlave());
  EXPECT_EQ(Line().Sent(), (Bytes{0x05, 0x04, 0x41, 0x4A}));
}

TEST_F(LinkTest, WaitBeaconRecognisesOnlyACompleteBeacon) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, Bytes>> arrivals;  // ms after the wait starts
    bool master;
  };
  const Case cases[] = {
      {"beacon", {{5, kBeaconBytes}}, true},
      {"wrong checksum", {{5, {0x10, 0x04, 0x55, 0x68}}}, false},
      {"split by a short silence", {{5, {0x10, 0x04}}, {100, {0x55, 0x69}}}, true},
      {"split by a long silence", {{5, {0x10, 0x04, 0x55}}, {260, {0x69}}}, false},
      {"noise before it", {{5, {0x00, 0x10, 0x10, 0x04}}, {10, {0x55, 0x69}}}, true},
  };
  for (const Case& c : cases) {
    const uint64_t start = Now();
    // Bytes waiting before the wait began are discarded first.
    Line().incoming.clear();
    for (const auto& [ms, bytes] : c.arrivals) Line().Arrive(start + 9 * kMs + ms * kMs, bytes);
    EXPECT_EQ(terminal_->WaitBeacon(), c.master) << c.name;
    Line().incoming.clear();
  }
}

TEST_F(LinkTest, SilenceCountsFromTheLastByteAndTheWaitHasABound) {
  // A byte that is not the end of a beacon starts the silence anew; a read time-out does not.
  const uint64_t start = Now();
  Line().Arrive(start + 100 * kMs, {0x33});
  EXPECT_FALSE(terminal_->WaitBeacon());
  const uint64_t after_byte = Now() - (start + 100 * kMs);
  EXPECT_GT(after_byte, 120 * kMs);  // more than MasterWaitMs of silence...
  EXPECT_LE(after_byte, 221 * kMs);  // ...checked between 100 ms reads

  // A line that never falls silent and never completes a beacon.
  const uint64_t noisy = Now();
  for (int i = 0; i < 200; ++i) Line().Arrive(noisy + i * 50 * kMs, {0x10, 0x04, 0x55, 0x00});
  EXPECT_FALSE(terminal_->WaitBeacon());
  EXPECT_LE(Now() - noisy, (TOrvane::kBeaconWaitLimitMs + 200) * kMs);
  EXPECT_GE(Now() - noisy, TOrvane::kBeaconWaitLimitMs * kMs);
}

TEST_F(LinkTest, LeftoverBeaconBytesFromAnEarlierWaitDoNotCount) {
  Line().Arrive(Now() + 20 * kMs, {0x10, 0x04, 0x55});
  EXPECT_FALSE(terminal_->WaitBeacon());
  Line().Arrive(Now() + 20 * kMs, {0x69});
  EXPECT_FALSE(terminal_->WaitBeacon());
}

TEST_F(LinkTest, DetectionFindsMasterSlaveOrNothing) {
  Beacons(Now() + 30 * kMs, 50 * kMs, 1);
  EXPECT_TRUE(terminal_->DetectMode(true));
  EXPECT_TRUE(terminal_->IsMaster());
  EXPECT_FALSE(terminal_->IsSlave());
  EXPECT_TRUE(Line().writes.empty());

  // After a MASTER detection the poll's acknowledgment is awaited 1000 ms, not 80.
  EXPECT_FALSE(terminal_->DetectMode(true));
  ASSERT_EQ(Line().writes.size(), 1u);
  EXPECT_EQ(Line().writes[0].bytes, (Bytes{0x01, 0x04, 0x41, 0x46}));
  EXPECT_GE(Now() - Line().writes[0].at_ns, 1000 * kMs);
  EXPECT_FALSE(terminal_->IsMaster() || terminal_->IsSlave());

  // Offline now: the next poll's acknowledgment is awaited 80 ms.
  Line().writes.clear();
  EXPECT_FALSE(terminal_->DetectMode(true));
  EXPECT_LT(Now() - Line().writes[0].at_ns, 100 * kMs);

  AnswerEveryFrame();
  EXPECT_TRUE(terminal_->DetectMode(true));
  EXPECT_TRUE(terminal_->IsSlave());

  // Without polling, no beacon means SLAVE, and nothing is sent.
  Line().writes.clear();
  Line().on_write = nullptr;
  EXPECT_TRUE(terminal_->DetectMode(false));
  EXPECT_TRUE(terminal_->IsSlave());
  EXPECT_TRUE(Line().writes.empty());
}

TEST_F(LinkTest, ClosedOrFailedPortIsOfflineAndNothingIsSent) {
  port_->Close();
  const uint64_t start = Now();
  EXPECT_EQ(Send("S"), 1);
  EXPECT_FALSE(terminal_->IsOnline());
  EXPECT_EQ(Now() - start, 50 * kMs);  // the detection is instant, the pause after it is not
  EXPECT_TRUE(Line().writes.empty());
}

TEST_F(LinkTest, SlaveSendIsDirectAndWaits80MsForTheAcknowledgment) {
  terminal_->Slave = true;
  EXPECT_EQ(Send("S"), 1);  // nobody answers
  ASSERT_EQ(Line().writes.size(), 1u);
  ASSERT_EQ(Line().rts.size(), 2u);  // on for the frame, off after it
  EXPECT_TRUE(Line().rts[0].on);
  EXPECT_FALSE(Line().rts[1].on);
  EXPECT_EQ(Now() - Line().rts[1].at_ns, 80 * kMs);

  // A byte other than 0x06 is no acknowledgment.
  Line().on_write = [this](const Bytes&) { Line().Arrive(Now() + 15 * kMs, {0x15}); };
  EXPECT_EQ(Send("S"), 1);
}

// A busy PC may be held up right after handing the frame over, while the terminal already
// answers. The acknowledgment that came meanwhile is read; only the echo of the frame, and what
// came before the frame, are dropped.
TEST_F(LinkTest, AnAcknowledgmentThatCameWhileTheProgramWasHeldUpIsRead) {
  terminal_->Slave = true;
  struct Case {
    const char* what;
    bool echo;
    uint64_t held_up;
    int result;
  };
  const Case cases[] = {
      {"held up 20 ms, no echo", false, 20 * kMs, 0},
      {"held up 20 ms, echo before the answer", true, 20 * kMs, 0},
      {"in time, echo", true, 0, 0},
      {"held up 1 ms, an answer before the frame could have left the wire", false, kMs / 2, 0},
  };
  for (const Case& c : cases) {
    Line().on_write = [this, c](const Bytes& frame) {
      if (c.echo) Line().Arrive(Now(), frame);
      Line().Arrive(Now() + 3 * kMs / 10, {0x06});
      clock_->Advance(c.held_up);
    };
    EXPECT_EQ(terminal_->PollSlave() ? 0 : 1, c.result) << c.what;
    EXPECT_EQ(port_->ReadByte(0), -1) << c.what;  // nothing left over for the next command
  }
  // Noise before the frame went out is not taken for an answer either.
  Line().on_write = [this](const Bytes&) { clock_->Advance(20 * kMs); };
  Line().Arrive(Now(), {0x06});
  EXPECT_FALSE(terminal_->PollSlave());
}

TEST_F(LinkTest, MasterSendWaitsForTheTerminalsTurn) {
  terminal_->Master = true;
  Beacons(Now() + 40 * kMs, 50 * kMs, 3);
  AnswerEveryFrame(/*upload=*/{}, /*after=*/30 * kMs);
  EXPECT_EQ(Send("O00"), 0);
  ASSERT_FALSE(Line().writes.empty());
  // Sent once the first beacon was complete, after the lead time.
  EXPECT_EQ(Line().writes[0].bytes, (Bytes{0x01, 0x06, 0x4F, 0x30, 0x30, 0xB6}));
  EXPECT_GE(Line().writes[0].at_ns, 40 * kMs);
  EXPECT_LT(Line().writes[0].at_ns, 41 * kMs);
}

TEST_F(LinkTest, MasterWithoutBeaconDropsTheFrame) {
  terminal_->Master = true;
  const uint64_t start = Now();
  EXPECT_EQ(Send("S"), 1);
  EXPECT_TRUE(Line().writes.empty());
  // The silence, then the 1000 ms acknowledgment wait.
  EXPECT_GE(Now() - start, (120 + 1000) * kMs);
  EXPECT_TRUE(terminal_->IsMaster());  // a missing acknowledgment does not change the mode
}

TEST_F(LinkTest, ClockCommandPausesThreeSecondsEvenWithoutAcknowledgment) {
  terminal_->Slave = true;
  EXPECT_EQ(Send("C"), 1);
  EXPECT_GE(Now() - Line().writes[0].at_ns, (80 + 3000) * kMs);
  EXPECT_LT(Now() - Line().writes[0].at_ns, (100 + 3000) * kMs);
}

TEST_F(LinkTest, ModeCommandRedetectsWithoutPolling) {
  terminal_->Master = true;
  Beacons(Now() + 10 * kMs, 50 * kMs, 1);  // the last beacon before the terminal turns SLAVE
  AnswerEveryFrame();
  EXPECT_EQ(Send("O11"), 0);
  EXPECT_TRUE(terminal_->IsSlave());
  EXPECT_FALSE(terminal_->IsMaster());
  EXPECT_EQ(Line().writes.size(), 1u);  // no poll frame
}

TEST_F(LinkTest, PayloadLongerThanTheFrameIsRefusedUnsent) {
  terminal_->Slave = true;
  AnswerEveryFrame();
  EXPECT_EQ(Send(std::string(97, 'T')), 0);
  EXPECT_EQ(Line().writes.at(0).bytes.size(), 100u);
  Line().writes.clear();
  EXPECT_EQ(Send(std::string(98, 'T')), 1);
  EXPECT_TRUE(Line().writes.empty());
}

}  // namespace
