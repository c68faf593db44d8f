#include "platform/small_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include <algorithm>

#include "platform/wide_path.h"
#include "platform/win32_error.h"

namespace platform {

// Windows reads a file as its bytes only through a handle: no text mode can stop at 0x1A or
// fold CR LF here. The file is shared for reading, writing and deleting, so that reading it
// never stands in the way of the program that made it.
SmallFile ReadSmallRegularFile(const std::string& path, std::size_t max_bytes) {
  SmallFile file;
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, which is then refused as not a file
  // rather than failing with "access denied".
  HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    file.error = SetErrnoFromLastError();
    file.result = file.error == ENOENT ? FileRead::Missing : FileRead::Failed;
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    file.result = FileRead::NotRegular;  // a device, a pipe, the console
  } else if (!GetFileInformationByHandle(handle, &info)) {
    file.error = SetErrnoFromLastError();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    file.result = FileRead::NotRegular;
  } else if ((static_cast<unsigned long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow) >
             max_bytes) {
    file.result = FileRead::TooLarge;
  } else {
    // Read up to one byte past the limit: a file that grows meanwhile is caught too.
    file.bytes.resize(static_cast<std::size_t>(info.nFileSizeLow) + 1);
    std::size_t done = 0;
    for (;;) {
      if (done == file.bytes.size()) file.bytes.resize(std::min(done * 2, max_bytes + 1));
      DWORD n = 0;
      const DWORD wanted =
          static_cast<DWORD>(std::min<std::size_t>(file.bytes.size() - done, MAXDWORD));
      if (!ReadFile(handle, file.bytes.data() + done, wanted, &n, nullptr)) {
        file.error = SetErrnoFromLastError();
        break;
      }
      if (n == 0) {
        file.result = FileRead::Ok;
        break;
      }
      done += n;
      if (done > max_bytes) {
        file.result = FileRead::TooLarge;
        break;
      }
    }
    file.bytes.resize(file.result == FileRead::Ok ? done : 0);
    file.bytes.shrink_to_fit();
  }
  CloseHandle(handle);
  return file;
}

void UseStandardInputAsBytes() {
  _setmode(_fileno(stdin), _O_BINARY);
}

}  // namespace platform
