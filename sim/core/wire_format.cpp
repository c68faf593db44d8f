/*
 * Sums bytes modulo 256: the first three of kBeacon, 0x10, 0x04 and 0x55, give its last, 0x69.
 */
#include "core/wire_format.h"

namespace orvane_sim {

std::uint8_t additive_checksum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return static_cast<std::uint8_t>(sum & 0xFFu);
}

}  // namespace orvane_sim
