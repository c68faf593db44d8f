/*
 * Simulates one half-duplex line on time supplied by the caller: received bytes are cut into
 * pieces, good frames are matched to a terminal, and answers are queued byte by byte with the
 * instant each is due. Data runs from receive() through take_piece() and answer_frame() to
 * transmit(); advance() sends beacons and noise through the same transmit(), so one transmitter
 * clock orders all output. take_due_output() drains that queue through a model of the PC's
 * receiver, and next_event() tells the caller when to come back.
 */
#include "core/line_simulator.h"

#include <utility>

#include <algorithm>

#include "core/wire_format.h"

namespace orvane_sim {

SimTime LineTiming::wire_time(std::uint64_t count) const {
  // Multiplies before dividing and rounds down once for the whole count: at 19200 baud and 10
  // bits, 4 bytes take 2083333 ns, not 4 times 520833.
  return SimTime{static_cast<std::int64_t>(count * bits_per_byte * 1'000'000'000ull / baud)};
}

LineSimulator::LineSimulator(const LineTiming& timing, const FaultPlan& faults,
                             const TerminalProfile& profile,
                             const std::vector<TerminalSetup>& terminals, const ClockFields& clock,
                             SimTime start)
    : timing_(timing),
      faults_(faults),
      assembler_(timing.frame_gap),
      transmitter_free_at_(start),
      // A MASTER sends its first beacon as soon as the line exists.
      last_activity_(start - timing.beacon_period),
      last_beacon_start_(start - timing.beacon_period),
      quiet_until_(start),
      next_noise_at_(start),
      noise_state_(faults.seed != 0 ? faults.seed : 1) {
  for (const TerminalSetup& setup : terminals)
    terminals_.emplace_back(setup, profile, clock, start);
  if (faults_.noise) next_noise_at_ = start + faults_.noise->every;
  // Frame numbers start at 1, so take_piece() can never match 0; a silence from the start has to
  // be set up here.
  if (faults_.silence && faults_.silence->after_frame == 0) {
    silence_from_ = start;
    if (faults_.silence->length.count() > 0) silence_until_ = start + faults_.silence->length;
  }
}

SimulatedTerminal* LineSimulator::terminal(std::uint8_t address) {
  for (SimulatedTerminal& t : terminals_) {
    if (t.address() == address) return &t;
  }
  return nullptr;
}

void LineSimulator::receive(std::span<const std::uint8_t> bytes, SimTime at) {
  if (bytes.empty()) return;
  // The stored instant may lie ahead of `at`, because answer_frame() sets it to the end of an
  // answer still being sent.
  last_activity_ = std::max(last_activity_, at);
  if (baud_mismatch()) {
    emit({at, FrameFate::wrong_baud, {bytes.begin(), bytes.end()}, 0, std::nullopt,
          "the PC sends at " + std::to_string(pc_baud_) + " baud, the line runs at " +
              std::to_string(timing_.baud)});
    return;
  }
  std::vector<ReceivedPiece> pieces;
  assembler_.feed(bytes, at, pieces);
  for (ReceivedPiece& piece : pieces) take_piece(piece);
}

void LineSimulator::advance(SimTime now) {
  // A stale partial frame has to go first, since line_idle() stays false while one is held.
  std::vector<ReceivedPiece> pieces;
  assembler_.expire(now, pieces);
  for (ReceivedPiece& piece : pieces) take_piece(piece);

  if (silenced(now) || !line_idle(now)) return;
  if (master() != nullptr && now >= next_beacon_at()) {
    transmit(kBeacon, now);
    last_beacon_start_ = now;
  }
  // The idle test is repeated because a beacon queued just above occupies the transmitter; the
  // burst then waits for a later call.
  if (faults_.noise && faults_.noise->length > 0 && now >= next_noise_at_ && line_idle(now)) {
    std::vector<std::uint8_t> burst(faults_.noise->length);
    for (std::uint8_t& b : burst) b = noise_byte();
    transmit(burst, now);
    next_noise_at_ = now + faults_.noise->every;
  }
}

std::vector<std::uint8_t> LineSimulator::take_due_output(SimTime now) {
  while (!output_.empty() && output_.front().due <= now) {
    receiver_.push_back(output_.front().byte);
    receiver_last_ = output_.front().due;
    output_.pop_front();
    // A full group ends the call even if more bytes are due. next_event() then reports an instant
    // already past, so the caller has to come back for the rest.
    if (receiver_.size() >= timing_.receiver_fifo) break;
  }
  if (receiver_.size() >= timing_.receiver_fifo || now >= receiver_last_ + timing_.wire_time(4)) {
    std::vector<std::uint8_t> due = std::exchange(receiver_, {});
    // Read at the wrong rate a byte falls apart: its high bits come out as a low nibble
    // under a high one of ones (never 0x06, never a beacon byte).
    if (baud_mismatch()) {
      // For example, 0x06 is read as 0xF0 and 0xA5 as 0xFA.
      for (std::uint8_t& byte : due) byte = static_cast<std::uint8_t>(0xF0 | (byte >> 4));
    }
    return due;
  }
  return {};
}

std::optional<SimTime> LineSimulator::next_event() const {
  std::optional<SimTime> next;
  const auto consider = [&next](std::optional<SimTime> t) {
    if (t && (!next || *t < *next)) next = t;
  };
  if (!output_.empty()) consider(output_.front().due);
  if (!receiver_.empty()) consider(receiver_last_ + timing_.wire_time(4));
  consider(assembler_.partial_expiry());
  // A beacon or a burst waits for a partial frame to finish or expire: that is an event already.
  if (!assembler_.holds_partial_frame()) {
    const SimTime free_at = transmitter_free_at_;
    // During an endless silence this yields no instant, so the beacon drops out of the search
    // instead of waking the caller for nothing.
    if (master() != nullptr) consider(not_silenced_from(std::max(next_beacon_at(), free_at)));
    if (faults_.noise && faults_.noise->length > 0) {
      consider(not_silenced_from(std::max(next_noise_at_, free_at)));
    }
  }
  return next;
}

void LineSimulator::take_piece(ReceivedPiece& piece) {
  LineEvent event{piece.at, FrameFate::acknowledged, {}, 0, std::nullopt, ""};
  switch (piece.kind) {
    case PieceKind::frame:
      break;
    case PieceKind::bad_checksum:
      event.fate = FrameFate::bad_checksum;
      break;
    case PieceKind::bad_length:
      event.fate = FrameFate::bad_length;
      break;
    case PieceKind::incomplete:
      event.fate = FrameFate::incomplete;
      break;
  }
  if (piece.kind != PieceKind::frame) {
    event.bytes = std::move(piece.bytes);
    emit(std::move(event));
    return;
  }
  SimulatedTerminal* addressee = terminal(piece.bytes[0]);
  if (addressee == nullptr) {
    event.fate = FrameFate::other_address;
    event.bytes = std::move(piece.bytes);
    emit(std::move(event));
    return;
  }
  // Only frames for a simulated terminal use up a number, and they do so even when silenced or
  // ignored, which keeps the fault plan's numbering steady.
  const std::uint32_t number = ++frames_;
  answer_frame(*addressee, number, piece);
  // The line falls quiet only after the chosen frame has had its answer.
  if (faults_.silence && faults_.silence->after_frame == number) {
    // The answer is already queued and still goes out. A second frame from the same read carries
    // the same instant and is silenced.
    silence_from_ = piece.at;
    silence_until_.reset();
    if (faults_.silence->length.count() > 0) silence_until_ = piece.at + faults_.silence->length;
  }
}

void LineSimulator::answer_frame(SimulatedTerminal& addressee, std::uint32_t number,
                                 ReceivedPiece& piece) {
  LineEvent event{piece.at, FrameFate::acknowledged, piece.bytes, number, std::nullopt, ""};
  const SimTime answer_at = piece.at + timing_.answer_delay;
  // The order sets the precedence: silence beats ignore, and ignore beats refuse when both name
  // the same frame. None of the three reaches execute(), so the terminal's state stays as it was.
  if (silenced(piece.at)) {
    event.fate = FrameFate::silenced;
  } else if (faults_.ignore.contains(number)) {
    event.fate = FrameFate::ignored_injected;
  } else if (faults_.refuse.contains(number)) {
    event.fate = FrameFate::nak_injected;
    const std::uint8_t nak = kNak;
    transmit({&nak, 1}, answer_at);
    last_activity_ = transmitter_free_at_;
  } else {
    const std::span<const std::uint8_t> payload(piece.bytes.data() + 2,
                                                piece.bytes.size() - kFrameOverhead);
    // Has to be read before execute(), which may change the mode.
    const bool was_master = addressee.mode() == TerminalMode::master;
    CommandOutcome outcome = addressee.execute(payload, piece.at);
    event.note = std::move(outcome.note);
    if (!outcome.accepted) {
      event.fate = FrameFate::refused;
      // Leaves before the upload count, so a refused data command does not use up an upload
      // number.
      emit(std::move(event));
      return;
    }
    if (!was_master && addressee.mode() == TerminalMode::master) {
      // One MASTER to a line: the one told to lead takes over the beacon.
      for (SimulatedTerminal& other : terminals_) {
        if (&other != &addressee) other.set_mode(TerminalMode::slave);
      }
    }
    // The 0x06 and the upload go out as one block, paced from one start instant.
    std::vector<std::uint8_t> answer{kAck};
    if (outcome.data_command) {
      const std::uint32_t upload = ++uploads_;
      std::vector<std::uint8_t>& data = outcome.upload;
      if (faults_.wrong_length.contains(upload)) data.push_back(0x00);
      if (faults_.beacon_after_upload.contains(upload)) {
        data.insert(data.end(), kBeacon.begin(), kBeacon.end());
      }
      // Counts the injected extra byte and beacon too, but not the 0x06: 27 data bytes with a
      // wrong-length fault are captured as 28.
      event.upload_bytes = data.size();
      answer.insert(answer.end(), data.begin(), data.end());
    }
    transmit(answer, answer_at);
    if (outcome.data_command) {
      // A size of 1 means the 0x06 went out alone. With the default timing the beacon is then held
      // back 200 + 160 = 360 ms from its end, against 160 ms after an upload with data.
      const SimTime quiet_from = answer.size() == 1 ? transmitter_free_at_ + timing_.first_byte_wait
                                                    : transmitter_free_at_;
      quiet_until_ = std::max(quiet_until_, quiet_from + timing_.upload_quiet);
    }
    last_activity_ = transmitter_free_at_;
  }
  emit(std::move(event));
}

void LineSimulator::transmit(std::span<const std::uint8_t> bytes, SimTime earliest) {
  // Starting no earlier than the end of the previous block keeps output_ sorted by due time, which
  // take_due_output() and next_event() rely on when they look only at the front.
  const SimTime start = std::max(earliest, transmitter_free_at_);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each instant is worked out from the block's start, so rounding does not add up from byte to
    // byte.
    output_.push_back({bytes[i], start + timing_.wire_time(i + 1)});
  }
  transmitter_free_at_ = start + timing_.wire_time(bytes.size());
}

void LineSimulator::emit(LineEvent event) {
  if (sink_) sink_(event);
}

bool LineSimulator::silenced(SimTime now) const {
  if (!silence_from_ || now < *silence_from_) return false;
  // The end is exclusive: at *silence_until_ itself the line may speak again, which is why
  // not_silenced_from() can return that very instant.
  return !silence_until_ || now < *silence_until_;
}

std::optional<SimTime> LineSimulator::not_silenced_from(SimTime t) const {
  if (!silenced(t)) return t;
  if (!silence_until_) return std::nullopt;
  return *silence_until_;
}

bool LineSimulator::line_idle(SimTime now) const {
  // Half-duplex: nothing is started while the terminal still transmits or a frame is coming in.
  return transmitter_free_at_ <= now && !assembler_.holds_partial_frame();
}

const SimulatedTerminal* LineSimulator::master() const {
  for (const SimulatedTerminal& t : terminals_) {
    if (t.mode() == TerminalMode::master) return &t;
  }
  return nullptr;
}

SimTime LineSimulator::next_beacon_at() const {
  // The latest of three limits wins. If an upload's answer ends at 100 ms, the activity limit is
  // 150 ms but the quiet time moves the beacon to 260 ms with the default timing.
  return std::max({last_beacon_start_ + timing_.beacon_period,
                   last_activity_ + timing_.beacon_period, quiet_until_});
}

// The state must not be 0, which these shifts would map to 0 for ever; the constructor therefore
// replaces a zero seed with 1.
std::uint8_t LineSimulator::noise_byte() {
  // xorshift32: cheap, and the same seed gives the same noise on every run.
  noise_state_ ^= noise_state_ << 13;
  noise_state_ ^= noise_state_ >> 17;
  noise_state_ ^= noise_state_ << 5;
  return static_cast<std::uint8_t>(noise_state_ >> 24);
}

}  // namespace orvane_sim
