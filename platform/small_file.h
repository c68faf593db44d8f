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

// Standard input as bytes, up to `max_bytes` (TooLarge beyond): Ok or TooLarge or Failed. On
// Windows it is switched to binary mode first, so that a byte 0x1A (a meal byte, or half of a
// UTF-16 letter) does not end it and CR LF reaches the caller as written.
SmallFile ReadStandardInput(std::size_t max_bytes);
// The system's part of that: standard input yields its bytes unchanged from now on.
void UseStandardInputAsBytes();

// Why a read other than Ok failed, in a few words for a log line ("neni obycejny soubor", ...).
std::string DescribeFailedRead(const SmallFile& read, std::size_t max_bytes);

}  // namespace platform
