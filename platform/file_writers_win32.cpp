#include "platform/file_writers.h"

#include <windows.h>

#include "platform/wide_path.h"

namespace platform {

// An open that shares the file with readers only is refused with ERROR_SHARING_VIOLATION while
// any process holds it open for writing (or holds it without letting others read it: that
// file is not ready either). The handle is closed at once: it is only a question.
Writers FileWriters(const std::string& path) {
  HANDLE handle =
      CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return Writers::None;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION ? Writers::Some : Writers::Unknown;
}

}  // namespace platform
