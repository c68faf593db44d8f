/*
 * Opens serial ports through a driver and runs the timed reads and writes over them. A port starts
 * with operations that refuse, and the driver's own replace them once its device is open. Ports
 * stay linked in OpenPorts until they are released, and an exit handler closes those left. The
 * timed calls share one pattern: try the operation, let IdleHook run, and block in the port's
 * Waits for a round before trying again. Failures are negative codes, some of them also left in
 * the port's Status.
 */
#include "serial/comm_port.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/clock.h"
#include "platform/event_wait.h"
#include "platform/message_pump.h"
#include "serial/network_line.h"

int32_t RxQueueSize = 1050;
int32_t TxQueueSize = 1050;
CommPort* OpenPorts = nullptr;
// Called without a null check, so a replacement must be a real function. A negative answer
// abandons the wait in progress.
IdleHookFn IdleHook = PumpMessages;

namespace {

bool close_all_registered = false;
// Static, so that an open that finds no memory can still return a port with a Status to read.
CommPort failed_port{};
const PortDriver* active_driver = nullptr;
PortDeviceResolver device_resolver;

void* AllocateZeroed(std::size_t size) {
  return std::calloc(1, size);
}
PortAllocator allocate = AllocateZeroed;

// The refusal goes both into Status and into the return value, for callers that look at either.
int NotSupported(CommPort* port) {
  port->Status = PORT_ERR_NOT_SUPPORTED;
  return PORT_ERR_NOT_SUPPORTED;
}

// Frees the port itself, so the caller's pointer is dead afterwards.
int DefaultClosePort(CommPort* port) {
  ReleaseCommPort(port);
  return PORT_OK;
}

int DefaultDumpState(CommPort* port, const LinePrinter& print) {
  print("Port dump not supported for this driver");
  print("");
  return NotSupported(port);
}

void DefaultClearError(CommPort* port) {
  port->Status = PORT_OK;
}

// A port that cannot block on its device still wakes for the program's events.
void SleepInsteadOfWaiting(CommPort*, int timeout_ms) {
  platform::WaitForEvents(timeout_ms);
}

// Unlike the refused operations this leaves Status alone: not knowing is an answer here, not a
// failure of the port.
int CannotTellTransmitter(CommPort*) {
  return PORT_ERR_NOT_SUPPORTED;
}

constexpr CommPortOps kDefaultOps = {
    .ReadChar = NotSupported,
    .Reserved1 = NotSupported,
    .WriteChar = [](CommPort* p, int) { return NotSupported(p); },
    .ClosePort = DefaultClosePort,
    .SetParameters = [](CommPort* p, int, char, uint8_t, int) { return NotSupported(p); },
    .UseXonXoff = [](CommPort* p, int) { return NotSupported(p); },
    .UseRtsCts = [](CommPort* p, int) { return NotSupported(p); },
    .UseDtrDsr = [](CommPort* p, int) { return NotSupported(p); },
    .SetDtr = [](CommPort* p, int) { return NotSupported(p); },
    .SetRts = [](CommPort* p, int) { return NotSupported(p); },
    .TxFree = NotSupported,
    .TxCount = NotSupported,
    .RxFree = NotSupported,
    .RxCount = NotSupported,
    .ClearTx = NotSupported,
    .WriteBuffer = [](CommPort* p, const void*, unsigned) { return NotSupported(p); },
    .ReadBuffer = [](CommPort* p, void*, unsigned) { return NotSupported(p); },
    .DumpState = DefaultDumpState,
    .SendBreak = [](CommPort* p, int) { return NotSupported(p); },
    .ModemStatus = NotSupported,
    .LineStatus = NotSupported,
    .ClearLineStatus = NotSupported,
    .Reserved2 = NotSupported,
    .ClearError = DefaultClearError,
};

constexpr CommPortWaits kDefaultWaits = {
    .WaitForInput = SleepInsteadOfWaiting,
    .WaitForOutputRoom = SleepInsteadOfWaiting,
    .TransmitterEmpty = CannotTellTransmitter,
};

// Walks the links rather than the ports, so the head needs no case of its own. A port that is not
// in the registry only has its Next cleared.
void Unlink(CommPort* port) {
  for (CommPort** link = &OpenPorts; *link != nullptr; link = &(*link)->Next) {
    if (*link == port) {
      *link = port->Next;
      break;
    }
  }
  port->Next = nullptr;
}

// The failed port may be handed out any number of times; it must stand in the registry once.
CommPort* PrepareFailedPort() {
  // If it were still the registry's head, InitCommPort would point its Next at itself, and a walk
  // along the list would not end.
  Unlink(&failed_port);
  InitCommPort(&failed_port);
  failed_port.Platform = nullptr;
  failed_port.PortIndex = -1;
  failed_port.PortType = -1;
  failed_port.Count = 0;
  failed_port.Status = PORT_ERR_NO_MEMORY;
  return &failed_port;
}

// These two refusals pass once the transmitter has sent something; any other error ends the write.
bool IsRetriedWriteRefusal(int rc) {
  return rc == PORT_ERR_TX_FULL || rc == PORT_ERR_TX_BUSY;
}

// A time-out of -1 means no limit. The deadline worked out from it lies one tick in the past and
// must not be consulted.
bool TimeIsUp(int timeout_ms, uint32_t deadline) {
  return timeout_ms != -1 && platform::TickReached(platform::TickMs(), deadline);
}

// How long one round of a wait may block before the idle hook runs again. The default hook runs
// the program's events, and the event wait ends the round the moment one arrives, so a round
// lasts until the line is ready or the deadline. A hook plugged in instead may want to be asked
// at any time: it is asked every millisecond, as the waits always did.
int RoundMs(int timeout_ms, uint32_t deadline) {
  // At least 1, because the deadline may pass between the caller's check and this line, and a
  // negative result would read as no limit. With 300 ms left the default hook gets a round of 300,
  // another hook a round of 1.
  const int left = timeout_ms == -1
                       ? -1
                       : std::max<int32_t>(1, platform::TickDiff(deadline, platform::TickMs()));
  if (IdleHook == PumpMessages) return left;
  return left < 0 ? 1 : std::min(left, 1);
}

// Waits until RxCount answers something other than 0: 0 then, or the hook's negative answer
// (left in Status), or PORT_ERR_RX_EMPTY at the time-out. The hook runs before each time check,
// so a time-out of 0 still runs it once.
int WaitForReceived(CommPort* port, int timeout_ms) {
  const uint32_t deadline = platform::TickMs() + static_cast<uint32_t>(timeout_ms);
  // A negative count also ends the loop, with PORT_OK: the read that follows is left to report the
  // error.
  while (port->Ops.RxCount(port) == 0) {
    int hook = IdleHook(port);
    if (hook < 0) {
      port->Status = hook;
      return hook;
    }
    if (TimeIsUp(timeout_ms, deadline)) return PORT_ERR_RX_EMPTY;
    port->Waits.WaitForInput(port, RoundMs(timeout_ms, deadline));
  }
  return PORT_OK;
}

}  // namespace

