// What the program asks of the file system beyond reading and writing a file: what kind of
// thing a path names and whether it is still the same file, whether a folder can be written
// in, and where a path's folder is. The answers come from the system's own calls (stat on
// POSIX, the file's handle information on Windows); failures set errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace platform {

enum class FileKind { Regular, Folder, Other };  // Other: a FIFO, a device, a socket, a link

struct FileFacts {
  FileKind kind = FileKind::Other;
  // Together the file's identity: another file put in its place has another.
  std::uint64_t device = 0;
  std::uint64_t id = 0;
  std::uint64_t size = 0;
  std::int64_t changed_ns = 0;  // time of the last change of its contents
  bool operator==(const FileFacts&) const = default;
};

enum class Links { Follow, AsThemselves };

// The facts of the file at `path`; nothing, with errno set, when it cannot be looked at.
// With Links::AsThemselves a symbolic link is looked at itself (kind Other).
std::optional<FileFacts> LookAtFile(const std::string& path, Links links = Links::Follow);

bool FileExists(const std::string& path);

// 0 when files can be made in `folder`; else the errno that says why not.
int FolderWriteProblem(const std::string& folder);

// Removes a file, never a folder (an empty folder is left where it is); errno says why not.
bool RemoveFile(const std::string& path);

// Makes the folder, for the user alone where the system has owners; true when it exists now.
bool MakeFolder(const std::string& path);

// The folder part of a path: "." for a bare name, the root for a file in the root.
std::string FolderOf(const std::string& path);

// Where the path's last part, the file's own name, begins: 0 for a bare name.
std::size_t FileNameStart(const std::string& path);

// fopen of a path as the program holds it (on Windows through the wide call, so a name in
// any language opens whatever the ANSI code page).
std::FILE* OpenFileStream(const std::string& path, const char* mode);

// Who may read a file: its mode bits and group where the system has them (POSIX). Windows
// keeps nothing here: a file made there takes its folder's rights.
struct ReadAccess {
  bool known = false;  // false: the file was not there (or the system keeps no such bits)
  unsigned mode = 0;
  unsigned group = 0;
};
ReadAccess ReadAccessOf(const std::string& path);

// After a save that made or replaced `path` with the creator's umask: a file that was there
// (`before` known) gets its mode and group back; a new one is readable as its folder is (the
// folder's group and its read bits for group and others added), so that a service reading it
// as another user is not shut out by a strict umask. False, errno set, when that failed.
bool KeepReadAccess(const std::string& path, const ReadAccess& before);

}  // namespace platform
