/*
 * Translates between a person's record commands on the wire and the records sent back in an
 * upload. decode_record_command settles letter and length before it reads any further offset, so
 * the fixed indexes stay inside the payload. append_upload_record later writes the kept half in
 * another layout, without the display text and the credit mark. Both keep no state, and both put
 * the high byte of a word first.
 */
#include "core/person_record.h"

#include <algorithm>

namespace orvane_sim {

namespace {

// A character that is not a hexadecimal digit counts as 0, as a terminal would read a blank.
std::uint8_t hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return 0;
}

void append_word(std::uint16_t word, std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(word >> 8));
  out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

}  // namespace

std::optional<PersonHalf> decode_record_command(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  const std::uint8_t letter = payload[0];
  if (letter != 'R' && letter != 'X' && letter != 'r' && letter != 'q') return std::nullopt;
  // Only 'X' has a longer form: 43 bytes with 'R' leave this false and fail the length test that
  // follows.
  const bool credit = letter == 'X' && payload.size() == kRecordPayloadWithCredit;
  if (payload.size() != kRecordPayload && !credit) return std::nullopt;

  PersonHalf half;
  half.command = letter;
  half.number = static_cast<std::uint16_t>(payload[1] << 8 | payload[2]);
  for (std::size_t i = 0; i < half.card.size(); ++i) {
    // High digit first: '3' and 'A' at payload bytes 3 and 4 give card[0] = 0x3A; the last pair is
    // bytes 9 and 10.
    half.card[i] = static_cast<std::uint8_t>(hex_value(payload[3 + 2 * i]) << 4 |
                                             hex_value(payload[4 + 2 * i]));
  }
  half.flags = payload[11];
  std::copy_n(payload.begin() + 12, half.meals.size(), half.meals.begin());
  std::copy_n(payload.begin() + 26, half.text.size(), half.text.begin());
  if (credit) {
    half.credit_mark = payload[40];
    half.credit = static_cast<std::uint16_t>(payload[41] << 8 | payload[42]);
  }
  return half;
}

std::uint8_t upload_letter(std::uint8_t command) {
  return command == 'X' ? 'Z' : command;
}

void append_upload_record(const PersonHalf& half, bool with_stamp, std::vector<std::uint8_t>& out) {
  out.push_back(upload_letter(half.command));
  append_word(half.number, out);
  out.insert(out.end(), half.card.begin(), half.card.end());
  out.push_back(half.flags);
  out.insert(out.end(), half.meals.begin(), half.meals.end());
  // The stamp goes before the credit word, so the last two bytes are the credit in both record
  // sizes.
  if (with_stamp) out.insert(out.end(), half.stamp.begin(), half.stamp.end());
  // The two closing bytes, which the PC does not show, carry the credit of a 'Z' person.
  append_word(half.credit, out);
}

}  // namespace orvane_sim
