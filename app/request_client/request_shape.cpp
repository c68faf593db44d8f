/*
 * Works out from a request's bytes which status writes to expect, then judges those that arrive.
 * ShapeOf comes first; its result goes to IsFinalStatus with each write and to AllAccepted with
 * the final one. ParseStatusLine makes the pair both take.
 */
#include "app/request_client/request_shape.h"

#include <charconv>
#include <string>
#include <vector>

#include "automation/command_file.h"
#include "automation/command_runner.h"

RequestShape ShapeOf(std::string_view request_bytes) {
  std::vector<std::string> lines = SplitCommandLines(request_bytes);
  RequestShape shape;
  if (lines.empty()) return shape;  // -1,-1, once
  if (TermLineNumber(lines.front())) {
    if (lines.size() == 1) return shape;  // 1,0 or -1,0, once
    shape.selects_then_runs = true;
    // The selection is no command, so it goes before the count: TERM1, S, Y expects 2.
    lines.erase(lines.begin());
  }
  shape.has_batch = true;
  shape.acknowledgments = AcknowledgmentsWhenAllAccepted(lines);
  return shape;
}

bool IsFinalStatus(const RequestShape& shape, int writes_seen, const StatusPair& last) {
  if (!shape.selects_then_runs) return writes_seen >= 1;
  // A refused selection sends nothing; no batch report follows it.
  return writes_seen >= 2 || (writes_seen == 1 && last.first == -1);
}

bool AllAccepted(const RequestShape& shape, const StatusPair& final_status) {
  if (final_status.first < 0) return false;  // nothing in it, or no such terminal connected
  // A data command whose upload was repeated counts twice: more is fine.
  return !shape.has_batch || final_status.first >= shape.acknowledgments;
}

// On false the pair may be half written: "1,\r\n" leaves first at 1.
bool ParseStatusLine(std::string_view text, StatusPair& pair) {
  if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return false;
  text.remove_suffix(2);
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const char* begin = text.data();
  auto [end, error] = std::from_chars(begin, begin + comma, pair.first);
  // from_chars stops quietly at a character it cannot use; the end check is what rejects "1 ,0".
  if (error != std::errc() || end != begin + comma) return false;
  const char* tail = begin + comma + 1;
  auto [last, error2] = std::from_chars(tail, begin + text.size(), pair.second);
  return error2 == std::errc() && last == begin + text.size();
}
