#include "platform/atomic_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "platform/durable_file.h"
#include "platform/file_system.h"
#include "platform/wide_path.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

// A name beside `path` that no other file has: CREATE_NEW refuses one that exists, and the
// process id with a counter keeps two programs or two threads from meeting on one.
HANDLE CreateTemporaryBeside(const std::string& path, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) +
           ".tmp";
    HANDLE file = CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::string_view contents) {
  size_t done = 0;
  while (done < contents.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(contents.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, contents.data() + done, chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_HANDLE_DISK_FULL);
      return false;
    }
    done += written;
  }
  return true;
}

// A reader that holds the old file open without sharing its deletion (the C runtime's fopen
// does so) makes the replace fail with "access denied" until it closes the file. Readers of
// the status file hold it for a moment only: the replace is tried again for a short while.
constexpr int kReplaceAttempts = 25;
constexpr DWORD kHeldFilePauseMs = 4;

bool Held(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

bool MoveOver(const std::string& from, const std::string& to) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD error = GetLastError();
    const DWORD there = GetFileAttributesW(WidePath(to).c_str());
    // A folder in the file's place is denied too, and for good.
    const bool folder = there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY);
    if (!Held(error) || folder || attempt == kReplaceAttempts) {
      SetLastError(error);
      return false;
    }
    Sleep(kHeldFilePauseMs);
  }
}

// A reader that keeps the file open for longer with the C runtime's default sharing (read and
// write, not delete) refuses the replace for as long as it holds the file. What the file
// reports must not be lost then: it is written in place, truncated and written through a
// handle that shares as that reader does. Only an existing file is written so.
bool OverwriteInPlace(const std::string& path, std::string_view contents) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool written = WriteAll(file, contents) && FlushFileBuffers(file);
  const DWORD error = written ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return written;
}

enum class InPlace { Allowed, Never };

// rename() does not replace an existing file here: MoveFileExW does, in one step, and
// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
bool Replace(const std::string& path, std::string_view contents, InPlace in_place) {
  std::string name;
  HANDLE file = CreateTemporaryBeside(path, name);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return false;
  }
  bool written = WriteAll(file, contents);
  if (written) NoteDiskStep(DiskStep::FlushFile, name);
  written = written && FlushFileBuffers(file);
  DWORD error = written ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  if (written) NoteDiskStep(DiskStep::Rename, path);
  if (written && !MoveOver(name, path)) {
    written = false;
    error = GetLastError();
  }
  if (written) FlushFolder(FolderOf(path));  // the new name on the disk too
  if (!written) DeleteFileW(WidePath(name).c_str());
  if (in_place == InPlace::Allowed && !written && Held(error) && OverwriteInPlace(path, contents))
    return true;
  if (!written) errno = ErrnoFromWin32(error);  // the cause, for the caller's message
  return written;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view contents) {
  return Replace(path, contents, InPlace::Allowed);
}

// MoveFileExW refuses to replace a read-only file: the name is the program's now, so is the
// attribute.
bool ReplaceTakenFile(const std::string& path, std::string_view contents) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetFileAttributesW(WidePath(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  return Replace(path, contents, InPlace::Never);
}

}  // namespace platform
