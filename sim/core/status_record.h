#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/terminal_clock.h"

namespace orvane_sim {

inline constexpr std::size_t kStatusRecord = 27;

// Mode byte of the status record.
inline constexpr std::uint8_t kStatusModeMaster = 0x00;
inline constexpr std::uint8_t kStatusModeSlave = 0x01;

// The 'S' upload: 'S'; the clock as BCD YY MM DD WW hh mm ss; the mode byte; the terminal's
// name, 16 bytes padded with zeros; the number of persons stored, high byte first.
std::array<std::uint8_t, kStatusRecord> encode_status_record(const ClockFields& clock,
                                                             std::uint8_t mode_byte,
                                                             std::string_view name,
                                                             std::uint16_t persons);

}  // namespace orvane_sim
