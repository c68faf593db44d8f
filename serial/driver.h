// The serial driver of this system: the rules every driver follows (driver.cpp) over the system
// calls of one file per system (driver_posix.cpp, driver_win32.cpp), which define the functions
// of namespace device below and nothing the port operation table needs besides.
//
// A driver caches the line settings of its port and hands them to the device as a whole
// record. Every change is made in the record first, so a change that was refused halfway is
// applied by the next operation that applies the record. RTS and DTR move with one system call
// each while nothing else waits to be applied: the line direction is timed in microseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/comm_port.h"
#include "serial/line_settings.h"

// The shared part of the driver's block (the memory OpenCommPort allocates zero-filled for the
// driver's part of a port). Each system's block begins with it.
struct PortBlock {
  int32_t RxQueueSize;
  int32_t TxQueueSize;
  LineSettings Line;    // cached settings; applied as a whole
  uint32_t LineErrors;  // OR of every line error seen since the open or ClearLineStatus
  uint32_t UartWord;    // shown by the dump; no driver sets it
  bool LineDirty;       // Line holds changes that were stored but not applied
};

inline PortBlock& SharedBlock(CommPort* port) {
  return *static_cast<PortBlock*>(port->Platform);
}

// What every system's writes and lost devices answer alike (driver.cpp).

// How many of len bytes the nominal transmit queue takes with `waiting` bytes in it. A negative
// room (more waiting than the nominal queue) counts as room for the whole block.
unsigned TransmitRoom(CommPort* port, int waiting, unsigned len);
// The answer of a write once port->Count of its len bytes are taken: 0, or PORT_ERR_TX_FULL
// (left in Status) for a transmitter that did not take them all.
int WriteAnswer(CommPort* port, unsigned len);
// The device has been unplugged or hung up: the port records "hardware missing" with the
// system's reason. Returns PORT_ERR_NOT_FOUND.
int DeviceLost(CommPort* port, int32_t system_error);

// What each system's driver file defines.
namespace device {

struct Kind {
  int32_t PortType;
  std::size_t BlockSize;  // the system's block, which begins with its PortBlock
  const char* DumpName;   // the port type as the dump names it
  bool DtrDsrHandshake;   // the system can run the DTR/DSR handshake
};
extern const Kind kKind;

enum class ModemLine { Dtr, Rts };

// What becomes of a refused apply: kept in the port as for any refused operation (the driver
// records the system's reason where it keeps one; the shared code leaves the code in Status),
// or ignored by a caller that does not look at the answer.
enum class Refusal { Ignored, Kept };

// The bytes waiting in each queue, as the dump shows them.
struct QueueCounts {
  int Rx;
  int Tx;
};

// The device behind a COM index, for the operator.
std::string Name(int port_index);

// Opens the device of port->PortIndex and reads the line settings it reports into the record.
// 0, or a negative code also left in Status (with the system's reason in SystemError).
int Open(CommPort* port);
// Drops DTR and RTS and closes the device: 0, or the code of a failed close.
int Close(CommPort* port);

// Hands the whole record to the device: 0, or the code of the refusal.
int ApplyLine(CommPort* port, Refusal refusal);
// Moves one modem control line. The answer is not looked at: a device without modem lines
// still moves bytes.
void SetModemLine(CommPort* port, ModemLine line, bool on);
void SetBreak(CommPort* port, bool on);

// The ReadBuffer and WriteBuffer of the operation table.
int Read(CommPort* port, void* buffer, unsigned len);
int Write(CommPort* port, const void* data, unsigned len);

// Bytes received and waiting, bytes still to send; or a negative code (-14 for a device that
// is gone). Line errors seen meanwhile are collected.
int RxCount(CommPort* port);
int TxCount(CommPort* port);
QueueCounts Waiting(CommPort* port);
// Adds the line errors the device has seen since the last look to the block's LineErrors.
void CollectLineErrors(CommPort* port);

int ClearTx(CommPort* port);
// The modem status lines as MS_* bits; 0 for a device without them.
int ModemStatus(CommPort* port);

// The waits of CommPortWaits that block on the device.
void WaitForInput(CommPort* port, int timeout_ms);
int TransmitterEmpty(CommPort* port);

}  // namespace device
