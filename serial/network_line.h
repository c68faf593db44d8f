// A COM number whose line is reached over the network: a serial device server (a converter
// from Ethernet to RS-485 that switches the line direction itself) on a TCP port, as a raw
// stream of the line's bytes or through the Telnet COM Port Control option (RFC 2217). The
// settings name it (station/ reads them and hands it here); OpenCommPort then opens the network
// driver for that COM index instead of the system's serial device, and nothing above serial/
// tells the two apart.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "serial/comm_port.h"

constexpr int32_t PORT_TYPE_NETWORK = 17;

struct NetworkLine {
  enum class Protocol { Raw, Rfc2217 };
  Protocol Scheme = Protocol::Raw;
  std::string Host;  // a name, or an address (IPv6 without its brackets)
  uint16_t Port = 0;
  // RFC 2217 only: RTS and DTR are sent to the server as control requests. Off, the direction
  // stays the converter's and the lead and tail times are kept as timing alone.
  bool ControlLines = false;
  // Not empty: the value that named the line was refused, for this reason (Czech, UTF-8);
  // the line does not open.
  std::string Refusal;
  std::string Text;  // the value as the settings hold it, for the operator
};

// Names the network line of a COM index, or nothing for a serial device.
using NetworkLineResolver = std::function<std::optional<NetworkLine>(int port_index)>;
void SetNetworkLineResolver(NetworkLineResolver resolver);
std::optional<NetworkLine> ResolveNetworkLine(int port_index);

// Why the network line of a COM index last failed to open, or was lost (Czech, UTF-8, with what
// the server said when it said something); empty for a serial device or a line without a
// failure.
std::string NetworkLineFailure(int port_index);

// Lets the next open of a network line try its converter now, inside the back-off that failed
// attempts set (which spares the re-checks a connection time-out each while the converter is
// away): for work that would fail without the line. Nothing for a serial device.
void AttemptNetworkLineNow(int port_index);

// The driver of network lines (serial/network_driver.cpp), and the driver OpenCommPort takes
// for a COM index: the network driver for a network line, else the system's.
const PortDriver& NetworkPortDriver();
const PortDriver& LineDriver(int port_index);

// How long a connection (with the name's resolution and the option's negotiation) may take
// before the line counts as not opened. The wait serves the program's events meanwhile.
extern int NetworkConnectTimeoutMs;
