#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/durable_file.h"
#include "platform/file_system.h"

namespace platform {
namespace {

bool WriteAll(int fd, std::string_view contents) {
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // nothing taken: the disk is full
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A folder that takes no new file (no write permission for the program's user) refuses the
// replace while the file itself may still take writes: the file is then written in place,
// truncated and written, so what it reports is not lost. Only an existing file is written so.
bool Refused(int error) {
  return error == EACCES || error == EPERM || error == EBUSY;
}

bool OverwriteInPlace(const std::string& path, std::string_view contents) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, contents) && fsync(fd) == 0;
  const int error = errno;
  if (close(fd) != 0 && written) return false;
  errno = error;
  return written;
}

enum class InPlace { Allowed, Never };

bool Replace(const std::string& path, std::string_view contents, InPlace in_place) {
  const bool may_overwrite = in_place == InPlace::Allowed;
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    const int error = errno;
    if (may_overwrite && Refused(error) && OverwriteInPlace(path, contents)) return true;
    errno = error;
    return false;
  }
  // mkstemp creates 0600; the file replaces one that other programs read, so it gets the
  // usual mode of a new file.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  // On the disk before the rename: else a power cut can leave the new name on an empty file.
  bool written = WriteAll(fd, contents);
  if (written) {
    NoteDiskStep(DiskStep::FlushFile, name.data());
    written = fsync(fd) == 0;
  }
  int error = written ? 0 : errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) NoteDiskStep(DiskStep::Rename, path);
  const bool renamed = written && std::rename(name.data(), path.c_str()) == 0;
  if (written && !renamed) error = errno;
  if (renamed) FlushFolder(FolderOf(path));  // the new name on the disk too
  if (!renamed) unlink(name.data());
  if (may_overwrite && written && !renamed && Refused(error) && OverwriteInPlace(path, contents))
    return true;
  if (!renamed) errno = error;  // the cause, for the caller's message
  return renamed;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view contents) {
  return Replace(path, contents, InPlace::Allowed);
}

// A read-only file is renamed over like any other here: what counts is the folder.
bool ReplaceTakenFile(const std::string& path, std::string_view contents) {
  return Replace(path, contents, InPlace::Never);
}

}  // namespace platform
