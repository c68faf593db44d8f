// Winsock under the network line's socket (serial/net_socket.h). The program's wait watches an
// event bound to the socket (WSAEventSelect: connection made, bytes received, connection
// closed). Every read resets it first and then takes what has come, so an event is never lost:
// a recv re-arms the notice for bytes that arrive after it.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <mutex>

#include "serial/net_socket.h"
#include "serial/open_failure.h"

namespace net {

namespace {

// A converter that vanished without a word is noticed after about 10 + 10 × 3 s of silence
// instead of the system's two hours (Windows tries ten times).
constexpr ULONG kKeepIdleMs = 10000;
constexpr ULONG kKeepIntervalMs = 3000;

void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

SOCKET Sock(const Socket& socket) {
  return static_cast<SOCKET>(socket.Handle);
}

WSAEVENT Event(const Socket& socket) {
  return reinterpret_cast<WSAEVENT>(socket.Event);
}

}  // namespace

bool IsNumericHost(const std::string& host) {
  StartWinsock();
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (list != nullptr) freeaddrinfo(list);
  return rc == 0;
}

int Resolve(const std::string& host, uint16_t port, std::vector<Address>* addresses) {
  StartWinsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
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
  return addresses->empty() ? WSAHOST_NOT_FOUND : 0;
}

// The resolver's errors are Winsock's error numbers.
std::string ResolveErrorWords(int error) {
  return SystemErrorWords(error);
}

int StartConnect(const Address& address, Socket* socket) {
  StartWinsock();
  const auto* sa = reinterpret_cast<const sockaddr*>(address.Bytes.data());
  const SOCKET s = ::socket(sa->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return WSAGetLastError();
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  tcp_keepalive keep{1, kKeepIdleMs, kKeepIntervalMs};
  DWORD returned = 0;
  WSAIoctl(s, SIO_KEEPALIVE_VALS, &keep, sizeof keep, nullptr, 0, &returned, nullptr, nullptr);
  const WSAEVENT event = WSACreateEvent();
  // Also makes the socket non-blocking.
  if (event == WSA_INVALID_EVENT || WSAEventSelect(s, event, FD_CONNECT | FD_READ | FD_CLOSE) != 0) {
    const int error = WSAGetLastError();
    if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
    closesocket(s);
    return error;
  }
  if (connect(s, sa, static_cast<int>(address.Bytes.size())) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    const int error = WSAGetLastError();
    WSACloseEvent(event);
    closesocket(s);
    return error;
  }
  socket->Handle = static_cast<std::intptr_t>(s);
  socket->Event = reinterpret_cast<std::intptr_t>(event);
  return 0;
}

int ConnectOutcome(const Socket& socket) {
  WSANETWORKEVENTS events{};
  if (WSAEnumNetworkEvents(Sock(socket), Event(socket), &events) != 0) return WSAGetLastError();
  if ((events.lNetworkEvents & FD_CONNECT) == 0) return kStillConnecting;
  return events.iErrorCode[FD_CONNECT_BIT];
}

platform::Descriptor WaitDescriptor(const Socket& socket) {
  return socket.Event;
}

int Send(const Socket& socket, const uint8_t* data, std::size_t len) {
  const int sent = send(Sock(socket), reinterpret_cast<const char*>(data), static_cast<int>(len), 0);
  if (sent != SOCKET_ERROR) return sent;
  const int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK ? 0 : -error;
}

int Receive(const Socket& socket, uint8_t* buffer, std::size_t len) {
  WSAResetEvent(Event(socket));
  const int got = recv(Sock(socket), reinterpret_cast<char*>(buffer), static_cast<int>(len), 0);
  if (got > 0) return got;
  if (got == 0) return kClosed;
  const int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK ? 0 : -error;
}

void Close(Socket* socket) {
  if (socket->Open()) {
    closesocket(Sock(*socket));
    WSACloseEvent(Event(*socket));
  }
  *socket = Socket{};
}

int ErrorTimedOut() {
  return WSAETIMEDOUT;
}

int ErrorConnectionReset() {
  return WSAECONNRESET;
}

}  // namespace net
