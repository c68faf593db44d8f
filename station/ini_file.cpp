#include "station/ini_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/small_file.h"

namespace {

constexpr size_t npos = std::string::npos;

// The profile functions trim these around names and values; CR and LF never reach here.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Only ASCII letters fold: the names in these files are plain ASCII, and folding CP1250
// letters would need the locale rules of the machine that wrote the file.
char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// The name of a "[Name]" line, or nullopt for any other line. Like Windows, the name runs to
// the last ']' on the line, or to the end of the line when there is none.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const size_t close = line.rfind(']');
  if (close != npos) line = line.substr(0, close);
  return Trim(line);
}

// The key of a "key=value" line, or nullopt for a comment or a line without '='.
std::optional<std::string_view> KeyName(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  const size_t equals = line.find('=');
  if (equals == npos) return std::nullopt;
  return Trim(line.substr(0, equals));
}

// The value as the reader drops it: blanks around it, then one pair of enclosing quotes, as
// GetPrivateProfileString does, so a value written as "C:\x" reads as C:\x.
std::string_view Unquote(std::string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The text to write for a value: in quotes when reading it would drop something of it.
std::string Written(std::string_view value) {
  if (Unquote(value) == value) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

}  // namespace

IniFile::IniFile(std::string_view contents) {
  std::string line;
  for (size_t i = 0; i < contents.size(); ++i) {
    const char c = contents[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
      lines_.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines_.push_back(std::move(line));
}

std::optional<IniFile> IniFile::ReadFrom(const std::string& path, std::string* why) {
  const platform::SmallFile file = platform::ReadSmallRegularFile(path, kLargestFile);
  // Only "no such file" means an empty settings file (the first run).
  if (file.result == platform::FileRead::Missing) return IniFile();
  if (file.result == platform::FileRead::Ok) return IniFile(file.bytes);
  if (why != nullptr) *why = platform::DescribeFailedRead(file, kLargestFile);
  return std::nullopt;
}

size_t IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionName(lines_[i]);
    if (name && SameName(*name, section)) return i;
  }
  return npos;
}

size_t IniFile::SectionEnd(size_t header) const {
  size_t end = header + 1;
  while (end < lines_.size() && !SectionName(lines_[end])) ++end;
  return end;
}

size_t IniFile::FindKey(size_t header, std::string_view key) const {
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    const auto name = KeyName(lines_[i]);
    if (name && SameName(*name, key)) return i;
  }
  return npos;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
  const size_t header = FindSection(section);
  if (header == npos) return std::nullopt;
  const size_t at = FindKey(header, key);
  if (at == npos) return std::nullopt;
  const std::string& line = lines_[at];
  return std::string(Unquote(std::string_view(line).substr(line.find('=') + 1)));
}

void IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  const size_t header = FindSection(section);
  if (header == npos) {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::string(key) + "=" + Written(value));
    return;
  }
  const size_t at = FindKey(header, key);
  if (at != npos) {
    // The key keeps the spelling the file gave it.
    lines_[at] = std::string(*KeyName(lines_[at])) + "=" + Written(value);
    return;
  }
  // After the section's last non-blank line, so the blank line that usually separates it from
  // the next section stays where it is.
  size_t insert = SectionEnd(header);
  while (insert > header + 1 && Trim(lines_[insert - 1]).empty()) --insert;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert),
                std::string(key) + "=" + Written(value));
}

std::string IniFile::Contents() const {
  std::string contents;
  for (const std::string& line : lines_) {
    contents += line;
    contents += "\r\n";
  }
  return contents;
}

bool IniFile::SaveTo(const std::string& path) const {
  return platform::ReplaceFileAtomically(path, Contents());
}
