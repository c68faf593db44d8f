#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/durable_file.h"
#include "platform/file_system.h"
#include "platform/wide_path.h"
#include "platform/win32_error.h"

namespace platform {

// NTFS writes a change of a folder's names to its log at once when the change asks for it
// (MOVEFILE_WRITE_THROUGH); a folder cannot be flushed without administrator rights.
bool FlushFolder(const std::string& folder) {
  NoteDiskStep(DiskStep::FlushFolder, folder);
  return true;
}

bool MoveFileDurably(const std::string& from, const std::string& to, Existing existing) {
  NoteDiskStep(DiskStep::Rename, to);
  const DWORD replace = existing == Existing::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (!MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                   replace | MOVEFILE_WRITE_THROUGH)) {
    SetErrnoFromLastError();
    return false;
  }
  FlushFolder(FolderOf(to));
  return true;
}

bool RemoveFileDurably(const std::string& path) {
  NoteDiskStep(DiskStep::Remove, path);
  if (!DeleteFileW(WidePath(path).c_str())) {
    SetErrnoFromLastError();
    return false;
  }
  FlushFolder(FolderOf(path));
  return true;
}

// Shared for reading and deleting: a reader never stands in the way, and the file can be
// renamed or removed while it is open.
AppendingFile::AppendingFile(const std::string& path) : path_(path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

void AppendingFile::Close() {
  if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kClosed;
}

long AppendingFile::WriteSome(std::string_view bytes) {
  const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), chunk, &written, nullptr)) {
    SetErrnoFromLastError();
    return -1;
  }
  return static_cast<long>(written);
}

bool AppendingFile::Flush() {
  NoteDiskStep(DiskStep::FlushFile, path_);
  if (IsOpen() && FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return true;
  SetErrnoFromLastError();
  return false;
}

}  // namespace platform
