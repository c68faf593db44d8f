// The status record a terminal uploads for 'S': the letter 'S', its clock as BCD YY MM DD WW
// hh mm ss, a mode byte, a 16-byte name (zero padded) and the number of persons it holds, high
// byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

constexpr int kStatusRecordSize = 27;

struct TerminalStatus {
  std::string Name;         // up to the first zero byte, trailing blanks dropped
  bool Master = false;      // mode byte 00
  int Persons = 0;
  bool ClockValid = false;  // every clock field is BCD within its range
  std::tm Clock{};          // the terminal's local time (tm_year from 1900, tm_mon from 0)
};

// Empty when the bytes are no status record (too short, or not starting with 'S').
std::optional<TerminalStatus> DecodeStatusRecord(const uint8_t* bytes, size_t length);
