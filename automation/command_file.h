// Command files and request files: text lines, one command each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines of a file's bytes, as CP1250 text. Lines end with CR LF, CR or LF; a last line
// without a line end counts, a line end at the very end adds no empty line. A UTF-8 or UTF-16
// byte-order mark selects that encoding; characters without a CP1250 form become '?'.
std::vector<std::string> SplitCommandLines(std::string_view bytes);

// The file's lines; empty when it cannot be read.
std::optional<std::vector<std::string>> ReadCommandFile(const std::string& path);

// When the line begins with "TERM": the number after it (white space skipped, an optional sign
// and the decimal digits up to the first other character; no digits give 0).
std::optional<int> TermLineNumber(const std::string& line);
