// The error view's side of "errorlog.txt": the log read for showing and the log emptied. Both
// address the file by its relative name, in whatever the working directory is at the click.
#pragma once

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kErrorLogName = "errorlog.txt";

// The log's lines as stored (CP1250), without their line ends; nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadErrorLogLines(const std::string& path);

// Leaves the log with 0 bytes; false when it cannot be written.
bool EmptyErrorLog(const std::string& path);
