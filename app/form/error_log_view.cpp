#include "app/form/error_log_view.h"

#include <cstdio>

#include "platform/file_system.h"

std::optional<std::vector<std::string>> ReadErrorLogLines(const std::string& path) {
  std::FILE* file = platform::OpenFileStream(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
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
  std::FILE* file = platform::OpenFileStream(path, "wb");
  return file != nullptr && std::fclose(file) == 0;
}
