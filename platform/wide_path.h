// Windows only: the program's paths are UTF-8, as on Linux, and go to the system through its
// wide (UTF-16) calls, so that a folder named with letters of any language is found whatever
// the system's ANSI code page (a Czech name under an English or German Windows).
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring WidePath(std::string_view utf8);
std::string PathFromWide(std::wstring_view wide);

}  // namespace platform
