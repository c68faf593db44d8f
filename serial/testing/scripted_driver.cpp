/*
 * Plays serial lines in memory as a port driver that runs on a virtual clock. While a
 * ScriptedDriver lives, OpenDevice ties each opened port to the ScriptedLine of its COM index, and
 * the installed operations find that line again through LineOf. They read the script from it and
 * record in it what the program did, stamped with the clock's time. Reads and writes take no time;
 * the waits are what moves the clock here, so input due later becomes readable through them.
 */
#include "serial/testing/scripted_driver.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace testing_serial {

struct ScriptedDriverAccess {
  // Gives OpenDevice a plain lookup: Line() would create a line for an unknown COM index instead
  // of missing it.
  static std::map<int, ScriptedLine>& Lines(ScriptedDriver& d) { return d.lines_; }
};

namespace {

ScriptedDriver* current = nullptr;

// The driver's own part of a port, set by a successful OpenDevice. The pointer stays good while
// lines are added, because a std::map does not move its elements.
struct ScriptedBlock {
  ScriptedLine* line;
};

ScriptedLine& LineOf(CommPort* port) {
  return *static_cast<ScriptedBlock*>(port->Platform)->line;
}
uint64_t Now() {
  return ScriptedDriver::Current().Clock().NowNs();
}

int Arrived(const ScriptedLine& line) {
  int count = 0;
  for (const TimedBytes& chunk : line.incoming) {
    // The chunks are in time order, so the first future one ends the count: with 3 bytes due at 1
    // ms and 2 at 5 ms, the answer at 2 ms is 3.
    if (chunk.at_ns > Now()) break;
    count += static_cast<int>(chunk.bytes.size());
  }
  return count;
}

// An unplugged device answers every question with "input/output error".
int Lost(CommPort* port) {
  port->Status = PORT_ERR_NOT_FOUND;
  port->SystemError = EIO;
  return PORT_ERR_NOT_FOUND;
}

int OpenDevice(CommPort* port) {
  auto& lines = ScriptedDriverAccess::Lines(ScriptedDriver::Current());
  auto found = lines.find(port->PortIndex);
  port->Status = PORT_OK;
  port->SystemError = 0;
  if (found == lines.end()) {
    port->Status = PORT_ERR_NOT_FOUND;
    port->SystemError = ENOENT;
  } else if (found->second.is_open) {
    port->Status = PORT_ERR_IN_USE;
    port->SystemError = EBUSY;
  } else if (found->second.open_result < 0) {
    port->Status = found->second.open_result;
    port->SystemError = found->second.open_errno;
  } else if (found->second.lost) {
    port->Status = PORT_ERR_NOT_FOUND;
    port->SystemError = EIO;
  }
  // A refused open leaves the line and the port's Platform block untouched.
  if (port->Status < 0) return port->Status;

  found->second.is_open = true;
  static_cast<ScriptedBlock*>(port->Platform)->line = &found->second;
  PrepareOpenedLine(found->second.line, RxQueueSize);
  return PORT_OK;
}

int SetParameters(CommPort* port, int baud, char parity, uint8_t data_bits, int stop_bits) {
  ScriptedLine& line = LineOf(port);
  line.baud = baud;
  line.parity = parity;
  line.data_bits = data_bits;
  line.stop_bits = stop_bits;
  int rc = StoreLineParameters(line.line, baud, parity, data_bits, stop_bits);
  // The scripted refusal counts only once the parameters have passed the ordinary checks; the
  // values asked for are recorded above either way.
  if (rc == PORT_OK) rc = line.settings_result;
  if (rc < 0) port->Status = rc;
  return port->Status;
}

// Joins chunks that are due and never waits: with chunks of 3 and 4 bytes ready and len 5, it
// takes the first whole and 2 bytes of the second, whose other 2 stay in front.
int ReadBuffer(CommPort* port, void* buffer, unsigned len) {
  ScriptedLine& line = LineOf(port);
  ++line.reads;
  auto* out = static_cast<uint8_t*>(buffer);
  unsigned n = 0;
  while (n < len && !line.incoming.empty() && line.incoming.front().at_ns <= Now()) {
    std::vector<uint8_t>& bytes = line.incoming.front().bytes;
    unsigned take = std::min<unsigned>(len - n, static_cast<unsigned>(bytes.size()));
    std::copy_n(bytes.begin(), take, out + n);
    bytes.erase(bytes.begin(), bytes.begin() + take);
    n += take;
    if (bytes.empty()) line.incoming.pop_front();
  }
  port->Count = n;
  return n == 0 ? PORT_ERR_RX_EMPTY : PORT_OK;
}

int WriteBuffer(CommPort* port, const void* data, unsigned len) {
  ScriptedLine& line = LineOf(port);
  if (line.lost) {
    port->Count = 0;
    return Lost(port);
  }
  unsigned take = len;
  // One entry of `accept` is used up per call, whatever its size: with 2 in front and len 5, 2
  // bytes go out, Count is 2 and the answer is PORT_ERR_TX_FULL. An entry also overrides
  // refuse_until_ns.
  if (!line.accept.empty()) {
    take = std::min(take, line.accept.front());
    line.accept.pop_front();
  } else if (Now() < line.refuse_until_ns) {
    take = 0;
  }
  if (take > 0) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    line.writes.push_back({Now(), std::vector<uint8_t>(bytes, bytes + take)});
    if (line.on_write) line.on_write(line.writes.back().bytes);
  }
  port->Count = take;
  if (take >= len) return PORT_OK;
  port->Status = PORT_ERR_TX_FULL;
  return PORT_ERR_TX_FULL;
}