// Answers 0 whatever the messages did, so the default hook never abandons a wait.
int PumpMessages(CommPort*) {
  platform::RunPendingMessages();
  return 0;
}

// The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for a negative error
// code.
int ReadCharThroughBuffer(CommPort* port) {
  uint8_t byte = 0;
  const int rc = port->Ops.ReadBuffer(port, &byte, 1);
  return rc < 0 ? rc : byte;
}

// Only the low eight bits go out: 0x141 is sent as 0x41.
int WriteCharThroughBuffer(CommPort* port, int byte) {
  const auto low = static_cast<uint8_t>(byte);
  return port->Ops.WriteBuffer(port, &low, 1);
}

// Blocks for at most 1 ms, even when asked to wait without a limit; a time-out of 0 stays 0.
void WaitAMillisecond(CommPort*, int timeout_ms) {
  platform::WaitForEvents(timeout_ms < 0 ? 1 : std::min(timeout_ms, 1));
}

// An operation the driver leaves null keeps the port's present entry, normally the refusing
// default. The waits are copied whole, so a driver must fill in all of them: the timed calls use
// them unchecked.
void InstallDriverOperations(CommPort* port, const CommPortOps& ops, const CommPortWaits& waits) {
  CommPortOps& table = port->Ops;
  auto take = [](auto& entry, auto driver_entry) {
    if (driver_entry != nullptr) entry = driver_entry;
  };
  take(table.ReadChar, ops.ReadChar);
  take(table.WriteChar, ops.WriteChar);
  take(table.ClosePort, ops.ClosePort);
  take(table.SetParameters, ops.SetParameters);
  take(table.UseXonXoff, ops.UseXonXoff);
  take(table.UseRtsCts, ops.UseRtsCts);
  take(table.UseDtrDsr, ops.UseDtrDsr);
  take(table.SetDtr, ops.SetDtr);
  take(table.SetRts, ops.SetRts);
  take(table.TxFree, ops.TxFree);
  take(table.TxCount, ops.TxCount);
  take(table.RxFree, ops.RxFree);
  take(table.RxCount, ops.RxCount);
  take(table.ClearTx, ops.ClearTx);
  take(table.WriteBuffer, ops.WriteBuffer);
  take(table.ReadBuffer, ops.ReadBuffer);
  take(table.DumpState, ops.DumpState);
  take(table.SendBreak, ops.SendBreak);
  take(table.ModemStatus, ops.ModemStatus);
  take(table.LineStatus, ops.LineStatus);
  take(table.ClearLineStatus, ops.ClearLineStatus);
  port->Waits = waits;
}

