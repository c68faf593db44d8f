// The line on a virtual time line: answers, beacons, pacing and injected faults at exact instants.

#include "core/line_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "test_bytes.h"

namespace orvane_sim {
namespace {

using std::chrono::milliseconds;
using testing::Bytes;

const Bytes kPollTo5{0x05, 0x04, 0x41, 0x4A};
const Bytes kPollTo1{0x01, 0x04, 0x41, 0x46};
const Bytes kStatusTo1{0x01, 0x04, 0x53, 0x58};
const Bytes kAllRecordsTo1{0x01, 0x04, 0x59, 0x5E};
const Bytes kO00To2{0x02, 0x06, 0x4F, 0x30, 0x30, 0xB7};
const Bytes kO11To2{0x02, 0x06, 0x4F, 0x31, 0x31, 0xB9};
const Bytes kBeacon{0x10, 0x04, 0x55, 0x69};

// One byte of 10 bits at 19200 baud, to the nanosecond.
constexpr SimTime kByte19200{520833};
// No test sets this delay, so the value has to agree with what a default LineTiming uses; the
// exact instants below depend on it.
constexpr SimTime kAnswerDelay = milliseconds{1};

struct SentByte {
  SimTime at;  // the instant its last bit left
  std::uint8_t byte;
};

// Drives a LineSimulator without a real clock. make() builds the line, send() delivers bytes from
// the PC, and run_until() collects what the line puts out in `sent`, while the event sink fills
// `events`. The tests then compare both with computed instants.
class LineSimulatorTest : public ::testing::Test {
 protected:
  // Only the line is replaced. A test that calls this again must itself reset `now` to 0, as the
  // new line starts there, and clear whatever records it goes on to check.
  void make(std::vector<TerminalSetup> terminals, FaultPlan faults = {}, LineTiming timing = {}) {
    line = std::make_unique<LineSimulator>(timing, faults, TerminalProfile{}, terminals,
                                           ClockFields{}, SimTime{0});
    line->set_event_sink([this](const LineEvent& e) { events.push_back(e); });
  }

  // Plays the line up to `end` as the program's loop would: each event at its own instant.
  void run_until(SimTime end) {
    // The bound turns a line that keeps asking for the same instant into a failure instead of an
    // endless loop.
    for (int guard = 0; guard < 1'000'000; ++guard) {
      const std::optional<SimTime> next = line->next_event();
      if (!next || *next > end) return;
      // An ASSERT in a helper leaves only the helper; the test goes on, already marked as failed.
      ASSERT_GE(*next, now) << "time ran backwards";
      now = *next;
      // The line acts first and its output is taken afterwards, both at the same instant, so each
      // byte is recorded with the time at which it became due.
      line->advance(now);
      for (std::uint8_t b : line->take_due_output(now)) sent.push_back({now, b});
    }
    FAIL() << "the line never settled";
  }

  void send(const Bytes& bytes, SimTime at) {
    // Events up to and including `at` are played before the new bytes arrive. Without this the
    // line would receive data while older beacons or answers were still waiting.
    run_until(at);
    now = at;
    line->receive(bytes, at);
  }

  // Both ends are included, so a byte complete exactly at `to` counts.
  Bytes bytes_between(SimTime from, SimTime to) const {
    Bytes out;
    for (const SentByte& s : sent) {
      if (s.at >= from && s.at <= to) out.push_back(s.byte);
    }
    return out;
  }

  // The instant the first byte of each beacon was complete.
  std::vector<SimTime> beacon_times() const {
    std::vector<SimTime> out;
    // Only beacons whose four bytes have all left are found; one still going out at the end of a
    // run is not counted.
    for (std::size_t i = 0; i + 4 <= sent.size(); ++i) {
      if (sent[i].byte == 0x10 && sent[i + 1].byte == 0x04 && sent[i + 2].byte == 0x55 &&
          sent[i + 3].byte == 0x69) {
        out.push_back(sent[i].at);
      }
    }
    return out;
  }

  std::unique_ptr<LineSimulator> line;
  std::vector<SentByte> sent;
  std::vector<LineEvent> events;
  // The last instant played. run_until() leaves it at the last event, which may lie before the
  // requested end.
  SimTime now{0};
};

TEST_F(LineSimulatorTest, SlaveAcknowledgesAfterTheAnswerDelayAndOneByteTime) {
  make({{5, TerminalMode::slave}});
  send(kPollTo5, milliseconds{10});
  run_until(milliseconds{1000});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].byte, 0x06);
  // 10 ms + 1 ms + 0.520833 ms: the 0x06 is complete at 11.520833 ms.
  EXPECT_EQ(sent[0].at, milliseconds{10} + kAnswerDelay + kByte19200);
}

