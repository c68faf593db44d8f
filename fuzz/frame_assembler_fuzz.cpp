// Any bytes received by the simulated terminals, cut into reads at any points and times: the
// frame assembler of orvane-sim.
//
// The input is a sequence of reads, each a header byte and then its bytes: the header's low six
// bits are the read's length (0 to 63), its top two bits the time since the read before (0: the
// same instant, 1: 1 ms, 2: exactly the gap allowance, 3: just over it, with the assembler asked
// to give up a partial frame first). A header whose bytes run past the end takes what is left.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/frame_assembler.h"
#include "core/wire_format.h"
#include "fuzz/fuzz_support.h"

namespace {

using orvane_sim::FrameAssembler;
using orvane_sim::PieceKind;
using orvane_sim::ReceivedPiece;
using orvane_sim::SimTime;

constexpr SimTime kGap = std::chrono::milliseconds{50};

void CheckPiece(const ReceivedPiece& piece) {
  FUZZ_CHECK(!piece.bytes.empty());
  if (piece.kind != PieceKind::frame && piece.kind != PieceKind::bad_checksum) return;
  // A frame, right or wrong, is exactly as long as its length byte says.
  FUZZ_CHECK(piece.bytes.size() >= orvane_sim::kShortestFrame &&
             piece.bytes.size() <= orvane_sim::kLongestFrame);
  FUZZ_CHECK(piece.bytes[1] == piece.bytes.size());
  const std::span<const uint8_t> body(piece.bytes.data(), piece.bytes.size() - 1);
  FUZZ_CHECK((orvane_sim::additive_checksum(body) == piece.bytes.back()) ==
             (piece.kind == PieceKind::frame));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrameAssembler assembler(kGap);
  std::vector<ReceivedPiece> pieces;
  std::vector<uint8_t> fed;
  SimTime now{1'000'000'000};

  for (size_t i = 0; i < size;) {
    const uint8_t header = data[i++];
    const size_t length = std::min<size_t>(header & 0x3F, size - i);
    switch (header >> 6) {
      case 0:
        break;
      case 1:
        now += std::chrono::milliseconds{1};
        break;
      case 2:
        now += kGap;
        break;
      default:
        now += kGap + SimTime{1};
        assembler.expire(now, pieces);
        break;
    }
    const std::span<const uint8_t> read(data + i, length);
    assembler.feed(read, now, pieces);
    fed.insert(fed.end(), read.begin(), read.end());
    i += length;
  }
  assembler.expire(now + kGap + SimTime{1}, pieces);
  FUZZ_CHECK(!assembler.holds_partial_frame());

  // Every byte received comes out exactly once, in line order, as a frame or as bytes thrown
  // away for a reason.
  std::vector<uint8_t> out;
  for (const ReceivedPiece& piece : pieces) {
    CheckPiece(piece);
    out.insert(out.end(), piece.bytes.begin(), piece.bytes.end());
  }
  FUZZ_CHECK(out == fed);
  return 0;
}
