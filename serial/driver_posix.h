// What the Linux serial driver (driver_posix.cpp: termios and the tty ioctls under the shared
// driver of serial/driver.h) offers besides the port: its error mapping, its device names and
// its reading of the line-error counters. COM index i opens the device that ResolvePortDevice
// names, else "/dev/ttyS<i>".
#pragma once

#include <string>

#include "serial/comm_port.h"

// Maps an errno value to a driver code: no such device -14; busy or denied -3; no memory -5;
// anything else -1.
int MapPosixError(int error);

// The device path a COM index opens when no resolver names one.
std::string PosixPortPath(int port_index);

// Line-error bits for the growth of the kernel's interrupt counters between two readings.
struct LineErrorCounts {
  int frame;
  int parity;
  int overrun;      // the UART's own overrun
  int buf_overrun;  // the kernel's receive buffer overflowed
  int brk;
};
uint32_t LineErrorBits(const LineErrorCounts& before, const LineErrorCounts& after);
