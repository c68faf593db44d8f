#include "app/form/error_log_view.h"

#include <fstream>
#include <iterator>

std::optional<std::vector<std::string>> ReadErrorLogLines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  if (file.bad()) return std::nullopt;
  // Lines end in CR LF as the log writes them, or in LF where someone edited the file; a lone
  // CR has no place in a line of the view either.
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

bool EmptyErrorLog(const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(file);
}
