/*
 * Packs clock, mode, name and person count into the fixed 27-byte record that answers 'S'.
 */
#include "core/status_record.h"

#include <algorithm>

namespace orvane_sim {

std::array<std::uint8_t, kStatusRecord> encode_status_record(const ClockFields& clock,
                                                             std::uint8_t mode_byte,
                                                             std::string_view name,
                                                             std::uint16_t persons) {
  // Zero-filled from the start, so a short name needs no padding step.
  std::array<std::uint8_t, kStatusRecord> r{};
  r[0] = 'S';
  r[1] = to_bcd(clock.year2);
  r[2] = to_bcd(clock.month);
  r[3] = to_bcd(clock.day);
  r[4] = to_bcd(clock.weekday);
  r[5] = to_bcd(clock.hour);
  r[6] = to_bcd(clock.minute);
  r[7] = to_bcd(clock.second);
  r[8] = mode_byte;
  // A longer name is cut, which keeps it off the count at r[25]; a name of 16 bytes has no closing
  // zero.
  const std::size_t n = std::min<std::size_t>(name.size(), 16);
  std::copy_n(name.begin(), n, r.begin() + 9);
  r[25] = static_cast<std::uint8_t>(persons >> 8);
  r[26] = static_cast<std::uint8_t>(persons & 0xFF);
  return r;
}

}  // namespace orvane_sim
