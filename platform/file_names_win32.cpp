#include "platform/file_names.h"

#include <windows.h>

#include <string_view>

#include "platform/cp1250.h"

namespace platform {
namespace {

constexpr UINT kCentralEuropean = 1250;

std::wstring Wide(UINT code_page, std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(
      static_cast<size_t>(MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string Narrow(UINT code_page, const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // No "best fit": 'Ě' spelled 'E' would name another file, where '?' names none.
  const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  std::string text(static_cast<size_t>(WideCharToMultiByte(code_page, flags, wide.data(), size,
                                                           nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), size, text.data(),
                      static_cast<int>(text.size()), nullptr, nullptr);
  return text;
}

}  // namespace

// The program opens its files through the ANSI calls, which take names in the system's ANSI
// code page: on the Czech systems the program serves that is CP1250 itself, and the name goes
// through unchanged, byte for byte. Elsewhere (an English system, or Wine under a locale of
// another code page) the name is spelled in that code page, through our own CP1250 table; a
// letter it lacks becomes '?', which no file name may hold, so such a file is reported as
// missing rather than another file taken in its place.
std::string PathFromText(const std::string& cp1250) {
  if (GetACP() == kCentralEuropean) return cp1250;
  return Narrow(CP_ACP, Wide(CP_UTF8, Cp1250ToUtf8(cp1250)));
}

std::string TextFromPath(const std::string& path) {
  if (GetACP() == kCentralEuropean) return path;
  return Utf8ToCp1250(Narrow(CP_UTF8, Wide(CP_ACP, path)));
}

}  // namespace platform
