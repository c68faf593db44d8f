/*
 * Turns the raw bytes of an uploaded status record into a TerminalStatus; a bad clock only leaves
 * ClockValid false, while a wrong length or first letter rejects the whole record.
 */
#include "terminal/status_record.h"

namespace {

// A BCD byte as 0..99, or -1 when a nibble is not a decimal digit.
int FromBcd(uint8_t byte) {
  const int high = byte >> 4;
  const int low = byte & 0x0F;
  return high > 9 || low > 9 ? -1 : high * 10 + low;
}

}  // namespace

std::optional<TerminalStatus> DecodeStatusRecord(const uint8_t* bytes, size_t length) {
  // The length is tested first, so bytes[0] and the fixed offsets up to 26 below stay inside the
  // buffer.
  if (length < static_cast<size_t>(kStatusRecordSize) || bytes[0] != 'S') return std::nullopt;
  TerminalStatus status;
  size_t end = 9;
  while (end < 25 && bytes[end] != 0) ++end;
  status.Name.assign(reinterpret_cast<const char*>(bytes + 9), end - 9);
  while (!status.Name.empty() && status.Name.back() == ' ') status.Name.pop_back();
  status.Master = bytes[8] == 0x00;
  status.Persons = (bytes[25] << 8) | bytes[26];

  // Byte 4, the weekday, is skipped. A bad nibble gives -1, which fails every lower bound below.
  const int year = FromBcd(bytes[1]), month = FromBcd(bytes[2]), day = FromBcd(bytes[3]);
  const int hour = FromBcd(bytes[5]), minute = FromBcd(bytes[6]), second = FromBcd(bytes[7]);
  status.ClockValid = year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
                      hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
                      second <= 59;
  if (status.ClockValid) {
    // Years count from 2000: BCD 0x24 reads as 24 and gives 124, which is 2024.
    status.Clock.tm_year = 100 + year;
    status.Clock.tm_mon = month - 1;
    status.Clock.tm_mday = day;
    status.Clock.tm_hour = hour;
    status.Clock.tm_min = minute;
    status.Clock.tm_sec = second;
    // Negative leaves it to mktime to work out whether daylight saving applies.
    status.Clock.tm_isdst = -1;
  }
  return status;
}
