// An INI file read and written the way the Windows profile functions do it, so that the files
// the Windows program wrote stay readable both ways: "[Section]" headers and "key=value" lines,
// section and key names matched without regard to ASCII case, values as raw CP1250 bytes (no
// escapes, backslashes and commas are ordinary characters). Everything that is not the value
// being set (other sections, comments, unknown lines, key order) survives a save unchanged;
// only the line ends become CR LF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
 public:
  IniFile() = default;
  // Lines may end in CR LF, LF or CR.
  explicit IniFile(std::string_view contents);

  // The file at `path`; a missing file reads as empty. nullopt when the file exists but cannot
  // be read (saving over it would throw away whatever else it holds), is no regular file or is
  // larger than kLargestFile; `why` then says which, where given.
  static std::optional<IniFile> ReadFrom(const std::string& path, std::string* why = nullptr);

  // Settings take a few kilobytes; a file this large is not one (and reading it at every start
  // would cost seconds and memory).
  static constexpr std::size_t kLargestFile = 1 << 20;

  // The value of the first `key` in the first section `section`, blanks around it trimmed and
  // one pair of enclosing quotes removed; nullopt when there is no such key.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  // Replaces the key's line in place, or appends the key after the last line of its section,
  // or appends the section with the key at the end of the file. A value that reading would
  // change (blanks, or a pair of quotes, at its ends) is written inside double quotes.
  void SetValue(std::string_view section, std::string_view key, std::string_view value);

  // The whole file with CR LF after every line.
  std::string Contents() const;

  // Replaces the file atomically: a reader sees the old file or the new one, never a mixture.
  bool SaveTo(const std::string& path) const;

 private:
  // Index of the header line of the first section named `section`, or npos.
  size_t FindSection(std::string_view section) const;
  // One past the last line of the section whose header is at `header`.
  size_t SectionEnd(size_t header) const;
  // Index of the line holding `key` in the section whose header is at `header`, or npos.
  size_t FindKey(size_t header, std::string_view key) const;

  std::vector<std::string> lines_;  // without their line ends
};
