#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Bytes on the terminal line, seen from the terminal's side. Written from the wire format alone,
// not from the PC's encoder: a shared mistake could otherwise never show in a test.
namespace orvane_sim {

// The one byte with which a terminal accepts a frame.
inline constexpr std::uint8_t kAck = 0x06;
// Sent instead of kAck only when a fault plan asks the terminal to refuse a frame.
inline constexpr std::uint8_t kNak = 0x15;

// A MASTER terminal sends this when the PC may talk: a frame to address 0x10 with payload "U".
inline constexpr std::array<std::uint8_t, 4> kBeacon{0x10, 0x04, 0x55, 0x69};

// Frame: address, length, payload, checksum. The length counts the payload plus those three.
inline constexpr std::size_t kFrameOverhead = 3;
// The PC never sends an empty payload, and builds its frames in a 100-byte buffer.
inline constexpr std::size_t kShortestFrame = 4;
inline constexpr std::size_t kLongestFrame = 100;

// Payload letters the terminal acts on.
inline constexpr std::uint8_t kPollLetter = 'A';
inline constexpr std::uint8_t kStatusLetter = 'S';

// Additive checksum: the sum of the bytes, carries dropped.
std::uint8_t additive_checksum(std::span<const std::uint8_t> bytes);

}  // namespace orvane_sim
