/*
 * The constructor takes the lock by binding a listening socket to the abstract name, and the
 * object keeps that socket open until it is destroyed. When the name is in use, a second socket
 * connects to the holder and reads its uid, which decides between AlreadyRunning and Failed. The
 * kernel drops an abstract name with its socket, so no file has to be removed.
 */
#include "app/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// The abstract name as a socket address: a leading zero byte, then the name, no terminator.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // One byte of sun_path goes to the leading zero, so a longer name is cut to what remains.
  const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  // The exact length matters: in an abstract address every counted byte is part of the name,
  // trailing zeros too.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

std::string Reason(const std::string& name, const char* what, int error) {
  return "the single-instance lock \"" + name + "\" cannot be taken: " + what + ": " +
         std::strerror(error);
}

}  // namespace

std::string SingleInstance::SystemLockName(Kind kind) {
  return std::string(BaseName(kind)) + "-" + std::to_string(getuid());
}

SingleInstance::SingleInstance(Kind kind) {
  const std::string name = LockName(kind);
  sockaddr_un address{};
  const socklen_t length = AbstractAddress(name, address);
  // Twice: a holder that ends between our bind and our look leaves the name free again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Close-on-exec, so that a program started from this one does not inherit the socket and keep
    // the name held.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      failure_ = Reason(name, "socket", errno);
      // outcome_ is still Failed from its initializer, so setting failure_ is enough.
      return;
    }
    // Without listen, another instance's connect would be refused and could not learn who holds
    // the name.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 1) == 0) {
      held_ = fd;
      outcome_ = Outcome::Acquired;
      return;
    }
    // Kept before close, which may change errno.
    const int bind_error = errno;
    close(fd);
    if (bind_error != EADDRINUSE) {
      failure_ = Reason(name, "bind", bind_error);
      return;
    }
    // Who holds it? The listener's credentials come with the connection.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
      failure_ = Reason(name, "socket", errno);
      return;
    }
    ucred holder{};
    socklen_t size = sizeof holder;
    const bool connected =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &holder, &size) == 0;
    const int connect_error = errno;
    close(probe);
    if (connected) {
      if (holder.uid == getuid()) {
        outcome_ = Outcome::AlreadyRunning;
      } else {
        failure_ = "the single-instance lock \"" + name + "\" is held by another user (uid " +
                   std::to_string(holder.uid) + ")";
      }
      return;
    }
    // Refused means that nobody listens under the name any more, so the loop tries to bind again;
    // other errors end the attempt.
    if (connect_error != ECONNREFUSED) {
      failure_ = Reason(name, "connect", connect_error);
      return;
    }
  }
  // Reached when both rounds found the name in use but no listener behind it.
  failure_ = Reason(name, "bind", EADDRINUSE);
}

SingleInstance::~SingleInstance() {
  if (held_ >= 0) close(static_cast<int>(held_));
}
