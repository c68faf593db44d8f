#include "app/request_client/request_reason.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "automation/command_file.h"
#include "automation/command_runner.h"

namespace {

std::string Terminal(int n) {
  return "T" + std::to_string(n);
}

std::string NotConnected(int n) {
  if (n < 1 || n > 4) return "TERM" + std::to_string(n) + " names no terminal (T1 to T4)";
  return Terminal(n) + " is not connected";
}

}  // namespace

std::string FinalStatusReason(std::string_view request_bytes, const StatusPair& status) {
  std::vector<std::string> lines = SplitCommandLines(request_bytes);
  if (lines.empty()) return "the request is empty";
  const std::optional<int> term = TermLineNumber(lines.front());
  if (term) {
    if (status.first == -1 && status.second == 0) return NotConnected(*term);
    lines.erase(lines.begin());
    if (lines.empty()) return Terminal(*term) + " selected; the request has no commands";
  }
  if (status.first < 0) {
    // The batch's report of a terminal not connected; a file Kalmira refused says the same.
    return term ? NotConnected(*term)
                : "the selected terminal is not connected (or Kalmira refused the request "
                  "file: its log says why)";
  }
  const int expected = AcknowledgmentsWhenAllAccepted(lines);
  const int commands = static_cast<int>(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& line) { return !line.empty() && line[0] != '\0'; }));
  if (expected == 0) return "the request has no commands, only empty lines";
  // A data command whose upload was asked for again is acknowledged twice: all of them then.
  const int accepted = std::min(status.first, expected);
  std::string reason = std::to_string(accepted) + " of " + std::to_string(expected);
  if (expected != commands) {
    reason += " command parts accepted (a long Q or R command goes in two)";
  } else {
    reason += expected == 1 ? " command accepted" : " commands accepted";
  }
  // The second number is left to the status itself: it counts the last upload's records,
  // which may be an earlier request's when no data command of this one went.
  return reason;
}