CommPort* FailedPortObject() {
  return &failed_port;
}

// Null goes back to choosing by port index through LineDriver. Ports already open are unaffected,
// as they carry their own operations; the returned driver lets the caller restore the earlier
// choice.
const PortDriver* UsePortDriver(const PortDriver* driver) {
  const PortDriver* previous = active_driver;
  active_driver = driver;
  return previous;
}

void SetPortDeviceResolver(PortDeviceResolver resolver) {
  device_resolver = std::move(resolver);
}

std::string PortDeviceName(int port_index) {
  const PortDriver& driver = active_driver != nullptr ? *active_driver : LineDriver(port_index);
  return driver.DeviceName != nullptr ? driver.DeviceName(port_index) : std::string();
}

std::string ResolvePortDevice(int port_index) {
  return device_resolver ? device_resolver(port_index) : std::string();
}

// A replacement must return zeroed memory that std::free accepts: InitCommPort leaves Status,
// Count and Platform as they come, and ReleaseCommPort frees with std::free. Null restores the
// default.
PortAllocator SetPortAllocator(PortAllocator allocator) {
  PortAllocator previous = allocate;
  allocate = allocator != nullptr ? allocator : AllocateZeroed;
  return previous;
}

// Links the port in at the head, so it must not be in the registry already. The exit handler is
// registered with the first port only.
void InitCommPort(CommPort* port) {
  if (!close_all_registered) {
    std::atexit(CloseAllPorts);
    close_all_registered = true;
  }
  port->Next = OpenPorts;
  OpenPorts = port;
  port->Ops = kDefaultOps;
  port->Waits = kDefaultWaits;
}

// Unlinks before freeing, so the registry never holds a freed port. Platform may still be null,
// when its own allocation failed.
void ReleaseCommPort(CommPort* port) {
  Unlink(port);
  if (port == &failed_port) return;  // static: never freed
  std::free(port->Platform);
  std::free(port);
}

void CloseAllPorts() {
  while (OpenPorts != nullptr) {
    // The head is read afresh each round, because closing a port normally frees it and its Next
    // with it.
    CommPort* port = OpenPorts;
    if (port->Ops.ClosePort != nullptr) port->Ops.ClosePort(port);
    // A close that left its port in the registry must not keep this loop going.
    if (OpenPorts == port) OpenPorts = port->Next;
  }
}

// Does not return null: without memory the caller gets the shared failed port, otherwise a port of
// its own, whether or not the device opened.
CommPort* OpenCommPort(int port_index, int baud, char parity, uint8_t data_bits, int stop_bits) {
  auto* port = static_cast<CommPort*>(allocate(sizeof(CommPort)));
  if (port == nullptr) return PrepareFailedPort();
  InitCommPort(port);

  const PortDriver& driver = active_driver != nullptr ? *active_driver : LineDriver(port_index);
  void* block = allocate(driver.PlatformSize);
  if (block == nullptr) {
    ReleaseCommPort(port);
    return PrepareFailedPort();
  }
  port->Platform = block;
  port->PortIndex = port_index;
  port->PortType = driver.PortType;

  // A port whose device did not open keeps the default operations: they refuse all traffic, but
  // ClosePort still releases it, so the caller closes it like any other.
  if (driver.OpenDevice(port) < 0) return port;
  // Called on the driver directly, as the port's own SetParameters is still the refusing default
  // until the next step.
  driver.SetParameters(port, baud, parity, data_bits, stop_bits);
  driver.InstallOperations(port);
  return port;
}

int TimedReadChar(CommPort* port, int timeout_ms) {
  const int waited = WaitForReceived(port, timeout_ms);
  if (waited < 0) return waited;
  return port->Ops.ReadChar(port);
}

