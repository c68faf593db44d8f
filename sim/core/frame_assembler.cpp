#include "core/frame_assembler.h"

#include "core/wire_format.h"

namespace orvane_sim {

void FrameAssembler::feed(std::span<const std::uint8_t> bytes, SimTime at,
                          std::vector<ReceivedPiece>& out) {
  if (bytes.empty()) return;
  // A gap inside a frame means the sender stopped: what came before cannot be finished now.
  if (!pending_.empty() && at - last_byte_at_ > gap_allowance_) {
    out.push_back({PieceKind::incomplete, std::move(pending_), last_byte_at_});
    pending_.clear();
  }
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  last_byte_at_ = at;
  cut_frames(at, out);
}

void FrameAssembler::expire(SimTime now, std::vector<ReceivedPiece>& out) {
  if (pending_.empty() || now - last_byte_at_ <= gap_allowance_) return;
  out.push_back({PieceKind::incomplete, std::move(pending_), last_byte_at_});
  pending_.clear();
}

std::optional<SimTime> FrameAssembler::partial_expiry() const {
  if (pending_.empty()) return std::nullopt;
  // The first instant at which the silence is strictly longer than the allowance.
  return last_byte_at_ + gap_allowance_ + SimTime{1};
}

void FrameAssembler::cut_frames(SimTime at, std::vector<ReceivedPiece>& out) {
  std::vector<std::uint8_t> skipped;
  std::size_t start = 0;
  while (pending_.size() - start >= 2) {
    const std::size_t length = pending_[start + 1];
    if (length < kShortestFrame || length > kLongestFrame) {
      // No frame can start here; try the next byte as an address.
      skipped.push_back(pending_[start]);
      ++start;
      continue;
    }
    if (pending_.size() - start < length) break;
    if (!skipped.empty()) {
      out.push_back({PieceKind::bad_length, std::move(skipped), at});
      skipped.clear();
    }
    std::span<const std::uint8_t> candidate(pending_.data() + start, length);
    const bool sum_ok = additive_checksum(candidate.first(length - 1)) == candidate.back();
    out.push_back({sum_ok ? PieceKind::frame : PieceKind::bad_checksum,
                   std::vector<std::uint8_t>(candidate.begin(), candidate.end()), at});
    start += length;
  }
  if (!skipped.empty()) out.push_back({PieceKind::bad_length, std::move(skipped), at});
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
}

}  // namespace orvane_sim
