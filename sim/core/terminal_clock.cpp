/*
 * Checks set-time commands and works out the clock's reading on demand. Nothing ticks: set keeps a
 * count of civil seconds, the weekday and the instant of setting, and read adds the whole seconds
 * passed since then and splits the sum into date and time. set checks nothing itself and relies on
 * fields in range, such as those parse_set_time returns.
 */
#include "core/terminal_clock.h"

#include <chrono>

namespace orvane_sim {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::int64_t kSecondsPerDay = 86400;

sys_days epoch() {
  return sys_days{std::chrono::year{2000} / 1 / 1};
}

// Clears ok on a non-digit and never sets it, so one flag gathers the faults of several calls. The
// caller must make sure that at + 1 is inside the text.
int two_digits(std::span<const std::uint8_t> text, std::size_t at, bool& ok) {
  const auto digit = [&](std::uint8_t c) {
    if (c < '0' || c > '9') ok = false;
    return c - '0';
  };
  return digit(text[at]) * 10 + digit(text[at + 1]);
}

// Rounds down where C++ division rounds toward zero: -1 / 86400 is 0, but here it is -1, so a
// second before midnight falls on the day before.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

std::optional<ClockFields> parse_set_time(std::span<const std::uint8_t> payload) {
  // The exact length also keeps two_digits in bounds, whose last read is byte 14.
  if (payload.size() != 15 || payload[0] != 'T') return std::nullopt;
  bool ok = true;
  ClockFields f;
  f.year2 = two_digits(payload, 1, ok);
  f.month = two_digits(payload, 3, ok);
  f.day = two_digits(payload, 5, ok);
  f.weekday = two_digits(payload, 7, ok);
  f.hour = two_digits(payload, 9, ok);
  f.minute = two_digits(payload, 11, ok);
  f.second = two_digits(payload, 13, ok);
  // Non-digits can give negative numbers, so this comes before the casts to unsigned.
  if (!ok) return std::nullopt;
  const year_month_day date{std::chrono::year{2000 + f.year2},
                            std::chrono::month{static_cast<unsigned>(f.month)},
                            std::chrono::day{static_cast<unsigned>(f.day)}};
  // ok() knows leap years: 29 February passes for year 24 and fails for 23.
  if (!date.ok() || f.weekday < 1 || f.weekday > 7 || f.hour > 23 || f.minute > 59 ||
      f.second > 59) {
    return std::nullopt;
  }
  return f;
}

std::uint8_t to_bcd(int value) {
  // 59 becomes 0x59; hundreds are dropped.
  return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

void TerminalClock::set(const ClockFields& value, SimTime at) {
  const sys_days date{std::chrono::year{2000 + value.year2} / static_cast<unsigned>(value.month) /
                      static_cast<unsigned>(value.day)};
  // 2 January 2000, 01:00:00 gives 1 * 86400 + 3600 = 90000.
  set_seconds_ = (date - epoch()).count() * kSecondsPerDay + value.hour * 3600 + value.minute * 60 +
                 value.second;
  set_weekday_ = value.weekday;
  set_at_ = at;
}

ClockFields TerminalClock::read(SimTime now) const {
  const std::int64_t elapsed = floor_div(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - set_at_).count(), 1'000'000'000);
  const std::int64_t seconds = set_seconds_ + elapsed;
  const std::int64_t day_number = floor_div(seconds, kSecondsPerDay);
  const std::int64_t second_of_day = seconds - day_number * kSecondsPerDay;
  const year_month_day date{epoch() + days{day_number}};

  ClockFields f;
  // Only two digits are kept, so 2100 reads as 00; 1999 gives -1, which the next line turns into
  // 99.
  f.year2 = (static_cast<int>(date.year()) - 2000) % 100;
  if (f.year2 < 0) f.year2 += 100;
  f.month = static_cast<int>(static_cast<unsigned>(date.month()));
  f.day = static_cast<int>(static_cast<unsigned>(date.day()));
  const std::int64_t days_on = day_number - floor_div(set_seconds_, kSecondsPerDay);
  // Weekday 7 read one day later: (6 + 1) % 7 = 0, plus 1 gives 1. The added 7 keeps the result in
  // range when days_on is negative.
  f.weekday = static_cast<int>(((set_weekday_ - 1 + days_on) % 7 + 7) % 7) + 1;
  f.hour = static_cast<int>(second_of_day / 3600);
  f.minute = static_cast<int>(second_of_day / 60 % 60);
  f.second = static_cast<int>(second_of_day % 60);
  return f;
}

}  // namespace orvane_sim
