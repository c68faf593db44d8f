/*
 * Turns a Windows error number into Czech advice and falls back on the system's own message,
 * fetched as UTF-16, converted to UTF-8 and trimmed at its end.
 */
#include <windows.h>

#include "serial/open_failure.h"

std::string OpenFailureAdvice(int system_error) {
  switch (system_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "port neexistuje – zkontrolujte, že je převodník zapojen a jaké číslo COM mu dává "
             "Správce zařízení";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "obsazeno jiným programem – ukončete jej";
    case 0:
      return "neotevřen (důvod neznámý)";
    default:
      return SystemErrorWords(system_error);
  }
}

std::string SystemErrorWords(int system_error) {
  wchar_t words[256] = {};
  // Inserts are ignored because no arguments are passed for placeholders such as %1 in a message.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(system_error), 0, words,
                                 sizeof words / sizeof words[0], nullptr);
  // 768 is 3 × 256: a UTF-16 unit needs at most three UTF-8 bytes, so a full message still fits.
  char utf8[768] = {};
  const int bytes = n == 0 ? 0
                           : WideCharToMultiByte(CP_UTF8, 0, words, static_cast<int>(n), utf8,
                                                 sizeof utf8, nullptr, nullptr);
  std::string text(utf8, static_cast<std::size_t>(bytes > 0 ? bytes : 0));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
    text.pop_back();
  }
  // Without a message the number itself is given, so the operator never gets an empty reason.
  return text.empty() ? "system error " + std::to_string(system_error) : text;
}
