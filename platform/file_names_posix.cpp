/*
 * Converts CP1250 text to UTF-8 paths and back; path characters outside CP1250 return as '?'.
 */
#include "platform/file_names.h"

#include "platform/cp1250.h"

namespace platform {

std::string PathFromText(const std::string& cp1250) {
  return Cp1250ToUtf8(cp1250);
}

std::string TextFromPath(const std::string& path) {
  return Utf8ToCp1250(path);
}

}  // namespace platform
