// The native window's text edge against the program's own CP1250 table: the two must read
// every byte alike, or a report line would show other letters in the window than in the file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/win32/wide_text.h"
#include "platform/cp1250.h"

namespace {

std::wstring Utf16FromUtf8(const std::string& utf8) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

TEST(WideText, EveryByteReadsAsTheProgramsTableReadsIt) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(wide_text::FromCp1250(one), Utf16FromUtf8(platform::Cp1250ToUtf8(one)))
        << "byte 0x" << std::hex << byte;
  }
}

TEST(WideText, EveryByteComesBackFromTheWindow) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  EXPECT_EQ(wide_text::ToCp1250(wide_text::FromCp1250(all)), all);
}

TEST(WideText, TypedCharactersWithoutAByteBecomeQuestionMarks) {
  struct Case {
    const wchar_t* typed;
    const char* cp1250;
  } const cases[] = {
      {L"Příkaz",
       "P\xF8\xED"
       "kaz"},
      {L"\x20AC 5", "\x80 5"},     // the euro sign has a byte
      {L"\x0102\x00C5", "\xC3?"},  // Ă has one, Å has none
      {L"\x6F22", "?"},            // no look-alike either
      {L"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(wide_text::ToCp1250(c.typed), c.cp1250);
}

}  // namespace
