#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sim_time.h"

namespace orvane_sim {

// What became of a piece of received data.
enum class FrameFate {
  acknowledged,      // executed and answered with 0x06
  refused,           // the terminal could not apply it and stayed silent
  nak_injected,      // fault plan: answered 0x15, not executed
  ignored_injected,  // fault plan: no answer, not executed
  silenced,          // fault plan: arrived while the line keeps quiet
  other_address,     // a good frame for an address no simulated terminal has
  bad_checksum,
  bad_length,
  incomplete,
  wrong_baud,  // sent at another rate than the line's: the terminals' UARTs read no bytes of it
};

struct LineEvent {
  SimTime at{};
  FrameFate fate = FrameFate::acknowledged;
  std::vector<std::uint8_t> bytes;
  std::uint32_t frame_number = 0;           // 0 for data that is not a frame for this line
  std::optional<std::size_t> upload_bytes;  // set for data commands that were answered
  std::string note;
};

std::string_view fate_name(FrameFate fate);

// One capture line: seconds since `origin`, the fate, the frame number, the bytes in hex and a
// note, e.g. "0.104321 ack #1 01 04 53 58 -- 'S': status; upload 27 bytes".
std::string format_capture_line(const LineEvent& event, SimTime origin);

}  // namespace orvane_sim
