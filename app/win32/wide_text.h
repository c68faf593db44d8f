// The native window's text edge: the program's CP1250 text becomes the UTF-16 that the W
// functions take, and what the operator types comes back as CP1250. Paths are neither: they
// are UTF-8, as the platform layer's file functions take them (platform/wide_path.h).
#pragma once

#include <string>
#include <string_view>

namespace wide_text {

// Every byte has a character: the five bytes CP1250 leaves undefined become the C1 controls
// of the same value, as the rest of the program reads them.
std::wstring FromCp1250(std::string_view cp1250);
// Characters without a CP1250 byte become '?'.
std::string ToCp1250(std::wstring_view text);

std::wstring FromPath(std::string_view path);
std::string ToPath(std::wstring_view path);

}  // namespace wide_text
