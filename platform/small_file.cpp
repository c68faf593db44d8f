#include "platform/small_file.h"

#include <cstring>

namespace platform {

std::string DescribeFailedRead(const SmallFile& read, std::size_t max_bytes) {
  switch (read.result) {
    case FileRead::Ok:
      return "";
    case FileRead::Missing:
      return "soubor neexistuje";
    case FileRead::NotRegular:
      return "neni obycejny soubor";
    case FileRead::TooLarge:
      return "soubor je vetsi nez " + std::to_string(max_bytes) + " B";
    case FileRead::Failed:
      break;
  }
  return std::strerror(read.error);
}

}  // namespace platform
