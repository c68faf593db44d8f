/*
 * Turns a command file's raw bytes into CP1250 lines and picks the terminal number out of a TERM
 * line. A read is bounded by size first, then the bytes are converted whole and only then cut into
 * lines. Nothing is kept between calls.
 */
#include "automation/command_file.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "platform/cp1250.h"
#include "platform/small_file.h"

namespace {

std::string ToCp1250(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return platform::Utf8ToCp1250(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return platform::Utf16ToCp1250(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return platform::Utf16ToCp1250(bytes.substr(2), true);
  // Without a mark the bytes pass unchanged, taken as CP1250 already.
  return std::string(bytes);
}

}  // namespace

std::vector<std::string> SplitCommandLines(std::string_view bytes) {
  const std::string text = ToCp1250(bytes);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, else "A\r\nB" would give an empty line between A and B.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

CommandFileRead ReadCommandFile(const std::string& path) {
  CommandFileRead read;
  platform::SmallFile file = platform::ReadSmallRegularFile(path, kLargestCommandFile);
  switch (file.result) {
    case platform::FileRead::Ok:
      read.lines = SplitCommandLines(file.bytes);
      break;
    case platform::FileRead::NotRegular:
    case platform::FileRead::TooLarge:
      read.refusal = platform::DescribeFailedRead(file, kLargestCommandFile);
      break;
    case platform::FileRead::Missing:
    case platform::FileRead::Failed:
      // Both fields stay empty, which tells the caller this apart from a refusal.
      break;  // not readable yet (or any more): looked at again later
  }
  return read;
}

std::optional<int> TermLineNumber(const std::string& line) {
  // A line shorter than four characters compares unequal; "TERMINAL" matches and gives 0.
  if (line.compare(0, 4, "TERM") != 0) return std::nullopt;
  size_t i = 4;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  long long n = 0;
  for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
    if (n < INT_MAX) n = n * 10 + (line[i] - '0');  // saturates: any such number names no terminal
  }
  // 99999999999 stops growing at 9999999999 and becomes INT_MAX here; clamped before the sign, so
  // -n fits an int too.
  if (n > INT_MAX) n = INT_MAX;
  return static_cast<int>(negative ? -n : n);
}