int ClosePort(CommPort* port) {
  // Done while the port still leads to its line. The line and its records outlive the port, so it
  // can be opened again.
  LineOf(port).is_open = false;
  ReleaseCommPort(port);
  return PORT_OK;
}

void InstallOperations(CommPort* port) {
  CommPortOps& ops = port->Ops;
  ops.ReadBuffer = ReadBuffer;
  ops.WriteBuffer = WriteBuffer;
  ops.ReadChar = [](CommPort* p) {
    uint8_t byte = 0;
    int rc = ReadBuffer(p, &byte, 1);
    return rc < 0 ? rc : byte;
  };
  ops.WriteChar = [](CommPort* p, int byte) {
    const auto low = static_cast<uint8_t>(byte);
    return WriteBuffer(p, &low, 1);
  };
  ops.ClosePort = ClosePort;
  ops.SetParameters = SetParameters;
  ops.SetRts = [](CommPort* p, int on) {
    LineOf(p).rts.push_back({Now(), on != 0});
    return 0;
  };
  ops.SetDtr = [](CommPort* p, int on) {
    LineOf(p).dtr.push_back({Now(), on != 0});
    return 0;
  };
  ops.RxCount = [](CommPort* p) {
    if (LineOf(p).lost) return Lost(p);
    return Arrived(LineOf(p));
  };
  ops.RxFree = [](CommPort* p) { return RxQueueSize - Arrived(LineOf(p)); };
  ops.TxCount = [](CommPort* p) { return LineOf(p).tx_waiting; };
  ops.TxFree = [](CommPort* p) { return TxQueueSize - LineOf(p).tx_waiting; };
  ops.ClearTx = [](CommPort* p) {
    ++LineOf(p).clear_tx_calls;
    LineOf(p).tx_waiting = 0;
    return 0;
  };
  // Sleeps until the next byte arrives or the time-out. Nothing else happens on the virtual
  // line, so a wait without a limit and without input takes a millisecond and lets its caller
  // look again (the hook, say).
  port->Waits.WaitForInput = [](CommPort* p, int timeout_ms) {
    ++LineOf(p).input_waits;
    platform::VirtualClock& clock = ScriptedDriver::Current().Clock();
    // Widened before multiplying: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
    const uint64_t span = uint64_t(timeout_ms < 0 ? 1 : timeout_ms) * 1'000'000u;
    uint64_t until = clock.NowNs() + span;
    const ScriptedLine& line = LineOf(p);
    if (!line.incoming.empty()) {
      // With a limit the earlier time wins: input due in 5 ms ends a 20 ms wait after 5. Without
      // one the clock goes straight to the next chunk, however far off.
      until = timeout_ms < 0 ? line.incoming.front().at_ns
                             : std::min(until, line.incoming.front().at_ns);
    }
    clock.AdvanceTo(until);
  };
  port->Waits.WaitForOutputRoom = [](CommPort*, int timeout_ms) {
    ScriptedDriver::Current().Clock().Advance(uint64_t(timeout_ms < 0 ? 1 : timeout_ms) *
                                              1'000'000u);
  };
  port->Waits.TransmitterEmpty = [](CommPort* p) {
    const ScriptedLine& line = LineOf(p);
    if (!line.tells_transmitter) return int{PORT_ERR_NOT_SUPPORTED};
    return Now() >= line.transmitter_busy_until_ns ? 1 : 0;
  };
}

constexpr PortDriver kScriptedDriver = {
    .PortType = 99,
    .PlatformSize = sizeof(ScriptedBlock),
    .OpenDevice = OpenDevice,
    .SetParameters = SetParameters,
    .InstallOperations = InstallOperations,
    .DeviceName = [](int index) { return "scripted:COM" + std::to_string(index + 1); },
};

}  // namespace

void ScriptedLine::Arrive(uint64_t at_ns, std::vector<uint8_t> bytes) {
  // upper_bound places a chunk behind those with the same time, so equal times keep their call
  // order. Arrived and ReadBuffer rely on this sorting.
  auto pos = std::upper_bound(incoming.begin(), incoming.end(), at_ns,
                              [](uint64_t t, const TimedBytes& c) { return t < c.at_ns; });
  incoming.insert(pos, {at_ns, std::move(bytes)});
}

std::vector<uint8_t> ScriptedLine::Sent() const {
  std::vector<uint8_t> all;
  for (const TimedBytes& w : writes) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
  return all;
}

ScriptedDriver::ScriptedDriver(platform::VirtualClock& clock)
    : clock_(clock), previous_(UsePortDriver(&kScriptedDriver)) {
  current = this;
}

ScriptedDriver::~ScriptedDriver() {
  // Ports the test left open must not outlive their lines.
  CloseAllPorts();
  // Follows CloseAllPorts, whose ClosePort calls still need the lines.
  UsePortDriver(previous_);
  current = nullptr;
}

ScriptedDriver& ScriptedDriver::Current() {
  return *current;
}

}  // namespace testing_serial
