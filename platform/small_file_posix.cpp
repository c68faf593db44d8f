#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

SmallFile ReadSmallRegularFile(const std::string& path, std::size_t max_bytes) {
  SmallFile file;
  // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    file.error = errno;
    file.result = errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    return file;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    file.error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    file.result = FileRead::NotRegular;
  } else if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    file.result = FileRead::TooLarge;
  } else {
    // Read up to one byte past the limit: a file that grows meanwhile is caught too.
    file.bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
      if (done == file.bytes.size()) file.bytes.resize(std::min(done * 2, max_bytes + 1));
      const ssize_t n = read(fd, file.bytes.data() + done, file.bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        file.error = errno;
        break;
      }
      if (n == 0) {
        file.result = FileRead::Ok;
        break;
      }
      done += static_cast<std::size_t>(n);
      if (done > max_bytes) {
        file.result = FileRead::TooLarge;
        break;
      }
    }
    file.bytes.resize(file.result == FileRead::Ok ? done : 0);
    file.bytes.shrink_to_fit();
  }
  close(fd);
  return file;
}

void UseStandardInputAsBytes() {}  // it always does here

}  // namespace platform
