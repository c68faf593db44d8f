#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/durable_file.h"
#include "platform/file_system.h"

namespace platform {

// A folder's names reach the disk with an fsync of the folder itself.
bool FlushFolder(const std::string& folder) {
  NoteDiskStep(DiskStep::FlushFolder, folder);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return flushed;
}

namespace {

// One step that never replaces: renameat2's RENAME_NOREPLACE, or, on a file system without
// it, a second name and the first one removed (link() takes a symbolic link as itself).
bool MoveKeepingExisting(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) == 0) return true;
  const int error = errno;
  unlink(to.c_str());
  errno = error;
  return false;
}

}  // namespace

bool MoveFileDurably(const std::string& from, const std::string& to, Existing existing) {
  NoteDiskStep(DiskStep::Rename, to);
  const bool moved = existing == Existing::Keep ? MoveKeepingExisting(from, to)
                                                : std::rename(from.c_str(), to.c_str()) == 0;
  if (!moved) return false;
  FlushFolder(FolderOf(to));  // the move is made; a folder that cannot be flushed stays so
  return true;
}

bool RemoveFileDurably(const std::string& path) {
  NoteDiskStep(DiskStep::Remove, path);
  if (!RemoveFile(path)) return false;
  FlushFolder(FolderOf(path));
  return true;
}

AppendingFile::AppendingFile(const std::string& path) : path_(path) {
  handle_ = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (handle_ < 0) handle_ = kClosed;
}

void AppendingFile::Close() {
  if (IsOpen()) close(static_cast<int>(handle_));
  handle_ = kClosed;
}

long AppendingFile::WriteSome(std::string_view bytes) {
  for (;;) {
    const ssize_t n = write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

bool AppendingFile::Flush() {
  NoteDiskStep(DiskStep::FlushFile, path_);
  return IsOpen() && fsync(static_cast<int>(handle_)) == 0;
}

}  // namespace platform
