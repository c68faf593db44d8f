// The Windows system calls of the serial driver (serial/driver.h).
//
// The COM device is opened without sharing (a second open answers "in use") and for overlapped
// input and output. Reads take only what has arrived; writes hand their bytes to the system and
// are not waited for. A wait for input leaves a one-byte read pending (the time-outs make a read
// wait for the first byte when none has arrived) and sleeps on its event together with the
// program's events, so a wait on a silent line sleeps; the byte it takes is handed out first by
// the next read. (WaitCommEvent would do on Windows, but Wine ends it at once on a device
// without modem lines, and the tests run there: one path serves both.)
//
// The cached line settings are the members of the device control block that the program sets:
// the whole record goes to SetCommState, and RTS and DTR move with one EscapeCommFunction each.
#include "serial/driver_win32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/event_wait.h"
#include "serial/driver.h"

// After the driver's own headers: windows.h defines the same names (NOPARITY, CE_BREAK, ...)
// as macros with the same values.
#include "serial/comm_calls_win32.h"

namespace {

constexpr Win32CommCalls kRealCalls = {
    .CreateFileW = ::CreateFileW,
    .CloseHandle = ::CloseHandle,
    .SetupComm = ::SetupComm,
    .SetCommMask = ::SetCommMask,
    .GetCommState = ::GetCommState,
    .SetCommState = ::SetCommState,
    .SetCommTimeouts = ::SetCommTimeouts,
    .ReadFile = ::ReadFile,
    .WriteFile = ::WriteFile,
    .GetOverlappedResult = ::GetOverlappedResult,
    .CancelIoEx = ::CancelIoEx,
    .ClearCommError = ::ClearCommError,
    .PurgeComm = ::PurgeComm,
    .EscapeCommFunction = ::EscapeCommFunction,
    .SetCommBreak = ::SetCommBreak,
    .ClearCommBreak = ::ClearCommBreak,
    .GetCommModemStatus = ::GetCommModemStatus,
};
const Win32CommCalls* active_calls = &kRealCalls;

// Writes handed to the system and not yet completed, each with its own record and its own copy
// of the bytes (the caller's buffer may be gone before the device has taken them).
constexpr int kWritesInFlight = 8;

struct WriteInFlight {
  OVERLAPPED Overlapped;  // in the system's hands while the write goes on: never moved
  void* Bytes;            // null: the slot is free
  bool Purged;            // the driver cleared the transmitter since: an abort is its own
};

// The driver's part of an open port (allocated zero-filled by OpenCommPort).
struct Win32Port {
  PortBlock Shared;           // LineErrors: OR of every error word ClearCommError returned
  const Win32CommCalls* Sys;  // the calls the port was opened with
  HANDLE Handle;
  OVERLAPPED Overlapped;  // the reads', with an event of its own
  DCB Device;             // the record as the device reported it at open
  // The wait for received bytes: a one-byte read that may outlive one wait, and the byte it
  // took until a read hands it out.
  OVERLAPPED WaitRead;
  bool WaitReadPending;
  bool Held;
  uint8_t HeldByte;
  // The device does not keep a read waiting for the first byte (it refused the time-outs, or a
  // read with nothing to take completed at once with nothing): the waits sleep a millisecond at
  // a time instead of reissuing that read in a loop.
  bool ReadsReturnAtOnce;
  int SilentSleepMs;  // the next sleep of such a wait (0: the first, a millisecond)
  bool Gone;          // a call failed as for an unplugged device: the port answers -14 until closed
  WriteInFlight Writes[kWritesInFlight];
};
static_assert(std::is_standard_layout_v<Win32Port>, "the shared part must begin the block");

Win32Port& Block(CommPort* port) {
  return *static_cast<Win32Port*>(port->Platform);
}

const Win32CommCalls& Sys(CommPort* port) {
  return *Block(port).Sys;
}

// Errors with which the serial drivers answer, depending on the driver and the call, once their
// device has been unplugged (the USB ones abort the pending reads and writes too: the driver's
// own cancels are told apart where it makes them).
bool DeviceGone(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case kErrorNoSuchDevice:
    case ERROR_FILE_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

// An operation on the open device failed with `error`: a device that is gone makes the port
// record "hardware missing" with the system's reason, and its operations fail at once instead
// of waiting on it. Returns -14 then, else `otherwise`.
int NoteFailure(CommPort* port, DWORD error, int otherwise) {
  if (!DeviceGone(error)) return otherwise;
  Block(port).Gone = true;
  return DeviceLost(port, static_cast<int32_t>(error));
}

// A refused operation on the open device: its code (left in Status) and the system's reason.
int Refused(CommPort* port) {
  const DWORD error = GetLastError();
  const int rc = NoteFailure(port, error, MapWin32Error(error));
  port->Status = rc;
  port->SystemError = static_cast<int32_t>(error);
  return rc;
}

// ClearCommError: the error word goes into LineErrors, the queue counts into `stat`. A device
// that is gone makes the port record "hardware missing" with the system's reason (-14 is
// returned), and its operations fail at once instead of waiting on it.
int CollectErrors(CommPort* port, COMSTAT* stat) {
  Win32Port& b = Block(port);
  if (b.Gone) {
    if (stat != nullptr) *stat = COMSTAT{};
    return PORT_ERR_NOT_FOUND;
  }
  DWORD errors = 0;
  COMSTAT ignored{};
  if (b.Sys->ClearCommError(b.Handle, &errors, stat != nullptr ? stat : &ignored)) {
    b.Shared.LineErrors |= errors;
    return PORT_OK;
  }
  const DWORD error = GetLastError();
  if (stat != nullptr) *stat = COMSTAT{};
  return NoteFailure(port, error, PORT_OK);
}

void ReadLineFromDevice(const DCB& d, LineSettings& line) {
  line.BaudRate = d.BaudRate;
  line.ByteSize = d.ByteSize;
  line.Parity = d.Parity;
  line.StopBits = d.StopBits;
  line.fTXContinueOnXoff = static_cast<uint8_t>(d.fTXContinueOnXoff);
  line.fErrorChar = static_cast<uint8_t>(d.fErrorChar);
  line.ErrorChar = d.ErrorChar;
  // What a port's last user may have left on, and the line cannot work with, starts off (the
  // flow controls and the DTR/RTS modes are set by PrepareOpenedLine). The line is binary:
  // software flow control would swallow every 0x11 and 0x13 of a frame. DSR sensitivity drops
  // every byte received while DSR is low, and the terminals' converters do not drive DSR.
  // Abort-on-error fails every read and write after one line error until the error is
  // collected, which a wait on a silent line may never do.
  line.fOutX = 0;
  line.fInX = 0;
  line.fDsrSensitivity = 0;
  line.fAbortOnError = 0;
}

DCB RecordOf(const Win32Port& b) {
  const LineSettings& line = b.Shared.Line;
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

HANDLE NewEvent() {
  return CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset, as overlapped I/O needs
}

// Takes the byte of a wait read that has completed. With `stop`, a wait read still pending is
// cancelled first (a byte it took meanwhile is kept): a read must not be queued behind it and
// hand out later bytes before its byte.
//
// A wait read that ended by itself with nothing tells of a device that does not keep a read
// waiting (the next waits sleep instead), and one that failed, of a device that may be gone.
// Answers -14 when the device is gone, else 0.
int CollectWaitRead(CommPort* port, bool stop) {
  Win32Port& b = Block(port);
  if (!b.WaitReadPending) return PORT_OK;
  bool cancelled = false;
  if (!HasOverlappedIoCompleted(&b.WaitRead)) {
    if (!stop) return PORT_OK;
    b.Sys->CancelIoEx(b.Handle, &b.WaitRead);
    cancelled = true;
  }
  DWORD got = 0;
  const bool done = b.Sys->GetOverlappedResult(b.Handle, &b.WaitRead, &got, TRUE);
  const DWORD error = done ? ERROR_SUCCESS : GetLastError();
  b.WaitReadPending = false;
  if (got == 1) {
    b.Held = true;
  } else if (!cancelled) {
    if (!done) return NoteFailure(port, error, PORT_OK);
    b.ReadsReturnAtOnce = true;
  }
  return PORT_OK;
}

// How long a read of bytes that have already arrived may take before it is given up: it
// completes at once on a working device.
constexpr DWORD kReadCompletionMs = 1000;

// Reads up to n bytes that have arrived; the number read.
DWORD ReadArrived(CommPort* port, uint8_t* buffer, DWORD n) {
  Win32Port& b = Block(port);
  ResetEvent(b.Overlapped.hEvent);
  if (!b.Sys->ReadFile(b.Handle, buffer, n, nullptr, &b.Overlapped)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      NoteFailure(port, error, PORT_OK);
      return 0;
    }
  }
  bool cancelled = false;
  if (WaitForSingleObject(b.Overlapped.hEvent, kReadCompletionMs) != WAIT_OBJECT_0) {
    b.Sys->CancelIoEx(b.Handle, &b.Overlapped);
    cancelled = true;
  }
  DWORD got = 0;
  if (!b.Sys->GetOverlappedResult(b.Handle, &b.Overlapped, &got, TRUE) && !cancelled) {
    NoteFailure(port, GetLastError(), PORT_OK);
  }
  return got;
}

// Frees the slots of writes the device has completed; a write that failed tells of a device
// that may be gone.
void CollectFinishedWrites(CommPort* port) {
  Win32Port& b = Block(port);
  for (WriteInFlight& write : b.Writes) {
    if (write.Bytes == nullptr || !HasOverlappedIoCompleted(&write.Overlapped)) continue;
    DWORD done = 0;
    if (!b.Sys->GetOverlappedResult(b.Handle, &write.Overlapped, &done, FALSE)) {
      const DWORD error = GetLastError();
      if (!(write.Purged && error == ERROR_OPERATION_ABORTED)) NoteFailure(port, error, PORT_OK);
    }
    std::free(write.Bytes);
    write.Bytes = nullptr;
  }
}

// A free slot, or null while every slot is in flight. The writes are never waited for: a device
// that stops taking bytes (flow control left on with CTS low, a converter that hangs) keeps
// its slots, and the transmitter answers "did not take the bytes" until it moves again.
WriteInFlight* FreeWriteSlot(CommPort* port) {
  CollectFinishedWrites(port);
  for (WriteInFlight& write : Block(port).Writes) {
    if (write.Bytes == nullptr) return &write;
  }
  return nullptr;
}

// The queue counts, or -14 for a device that is gone.
int Queues(CommPort* port, COMSTAT* stat) {
  *stat = COMSTAT{};
  return CollectErrors(port, stat);
}

// The longest sleep of a wait that cannot leave a read waiting for the line.
constexpr int kLongestSilentSleepMs = 16;

// The wait of a device that cannot leave a read waiting: it sleeps (serving the program's
// events) and the caller looks at the queue again. The sleep is a millisecond at first and
// doubles, up to kLongestSilentSleepMs, while the line stays silent: a byte that ends a long
// silence is seen at most that much later (it waits in the device's queue meanwhile), and the
// silent line costs a few dozen rounds a second instead of a thousand.
void SleepWithoutRead(Win32Port& b, int timeout_ms) {
  const int step = std::clamp(b.SilentSleepMs, 1, kLongestSilentSleepMs);
  platform::WaitForEvents(timeout_ms < 0 ? step : std::min(timeout_ms, step));
  b.SilentSleepMs = std::min(step * 2, kLongestSilentSleepMs);
}

}  // namespace

namespace device {

extern const Kind kKind = {PORT_TYPE_WIN32, sizeof(Win32Port), "MS Windows", true};

std::string Name(int port_index) {
  return "COM" + std::to_string(port_index + 1);
}

int Open(CommPort* port) {
  Win32Port& b = Block(port);
  b.Sys = active_calls;
  const Win32CommCalls& sys = *b.Sys;
  b.Handle = INVALID_HANDLE_VALUE;

  // A 32-bit extension of a 16-bit Windows has no serial support of this kind.
  const DWORD version = GetVersion();
  if ((version & 0x80000000u) != 0 && LOBYTE(LOWORD(version)) == 3) {
    port->Status = PORT_ERR_NOT_SUPPORTED;
    return port->Status;
  }

  const std::string path = Win32PortPath(port->PortIndex);
  const std::wstring wide(path.begin(), path.end());  // ASCII
  HANDLE handle = sys.CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    port->Status = MapWin32Error(error);
    port->SystemError = static_cast<int32_t>(error);
    return port->Status;
  }
  b.Handle = handle;
  b.Overlapped.hEvent = NewEvent();
  b.WaitRead.hEvent = NewEvent();
  for (WriteInFlight& write : b.Writes) write.Overlapped.hEvent = NewEvent();

