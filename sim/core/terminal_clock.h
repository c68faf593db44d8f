#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/sim_time.h"

namespace orvane_sim {

// The terminal's calendar as the set-time command carries it: two-digit year, weekday 1 = Monday
// to 7 = Sunday.
struct ClockFields {
  int year2 = 0;  // 00..99, years 2000..2099
  int month = 1;
  int day = 1;
  int weekday = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const ClockFields&) const = default;
};

// Reads a 'T' payload: "T" and fourteen digits YYMMDDWWhhmmss. Empty when the length, a digit or
// a field's range is wrong (a 30th of February included).
std::optional<ClockFields> parse_set_time(std::span<const std::uint8_t> payload);

// Two decimal digits in one byte, the way the terminal shows its clock.
std::uint8_t to_bcd(int value);

// A terminal's real-time clock: runs on from the value it was last set to. The weekday counts on
// from the one it was given, as a terminal that is told the weekday rather than working it out.
class TerminalClock {
 public:
  TerminalClock(const ClockFields& value, SimTime at) { set(value, at); }

  void set(const ClockFields& value, SimTime at);
  ClockFields read(SimTime now) const;

 private:
  std::int64_t set_seconds_ = 0;  // civil seconds since 2000-01-01 00:00:00
  int set_weekday_ = 1;
  SimTime set_at_{};
};

}  // namespace orvane_sim