// A PC at another rate than the line's: the terminals hear nothing they can frame, and what a
// MASTER sends reaches the PC as bytes that are never a beacon or an acknowledgment.
TEST_F(LineSimulatorTest, APcAtAnotherBaudIsNotHeardAndHearsGarbage) {
  // Terminal 5 would answer the poll and terminal 2 sends beacons, so both directions of the
  // mismatch show up in one run.
  make({{5, TerminalMode::slave}, {2, TerminalMode::master}});
  line->set_pc_baud(9600);
  send(kPollTo5, milliseconds{10});
  run_until(milliseconds{120});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].fate, FrameFate::wrong_baud);
  EXPECT_EQ(events[0].bytes, kPollTo5);
  EXPECT_TRUE(beacon_times().empty());
  ASSERT_FALSE(sent.empty());
  for (const SentByte& s : sent) EXPECT_NE(s.byte, 0x06);

  line->set_pc_baud(19200);  // the line's own rate: heard again
  send(kPollTo5, milliseconds{200});
  run_until(milliseconds{300});
  EXPECT_EQ(events.back().fate, FrameFate::acknowledged);
}

// The pauses of 10 ms are too short to break the frame, and the delay counts from 30 ms, when the
// checksum arrives.
TEST_F(LineSimulatorTest, SplitFrameIsAnsweredFromItsLastByte) {
  make({{5, TerminalMode::slave}});
  send({0x05, 0x04}, milliseconds{10});
  send({0x41}, milliseconds{20});
  send({0x4A}, milliseconds{30});
  run_until(milliseconds{1000});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at, milliseconds{30} + kAnswerDelay + kByte19200);
}

TEST_F(LineSimulatorTest, FramesThatGetNoAnswer) {
  // Taking one byte off the payload before framing keeps the length and checksum right, so only
  // the record's size is wrong.
  Bytes short_record = testing::record_payload('R', 1, "00000000", '0', 1);
  short_record.pop_back();
  const struct {
    const char* name;
    Bytes bytes;
    FrameFate fate;
  } cases[] = {
      {"checksum off by one", {0x05, 0x04, 0x41, 0x4B}, FrameFate::bad_checksum},
      {"another address", {0x06, 0x04, 0x41, 0x4B}, FrameFate::other_address},
      {"length byte 2", {0x05, 0x02, 0x41, 0x48}, FrameFate::bad_length},
      {"frame cut short", {0x05, 0x04, 0x41}, FrameFate::incomplete},
      {"record of 39 bytes", testing::frame(5, short_record), FrameFate::refused},
  };
  for (const auto& c : cases) {
    sent.clear();
    events.clear();
    // The new line begins at 0 again; with the old value the check in run_until() would report
    // time running backwards.
    now = SimTime{0};
    make({{5, TerminalMode::slave}});
    send(c.bytes, milliseconds{10});
    run_until(milliseconds{1000});
    EXPECT_TRUE(sent.empty()) << c.name;
    // Searches all events and does not ask for exactly one, since rejected bytes may be reported
    // in more than one piece.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const LineEvent& e) {
      return e.fate == c.fate;
    })) << c.name;
  }
}

