#pragma once

// Test-side helpers that build what the PC would send, written from the wire layout and kept
// apart from the simulator's own code.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane_sim::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes text_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// address, payload length + 3, payload, sum of all bytes before
inline Bytes frame(std::uint8_t address, const Bytes& payload) {
  Bytes f{address, static_cast<std::uint8_t>(payload.size() + 3)};
  f.insert(f.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  for (std::uint8_t b : f) sum += b;
  f.push_back(static_cast<std::uint8_t>(sum));
  return f;
}

// A 40-byte record payload: letter, number (high byte first), 8 head characters, flags,
// 14 meal bytes, 14 text bytes.
inline Bytes record_payload(char letter, std::uint16_t number, std::string_view head8,
                            std::uint8_t flags, std::uint8_t first_meal,
                            std::string_view text14 = "NOVAK JAN     ") {
  Bytes p{static_cast<std::uint8_t>(letter), static_cast<std::uint8_t>(number >> 8),
          static_cast<std::uint8_t>(number & 0xFF)};
  p.insert(p.end(), head8.begin(), head8.end());
  p.push_back(flags);
  for (int i = 0; i < 14; ++i) p.push_back(static_cast<std::uint8_t>(first_meal + i));
  p.insert(p.end(), text14.begin(), text14.end());
  return p;
}

}  // namespace orvane_sim::testing
