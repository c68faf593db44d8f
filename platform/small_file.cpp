/*
 * Drains standard input into a SmallFile, and words a failed read in Czech or with the system's
 * error text.
 */
#include "platform/small_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

SmallFile ReadStandardInput(std::size_t max_bytes) {
  UseStandardInputAsBytes();
  SmallFile input;
  char chunk[4096];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
    input.bytes.append(chunk, n);
    // Checked after each chunk, so memory stays within one chunk of the limit; exactly max_bytes
    // still passes.
    if (input.bytes.size() > max_bytes) {
      input.bytes.clear();
      input.result = FileRead::TooLarge;
      return input;
    }
    if (n < sizeof chunk) break;
  }
  if (std::ferror(stdin)) {
    // The result is still Failed from its default; EIO stands in when errno is 0, so the error is
    // never 0.
    input.error = errno != 0 ? errno : EIO;
    input.bytes.clear();
    return input;
  }
  input.result = FileRead::Ok;
  return input;
}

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
