// Reading a file that someone else put in place (a request file, a command file, the settings)
// so that nothing can block or flood the program: only a regular file is read, opened without
// waiting (a FIFO or a device is refused, not read), and only up to a size the caller names.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class FileRead {
  Ok,
  Missing,     // no such file
  NotRegular,  // a folder, a FIFO, a device, a socket
  TooLarge,    // more than the caller's limit
  Failed,      // cannot be opened or read; `error` tells why
};

struct SmallFile {
  FileRead result = FileRead::Failed;
  std::string bytes;  // the whole file when Ok
  int error = 0;      // errno of a failure
};

SmallFile ReadSmallRegularFile(const std::string& path, std::size_t max_bytes);

// Why a read other than Ok failed, in a few words for a log line ("neni obycejny soubor", ...).
std::string DescribeFailedRead(const SmallFile& read, std::size_t max_bytes);

}  // namespace platform
