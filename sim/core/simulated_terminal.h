#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/person_record.h"
#include "core/sim_time.h"
#include "core/terminal_clock.h"

namespace orvane_sim {

enum class TerminalMode { master, slave };

struct TerminalSetup {
  std::uint8_t address = 1;
  TerminalMode mode = TerminalMode::slave;
};

// What every terminal on the simulated line shares.
struct TerminalProfile {
  std::uint32_t capacity = 2500;      // persons 0 .. capacity-1 can be stored
  bool date_time_records = false;     // 29-byte upload records with the stamp
  std::string name;                   // status text; empty gives "ORVANE SIM <address>"
  std::uint32_t preload_persons = 0;  // persons 0 .. n-1 stored at start, for demos and benchmarks
};

// How a terminal takes a frame meant for it.
struct CommandOutcome {
  // False when the terminal cannot apply a record or clock command (wrong size, person number
  // beyond the capacity, impossible date): it stays silent, so the PC repeats or reports it
  // instead of believing the data was stored.
  bool accepted = true;
  bool data_command = false;         // 'S', 'P' or 'Y': an upload follows the acknowledgment
  std::vector<std::uint8_t> upload;  // raw upload bytes, possibly none
  std::string note;                  // one line for the capture file and the log
};

struct StoredPerson {
  std::optional<PersonHalf> first;   // entries 1 to 14, written with 'R' or 'X'
  std::optional<PersonHalf> second;  // entries 15 to 28, written with 'r' or 'q'
};

// One terminal's memory and behaviour, without any notion of the wire's timing.
class SimulatedTerminal {
 public:
  SimulatedTerminal(const TerminalSetup& setup, const TerminalProfile& profile,
                    const ClockFields& clock, SimTime now);

  // Runs the payload of a well-formed frame addressed to this terminal.
  CommandOutcome execute(std::span<const std::uint8_t> payload, SimTime now);

  std::uint8_t address() const { return address_; }
  TerminalMode mode() const { return mode_; }
  void set_mode(TerminalMode mode) { mode_ = mode; }
  ClockFields clock_at(SimTime now) const { return clock_.read(now); }
  const std::map<std::uint16_t, StoredPerson>& persons() const { return persons_; }
  // Values of the last 'c' command for its four-character key.
  std::optional<std::array<std::uint16_t, 6>> settings_for(std::string_view key) const;

 private:
  CommandOutcome store_record(std::span<const std::uint8_t> payload, SimTime now);
  CommandOutcome set_clock(std::span<const std::uint8_t> payload, SimTime now);
  CommandOutcome store_settings(std::span<const std::uint8_t> payload);
  CommandOutcome change_mode(std::span<const std::uint8_t> payload);
  CommandOutcome upload_status(SimTime now) const;
  CommandOutcome upload_records(std::span<const std::uint8_t> payload) const;

  std::uint8_t address_;
  TerminalMode mode_;
  TerminalProfile profile_;
  TerminalClock clock_;
  std::map<std::uint16_t, StoredPerson> persons_;
  std::map<std::string, std::array<std::uint16_t, 6>> settings_;
};

}  // namespace orvane_sim
