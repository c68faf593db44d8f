// Reads an error log back for a test: the message of each line, after its checked time stamp
// "dd/mm/yyyy hh:mm:ss - " and up to its CR LF. A line without the stamp, or text without a
// CR LF at its end, comes back as "MALFORMED: <the text>", so that a comparison shows it.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace automation_testing {

inline bool HasStamp(const std::string& line) {
  const std::string shape = "00/00/0000 00:00:00 - ";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool ok = shape[i] == '0' ? line[i] >= '0' && line[i] <= '9' : line[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

inline std::vector<std::string> LoggedMessages(const std::string& log) {
  std::vector<std::string> messages;
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = log.substr(start, end - start);
    messages.push_back(HasStamp(line) ? line.substr(22) : "MALFORMED: " + line);
  }
  if (start < log.size()) messages.push_back("MALFORMED: " + log.substr(start));
  return messages;
}

inline std::vector<std::string> LoggedMessagesIn(const std::string& path) {
  return LoggedMessages(platform_testing::ReadWholeFile(path));
}

}  // namespace automation_testing
