#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane_sim {

// Payload sizes of the record commands: 40 bytes, and 43 for 'X' when the PC sends a credit.
inline constexpr std::size_t kRecordPayload = 40;
inline constexpr std::size_t kRecordPayloadWithCredit = 43;

// Upload record sizes: without and with the date-and-time stamp.
inline constexpr std::size_t kUploadRecord = 24;
inline constexpr std::size_t kUploadRecordWithStamp = 29;

// One record command as the terminal keeps it: 'R' or 'X' write entries 1 to 14 of a person,
// 'r' or 'q' entries 15 to 28 of the same person.
struct PersonHalf {
  std::uint8_t command = 'R';  // the letter as it came on the wire: 'R', 'X', 'r' or 'q'
  std::uint16_t number = 0;
  // The eight head characters are the card number in hexadecimal; the terminal keeps it as four
  // bytes, which the PC's report prints back as the same eight digits.
  std::array<std::uint8_t, 4> card{};
  std::uint8_t flags = 0;  // bit 7: the meal bytes are raw, not meal codes
  std::array<std::uint8_t, 14> meals{};
  std::array<std::uint8_t, 14> text{};  // the name on the display; never uploaded
  std::uint8_t credit_mark = 0;         // payload byte 40 of a credited 'X'
  std::uint16_t credit = 0;             // credit word as sent (ones' complement when negative)
  std::array<std::uint8_t, 5> stamp{};  // terminal clock when written: BCD YY MM DD hh mm
};

// Decodes an 'R', 'X', 'r' or 'q' payload; empty when the letter or the length is wrong.
std::optional<PersonHalf> decode_record_command(std::span<const std::uint8_t> payload);

// The letter a half carries in an upload: 'X' (the PC's 'Q') comes back as 'Z'.
std::uint8_t upload_letter(std::uint8_t command);

// Appends the half's upload record, 24 bytes or, with the stamp, 29.
void append_upload_record(const PersonHalf& half, bool with_stamp, std::vector<std::uint8_t>& out);

}  // namespace orvane_sim
