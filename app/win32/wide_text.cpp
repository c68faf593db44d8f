/*
 * Converts between UTF-16 and two byte encodings, CP1250 and UTF-8; each public function only
 * picks the code page for one stateless helper per direction.
 */
#include "app/win32/wide_text.h"

#include <windows.h>

namespace wide_text {
namespace {

constexpr UINT kCp1250 = 1250;

std::wstring Widen(UINT code_page, std::string_view text) {
  // The API reports a zero length as an error, so empty text never reaches it.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Measures only, as no buffer is given; with an explicit size, no terminator is needed or
  // counted.
  const int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // No best fit: a character the code page lacks becomes '?', never a look-alike letter that
  // would put a different command on the line.
  const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  // Windows rejects the no-best-fit flag for UTF-8, hence zero there. The length is in bytes:
  // U+010D gives 1 in CP1250, 2 in UTF-8.
  const int length =
      WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(code_page, flags, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace

std::wstring FromCp1250(std::string_view cp1250) {
  return Widen(kCp1250, cp1250);
}

std::string ToCp1250(std::wstring_view text) {
  return Narrow(kCp1250, text);
}

std::wstring FromPath(std::string_view path) {
  return Widen(CP_UTF8, path);
}

std::string ToPath(std::wstring_view path) {
  return Narrow(CP_UTF8, path);
}

}  // namespace wide_text
