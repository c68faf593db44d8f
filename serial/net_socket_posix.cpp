/*
 * Runs a TCP connection on POSIX sockets, from name lookup through a non-blocking connect to
 * sends, receives and close. Resolve yields raw socket addresses, StartConnect turns one into a
 * descriptor, and ConnectOutcome is asked once a wait for output has ended. System errors come
 * from errno: positive from the connect calls, negated from Send and Receive, where counts are
 * positive.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial/net_socket.h"

namespace net {

namespace {

// A converter that vanished without a word is noticed after about 10 + 3 × 3 s of silence
// instead of the system's two hours.
constexpr int kKeepIdleS = 10;
constexpr int kKeepIntervalS = 3;
constexpr int kKeepCount = 3;

int Fd(const Socket& socket) {
  return static_cast<int>(socket.Handle);
}

}  // namespace

bool IsNumericHost(const std::string& host) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  // AI_NUMERICHOST forbids a lookup, so a name fails here at once instead of waiting for a name
  // server.
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (list != nullptr) freeaddrinfo(list);
  return rc == 0;
}

int Resolve(const std::string& host, uint16_t port, std::vector<Address>* addresses) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver could list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) return rc;
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
    addresses->push_back({std::vector<uint8_t>(bytes, bytes + a->ai_addrlen)});
  }
  freeaddrinfo(list);
  return addresses->empty() ? EAI_NONAME : 0;
}

std::string ResolveErrorWords(int error) {
  return gai_strerror(error);
}

int StartConnect(const Address& address, Socket* socket) {
  const auto* sa = reinterpret_cast<const sockaddr*>(address.Bytes.data());
  const int fd = ::socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return errno;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleS, sizeof kKeepIdleS);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalS, sizeof kKeepIntervalS);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
  if (connect(fd, sa, static_cast<socklen_t>(address.Bytes.size())) != 0 &&
      errno != EINPROGRESS) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    close(fd);
    return error;
  }
  socket->Handle = fd;
  // The descriptor is its own event here, so Close has only one thing to close.
  socket->Event = fd;
  return 0;
}

// SO_ERROR also reads 0 while the handshake is still running, so a call before the wait has ended
// would pass for success; kStillConnecting is not returned here.
int ConnectOutcome(const Socket& socket) {
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
  return error;
}

platform::Descriptor WaitDescriptor(const Socket& socket) {
  return socket.Event;
}

int Send(const Socket& socket, const uint8_t* data, std::size_t len) {
  // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which ends the
  // process by default.
  const ssize_t sent = send(Fd(socket), data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent >= 0) return static_cast<int>(sent);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -errno;
}

int Receive(const Socket& socket, uint8_t* buffer, std::size_t len) {
  const ssize_t got = recv(Fd(socket), buffer, len, MSG_DONTWAIT);
  if (got > 0) return static_cast<int>(got);
  // A zero len would also give 0 and read as closed, so callers must offer room.
  if (got == 0) return kClosed;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -errno;
}

void Close(Socket* socket) {
  if (socket->Open()) close(Fd(*socket));
  *socket = Socket{};
}

int ErrorTimedOut() {
  return ETIMEDOUT;
}

int ErrorConnectionReset() {
  return ECONNRESET;
}

}  // namespace net
