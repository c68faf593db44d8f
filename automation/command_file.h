// Command files and request files: text lines, one command each.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines of a file's bytes, as CP1250 text. Lines end with CR LF, CR or LF; a last line
// without a line end counts, a line end at the very end adds no empty line. A UTF-8 or UTF-16
// byte-order mark selects that encoding; characters without a CP1250 form become '?'.
std::vector<std::string> SplitCommandLines(std::string_view bytes);

// A terminal holds up to 65535 persons: a request that loads them all is 65535 record lines
// of up to 119 characters (about 7.9 MB), twice that in UTF-16. A larger file is refused.
constexpr std::size_t kLargestCommandFile = 16u << 20;

struct CommandFileRead {
  std::optional<std::vector<std::string>> lines;  // the file's lines, when it could be read
  // Why a file that can never be read as one is refused: not a regular file (a FIFO, a
  // device, a folder) or larger than kLargestCommandFile. Empty when it just could not be read
  // now (held by its writer, gone, no permission).
  std::string refusal;
};

CommandFileRead ReadCommandFile(const std::string& path);

// When the line begins with "TERM": the number after it (white space skipped, an optional sign
// and the decimal digits up to the first other character; no digits give 0).
std::optional<int> TermLineNumber(const std::string& line);
