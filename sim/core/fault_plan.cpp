/*
 * Parses the text that says which frames or uploads a fault hits.
 */
#include "core/fault_plan.h"

#include <charconv>

namespace orvane_sim {

std::optional<CountSelection> CountSelection::parse(std::string_view text) {
  CountSelection s;
  if (text == "all") {
    s.every_ = true;
    return s;
  }
  if (text.empty()) return std::nullopt;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
    // Blanks, signs, overflow and trailing characters fail here, and so does an empty item: "3,"
    // leaves nothing to read in the second round.
    if (ec != std::errc{} || end != item.data() + item.size() || n == 0) return std::nullopt;
    s.numbers_.insert(n);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return s;
}

}  // namespace orvane_sim
