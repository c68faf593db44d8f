// The port operations as every driver builds them from its system's calls (serial/driver.h).
#include "serial/driver.h"

#include "serial/port_dump.h"

namespace {

// Hands the record to the device; an applied record holds no unapplied change. A kept refusal
// leaves its code in Status.
int ApplyRecord(CommPort* port, device::Refusal refusal) {
  const int rc = device::ApplyLine(port, refusal);
  if (rc == PORT_OK) {
    SharedBlock(port).LineDirty = false;
  } else if (refusal == device::Refusal::Kept) {
    port->Status = rc;
  }
  return rc;
}

// Applies the record for an operation that reports a refusal.
int ApplyAndRecord(CommPort* port) {
  return ApplyRecord(port, device::Refusal::Kept);
}

int OpenDevice(CommPort* port) {
  PortBlock& b = SharedBlock(port);
  b.RxQueueSize = RxQueueSize;
  b.TxQueueSize = TxQueueSize;
  b.LineErrors = 0;
  port->Status = PORT_OK;
  if (device::Open(port) < 0) return port->Status;
  PrepareOpenedLine(b.Line, b.RxQueueSize);
  return PORT_OK;
}

int ClosePort(CommPort* port) {
  const int rc = device::Close(port);
  ReleaseCommPort(port);
  return rc;
}

int SetParameters(CommPort* port, int baud, char parity, uint8_t data_bits, int stop_bits) {
  PortBlock& b = SharedBlock(port);
  const int rc = StoreLineParameters(b.Line, baud, parity, data_bits, stop_bits);
  if (rc < 0) {
    if (rc != PORT_ERR_BAUD) b.LineDirty = true;  // part of the call is stored, not applied
    port->Status = rc;
    return rc;
  }
  ApplyAndRecord(port);
  return port->Status;
}

int UseXonXoff(CommPort* port, int on) {
  LineSettings& line = SharedBlock(port).Line;
  line.fOutX = line.fInX = on != 0 ? 1 : 0;
  return ApplyAndRecord(port);
}

int UseRtsCts(CommPort* port, int on) {
  LineSettings& line = SharedBlock(port).Line;
  line.fOutxCtsFlow = on != 0 ? 1 : 0;
  line.fRtsControl = on != 0 ? LINE_CONTROL_HANDSHAKE : LINE_CONTROL_DISABLE;
  return ApplyAndRecord(port);
}

// A system without the handshake (Linux termios) can still turn it off.
int UseDtrDsr(CommPort* port, int on) {
  if (on != 0 && !device::kKind.DtrDsrHandshake) {
    port->Status = PORT_ERR_NOT_SUPPORTED;
    return PORT_ERR_NOT_SUPPORTED;
  }
  LineSettings& line = SharedBlock(port).Line;
  line.fOutxDsrFlow = on != 0 ? 1 : 0;
  line.fDtrControl = on != 0 ? LINE_CONTROL_HANDSHAKE : LINE_CONTROL_DISABLE;
  return ApplyAndRecord(port);
}

// A control line moves with one system call, fast enough for the line-direction timing; a
// record holding changes not yet applied (or leaving a handshake) is applied whole instead.
// The answers are not looked at.
int SetControlLine(CommPort* port, uint8_t LineSettings::*member, device::ModemLine line, int on) {
  PortBlock& b = SharedBlock(port);
  if (b.Line.*member == LINE_CONTROL_HANDSHAKE) b.LineDirty = true;
  b.Line.*member = on != 0 ? LINE_CONTROL_ENABLE : LINE_CONTROL_DISABLE;
  if (b.LineDirty) {
    ApplyRecord(port, device::Refusal::Ignored);
  } else {
    device::SetModemLine(port, line, on != 0);
  }
  return PORT_OK;
}

int SetDtr(CommPort* port, int on) {
  return SetControlLine(port, &LineSettings::fDtrControl, device::ModemLine::Dtr, on);
}
int SetRts(CommPort* port, int on) {
  return SetControlLine(port, &LineSettings::fRtsControl, device::ModemLine::Rts, on);
}

int RxFree(CommPort* port) {
  const int waiting = device::RxCount(port);
  return waiting < 0 ? waiting : SharedBlock(port).RxQueueSize - waiting;
}
int TxFree(CommPort* port) {
  const int waiting = device::TxCount(port);
  return waiting < 0 ? waiting : SharedBlock(port).TxQueueSize - waiting;
}

int SendBreak(CommPort* port, int ms) {
  device::SetBreak(port, true);
  DelayMs(port, ms);
  device::SetBreak(port, false);
  return PORT_OK;
}

int LineStatus(CommPort* port) {
  device::CollectLineErrors(port);
  return static_cast<int>(SharedBlock(port).LineErrors &
                          (CE_BREAK | CE_FRAME | CE_OVERRUN | CE_RXPARITY));
}

int ClearLineStatus(CommPort* port) {
  SharedBlock(port).LineErrors = 0;
  return PORT_OK;
}

int DumpState(CommPort* port, const LinePrinter& print) {
  const PortBlock& b = SharedBlock(port);
  const int line_status = LineStatus(port);
  const device::QueueCounts waiting = device::Waiting(port);
  PortDumpFacts facts{};
  facts.PortTypeName = device::kKind.DumpName;
  facts.Line = &b.Line;
  facts.RxWaiting = waiting.Rx;
  facts.RxFree = b.RxQueueSize - waiting.Rx;
  facts.TxWaiting = waiting.Tx;
  facts.TxFree = b.TxQueueSize - waiting.Tx;
  facts.LineStatus = line_status;
  facts.LineErrors = b.LineErrors;
  facts.ModemStatus = device::ModemStatus(port);
  facts.UartWord = b.UartWord;
  PrintPortDump(facts, print);
  return PORT_OK;
}

constexpr CommPortOps kOperations = {
    .ReadChar = ReadCharThroughBuffer,
    .Reserved1 = nullptr,  // null: keeps the default
    .WriteChar = WriteCharThroughBuffer,
    .ClosePort = ClosePort,
    .SetParameters = SetParameters,
    .UseXonXoff = UseXonXoff,
    .UseRtsCts = UseRtsCts,
    .UseDtrDsr = UseDtrDsr,
    .SetDtr = SetDtr,
    .SetRts = SetRts,
    .TxFree = TxFree,
    .TxCount = device::TxCount,
    .RxFree = RxFree,
    .RxCount = device::RxCount,
    .ClearTx = device::ClearTx,
    .WriteBuffer = device::Write,
    .ReadBuffer = device::Read,
    .DumpState = DumpState,
    .SendBreak = SendBreak,
    .ModemStatus = device::ModemStatus,
    .LineStatus = LineStatus,
    .ClearLineStatus = ClearLineStatus,
    .Reserved2 = nullptr,
    .ClearError = nullptr,
};

// Room in the transmit queue is looked for every millisecond: the nominal queue is smaller than
// the system's, so the system's own readiness would report room that the queue count refuses.
void InstallOperations(CommPort* port) {
  InstallDriverOperations(port, kOperations,
                          {device::WaitForInput, WaitAMillisecond, device::TransmitterEmpty});
}

}  // namespace

unsigned TransmitRoom(CommPort* port, int waiting, unsigned len) {
  const int room = SharedBlock(port).TxQueueSize - waiting;
  return static_cast<unsigned>(room) > len ? len : static_cast<unsigned>(room);
}

int WriteAnswer(CommPort* port, unsigned len) {
  if (port->Count >= len) return PORT_OK;
  port->Status = PORT_ERR_TX_FULL;
  return PORT_ERR_TX_FULL;
}

int DeviceLost(CommPort* port, int32_t system_error) {
  port->Status = PORT_ERR_NOT_FOUND;
  port->SystemError = system_error;
  return PORT_ERR_NOT_FOUND;
}

const PortDriver& PlatformPortDriver() {
  static const PortDriver driver = {
      .PortType = device::kKind.PortType,
      .PlatformSize = device::kKind.BlockSize,
      .OpenDevice = OpenDevice,
      .SetParameters = SetParameters,
      .InstallOperations = InstallOperations,
      .DeviceName = device::Name,
  };
  return driver;
}
