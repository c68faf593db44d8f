/*
 * Answers questions about files and folders through POSIX calls and makes small changes to them,
 * keeping no state between calls. A refused system call comes back as a return value. MakeFolder
 * leans on LookAtFile to judge a path already taken, and KeepReadAccess on ReadAccessOf and
 * FolderOf.
 */
#include "platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::optional<FileFacts> LookAtFile(const std::string& path, Links links) {
  struct stat st {};
  // lstat describes a symbolic link itself, which then counts as Other.
  const int looked = links == Links::Follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  if (looked != 0) return std::nullopt;
  FileFacts facts;
  facts.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
               : S_ISDIR(st.st_mode) ? FileKind::Folder
                                     : FileKind::Other;
  facts.device = static_cast<std::uint64_t>(st.st_dev);
  facts.id = static_cast<std::uint64_t>(st.st_ino);
  facts.size = static_cast<std::uint64_t>(st.st_size);
  // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2'000'000'005.
  facts.changed_ns =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return facts;
}

bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

bool RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

// Making a file in a folder takes writing to it and searching it.
int FolderWriteProblem(const std::string& folder) {
  return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  // The look at the path may overwrite errno, so mkdir's reason is put back after it.
  const int error = errno;
  const std::optional<FileFacts> there = LookAtFile(path);
  errno = error;
  return error == EEXIST && there && there->kind == FileKind::Folder;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/", where cutting at 0 would leave an empty path; "a/b" gives "a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::size_t FileNameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::FILE* OpenFileStream(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

ReadAccess ReadAccessOf(const std::string& path) {
  struct stat facts;
  if (stat(path.c_str(), &facts) != 0) return {};
  return {true, static_cast<unsigned>(facts.st_mode & 07777), static_cast<unsigned>(facts.st_gid)};
}

bool KeepReadAccess(const std::string& path, const ReadAccess& before) {
  ReadAccess wanted = before;
  if (!before.known) {
    const ReadAccess folder = ReadAccessOf(FolderOf(path));
    const ReadAccess now = ReadAccessOf(path);
    if (!folder.known || !now.known) return false;
    // Only the read bits for group and others come from the folder: 0600 in a 0750 folder becomes
    // 0640.
    wanted = {true, now.mode | (folder.mode & 0044), folder.group};
  }
  // A group the user may not give (not one of theirs) stays the file's own; the mode follows.
  if (chown(path.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(wanted.group)) != 0 &&
      errno != EPERM) {
    return false;
  }
  // Comes after chown, which may clear the set-ID bits.
  return chmod(path.c_str(), static_cast<mode_t>(wanted.mode)) == 0;
}

}  // namespace platform
