/*
 * Builds the status line from one entry per lamp, numbered from T1, followed by the last report.
 */
#include "app/service_status.h"

namespace {

const char* StateName(int lamp) {
  switch (lamp) {
    case 0:
      return "MASTER";
    case 1:
      return "SLAVE";
    case 2:
      return "no answer";
    case 3:
      return "port closed";
    // -1 lands here, as does any number without a state of its own.
    default:
      return "—";
  }
}

}  // namespace

std::string ServiceStatusLine(const std::array<int, 4>& lamps, const std::string& last_report) {
  std::string line;
  for (size_t k = 0; k < lamps.size(); ++k) {
    if (k > 0) line += ", ";
    line += "T" + std::to_string(k + 1) + " " + StateName(lamps[k]);
  }
  line += last_report.empty() ? "; no request yet" : "; last request " + last_report;
  return line;
}