  // The answers of these are not looked at: a device that refuses one still moves bytes.
  sys.SetupComm(handle, static_cast<DWORD>(b.Shared.RxQueueSize),
                static_cast<DWORD>(b.Shared.TxQueueSize));
  sys.SetCommMask(handle, 0);
  b.Device.DCBlength = sizeof(DCB);
  sys.GetCommState(handle, &b.Device);
  ReadLineFromDevice(b.Device, b.Shared.Line);
  // A read returns at once with what has arrived, and when nothing has, waits for the first
  // byte (for 49 days: the waits end it themselves); a write has no time-out. A device that
  // refuses this cannot keep a read waiting: its waits sleep instead.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = MAXDWORD - 1;
  if (!sys.SetCommTimeouts(handle, &timeouts)) b.ReadsReturnAtOnce = true;
  return PORT_OK;
}

int Close(CommPort* port) {
  Win32Port& b = Block(port);
  const Win32CommCalls& sys = *b.Sys;
  sys.EscapeCommFunction(b.Handle, CLRDTR);
  sys.EscapeCommFunction(b.Handle, CLRRTS);
  // Nothing of ours may be in the system's hands when the block is freed: the pending wait
  // and the writes still going out are cancelled and collected.
  sys.CancelIoEx(b.Handle, nullptr);
  DWORD done = 0;
  if (b.WaitReadPending) sys.GetOverlappedResult(b.Handle, &b.WaitRead, &done, TRUE);
  for (WriteInFlight& write : b.Writes) {
    if (write.Bytes == nullptr) continue;
    sys.GetOverlappedResult(b.Handle, &write.Overlapped, &done, TRUE);
    std::free(write.Bytes);
  }
  const int rc = sys.CloseHandle(b.Handle) ? PORT_OK : MapWin32Error(GetLastError());
  CloseHandle(b.Overlapped.hEvent);
  CloseHandle(b.WaitRead.hEvent);
  for (WriteInFlight& write : b.Writes) CloseHandle(write.Overlapped.hEvent);
  return rc;
}

// A refusal kept in the port keeps the system's reason too, as for the open.
int ApplyLine(CommPort* port, Refusal refusal) {
  Win32Port& b = Block(port);
  DCB d = RecordOf(b);
  if (b.Sys->SetCommState(b.Handle, &d)) return PORT_OK;
  return refusal == Refusal::Kept ? Refused(port) : MapWin32Error(GetLastError());
}

void SetModemLine(CommPort* port, ModemLine line, bool on) {
  const DWORD function = line == ModemLine::Dtr ? (on ? SETDTR : CLRDTR) : (on ? SETRTS : CLRRTS);
  Sys(port).EscapeCommFunction(Block(port).Handle, function);
}

void SetBreak(CommPort* port, bool on) {
  if (on) {
    Sys(port).SetCommBreak(Block(port).Handle);
  } else {
    Sys(port).ClearCommBreak(Block(port).Handle);
  }
}

int Read(CommPort* port, void* buffer, unsigned len) {
  Win32Port& b = Block(port);
  const int wait_read = CollectWaitRead(port, true);
  COMSTAT stat{};
  if ((CollectErrors(port, &stat) < 0 || wait_read < 0) && !b.Held) {
    port->Count = 0;
    return PORT_ERR_NOT_FOUND;
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  DWORD got = 0;
  if (b.Held && len > 0) {
    bytes[got++] = b.HeldByte;
    b.Held = false;
  }
  const DWORD more = std::min<DWORD>(stat.cbInQue, len - got);
  if (more > 0) got += ReadArrived(port, bytes + got, more);
  port->Count = got;
  if (got > 0) {
    b.SilentSleepMs = 0;  // the line speaks: the next silence is looked at closely again
    return PORT_OK;
  }
  return port->Status == PORT_ERR_NOT_FOUND ? PORT_ERR_NOT_FOUND : PORT_ERR_RX_EMPTY;
}

int Write(CommPort* port, const void* data, unsigned len) {
  Win32Port& b = Block(port);
  COMSTAT stat{};
  port->Count = 0;
  if (CollectErrors(port, &stat) < 0) return PORT_ERR_NOT_FOUND;  // gone: no retries
  const unsigned n = TransmitRoom(port, static_cast<int>(stat.cbOutQue), len);
  WriteInFlight* write = n > 0 ? FreeWriteSlot(port) : nullptr;
  if (port->Status == PORT_ERR_NOT_FOUND) return PORT_ERR_NOT_FOUND;  // a failed write said so
  if (write != nullptr) {
    write->Bytes = std::malloc(n);
    write->Purged = false;
    if (write->Bytes != nullptr) {
      std::memcpy(write->Bytes, data, n);
      ResetEvent(write->Overlapped.hEvent);
      if (b.Sys->WriteFile(b.Handle, write->Bytes, n, nullptr, &write->Overlapped) ||
          GetLastError() == ERROR_IO_PENDING) {
        port->Count = n;  // handed to the system: taken
      } else {
        const DWORD error = GetLastError();
        std::free(write->Bytes);
        write->Bytes = nullptr;
        if (NoteFailure(port, error, PORT_OK) < 0) return PORT_ERR_NOT_FOUND;
      }
    }
  }
  return WriteAnswer(port, len);
}

// The byte a wait read took counts as received and waiting.
int RxCount(CommPort* port) {
  Win32Port& b = Block(port);
  if (CollectWaitRead(port, false) < 0) return PORT_ERR_NOT_FOUND;
  COMSTAT stat;
  const int rc = Queues(port, &stat);
  return rc < 0 ? rc : static_cast<int>(stat.cbInQue) + (b.Held ? 1 : 0);
}
int TxCount(CommPort* port) {
  COMSTAT stat;
  const int rc = Queues(port, &stat);
  return rc < 0 ? rc : static_cast<int>(stat.cbOutQue);
}

QueueCounts Waiting(CommPort* port) {
  COMSTAT stat;
  Queues(port, &stat);
  return {static_cast<int>(stat.cbInQue) + (Block(port).Held ? 1 : 0),
          static_cast<int>(stat.cbOutQue)};
}

void CollectLineErrors(CommPort* port) {
  CollectErrors(port, nullptr);
}

int ClearTx(CommPort* port) {
  Win32Port& b = Block(port);
  for (WriteInFlight& write : b.Writes) write.Purged = write.Bytes != nullptr;
  if (!b.Sys->PurgeComm(b.Handle, PURGE_TXCLEAR)) return Refused(port);
  return PORT_OK;
}

int ModemStatus(CommPort* port) {
  DWORD lines = 0;
  if (!Sys(port).GetCommModemStatus(Block(port).Handle, &lines)) return 0;
  return static_cast<int>(lines & 0xFF);
}

// Sleeps until a byte is received, the program's events need serving, or timeout_ms. The wait
// read is left pending when the wait ends for another reason: the next wait goes on with it.
// A device that cannot keep that read waiting, or refuses it, is looked at again after a
// sleep (SleepWithoutRead).
void WaitForInput(CommPort* port, int timeout_ms) {
  Win32Port& b = Block(port);
  if (CollectWaitRead(port, false) < 0 || b.Held) return;
  if (!b.WaitReadPending) {
    COMSTAT stat{};
    if (Queues(port, &stat) < 0 || stat.cbInQue > 0) return;
    if (b.ReadsReturnAtOnce) {
      SleepWithoutRead(b, timeout_ms);
      return;
    }
    ResetEvent(b.WaitRead.hEvent);
    if (!b.Sys->ReadFile(b.Handle, &b.HeldByte, 1, nullptr, &b.WaitRead)) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) {
        if (NoteFailure(port, error, PORT_OK) == PORT_OK) SleepWithoutRead(b, timeout_ms);
        return;
      }
    }
    b.WaitReadPending = true;
  }
  const auto event = reinterpret_cast<platform::Descriptor>(b.WaitRead.hEvent);
  if (platform::WaitForDescriptor(event, platform::Readiness::Input, timeout_ms) ==
      platform::WaitEnd::Ready) {
    CollectWaitRead(port, false);
  }
}

// Windows tells the bytes still queued, not whether the last one has left the shift register.
int TransmitterEmpty(CommPort* port) {
  COMSTAT stat;
  return Queues(port, &stat) == PORT_OK && stat.cbOutQue > 0 ? 0 : PORT_ERR_NOT_SUPPORTED;
}

}  // namespace device

const Win32CommCalls& RealWin32CommCalls() {
  return kRealCalls;
}

const Win32CommCalls* UseWin32CommCalls(const Win32CommCalls* calls) {
  const Win32CommCalls* previous = active_calls;
  active_calls = calls != nullptr ? calls : &kRealCalls;
  return previous;
}

std::string Win32PortPath(int port_index) {
  return "\\\\.\\COM" + std::to_string(port_index + 1);
}

int MapWin32Error(uint32_t error) {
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
