// Windows code page 1250 (Central European), the program's text inside: commands, report
// lines, log lines and settings are 8-bit CP1250 end to end. Conversion to UTF-8 happens only
// at the edges (the window, stderr) and for the fixed Czech texts, once.
//
// The five bytes that CP1250 leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98) map to the C1
// control characters of the same value, so every byte survives a round trip.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string Cp1250ToUtf8(std::string_view cp1250);

// Characters without a CP1250 byte become '?'; malformed UTF-8 bytes too (a character spelt in
// more bytes than it needs among them).
std::string Utf8ToCp1250(std::string_view utf8);

// UTF-16 bytes (little- or big-endian, no byte-order mark) to CP1250, by the same rules; an
// unpaired surrogate or an odd last byte becomes '?'.
std::string Utf16ToCp1250(std::string_view bytes, bool big_endian);

}  // namespace platform
