// The serial driver for Windows: the Win32 communications functions behind the port operation
// table, with the COM device opened for overlapped input and output. COM index i opens
// "\\.\COM<i+1>" (index 0 is COM1, index 9 COM10).
#pragma once

#include <cstdint>
#include <string>

#include "serial/comm_port.h"

// Maps a GetLastError value to a driver code: file or path not found -14; access denied -3;
// the old communications codes -1 (bad port) -2, -2 (already open) -3, -4 (no memory) -5,
// -10 (hardware missing) -14, -11 (byte size) -27, -12 (baud rate) -25; anything else -1.
int MapWin32Error(uint32_t error);

// The device path that the driver opens for a COM index.
std::string Win32PortPath(int port_index);
