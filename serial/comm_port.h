// The serial driver's port object and the generic functions around it.
//
// Every port object carries its own table of 24 operations. InitCommPort fills it with
// defaults (most answer "not supported"); a driver replaces the entries it supports. The
// generic functions add millisecond time-outs, draining of input and the idle hook, and
// know nothing of the platform: the driver (serial/driver.h) fills the table over one file of
// system calls per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "serial/port_codes.h"

struct CommPort;

// Receives one dump line at a time, 8-bit text without a line terminator.
using LinePrinter = std::function<void(const std::string& line)>;

// The 24 operations, in their fixed order.
struct CommPortOps {
  int (*ReadChar)(CommPort* port);
  int (*Reserved1)(CommPort* port);
  int (*WriteChar)(CommPort* port, int byte);
  int (*ClosePort)(CommPort* port);
  int (*SetParameters)(CommPort* port, int baud, char parity, uint8_t data_bits, int stop_bits);
  int (*UseXonXoff)(CommPort* port, int on);
  int (*UseRtsCts)(CommPort* port, int on);
  int (*UseDtrDsr)(CommPort* port, int on);
  int (*SetDtr)(CommPort* port, int on);
  int (*SetRts)(CommPort* port, int on);
  int (*TxFree)(CommPort* port);
  int (*TxCount)(CommPort* port);
  int (*RxFree)(CommPort* port);
  int (*RxCount)(CommPort* port);
  int (*ClearTx)(CommPort* port);
  int (*WriteBuffer)(CommPort* port, const void* data, unsigned len);
  int (*ReadBuffer)(CommPort* port, void* buffer, unsigned len);
  int (*DumpState)(CommPort* port, const LinePrinter& print);
  int (*SendBreak)(CommPort* port, int ms);
  int (*ModemStatus)(CommPort* port);
  int (*LineStatus)(CommPort* port);
  int (*ClearLineStatus)(CommPort* port);
  int (*Reserved2)(CommPort* port);
  void (*ClearError)(CommPort* port);
};

// How the generic waits give up the CPU between their rounds. Not part of the operation
// table: a driver that can block on its device does so for at most timeout_ms (-1: no limit),
// returning early when input arrives (or room appears) or the program's events need serving
// (platform/event_wait.h); the defaults wait for the events alone.
struct CommPortWaits {
  void (*WaitForInput)(CommPort* port, int timeout_ms);
  void (*WaitForOutputRoom)(CommPort* port, int timeout_ms);
  // 1 when every byte handed over has left the wire, 0 while some are still going out,
  // PORT_ERR_NOT_SUPPORTED when the device cannot tell.
  int (*TransmitterEmpty)(CommPort* port);
};

struct CommPort {
  void* Platform;       // the driver's part of the port; null when none was allocated
  CommPort* Next;       // next entry of OpenPorts
  int32_t PortIndex;    // COM index, 0 for COM1; -1 in FailedPort
  int32_t Status;       // 0, or the last error recorded for the port
  int32_t SystemError;  // the system's error number behind a failed open or a lost device
  int32_t PortType;     // the driver's type once its part exists; -1 in FailedPort
  uint32_t Count;       // bytes moved by the last ReadBuffer or WriteBuffer
  CommPortOps Ops;
  CommPortWaits Waits;
};

constexpr int32_t PORT_TYPE_WIN32 = 15;
constexpr int32_t PORT_TYPE_POSIX = 16;

// Nominal sizes of the receive and transmit queues; every open copies them into its port.
extern int32_t RxQueueSize;
extern int32_t TxQueueSize;

// What a platform driver supplies to OpenCommPort.
struct PortDriver {
  int32_t PortType;
  std::size_t PlatformSize;  // bytes of the driver's part, allocated zero-filled
  // Opens the device of port->PortIndex; 0 or a negative code (also left in Status).
  int (*OpenDevice)(CommPort* port);
  int (*SetParameters)(CommPort* port, int baud, char parity, uint8_t data_bits, int stop_bits);
  // Replaces the 21 operations the driver supports (and the waits).
  void (*InstallOperations)(CommPort* port);
  // The name of the device behind a COM index, for the operator.
  std::string (*DeviceName)(int port_index);
};

// ReadChar and WriteChar as every driver builds them: a ReadBuffer or WriteBuffer of one byte
// (ReadChar answers the byte as 0..255, or the code).
int ReadCharThroughBuffer(CommPort* port);
int WriteCharThroughBuffer(CommPort* port, int byte);

// A wait that cannot block on the device: a millisecond at most (serving the program's events),
// then the caller looks again. For a full transmit queue, which drains at the line rate, and a
// device that refuses to report its input.
void WaitAMillisecond(CommPort* port, int timeout_ms);

// Installs a driver's operations: every entry it sets in `ops` (Reserved1, Reserved2 and
// ClearError keep their defaults whatever it sets), and its waits.
void InstallDriverOperations(CommPort* port, const CommPortOps& ops, const CommPortWaits& waits);

// The driver of this platform (serial/driver.cpp).
const PortDriver& PlatformPortDriver();

// The driver OpenCommPort uses (the platform's unless replaced); returns the one it replaces.
const PortDriver* UsePortDriver(const PortDriver* driver);

// The device behind a COM index as the active driver names it ("/dev/ttyUSB0", "COM3").
std::string PortDeviceName(int port_index);

// Names the device of a COM index. Drivers that open devices by name ask it first and fall
// back to their own default when it answers an empty name.
using PortDeviceResolver = std::function<std::string(int port_index)>;
void SetPortDeviceResolver(PortDeviceResolver resolver);
std::string ResolvePortDevice(int port_index);

// Zero-filled memory for port objects and their driver parts; replaceable so that the
// exhausted-memory paths can be exercised.
using PortAllocator = void* (*)(std::size_t size);
PortAllocator SetPortAllocator(PortAllocator allocator);

// Head of the registry of all port objects, newest first.
extern CommPort* OpenPorts;

// Called in every wait with the port being waited on: 0 lets the wait go on, a negative
// value ends it and is returned by the waiting function. Default: PumpMessages.
using IdleHookFn = int (*)(CommPort* port);
extern IdleHookFn IdleHook;
int PumpMessages(CommPort* port);

// The one port handed out when memory for a port is exhausted. Never freed.
CommPort* FailedPortObject();

CommPort* OpenCommPort(int port_index, int baud, char parity, uint8_t data_bits, int stop_bits);
void InitCommPort(CommPort* port);
void ReleaseCommPort(CommPort* port);
void CloseAllPorts();

int TimedReadChar(CommPort* port, int timeout_ms);
// Waits as TimedReadChar does, then takes everything waiting, up to len bytes, in one read:
// the number taken (at least 1), or the code TimedReadChar would answer.
int TimedReadBuffer(CommPort* port, void* buffer, unsigned len, int timeout_ms);
int TimedWriteBuffer(CommPort* port, const void* data, unsigned len, int timeout_ms);
int TimedWriteChar(CommPort* port, int byte, int timeout_ms);
int RxEmpty(CommPort* port);
int FlushRx(CommPort* port);
// The same, showing each piece it discards to `dropped` (for an observer of the line).
int FlushRx(CommPort* port, const std::function<void(const uint8_t*, unsigned)>& dropped);
int DelayMs(CommPort* port, int ms);
uint32_t TickMs();
