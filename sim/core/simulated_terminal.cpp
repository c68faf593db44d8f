/*
 * Plays one terminal's memory: execute picks a handler by the first payload byte, and the handler
 * reads or changes the clock, mode, settings or persons and returns an outcome with the acceptance
 * and any upload bytes. Persons are kept as two halves under their number in an ordered map, so a
 * full upload runs in ascending number order. Time comes in from the caller, and stamps and status
 * read the clock at that instant. A refused command leaves the state as it was.
 */
#include "core/simulated_terminal.h"

#include <algorithm>

#include "core/status_record.h"

namespace orvane_sim {

namespace {

std::string letter_text(std::uint8_t letter) {
  if (letter >= 0x20 && letter < 0x7F) return std::string("'") + static_cast<char>(letter) + "'";
  static const char* hex = "0123456789ABCDEF";
  return std::string("0x") + hex[letter >> 4] + hex[letter & 0xF];
}

// "P" followed by a person number (blanks around it allowed) asks for that one person.
std::optional<std::uint16_t> requested_person(std::span<const std::uint8_t> payload) {
  // Index 0 holds the letter, so the scan starts behind it.
  std::size_t i = 1;
  while (i < payload.size() && payload[i] == ' ') ++i;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (i < payload.size() && payload[i] >= '0' && payload[i] <= '9') {
    value = value * 10 + (payload[i] - '0');
    // Tested after each digit, so value never exceeds 655359 and cannot overflow 32 bits; 65535
    // passes and 65536 does not.
    if (value > 0xFFFF) return std::nullopt;
    ++i;
    ++digits;
  }
  while (i < payload.size() && payload[i] == ' ') ++i;
  // "P" alone or "P12x" gives nullopt, which upload_records takes as a request for all persons.
  if (digits == 0 || i != payload.size()) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The date-and-time stamp of a record: BCD YY MM DD hh mm of the terminal clock.
std::array<std::uint8_t, 5> record_stamp(const ClockFields& t) {
  return {to_bcd(t.year2), to_bcd(t.month), to_bcd(t.day), to_bcd(t.hour), to_bcd(t.minute)};
}

void append_person(const StoredPerson& p, bool with_stamp, std::vector<std::uint8_t>& out) {
  // The first half goes out before the second, and a half that was not written adds no bytes.
  if (p.first) append_upload_record(*p.first, with_stamp, out);
  if (p.second) append_upload_record(*p.second, with_stamp, out);
}

}  // namespace

SimulatedTerminal::SimulatedTerminal(const TerminalSetup& setup, const TerminalProfile& profile,
                                     const ClockFields& clock, SimTime now)
    : address_(setup.address), mode_(setup.mode), profile_(profile), clock_(clock, now) {
  // The address is promoted to int, so 1 gives the digit and not a control character. The longest
  // result, with 255, has 14 characters and fits the 16-byte name field of the status record.
  if (profile_.name.empty()) profile_.name = "ORVANE SIM " + std::to_string(address_);
  // Made-up persons, each different, so a full upload can be had without writing them first.
  const std::uint32_t preload = std::min(profile_.preload_persons, profile_.capacity);
  for (std::uint32_t n = 0; n < preload; ++n) {
    PersonHalf half;
    half.command = 'R';
    half.number = static_cast<std::uint16_t>(n);
    // The last two bytes carry the person number: person 258 gets card CAFE0102.
    half.card = {0xCA, 0xFE, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    // 'F' is 0x46, so bit 7 is clear and the meal bytes count as meal codes.
    half.flags = 'F';
    for (std::size_t i = 0; i < half.meals.size(); ++i) {
      // Values stay within 0 to 95 and shift from person to person: person 0 starts 0, 5, 10 and
      // person 1 starts 7, 12, 17.
      half.meals[i] = static_cast<std::uint8_t>((n * 7 + i * 5) % 96);
    }
    half.stamp = record_stamp(clock_.read(now));
    persons_[half.number].first = half;
  }
}

// Handlers get the whole payload, letter included, so their offsets count from the letter. Only
// the record, settings and clock handlers can return accepted as false.
CommandOutcome SimulatedTerminal::execute(std::span<const std::uint8_t> payload, SimTime now) {
  // Must come before the switch, which reads payload[0]; change_mode also relies on at least one
  // byte.
  if (payload.empty()) return {true, false, {}, "empty payload, nothing to do"};
  switch (payload[0]) {
    case 'A':
      return {true, false, {}, "poll"};
    case 'R':
    case 'X':
    case 'r':
    case 'q':
      return store_record(payload, now);
    case 'c':
      return store_settings(payload);
    case 'T':
      return set_clock(payload, now);
    case 'O':
      return change_mode(payload);
    case 'C':
      // The PC allows 3 s after 'C': the terminal erases its person memory.
      persons_.clear();
      return {true, false, {}, "'C': person memory erased"};
    case 'S':
      return upload_status(now);
    case 'P':
    case 'Y':
      return upload_records(payload);
    default:
      // Anything else (the PC's 'E' repeat marker among them) is taken and ignored.
      return {true, false, {}, letter_text(payload[0]) + ": acknowledged, no action"};
  }
}

std::optional<std::array<std::uint16_t, 6>> SimulatedTerminal::settings_for(
    std::string_view key) const {
  // find leaves the map unchanged for an unknown key, where operator[] would add an entry; it
  // would not compile in this const method either.
  const auto it = settings_.find(std::string(key));
  if (it == settings_.end()) return std::nullopt;
  return it->second;
}

CommandOutcome SimulatedTerminal::store_record(std::span<const std::uint8_t> payload, SimTime now) {
  const std::string letter = letter_text(payload[0]);
  std::optional<PersonHalf> half = decode_record_command(payload);
  if (!half) {
    return {false,
            false,
            {},
            letter + ": refused, payload of " + std::to_string(payload.size()) + " bytes"};
  }
  // Has to come before the map access below, whose operator[] creates the entry. With capacity
  // 2500, number 2499 is stored and 2500 refused.
  if (half->number >= profile_.capacity) {
    return {false,
            false,
            {},
            letter + ": refused, person " + std::to_string(half->number) + " beyond the capacity " +
                std::to_string(profile_.capacity)};
  }
  // The decoder leaves the stamp at zero. It is fixed here at the time of writing, so a later 'T'
  // does not alter records already stored.
  half->stamp = record_stamp(clock_.read(now));
  StoredPerson& person = persons_[half->number];
  const std::uint16_t number = half->number;
  if (half->command == 'R' || half->command == 'X') {
    // A first half starts the person afresh; a split command sends its second half next.
    person.first = *half;
    // Otherwise a person rewritten with a first half alone would still upload the old entries 15
    // to 28.
    person.second.reset();
  } else {
    // The first half is left alone, and need not exist: a person may consist of a second half
    // only.
    person.second = *half;
  }
  return {true, false, {}, letter + ": person " + std::to_string(number) + " stored"};
}

CommandOutcome SimulatedTerminal::set_clock(std::span<const std::uint8_t> payload, SimTime now) {
  const std::optional<ClockFields> value = parse_set_time(payload);
  if (!value) return {false, false, {}, "'T': refused, not a valid YYMMDDWWhhmmss"};
  clock_.set(*value, now);
  return {true, false, {}, "'T': clock set"};
}

CommandOutcome SimulatedTerminal::store_settings(std::span<const std::uint8_t> payload) {
  // One letter, four key bytes and six two-byte values: 1 + 4 + 12 = 17.
  if (payload.size() != 17) {
    return {
        false, false, {}, "'c': refused, payload of " + std::to_string(payload.size()) + " bytes"};
  }
  const std::string key(payload.begin() + 1, payload.begin() + 5);
  std::array<std::uint16_t, 6> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    // High byte first: 0x01 0x2C gives 300. The last value takes bytes 15 and 16.
    values[i] = static_cast<std::uint16_t>(payload[5 + 2 * i] << 8 | payload[6 + 2 * i]);
  }
  settings_[key] = values;
  return {true, false, {}, "'c': settings stored"};
}

CommandOutcome SimulatedTerminal::change_mode(std::span<const std::uint8_t> payload) {
  // The view borrows the payload's bytes without the letter, so it must not outlive the call.
  const std::string_view argument(reinterpret_cast<const char*>(payload.data()) + 1,
                                  payload.size() - 1);
  if (argument == "00") {
    mode_ = TerminalMode::master;
    return {true, false, {}, "'O00': now MASTER"};
  }
  if (argument == "11") {
    mode_ = TerminalMode::slave;
    return {true, false, {}, "'O11': now SLAVE"};
  }
  // Still accepted, so the sender gets no sign that an argument such as "01" had no effect.
  return {true, false, {}, "'O': unknown mode, unchanged"};
}

CommandOutcome SimulatedTerminal::upload_status(SimTime now) const {
  // Keys of 16 bits allow 65536 persons, one more than the count field can hold; the cap keeps a
  // full map from being reported as 0.
  const auto record = encode_status_record(
      clock_.read(now), mode_ == TerminalMode::master ? kStatusModeMaster : kStatusModeSlave,
      profile_.name, static_cast<std::uint16_t>(std::min<std::size_t>(persons_.size(), 0xFFFF)));
  return {true, true, std::vector<std::uint8_t>(record.begin(), record.end()), "'S': status"};
}

CommandOutcome SimulatedTerminal::upload_records(std::span<const std::uint8_t> payload) const {
  CommandOutcome out{true, true, {}, ""};
  const bool stamp = profile_.date_time_records;
  // Empty for 'Y' as well as for 'P' without a usable number, and both lead to the full upload.
  const std::optional<std::uint16_t> one =
      payload[0] == 'P' ? requested_person(payload) : std::nullopt;
  if (one) {
    const auto it = persons_.find(*one);
    // A number that is not stored still yields an accepted data command, with an empty upload.
    if (it != persons_.end()) append_person(it->second, stamp, out.upload);
    out.note = "'P': person " + std::to_string(*one);
  } else {
    for (const auto& [number, person] : persons_) append_person(person, stamp, out.upload);
    out.note = letter_text(payload[0]) + ": all records";
  }
  return out;
}

}  // namespace orvane_sim
