#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/sim_time.h"

namespace orvane_sim {

enum class PieceKind {
  frame,         // length in range and checksum right
  bad_checksum,  // a whole frame by its length byte, but the sum does not match
  bad_length,    // bytes skipped because their length byte cannot start a frame
  incomplete,    // the line fell silent longer than the gap allowance in the middle of a frame
};

// What the assembler made of the received bytes: a frame, or bytes it threw away and why.
struct ReceivedPiece {
  PieceKind kind;
  std::vector<std::uint8_t> bytes;
  SimTime at;  // arrival of the last byte of the piece
};

// Cuts the received byte stream into frames, however the reads split it. A terminal has no
// start-of-frame marker to rely on: it trusts the length byte, drops a frame whose checksum
// fails as a whole, slides on by one byte when a length byte is impossible, and forgets a
// half-received frame after a silence longer than the gap allowance.
class FrameAssembler {
 public:
  explicit FrameAssembler(SimTime gap_allowance) : gap_allowance_(gap_allowance) {}

  // Bytes that arrived together at `at`; appends what they complete to `out`, in line order.
  void feed(std::span<const std::uint8_t> bytes, SimTime at, std::vector<ReceivedPiece>& out);

  // Gives up a partial frame whose gap allowance ended by `now`.
  void expire(SimTime now, std::vector<ReceivedPiece>& out);

  bool holds_partial_frame() const { return !pending_.empty(); }
  // When a partial frame will be given up, if one is held.
  std::optional<SimTime> partial_expiry() const;

 private:
  void cut_frames(SimTime at, std::vector<ReceivedPiece>& out);

  SimTime gap_allowance_;
  std::vector<std::uint8_t> pending_;
  SimTime last_byte_at_{};
};

}  // namespace orvane_sim
