// The TCP socket of a line reached over the network, one file per system behind it
// (net_socket_posix.cpp, net_socket_win32.cpp). Every call is non-blocking: a connection is
// started here and waited for on the program's wait (platform/event_wait.h) by the caller,
// and a read or a send takes what the system has or has room for at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/event_wait.h"

namespace net {

// An open socket and what a wait watches for it (the descriptor itself on POSIX systems, an
// event bound to the socket on Windows).
struct Socket {
  std::intptr_t Handle = -1;
  std::intptr_t Event = -1;
  bool Open() const { return Handle != -1; }
};

// One address a name resolved to, as the system keeps it.
struct Address {
  std::vector<uint8_t> Bytes;
};

// Resolves host (a name, an IPv4 address, or an IPv6 address without brackets) for the TCP
// port. 0 and the addresses, or the resolver's error (see ResolveErrorWords). Only an address
// written as numbers answers at once; a name may take as long as the system's resolver does,
// so the caller runs this away from the main thread.
int Resolve(const std::string& host, uint16_t port, std::vector<Address>* addresses);
bool IsNumericHost(const std::string& host);
std::string ResolveErrorWords(int error);

// Starts a connection: TCP_NODELAY (a frame goes out at once, not held back for the next
// one) and keep-alive (a converter that vanished is noticed) on. 0, or the system's error.
int StartConnect(const Address& address, Socket* socket);
// Once the socket's wait has ended: 0 when the connection stands, kStillConnecting when it has
// not been decided yet, else the system's error.
constexpr int kStillConnecting = -1;
int ConnectOutcome(const Socket& socket);

// The descriptor the program's wait watches; for the connection, readiness for output.
platform::Descriptor WaitDescriptor(const Socket& socket);

// Sends up to len bytes: the number sent (0 when the system has no room now), or -error.
int Send(const Socket& socket, const uint8_t* data, std::size_t len);
// Received bytes, up to len: the number (0 when none waits), kClosed when the peer has ended
// the connection, or -error.
constexpr int kClosed = -1'000'000;
int Receive(const Socket& socket, uint8_t* buffer, std::size_t len);

void Close(Socket* socket);

// The system's error numbers the driver names.
int ErrorTimedOut();
int ErrorConnectionReset();

}  // namespace net
