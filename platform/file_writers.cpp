#include "platform/file_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// A read lease is refused with EAGAIN while any process has the file open for writing. It is
// given only to the file's owner (or with CAP_LEASE) and only on file systems that keep
// leases; elsewhere nothing can be told. The lease is given back at once: it is only a question.
Writers FileWriters(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Writers::Unknown;
  Writers answer = Writers::Unknown;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    answer = Writers::None;
    fcntl(fd, F_SETLEASE, F_UNLCK);
  } else if (errno == EAGAIN) {
    answer = Writers::Some;
  }
  close(fd);
  return answer;
}

}  // namespace platform
