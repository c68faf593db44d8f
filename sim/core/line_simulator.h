#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/fault_plan.h"
#include "core/frame_assembler.h"
#include "core/line_event.h"
#include "core/sim_time.h"
#include "core/simulated_terminal.h"

namespace orvane_sim {

struct LineTiming {
  std::uint32_t baud = 19200;
  std::uint32_t bits_per_byte = 10;  // start, 8 data, stop; 11 with a parity bit
  std::chrono::milliseconds beacon_period{50};
  std::chrono::microseconds answer_delay{1000};  // last frame byte to the start of the answer
  // After an upload the MASTER keeps quiet this long, so that the PC has ended the upload on
  // silence (its MasterWaitMs) before the beacon comes; a beacon sooner would end up in the data.
  std::chrono::milliseconds upload_quiet{160};
  // The PC's wait for the first upload byte: an empty upload is quiet for this long as well.
  std::chrono::milliseconds first_byte_wait{200};
  // A silence longer than this inside a frame makes the terminal forget the partial frame.
  std::chrono::milliseconds frame_gap{50};
  // The PC's receiver as a 16550-type UART hands bytes on: in groups of this many, or once
  // no byte has come for four byte times. 1: every byte the instant it is complete.
  std::uint32_t receiver_fifo = 1;

  // Time `count` bytes take on the wire, exact to the nanosecond.
  SimTime wire_time(std::uint64_t count) const;
};

// One RS-485 line with its terminals. Bytes and the current time go in; bytes to put on the wire,
// each with the instant its last bit leaves, come out. Nothing here sleeps or reads a clock, so
// the whole exchange can be checked at exact instants.
class LineSimulator {
 public:
  LineSimulator(const LineTiming& timing, const FaultPlan& faults, const TerminalProfile& profile,
                const std::vector<TerminalSetup>& terminals, const ClockFields& clock,
                SimTime start);

  // Bytes from the PC that arrived at `at`.
  void receive(std::span<const std::uint8_t> bytes, SimTime at);
  // Runs what is due by `now`: a partial frame given up, a beacon, a noise burst.
  void advance(SimTime now);
  // Bytes whose transmission has ended by `now`, in line order.
  std::vector<std::uint8_t> take_due_output(SimTime now);
  // The next instant at which advance() or take_due_output() has work; empty when only received
  // bytes can cause any.
  std::optional<SimTime> next_event() const;

  // The rate the PC's port runs at (0: the line's). At another rate than the line's, as with
  // real UARTs, the terminals make nothing of what the PC sends (it is captured as wrong-baud)
  // and the PC reads garbage in place of what they send: bytes that form no frame, never an
  // acknowledgment or a beacon.
  void set_pc_baud(std::uint32_t baud) { pc_baud_ = baud; }
  bool baud_mismatch() const { return pc_baud_ != 0 && pc_baud_ != timing_.baud; }

  void set_event_sink(std::function<void(const LineEvent&)> sink) { sink_ = std::move(sink); }
  SimulatedTerminal* terminal(std::uint8_t address);

 private:
  struct ScheduledByte {
    std::uint8_t byte;
    SimTime due;
  };

  void take_piece(ReceivedPiece& piece);
  void answer_frame(SimulatedTerminal& terminal, std::uint32_t frame_number, ReceivedPiece& piece);
  void transmit(std::span<const std::uint8_t> bytes, SimTime earliest);
  void emit(LineEvent event);
  bool silenced(SimTime now) const;
  bool line_idle(SimTime now) const;
  const SimulatedTerminal* master() const;
  SimTime next_beacon_at() const;
  std::optional<SimTime> not_silenced_from(SimTime t) const;
  std::uint8_t noise_byte();

  LineTiming timing_;
  FaultPlan faults_;
  FrameAssembler assembler_;
  std::vector<SimulatedTerminal> terminals_;
  std::function<void(const LineEvent&)> sink_;

  std::deque<ScheduledByte> output_;
  std::vector<std::uint8_t> receiver_;  // complete on the wire, not yet handed to the PC
  SimTime receiver_last_;               // when the newest of them was complete
  SimTime transmitter_free_at_;
  SimTime last_activity_;  // last byte received, or end of the last answer sent
  SimTime last_beacon_start_;
  SimTime quiet_until_;  // no beacon before this, after an upload
  SimTime next_noise_at_;
  std::optional<SimTime> silence_from_;
  std::optional<SimTime> silence_until_;  // empty with silence_from_ set: for ever
  std::uint32_t frames_ = 0;
  std::uint32_t uploads_ = 0;
  std::uint32_t noise_state_;
  std::uint32_t pc_baud_ = 0;
};

}  // namespace orvane_sim
