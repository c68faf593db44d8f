// Windows driver of the port operation table.
//
// The COM device is opened without sharing (a second open answers "in use") and for overlapped
// input and output. Reads take only what has arrived; writes hand their bytes to the system and
// are not waited for. A wait for input leaves a one-byte read pending (the time-outs make a read
// wait for the first byte when none has arrived) and sleeps on its event together with the
// program's events, so a wait on a silent line sleeps; the byte it takes is handed out first by
// the next read. (WaitCommEvent would do on Windows, but Wine ends it at once on a device
// without modem lines, and the tests run there: one path serves both.)
//
// The cached line settings are the members of the device control block that the program sets;
// every change is made there and the whole record handed to SetCommState, except that RTS and
// DTR move with one EscapeCommFunction each when nothing else waits to be applied (the line
// direction is timed in microseconds).
#include "serial/win32_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/event_wait.h"
#include "serial/line_settings.h"
#include "serial/port_dump.h"

// After the driver's own headers: windows.h defines the same names (NOPARITY, CE_BREAK, ...)
// as macros with the same values.
#include <windows.h>

namespace {

// Writes handed to the system and not yet completed, each with its own record and its own copy
// of the bytes (the caller's buffer may be gone before the device has taken them).
constexpr int kWritesInFlight = 8;

struct WriteInFlight {
  OVERLAPPED Overlapped;  // in the system's hands while the write goes on: never moved
  void* Bytes;            // null: the slot is free
  uint64_t Order;         // which write was handed over first
};

// The driver's part of an open port (allocated zero-filled by OpenCommPort).
struct WinPortBlock {
  int32_t RxQueueSize;
  int32_t TxQueueSize;
  LineSettings Line;    // cached settings; applied as a whole
  uint32_t LineErrors;  // OR of every error word ClearCommError returned since the open
  uint32_t UartWord;    // shown by the dump; this driver never sets it
  HANDLE Handle;
  OVERLAPPED Overlapped;  // the reads', with an event of its own
  DCB Device;             // the record as the device reported it at open
  bool LineDirty;         // Line holds changes that were stored but not applied
  // The wait for received bytes: a one-byte read that may outlive one wait, and the byte it
  // took until a read hands it out.
  OVERLAPPED WaitRead;
  bool WaitReadPending;
  bool Held;
  uint8_t HeldByte;
  WriteInFlight Writes[kWritesInFlight];
  uint64_t WritesHandedOver;
};

WinPortBlock& Block(CommPort* port) {
  return *static_cast<WinPortBlock*>(port->Platform);
}

int LastError() {
  return MapPlatformError(GetLastError());
}

// Errors with which the system answers for a device that has been unplugged.
bool DeviceGone(DWORD error) {
  switch (error) {
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_FILE_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

// ClearCommError: the error word goes into LineErrors, the queue counts into `stat`. A device
// that is gone makes the port record "hardware missing" with the system's reason (-14 is
// returned), and its operations fail at once instead of waiting on it.
int CollectErrors(CommPort* port, COMSTAT* stat) {
  WinPortBlock& b = Block(port);
  DWORD errors = 0;
  COMSTAT ignored{};
  if (ClearCommError(b.Handle, &errors, stat != nullptr ? stat : &ignored)) {
    b.LineErrors |= errors;
    return PORT_OK;
  }
  const DWORD error = GetLastError();
  if (stat != nullptr) *stat = COMSTAT{};
  if (!DeviceGone(error)) return PORT_OK;
  port->Status = PORT_ERR_NOT_FOUND;
  port->SystemError = static_cast<int32_t>(error);
  return PORT_ERR_NOT_FOUND;
}

void ReadLineFromDevice(const DCB& d, LineSettings& line) {
  line.BaudRate = d.BaudRate;
  line.ByteSize = d.ByteSize;
  line.Parity = d.Parity;
  line.StopBits = d.StopBits;
  line.fDsrSensitivity = static_cast<uint8_t>(d.fDsrSensitivity);
  line.fTXContinueOnXoff = static_cast<uint8_t>(d.fTXContinueOnXoff);
  line.fErrorChar = static_cast<uint8_t>(d.fErrorChar);
  line.fAbortOnError = static_cast<uint8_t>(d.fAbortOnError);
  line.ErrorChar = d.ErrorChar;
  // The line is binary: software flow control would swallow every 0x11 and 0x13 of a frame.
  // A port whose last user left it on (or a system that reports it on) starts without it.
  line.fOutX = 0;
  line.fInX = 0;
}

DCB RecordOf(const WinPortBlock& b) {
  const LineSettings& line = b.Line;
  DCB d = b.Device;
  d.DCBlength = sizeof(DCB);
  d.BaudRate = line.BaudRate;
  d.ByteSize = line.ByteSize;
  d.Parity = line.Parity;
  d.StopBits = line.StopBits;
  d.fBinary = line.fBinary;
  d.fParity = line.fParity;
  d.fOutxCtsFlow = line.fOutxCtsFlow;
  d.fOutxDsrFlow = line.fOutxDsrFlow;
  d.fDtrControl = line.fDtrControl;
  d.fRtsControl = line.fRtsControl;
  d.fDsrSensitivity = line.fDsrSensitivity;
  d.fTXContinueOnXoff = line.fTXContinueOnXoff;
  d.fOutX = line.fOutX;
  d.fInX = line.fInX;
  d.fErrorChar = line.fErrorChar;
  d.fNull = line.fNull;
  d.fAbortOnError = line.fAbortOnError;
  d.XonLim = line.XonLim;
  d.XoffLim = line.XoffLim;
  d.XonChar = line.XonChar;
  d.XoffChar = line.XoffChar;
  d.ErrorChar = line.ErrorChar;
  d.EofChar = line.EofChar;
  d.EvtChar = line.EvtChar;
  return d;
}

// Hands the whole cached record to the device: 0, or the driver code of the refusal.
int ApplyLine(WinPortBlock& b) {
  DCB d = RecordOf(b);
  if (!SetCommState(b.Handle, &d)) return LastError();
  b.LineDirty = false;
  return PORT_OK;
}

int ApplyAndRecord(CommPort* port) {
  const int rc = ApplyLine(Block(port));
  if (rc < 0) port->Status = rc;
  return rc;
}

HANDLE NewEvent() {
  return CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset, as overlapped I/O needs
}

std::string DeviceName(int port_index) {
  return "COM" + std::to_string(port_index + 1);
}

int OpenDevice(CommPort* port) {
  WinPortBlock& b = Block(port);
  b.RxQueueSize = RxQueueSize;
  b.TxQueueSize = TxQueueSize;
  b.LineErrors = 0;
  b.Handle = INVALID_HANDLE_VALUE;

  // A 32-bit extension of a 16-bit Windows has no serial support of this kind.
  const DWORD version = GetVersion();
  if ((version & 0x80000000u) != 0 && LOBYTE(LOWORD(version)) == 3) {
    port->Status = PORT_ERR_NOT_SUPPORTED;
    return port->Status;
  }

  port->Status = PORT_OK;
  const std::string path = Win32PortPath(port->PortIndex);
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    port->Status = MapPlatformError(error);
    port->SystemError = static_cast<int32_t>(error);
    return port->Status;
  }
  b.Handle = handle;
  b.Overlapped.hEvent = NewEvent();
  b.WaitRead.hEvent = NewEvent();
  for (WriteInFlight& write : b.Writes) write.Overlapped.hEvent = NewEvent();

  // The answers of these are not looked at: a device that refuses one still moves bytes.
  SetupComm(handle, static_cast<DWORD>(b.RxQueueSize), static_cast<DWORD>(b.TxQueueSize));
  SetCommMask(handle, 0);
  b.Device.DCBlength = sizeof(DCB);
  GetCommState(handle, &b.Device);
  ReadLineFromDevice(b.Device, b.Line);
  PrepareOpenedLine(b.Line, b.RxQueueSize);
  // A read returns at once with what has arrived, and when nothing has, waits for the first
  // byte (for 49 days: the waits end it themselves); a write has no time-out.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = MAXDWORD - 1;
  SetCommTimeouts(handle, &timeouts);
  return PORT_OK;
}

int SetParameters(CommPort* port, int baud, char parity, uint8_t data_bits, int stop_bits) {
  WinPortBlock& b = Block(port);
  const int rc = StoreLineParameters(b.Line, baud, parity, data_bits, stop_bits);
  if (rc < 0) {
    if (rc != PORT_ERR_BAUD) b.LineDirty = true;  // part of the call is stored, not applied
    port->Status = rc;
    return rc;
  }
  ApplyAndRecord(port);
  return port->Status;
}

// Takes the byte of a wait read that has completed. With `stop`, a wait read still pending is
// cancelled first (a byte it took meanwhile is kept): a read must not be queued behind it and
// hand out later bytes before its byte.
void CollectWaitRead(WinPortBlock& b, bool stop) {
  if (!b.WaitReadPending) return;
  if (!HasOverlappedIoCompleted(&b.WaitRead)) {
    if (!stop) return;
    CancelIoEx(b.Handle, &b.WaitRead);
  }
  DWORD got = 0;
  GetOverlappedResult(b.Handle, &b.WaitRead, &got, TRUE);
  b.WaitReadPending = false;
  if (got == 1) b.Held = true;
}

// How long a read of bytes that have already arrived may take before it is given up: it
// completes at once on a working device.
constexpr DWORD kReadCompletionMs = 1000;

// Reads up to n bytes that have arrived; the number read.
DWORD ReadArrived(CommPort* port, uint8_t* buffer, DWORD n) {
  WinPortBlock& b = Block(port);
  ResetEvent(b.Overlapped.hEvent);
  if (!ReadFile(b.Handle, buffer, n, nullptr, &b.Overlapped) &&
      GetLastError() != ERROR_IO_PENDING) {
    CollectErrors(port, nullptr);
    return 0;
  }
  if (WaitForSingleObject(b.Overlapped.hEvent, kReadCompletionMs) != WAIT_OBJECT_0) {
    CancelIoEx(b.Handle, &b.Overlapped);
  }
  DWORD got = 0;
  GetOverlappedResult(b.Handle, &b.Overlapped, &got, TRUE);
  return got;
}

int ReadBuffer(CommPort* port, void* buffer, unsigned len) {
  WinPortBlock& b = Block(port);
  CollectWaitRead(b, true);
  COMSTAT stat{};
  CollectErrors(port, &stat);
  auto* bytes = static_cast<uint8_t*>(buffer);
  DWORD got = 0;
  if (b.Held && len > 0) {
    bytes[got++] = b.HeldByte;
    b.Held = false;
  }
  const DWORD more = std::min<DWORD>(stat.cbInQue, len - got);
  if (more > 0) got += ReadArrived(port, bytes + got, more);
  port->Count = got;
  return got > 0 ? PORT_OK : PORT_ERR_RX_EMPTY;
}

// Frees the slots of writes the device has completed.
void CollectFinishedWrites(WinPortBlock& b) {
  for (WriteInFlight& write : b.Writes) {
    if (write.Bytes == nullptr || !HasOverlappedIoCompleted(&write.Overlapped)) continue;
    DWORD done = 0;
    GetOverlappedResult(b.Handle, &write.Overlapped, &done, FALSE);
    std::free(write.Bytes);
    write.Bytes = nullptr;
  }
}

// A free slot; with every slot in flight, the oldest write is waited for (it is at most a
// queue's worth of bytes on the wire).
WriteInFlight& FreeWriteSlot(WinPortBlock& b) {
  CollectFinishedWrites(b);
  WriteInFlight* oldest = &b.Writes[0];
  for (WriteInFlight& write : b.Writes) {
    if (write.Bytes == nullptr) return write;
    if (write.Order < oldest->Order) oldest = &write;
  }
  DWORD done = 0;
  GetOverlappedResult(b.Handle, &oldest->Overlapped, &done, TRUE);
  std::free(oldest->Bytes);
  oldest->Bytes = nullptr;
  return *oldest;
}

int WriteBuffer(CommPort* port, const void* data, unsigned len) {
  WinPortBlock& b = Block(port);
  COMSTAT stat{};
  if (CollectErrors(port, &stat) < 0) return PORT_ERR_NOT_FOUND;  // gone: no retries
  // A negative room (more waiting than the nominal queue) counts as room for the whole block.
  const int room = b.TxQueueSize - static_cast<int>(stat.cbOutQue);
  const unsigned n = static_cast<unsigned>(room) > len ? len : static_cast<unsigned>(room);
  port->Count = 0;
  if (n > 0) {
    WriteInFlight& write = FreeWriteSlot(b);
    write.Bytes = std::malloc(n);
    write.Order = ++b.WritesHandedOver;
    if (write.Bytes != nullptr) {
      std::memcpy(write.Bytes, data, n);
      ResetEvent(write.Overlapped.hEvent);
      if (WriteFile(b.Handle, write.Bytes, n, nullptr, &write.Overlapped) ||
          GetLastError() == ERROR_IO_PENDING) {
        port->Count = n;  // handed to the system: taken
      } else {
        CollectErrors(port, nullptr);
        std::free(write.Bytes);
        write.Bytes = nullptr;
      }
    }
  }
  if (port->Count >= len) return PORT_OK;
  port->Status = PORT_ERR_TX_FULL;
  return PORT_ERR_TX_FULL;
}

int ClosePort(CommPort* port) {
  WinPortBlock& b = Block(port);
  EscapeCommFunction(b.Handle, CLRDTR);
  EscapeCommFunction(b.Handle, CLRRTS);
  // Nothing of ours may be in the system's hands when the block is freed: the pending wait
  // ends with the mask cleared, the writes still going out are cancelled and collected.
  CancelIoEx(b.Handle, nullptr);
  DWORD done = 0;
  if (b.WaitReadPending) GetOverlappedResult(b.Handle, &b.WaitRead, &done, TRUE);
  for (WriteInFlight& write : b.Writes) {
    if (write.Bytes == nullptr) continue;
    GetOverlappedResult(b.Handle, &write.Overlapped, &done, TRUE);
    std::free(write.Bytes);
  }
  const int rc = CloseHandle(b.Handle) ? PORT_OK : LastError();
  CloseHandle(b.Overlapped.hEvent);
  CloseHandle(b.WaitRead.hEvent);
  for (WriteInFlight& write : b.Writes) CloseHandle(write.Overlapped.hEvent);
  ReleaseCommPort(port);
  return rc;
}

int UseXonXoff(CommPort* port, int on) {
  WinPortBlock& b = Block(port);
  b.Line.fOutX = b.Line.fInX = on != 0 ? 1 : 0;
  return ApplyAndRecord(port);
}

int UseRtsCts(CommPort* port, int on) {
  WinPortBlock& b = Block(port);
  b.Line.fOutxCtsFlow = on != 0 ? 1 : 0;
  b.Line.fRtsControl = on != 0 ? LINE_CONTROL_HANDSHAKE : LINE_CONTROL_DISABLE;
  return ApplyAndRecord(port);
}

int UseDtrDsr(CommPort* port, int on) {
  WinPortBlock& b = Block(port);
  b.Line.fOutxDsrFlow = on != 0 ? 1 : 0;
  b.Line.fDtrControl = on != 0 ? LINE_CONTROL_HANDSHAKE : LINE_CONTROL_DISABLE;
  return ApplyAndRecord(port);
}

// A control line moves with one EscapeCommFunction; a record holding changes not yet applied
// (or leaving a handshake) is applied whole instead. The answers are not looked at.
int SetControlLine(CommPort* port, uint8_t LineSettings::*member, DWORD set, DWORD clear, int on) {
  WinPortBlock& b = Block(port);
  if (b.Line.*member == LINE_CONTROL_HANDSHAKE) b.LineDirty = true;
  b.Line.*member = on != 0 ? LINE_CONTROL_ENABLE : LINE_CONTROL_DISABLE;
  if (b.LineDirty) {
    ApplyLine(b);
  } else {
    EscapeCommFunction(b.Handle, on != 0 ? set : clear);
  }
  return PORT_OK;
}

int SetDtr(CommPort* port, int on) {
  return SetControlLine(port, &LineSettings::fDtrControl, SETDTR, CLRDTR, on);
}
int SetRts(CommPort* port, int on) {
  return SetControlLine(port, &LineSettings::fRtsControl, SETRTS, CLRRTS, on);
}

// The queue counts, or -14 for a device that is gone.
int Queues(CommPort* port, COMSTAT* stat) {
  *stat = COMSTAT{};
  return CollectErrors(port, stat);
}

// The byte a wait read took counts as received and waiting.
int RxCount(CommPort* port) {
  WinPortBlock& b = Block(port);
  CollectWaitRead(b, false);
  COMSTAT stat;
  const int rc = Queues(port, &stat);
  return rc < 0 ? rc : static_cast<int>(stat.cbInQue) + (b.Held ? 1 : 0);
}
int TxCount(CommPort* port) {
  COMSTAT stat;
  const int rc = Queues(port, &stat);
  return rc < 0 ? rc : static_cast<int>(stat.cbOutQue);
}
int RxFree(CommPort* port) {
  const int waiting = RxCount(port);
  return waiting < 0 ? waiting : Block(port).RxQueueSize - waiting;
}
int TxFree(CommPort* port) {
  const int waiting = TxCount(port);
  return waiting < 0 ? waiting : Block(port).TxQueueSize - waiting;
}

int ClearTx(CommPort* port) {
  if (!PurgeComm(Block(port).Handle, PURGE_TXCLEAR)) {
    port->Status = LastError();
    return port->Status;
  }
  return PORT_OK;
}

int SendBreak(CommPort* port, int ms) {
  SetCommBreak(Block(port).Handle);
  DelayMs(port, ms);
  ClearCommBreak(Block(port).Handle);
  return PORT_OK;
}

int ModemStatus(CommPort* port) {
  DWORD lines = 0;
  if (!GetCommModemStatus(Block(port).Handle, &lines)) return 0;
  return static_cast<int>(lines & 0xFF);
}

int LineStatus(CommPort* port) {
  WinPortBlock& b = Block(port);
  CollectErrors(port, nullptr);
  return static_cast<int>(b.LineErrors & (CE_BREAK | CE_FRAME | CE_OVERRUN | CE_RXPARITY));
}

int ClearLineStatus(CommPort* port) {
  Block(port).LineErrors = 0;
  return PORT_OK;
}

int DumpState(CommPort* port, const LinePrinter& print) {
  WinPortBlock& b = Block(port);
  const int line_status = LineStatus(port);
  COMSTAT stat;
  Queues(port, &stat);
  PortDumpFacts facts{};
  facts.PortTypeName = "MS Windows";
  facts.Line = &b.Line;
  facts.RxWaiting = static_cast<int>(stat.cbInQue) + (b.Held ? 1 : 0);
  facts.RxFree = b.RxQueueSize - facts.RxWaiting;
  facts.TxWaiting = static_cast<int>(stat.cbOutQue);
  facts.TxFree = b.TxQueueSize - facts.TxWaiting;
  facts.LineStatus = line_status;
  facts.LineErrors = b.LineErrors;
  facts.ModemStatus = ModemStatus(port);
  facts.UartWord = b.UartWord;
  PrintPortDump(facts, print);
  return PORT_OK;
}

// Sleeps until a byte is received, the program's events need serving, or timeout_ms. The wait
// read is left pending when the wait ends for another reason: the next wait goes on with it.
void WaitForInput(CommPort* port, int timeout_ms) {
  WinPortBlock& b = Block(port);
  CollectWaitRead(b, false);
  if (b.Held) return;
  if (!b.WaitReadPending) {
    COMSTAT stat{};
    if (Queues(port, &stat) < 0 || stat.cbInQue > 0) return;
    ResetEvent(b.WaitRead.hEvent);
    if (!ReadFile(b.Handle, &b.HeldByte, 1, nullptr, &b.WaitRead) &&
        GetLastError() != ERROR_IO_PENDING) {
      // A device that refuses the read is looked at again after a millisecond.
      WaitAMillisecond(port, timeout_ms);
      return;
    }
    b.WaitReadPending = true;
  }
  const auto event = reinterpret_cast<platform::Descriptor>(b.WaitRead.hEvent);
  if (platform::WaitForDescriptor(event, platform::Readiness::Input, timeout_ms) ==
      platform::WaitEnd::Ready) {
    CollectWaitRead(b, false);
  }
}

// Windows tells the bytes still queued, not whether the last one has left the shift register.
int TransmitterEmpty(CommPort* port) {
  COMSTAT stat;
  return Queues(port, &stat) == PORT_OK && stat.cbOutQue > 0 ? 0 : PORT_ERR_NOT_SUPPORTED;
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
    .TxCount = TxCount,
    .RxFree = RxFree,
    .RxCount = RxCount,
    .ClearTx = ClearTx,
    .WriteBuffer = WriteBuffer,
    .ReadBuffer = ReadBuffer,
    .DumpState = DumpState,
    .SendBreak = SendBreak,
    .ModemStatus = ModemStatus,
    .LineStatus = LineStatus,
    .ClearLineStatus = ClearLineStatus,
    .Reserved2 = nullptr,
    .ClearError = nullptr,
};

void InstallOperations(CommPort* port) {
  InstallDriverOperations(port, kOperations, {WaitForInput, WaitAMillisecond, TransmitterEmpty});
}

constexpr PortDriver kWin32Driver = {
    .PortType = PORT_TYPE_WIN32,
    .PlatformSize = sizeof(WinPortBlock),
    .OpenDevice = OpenDevice,
    .SetParameters = SetParameters,
    .InstallOperations = InstallOperations,
    .DeviceName = DeviceName,
};

}  // namespace

const PortDriver& PlatformPortDriver() {
  return kWin32Driver;
}

std::string Win32PortPath(int port_index) {
  return "\\\\.\\COM" + std::to_string(port_index + 1);
}

int MapPlatformError(uint32_t error) {
  switch (static_cast<int32_t>(error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return PORT_ERR_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
      return PORT_ERR_IN_USE;
    case -1:  // the old communications codes: bad port identifier
      return PORT_ERR_BAD_PORT;
    case -2:  // port already open
      return PORT_ERR_IN_USE;
    case -4:  // no memory
      return PORT_ERR_NO_MEMORY;
    case -10:  // hardware missing
      return PORT_ERR_NOT_FOUND;
    case -11:  // bad byte size
      return PORT_ERR_DATA_BITS;
    case -12:  // bad baud rate
      return PORT_ERR_BAUD;
    default:
      return PORT_ERR_GENERAL;
  }
}
