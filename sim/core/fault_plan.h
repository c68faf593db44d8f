#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace orvane_sim {

// Which frames (or uploads) a fault hits: numbers counted from 1, or every one.
class CountSelection {
 public:
  // "3", "2,5,9" or "all"; empty on anything else (0 and blanks included).
  static std::optional<CountSelection> parse(std::string_view text);

  bool contains(std::uint32_t n) const { return every_ || numbers_.count(n) != 0; }
  bool empty() const { return !every_ && numbers_.empty(); }

 private:
  bool every_ = false;
  std::set<std::uint32_t> numbers_;
};

// Bursts of pseudo-random bytes sent while the line is idle.
struct NoiseBursts {
  std::chrono::milliseconds every{0};
  std::uint32_t length = 0;
};

// The whole line keeps quiet (no answers, no beacon, frames dropped) after a given frame.
struct SilenceWindow {
  std::uint32_t after_frame = 0;        // 0: from the start
  std::chrono::milliseconds length{0};  // 0: for ever
};

// Faults to inject. Frames are counted on the whole line: every well-formed frame addressed to
// one of the simulated terminals, from 1. Uploads are counted separately, also from 1.
struct FaultPlan {
  CountSelection refuse;               // answer 0x15 instead of 0x06 and do not execute
  CountSelection ignore;               // give no answer at all and do not execute
  CountSelection wrong_length;         // uploads that get one extra 0x00 byte at the end
  CountSelection beacon_after_upload;  // uploads followed at once by the beacon
  std::optional<NoiseBursts> noise;
  std::optional<SilenceWindow> silence;
  std::uint32_t seed = 1;  // noise bytes repeat run after run
};

}  // namespace orvane_sim