TEST_F(LineSimulatorTest, UploadIsPacedAtTheLineRate) {
  LineTiming slow;
  slow.baud = 1200;
  make({{1, TerminalMode::slave}}, {}, slow);
  send(kStatusTo1, SimTime{0});
  run_until(milliseconds{1000});
  // One 0x06 and then the 27-byte status record.
  ASSERT_EQ(sent.size(), 28u);
  EXPECT_EQ(sent[0].byte, 0x06);
  EXPECT_EQ(sent[1].byte, 'S');
  // Multiplying before dividing keeps rounding from adding up: three bytes take exactly 25000000
  // ns, while three times a rounded 8333333 would be one short.
  for (std::size_t k = 0; k < sent.size(); ++k) {
    // 10 bits at 1200 baud: byte k+1 is complete (k+1) * 8333333.3 ns after the answer starts.
    const SimTime expected =
        kAnswerDelay + SimTime{static_cast<long long>((k + 1) * 10'000'000'000ull / 1200)};
    EXPECT_EQ(sent[k].at, expected) << "byte " << k;
  }
}

TEST_F(LineSimulatorTest, ReceiverFifoHandsBytesOnInGroupsOrAfterFourByteTimes) {
  LineTiming fifo;
  fifo.receiver_fifo = 8;
  make({{1, TerminalMode::slave}}, {}, fifo);
  send(kStatusTo1, SimTime{0});
  run_until(milliseconds{1000});
  ASSERT_EQ(sent.size(), 28u);  // the 0x06 and the 27-byte status record, in this order
  EXPECT_EQ(sent[0].byte, 0x06);
  EXPECT_EQ(sent[1].byte, 'S');
  // Bytes 1 to 24 leave in three groups of eight, each when its eighth byte is complete.
  for (std::size_t k = 0; k < 24; ++k) {
    // The integer division rounds up to the end of the group: k = 0 to 7 gives 8 bytes, k = 8 to
    // 15 gives 16, and k = 16 to 23 gives 24.
    EXPECT_EQ(sent[k].at, kAnswerDelay + fifo.wire_time(k / 8 * 8 + 8)) << "byte " << k;
  }
  // The last four wait for the receiver's time-out: four byte times after the last of them.
  for (std::size_t k = 24; k < 28; ++k) {
    EXPECT_EQ(sent[k].at, kAnswerDelay + fifo.wire_time(28) + fifo.wire_time(4)) << "byte " << k;
  }
}

// Periods count from beacon start to beacon start, the first one at 0, so the beacon's own length
// does not stretch them.
TEST_F(LineSimulatorTest, MasterBeaconsEveryPeriodWhileIdle) {
  make({{2, TerminalMode::master}});
  run_until(milliseconds{200});
  const std::vector<SimTime> expected{
      kByte19200, milliseconds{50} + kByte19200, milliseconds{100} + kByte19200,
      milliseconds{150} + kByte19200, milliseconds{200} + kByte19200};
  run_until(milliseconds{203});  // the fifth beacon's last byte leaves at 202.08 ms
  EXPECT_EQ(beacon_times(), expected);
  EXPECT_EQ(sent.size(), 20u);
}

// Without the partial frame the second beacon would start at 50 ms; the bytes at 45 ms hold it
// back.
TEST_F(LineSimulatorTest, BeaconWaitsUntilAPartialFrameExpires) {
  make({{2, TerminalMode::master}});
  send({0x02, 0x06}, milliseconds{45});
  run_until(milliseconds{200});
  const std::vector<SimTime> times = beacon_times();
  ASSERT_GE(times.size(), 2u);
  EXPECT_EQ(times[0], kByte19200);
  // The partial frame is given up 50 ms after its last byte; the beacon follows at once.
  EXPECT_EQ(times[1], milliseconds{95} + SimTime{1} + kByte19200);
}

// For the poll, the answer starts at 4 ms and ends at 4.520833 ms; after 50 ms of quiet the next
// beacon starts, and its first byte is complete at 55.041666 ms. An empty upload keeps the line
// quiet 200 ms longer than a status upload.
TEST_F(LineSimulatorTest, MasterKeepsQuietAfterAnAnswerLongEnoughForThePc) {
  const struct {
    const char* name;
    Bytes frame;
    std::size_t answer_bytes;
    SimTime quiet;  // from the end of the answer to the next beacon
  } cases[] = {
      {"poll: one period", kPollTo1, 1, milliseconds{50}},
      {"status upload: upload quiet", kStatusTo1, 28, milliseconds{160}},
      {"empty upload: first-byte wait and upload quiet", kAllRecordsTo1, 1, milliseconds{360}},
  };
  for (const auto& c : cases) {
    sent.clear();
    now = SimTime{0};
    make({{1, TerminalMode::master}});
    send(c.frame, milliseconds{3});  // right after the first beacon, as the PC does
    run_until(milliseconds{1000});
    const SimTime answer_end = milliseconds{4} + c.answer_bytes * kByte19200;
    const std::vector<SimTime> times = beacon_times();
    ASSERT_GE(times.size(), 2u) << c.name;
    // The answer's byte times are rounded per byte, so allow a nanosecond per byte.
    const SimTime second_beacon = answer_end + c.quiet + kByte19200;
    EXPECT_LE(times[1] - second_beacon, SimTime{static_cast<long long>(c.answer_bytes)}) << c.name;
    EXPECT_GE(times[1], second_beacon - SimTime{static_cast<long long>(c.answer_bytes)}) << c.name;
    // The extra 100 ns covers rounding: 28 bytes last about 9 ns longer than 28 times the
    // truncated byte time. The first beacon is over by 2.08 ms and stays outside the range.
    EXPECT_EQ(bytes_between(milliseconds{3}, answer_end + SimTime{100}).size(), c.answer_bytes)
        << c.name;
  }
}

// Terminal 1 becomes a slave although the frame is addressed to terminal 2, which keeps the line
// at one master.
TEST_F(LineSimulatorTest, NewMasterTakesOverTheBeaconAndO11StopsIt) {
  make({{1, TerminalMode::master}, {2, TerminalMode::slave}});
  send(kO00To2, milliseconds{3});
  run_until(milliseconds{100});
  EXPECT_EQ(line->terminal(1)->mode(), TerminalMode::slave);
  EXPECT_EQ(line->terminal(2)->mode(), TerminalMode::master);
  const std::vector<SimTime> times = beacon_times();
  ASSERT_EQ(times.size(), 2u);  // one beacon stream, resumed one period after the 0x06
  EXPECT_EQ(times[1], milliseconds{4} + kByte19200 + milliseconds{50} + kByte19200);

  // The next beacon would start at about 104.52 ms, so this frame arrives just in time to stop it.
  send(kO11To2, milliseconds{100});
  run_until(milliseconds{2000});
  EXPECT_EQ(beacon_times().size(), 2u);
  EXPECT_EQ(bytes_between(milliseconds{100}, milliseconds{2000}), Bytes{0x06});
  EXPECT_FALSE(line->next_event().has_value()) << "an idle line of slaves has nothing to do";
}

TEST_F(LineSimulatorTest, InjectedFaultsHitTheChosenFrameOrUpload) {
  const struct {
    const char* name;
    // A pointer to member lets each row name the fault it switches on; the loop sets just that
    // field in a fresh plan.
    CountSelection FaultPlan::*which;
    std::size_t first_answer;
    Bytes first_tail;  // last bytes of the first answer
  } cases[] = {
      {"refuse", &FaultPlan::refuse, 1, {0x15}},
      {"ignore", &FaultPlan::ignore, 0, {}},
      {"wrong length", &FaultPlan::wrong_length, 29, {0x00}},
      {"beacon after upload",
       &FaultPlan::beacon_after_upload,
       32,
       {0x00, 0x00, 0x10, 0x04, 0x55, 0x69}},
  };
  // Sizes build on the normal 28 bytes: a wrong length sends one more, 29, and an added beacon
  // four more, 32. The only terminal is a slave, so no regular beacon mixes in.
  for (const auto& c : cases) {
    sent.clear();
    now = SimTime{0};
    FaultPlan faults;
    // The first frame is also the first upload, so "1" selects it whether the fault counts frames
    // or uploads.
    faults.*c.which = *CountSelection::parse("1");
    make({{1, TerminalMode::slave}}, faults);
    send(kStatusTo1, SimTime{0});
    run_until(milliseconds{400});
    const Bytes first = bytes_between(SimTime{0}, milliseconds{400});
    EXPECT_EQ(first.size(), c.first_answer) << c.name;
    ASSERT_GE(first.size(), c.first_tail.size()) << c.name;
    EXPECT_EQ(Bytes(first.end() - static_cast<long>(c.first_tail.size()), first.end()),
              c.first_tail)
        << c.name;
    if (!first.empty()) {
      // Contiguous: the last byte leaves exactly when the answer's length on the wire says.
      EXPECT_LE(sent.back().at - (kAnswerDelay + first.size() * kByte19200),
                SimTime{static_cast<long long>(first.size())})
          << c.name;
    }
    // The second frame is not hit.
    send(kStatusTo1, milliseconds{500});
    run_until(milliseconds{900});
    const Bytes second = bytes_between(milliseconds{500}, milliseconds{900});
    ASSERT_EQ(second.size(), 28u) << c.name;
    EXPECT_EQ(second[0], 0x06) << c.name;
  }
}

// Had the O00 been carried out, terminal 2 would now be master, as in the takeover test above.
TEST_F(LineSimulatorTest, RefusedFrameIsNotExecuted) {
  FaultPlan faults;
  faults.refuse = *CountSelection::parse("1");
  make({{1, TerminalMode::master}, {2, TerminalMode::slave}}, faults);
  send(kO00To2, milliseconds{3});
  run_until(milliseconds{100});
  EXPECT_EQ(line->terminal(2)->mode(), TerminalMode::slave);
  EXPECT_EQ(events.back().fate, FrameFate::nak_injected);
}

TEST_F(LineSimulatorTest, SilenceAfterAFrameDropsFramesAndBeaconsForItsLength) {
  FaultPlan faults;
  faults.silence = SilenceWindow{1, milliseconds{300}};
  make({{1, TerminalMode::master}}, faults);
  // The window opens at 3 ms, when this frame arrives, and ends at 303 ms. The frame's own answer
  // still goes out inside it.
  send(kPollTo1, milliseconds{3});  // frame 1: still answered
  send(kPollTo1, milliseconds{100});
  run_until(milliseconds{302});
  EXPECT_EQ(bytes_between(milliseconds{3}, milliseconds{302}), Bytes{0x06});
  EXPECT_EQ(events.back().fate, FrameFate::silenced);

  run_until(milliseconds{400});
  const std::vector<SimTime> times = beacon_times();
  // Beacons start at 0, 303 and 353 ms; the next is due at 403 ms, after this run ends.
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(times[1], milliseconds{303} + kByte19200);
  send(kPollTo1, milliseconds{400});
  run_until(milliseconds{420});
  EXPECT_EQ(events.back().fate, FrameFate::acknowledged);
}

TEST_F(LineSimulatorTest, SilenceFromTheStartForEverLeavesNothingToDo) {
  FaultPlan faults;
  // After frame 0 means from the start, so even the beacon at 0 is missing, and a length of 0
  // means without end.
  faults.silence = SilenceWindow{0, milliseconds{0}};
  make({{1, TerminalMode::master}}, faults);
  send(kPollTo1, milliseconds{10});
  run_until(milliseconds{5000});
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(line->next_event().has_value());
}

TEST_F(LineSimulatorTest, NoiseBurstsComeOnTimeAndRepeatWithTheSeed) {
  // Returns a copy of `sent`, because the next call clears it.
  const auto noise_with_seed = [this](std::uint32_t seed) {
    sent.clear();
    now = SimTime{0};
    FaultPlan faults;
    faults.noise = NoiseBursts{milliseconds{100}, 8};
    faults.seed = seed;
    make({{1, TerminalMode::slave}}, faults);
    run_until(milliseconds{250});
    return sent;
  };
  const std::vector<SentByte> a = noise_with_seed(7);
  // Bursts at 100 and 200 ms fall within the 250 ms, with eight bytes each; index 8 is the first
  // byte of the second burst.
  ASSERT_EQ(a.size(), 16u);
  EXPECT_EQ(a[0].at, milliseconds{100} + kByte19200);
  EXPECT_EQ(a[8].at, milliseconds{200} + kByte19200);
  const std::vector<SentByte> b = noise_with_seed(7);
  const std::vector<SentByte> c = noise_with_seed(8);
  const auto bytes_of = [](const std::vector<SentByte>& v) {
    Bytes out;
    for (const SentByte& s : v) out.push_back(s.byte);
    return out;
  };
  EXPECT_EQ(bytes_of(a), bytes_of(b));
  EXPECT_NE(bytes_of(a), bytes_of(c));
}

// Only the two acknowledged frames get a number here, and the count runs across both terminals.
// The last event is present without another run_until(), so it is reported while the bytes are
// being received.
TEST_F(LineSimulatorTest, EventsNumberTheFramesForTheCaptureFile) {
  make({{5, TerminalMode::slave}, {1, TerminalMode::slave}});
  send({0x05, 0x04, 0x41, 0x4B}, milliseconds{10});
  send(kPollTo5, milliseconds{20});
  send({0x07, 0x04, 0x41, 0x4C}, milliseconds{30});
  send(kStatusTo1, milliseconds{1500});
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(format_capture_line(events[0], SimTime{0}), "0.010000 bad-checksum 05 04 41 4B");
  EXPECT_EQ(format_capture_line(events[1], SimTime{0}), "0.020000 ack #1 05 04 41 4A -- poll");
  EXPECT_EQ(format_capture_line(events[2], SimTime{0}), "0.030000 other-address 07 04 41 4C");
  // Times are printed relative to the second argument: 1500 ms - 500 ms gives 1.000000. The 27
  // bytes leave out the 0x06.
  EXPECT_EQ(format_capture_line(events[3], milliseconds{500}),
            "1.000000 ack #2 01 04 53 58 -- 'S': status; upload 27 bytes");
}

}  // namespace
}  // namespace orvane_sim
