#include "platform/file_names.h"

#include <windows.h>

#include "platform/cp1250.h"
#include "platform/wide_path.h"

namespace platform {

// Paths are UTF-8 here as on Linux: the settings' CP1250 text is converted whole, and the file
// calls take it as UTF-16 (wide_path.h), whatever the system's ANSI code page.
std::string PathFromText(const std::string& cp1250) {
  return Cp1250ToUtf8(cp1250);
}

std::string TextFromPath(const std::string& path) {
  return Utf8ToCp1250(path);
}

std::wstring WidePath(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  std::wstring wide(
      static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string PathFromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  std::string utf8(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr,
                                                           0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), static_cast<int>(utf8.size()),
                      nullptr, nullptr);
  return utf8;
}

}  // namespace platform
