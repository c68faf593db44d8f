// Any bytes as a request file or a command file: the bytes read from a real file, split into
// lines (CR LF, CR, LF; byte-order marks choose UTF-8 or UTF-16), and each line's TERM number.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation/command_file.h"
#include "fuzz/fuzz_support.h"
#include "platform/cp1250.h"

namespace {

bool IsLineBreakOrNul(uint32_t c) {
  return c == '\r' || c == '\n' || c == '\0';
}

size_t LineBreaksAndNuls(std::string_view text) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return IsLineBreakOrNul(static_cast<uint8_t>(c)); }));
}

size_t Utf16LineBreaksAndNuls(std::string_view bytes, bool big_endian) {
  size_t count = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<uint8_t>(bytes[i]);
    const auto b = static_cast<uint8_t>(bytes[i + 1]);
    count += IsLineBreakOrNul(big_endian ? (a << 8 | b) : (b << 8 | a)) ? 1 : 0;
  }
  return count;
}

// A line end or a NUL decides where a command ends, so the conversion must keep exactly the
// ones the file holds: none may vanish into a neighbouring character, none may be made up from
// a malformed one.
void CheckConversionKeepsLineBreaks(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    const std::string_view utf8 = bytes.substr(3);
    FUZZ_CHECK(LineBreaksAndNuls(platform::Utf8ToCp1250(utf8)) == LineBreaksAndNuls(utf8));
  } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    const bool big_endian = bytes[0] == '\xFE';
    const std::string_view utf16 = bytes.substr(2);
    FUZZ_CHECK(LineBreaksAndNuls(platform::Utf16ToCp1250(utf16, big_endian)) ==
               Utf16LineBreaksAndNuls(utf16, big_endian));
  }
}

// Without a byte-order mark the bytes are the text: the lines are the bytes without their line
// ends, nothing lost and nothing added.
void CheckPlainBytesAreKept(std::string_view bytes, const std::vector<std::string>& lines) {
  if (bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
      bytes.starts_with("\xFE\xFF")) {
    return;
  }
  std::string without_line_ends;
  for (char c : bytes) {
    if (c != '\r' && c != '\n') without_line_ends += c;
  }
  std::string joined;
  for (const std::string& line : lines) joined += line;
  FUZZ_CHECK(joined == without_line_ends);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FreshProcessState state;
  const std::string_view bytes = fuzzing::AsText(data, size);

  const std::vector<std::string> lines = SplitCommandLines(bytes);
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    if (TermLineNumber(line)) FUZZ_CHECK(line.starts_with("TERM"));
  }
  CheckPlainBytesAreKept(bytes, lines);
  CheckConversionKeepsLineBreaks(bytes);

  // The watcher and the command-file button read a real file.
  const std::string path = state.File("request.cfg");
  fuzzing::WriteFile(path, bytes);
  const CommandFileRead read = ReadCommandFile(path);
  FUZZ_CHECK(read.lines.has_value() && *read.lines == lines && read.refusal.empty());
  return 0;
}
