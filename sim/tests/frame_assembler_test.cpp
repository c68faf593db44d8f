/*
 * Feeds bytes with arrival times to a FrameAssembler and checks the pieces it hands back: good
 * frames, rejected data and frames cut off by silence. Each frame is address, total length,
 * payload and a checksum. The assembler keeps an unfinished frame between calls, so the outcome
 * depends on both the order of the feeds and the time between them.
 */
#include "core/frame_assembler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace orvane_sim {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

// "S" to address 1 and "O11" to address 2, back to back.
const Bytes kStatusTo1{0x01, 0x04, 0x53, 0x58};
// The length byte counts the whole frame, here 6, and the last byte is the low eight bits of the
// sum of the others: 02+06+4F+31+31 = B9.
const Bytes kO11To2{0x02, 0x06, 0x4F, 0x31, 0x31, 0xB9};

class FrameAssemblerTest : public ::testing::Test {
 protected:
  void feed(const Bytes& bytes, SimTime at) { assembler.feed(bytes, at, pieces); }

  FrameAssembler assembler{milliseconds{50}};
  std::vector<ReceivedPiece> pieces;
};

// Both cuts run over the ten bytes from end to end, so empty feeds and cuts inside either frame
// are included.
TEST_F(FrameAssemblerTest, AnySplitOfTwoFramesGivesBothFrames) {
  Bytes stream = kStatusTo1;
  stream.insert(stream.end(), kO11To2.begin(), kO11To2.end());
  for (std::size_t first = 0; first <= stream.size(); ++first) {
    for (std::size_t second = first; second <= stream.size(); ++second) {
      FrameAssembler a{milliseconds{50}};
      std::vector<ReceivedPiece> out;
      a.feed({stream.data(), first}, milliseconds{1}, out);
      a.feed({stream.data() + first, second - first}, milliseconds{2}, out);
      a.feed({stream.data() + second, stream.size() - second}, milliseconds{3}, out);
      ASSERT_EQ(out.size(), 2u) << "split at " << first << "," << second;
      EXPECT_EQ(out[0].kind, PieceKind::frame);
      EXPECT_EQ(out[0].bytes, kStatusTo1);
      EXPECT_EQ(out[1].kind, PieceKind::frame);
      EXPECT_EQ(out[1].bytes, kO11To2);
      EXPECT_FALSE(a.holds_partial_frame());
    }
  }
}

TEST_F(FrameAssemblerTest, FrameTimeIsTheArrivalOfItsLastByte) {
  feed({0x01, 0x04}, milliseconds{10});
  feed({0x53, 0x58}, milliseconds{12});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].at, milliseconds{12});
}

// After a bad length the search goes on byte by byte: in 01 03 01 04 53 58 both 01 and 03 are
// given up, reported as one piece, and the frame starts at the second 01. A bad checksum rejects
// the whole frame at once.
TEST_F(FrameAssemblerTest, RejectedDataDoesNotHideTheFrameAfterIt) {
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<PieceKind> kinds;
    Bytes rejected;
  };
  const std::vector<Case> cases = {
      {"byte before a frame",
       {0xFF, 0x01, 0x04, 0x53, 0x58},
       {PieceKind::bad_length, PieceKind::frame},
       {0xFF}},
      {"length 3 is too short",
       {0x01, 0x03, 0x01, 0x04, 0x53, 0x58},
       {PieceKind::bad_length, PieceKind::frame},
       {0x01, 0x03}},
      {"length 101 is too long",
       {0x01, 0x65, 0x01, 0x04, 0x53, 0x58},
       {PieceKind::bad_length, PieceKind::frame},
       {0x01, 0x65}},
      {"checksum off by one",
       {0x01, 0x04, 0x53, 0x59, 0x01, 0x04, 0x53, 0x58},
       {PieceKind::bad_checksum, PieceKind::frame},
       {0x01, 0x04, 0x53, 0x59}},
  };
  for (const Case& c : cases) {
    FrameAssembler a{milliseconds{50}};
    std::vector<ReceivedPiece> out;
    a.feed(c.stream, milliseconds{1}, out);
    ASSERT_EQ(out.size(), c.kinds.size()) << c.name;
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].kind, c.kinds[i]) << c.name;
    EXPECT_EQ(out[0].bytes, c.rejected) << c.name;
    EXPECT_EQ(out.back().bytes, kStatusTo1) << c.name;
  }
}

TEST_F(FrameAssemblerTest, LongestFrameOfHundredBytesIsAccepted) {
  Bytes frame{0x07, 100};
  // 97 payload bytes follow the two header bytes, which leaves room for the checksum as byte 100.
  // The sum is 7 + 100 + 97 * 120 = 11747, and the cast keeps 227.
  frame.resize(99, 'x');
  unsigned sum = 0;
  for (std::uint8_t b : frame) sum += b;
  frame.push_back(static_cast<std::uint8_t>(sum));
  feed(frame, milliseconds{1});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].kind, PieceKind::frame);
  EXPECT_EQ(pieces[0].bytes.size(), 100u);
}

// No expire() call is needed: the late feed itself reports the old two bytes first, then starts
// afresh with its own.
TEST_F(FrameAssemblerTest, SilenceLongerThanTheGapDropsThePartialFrame) {
  feed({0x01, 0x04}, milliseconds{0});
  feed(kStatusTo1, milliseconds{51});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].kind, PieceKind::incomplete);
  EXPECT_EQ(pieces[0].bytes, (Bytes{0x01, 0x04}));
  EXPECT_EQ(pieces[1].kind, PieceKind::frame);
}

// The limit is inclusive; together with the 51 ms case above this pins the boundary.
TEST_F(FrameAssemblerTest, SilenceOfExactlyTheGapKeepsTheFrame) {
  feed({0x01, 0x04}, milliseconds{0});
  feed({0x53, 0x58}, milliseconds{50});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].kind, PieceKind::frame);
}

TEST_F(FrameAssemblerTest, PartialFrameExpiresJustAfterTheGap) {
  feed({0x01, 0x04, 0x53}, milliseconds{10});
  ASSERT_TRUE(assembler.partial_expiry().has_value());
  // The last byte came at 10 ms and a gap of exactly 50 ms is still allowed, so the first instant
  // that is too late is 60 ms plus one nanosecond.
  EXPECT_EQ(*assembler.partial_expiry(), milliseconds{60} + SimTime{1});
  assembler.expire(milliseconds{60}, pieces);
  EXPECT_TRUE(pieces.empty());
  assembler.expire(*assembler.partial_expiry(), pieces);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].kind, PieceKind::incomplete);
  EXPECT_FALSE(assembler.holds_partial_frame());
}

}  // namespace
}  // namespace orvane_sim
