#include "platform/file_system.h"

#include <windows.h>

#include <cerrno>

#include "platform/wide_path.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

// FILETIME counts 100 ns from 1601; only differences are compared.
std::int64_t Nanoseconds(const FILETIME& time) {
  const auto ticks = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
  return ticks * 100;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// Opened for no access at all, only its facts are read: that works whoever else holds the
// file and however they share it. FILE_FLAG_BACKUP_SEMANTICS opens a folder too.
std::optional<FileFacts> LookAtFile(const std::string& path, Links links) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (links == Links::AsThemselves) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle =
      CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  const bool known = GetFileInformationByHandle(handle, &info);
  const int error = known ? 0 : SetErrnoFromLastError();
  CloseHandle(handle);
  if (!known) {
    errno = error;
    return std::nullopt;
  }
  FileFacts facts;
  if (!disk || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    facts.kind = FileKind::Other;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.kind = FileKind::Folder;
  } else {
    facts.kind = FileKind::Regular;
  }
  facts.device = info.dwVolumeSerialNumber;
  facts.id = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  facts.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  facts.changed_ns = Nanoseconds(info.ftLastWriteTime);
  return facts;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string& path) {
  if (DeleteFileW(WidePath(path).c_str())) return true;
  SetErrnoFromLastError();
  return false;
}

// Windows decides by the folder's access list, which no attribute tells: the question is put
// by making a file there, one that goes again when its handle closes.
int FolderWriteProblem(const std::string& folder) {
  const DWORD attributes = GetFileAttributesW(WidePath(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return SetErrnoFromLastError();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return errno = ENOTDIR;
  const std::string probe =
      folder + "\\kalmira-" + std::to_string(GetCurrentProcessId()) + ".probe";
  HANDLE handle = CreateFileW(
      WidePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A probe left by a program that ended in the moment: the folder was written all the same.
    return GetLastError() == ERROR_FILE_EXISTS ? 0 : SetErrnoFromLastError();
  }
  CloseHandle(handle);
  return 0;
}

// The folder inherits its parent's access list: under the user's profile, the user's alone.
bool MakeFolder(const std::string& path) {
  if (CreateDirectoryW(WidePath(path).c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  errno = ErrnoFromWin32(error);
  return error == ERROR_ALREADY_EXISTS && IsFolder(path);
}

// Windows takes both separators; a drive's root keeps its own ("C:\").
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::size_t FileNameStart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) return slash + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;  // "C:name"
}

std::FILE* OpenFileStream(const std::string& path, const char* mode) {
  const std::string text_mode = mode;
  return _wfopen(WidePath(path).c_str(), std::wstring(text_mode.begin(), text_mode.end()).c_str());
}

ReadAccess ReadAccessOf(const std::string&) {
  return {};
}

bool KeepReadAccess(const std::string&, const ReadAccess&) {
  return true;
}

}  // namespace platform