// Waits for the first byte, not for len of them, then returns how many the read delivered, which
// may be fewer than asked for.
int TimedReadBuffer(CommPort* port, void* buffer, unsigned len, int timeout_ms) {
  const int waited = WaitForReceived(port, timeout_ms);
  if (waited < 0) return waited;
  const int rc = port->Ops.ReadBuffer(port, buffer, len);
  return rc < 0 ? rc : static_cast<int>(port->Count);
}

// Sends in as many pieces as the driver takes. For 100 bytes of which 60 fit, Count becomes 60 and
// the next try offers the other 40. On success Status is what it was before the call.
int TimedWriteBuffer(CommPort* port, const void* data, unsigned len, int timeout_ms) {
  const int32_t saved = port->Status;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t total = 0;
  const uint32_t deadline = platform::TickMs() + static_cast<uint32_t>(timeout_ms);
  for (;;) {
    port->Status = PORT_OK;
    int rc = port->Ops.WriteBuffer(port, bytes, len);
    port->Status = rc < 0 ? rc : saved;

    // Clamped, because a Count above len would wrap the unsigned remainder and carry the pointer
    // past the data.
    uint32_t taken = port->Count < len ? port->Count : len;
    total += taken;
    bytes += taken;
    len -= taken;
    // The driver counts one try only; storing the sum makes Count right for the whole call on
    // whichever way out is taken.
    port->Count = total;

    if (IsRetriedWriteRefusal(rc)) {
      // Checked after the try, so a time-out of 0 still makes one attempt.
      if (TimeIsUp(timeout_ms, deadline)) return port->Status;
    } else if (rc < 0) {
      return port->Status;
    }
    if (len == 0) return PORT_OK;

    int hook = IdleHook(port);
    if (hook < 0) {
      port->Status = hook;
      return hook;
    }
    port->Waits.WaitForOutputRoom(port, RoundMs(timeout_ms, deadline));
  }
}

// Retries while the driver is full or busy, and at the time-out returns that last refusal. A
// hook's negative answer is returned too but, unlike in TimedWriteBuffer, not left in Status.
int TimedWriteChar(CommPort* port, int byte, int timeout_ms) {
  const int32_t saved = port->Status;
  const uint32_t deadline = platform::TickMs() + static_cast<uint32_t>(timeout_ms);
  for (;;) {
    port->Status = PORT_OK;
    int rc = port->Ops.WriteChar(port, byte);
    port->Status = saved;  // a single-byte write leaves no trace in Status

    if (rc == PORT_OK) return PORT_OK;
    if (!IsRetriedWriteRefusal(rc)) return rc;
    if (TimeIsUp(timeout_ms, deadline)) return rc;

    int hook = IdleHook(port);
    if (hook < 0) return hook;
    port->Waits.WaitForOutputRoom(port, RoundMs(timeout_ms, deadline));
  }
}

// Has three outcomes: 1 for empty, 0 for bytes waiting, negative for an error. A plain truth test
// would take an error for empty.
int RxEmpty(CommPort* port) {
  int waiting = port->Ops.RxCount(port);
  if (waiting < 0) return waiting;
  return waiting == 0 ? 1 : 0;
}

int FlushRx(CommPort* port) {
  return FlushRx(port, nullptr);
}

// Reads until a round brings nothing: 150 waiting bytes go as 64, 64 and 22. PORT_ERR_RX_EMPTY is
// no failure here, since a short read may report it along with the bytes it did get. The
// callback's pointer is good only during the call.
int FlushRx(CommPort* port, const std::function<void(const uint8_t*, unsigned)>& dropped) {
  uint8_t scratch[64];
  for (;;) {
    int rc = port->Ops.ReadBuffer(port, scratch, sizeof scratch);
    if (rc < 0 && rc != PORT_ERR_RX_EMPTY) return rc;
    if (port->Count == 0) return PORT_OK;
    if (dropped) dropped(scratch, port->Count);
  }
}

int DelayMs(CommPort* port, int ms) {
  const uint32_t deadline = platform::TickMs() + static_cast<uint32_t>(ms);
  while (!platform::TickReached(platform::TickMs(), deadline)) {
    int hook = IdleHook(port);
    if (hook < 0) return hook;
    // The hook may have used up the rest of the time; without this second look RoundMs would still
    // add its minimum of 1 ms.
    if (platform::TickReached(platform::TickMs(), deadline)) break;
    // Waits for the program's events, not for the line, so received bytes do not cut the delay
    // short.
    platform::WaitForEvents(RoundMs(ms, deadline));
  }
  return PORT_OK;
}

uint32_t TickMs() {
  return platform::TickMs();
}
