// What the Windows serial driver (driver_win32.cpp: the Win32 communications functions under the
// shared driver of serial/driver.h, with the COM device opened for overlapped input and output)
// offers besides the port: its error mapping and its device paths. COM index i opens
// "\\.\COM<i+1>" (index 0 is COM1, index 9 COM10).
#pragma once

#include <cstdint>
#include <string>

#include "serial/comm_port.h"

// Maps a GetLastError value to a driver code: file or path not found -14; access denied -3;
// the old communications codes -1 (bad port) -2, -2 (already open) -3, -4 (no memory) -5,
// -10 (hardware missing) -14, -11 (byte size) -27, -12 (baud rate) -25; anything else -1.
int MapWin32Error(uint32_t error);

// The device path a COM index opens.
std::string Win32PortPath(int port_index);
