#include "platform/file_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {

// A read lease is refused with EAGAIN while any process has the file open for writing. It is
// given only to the file's owner (or with CAP_LEASE) and only on file systems that keep
// leases; elsewhere nothing can be told. The lease is given back at once: it is only a question.
Writers FileWriters(const std::string& path) {
  // A writer that opens the file in the moment the lease is held makes the kernel tell the
  // holder with SIGIO, whose default action ends the process. Nothing here waits for that
  // notice (the lease goes back at once, and the opener then proceeds), so it is ignored.
  static const bool sigio_ignored = [] {
    std::signal(SIGIO, SIG_IGN);
    return true;
  }();
  (void)sigio_ignored;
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
