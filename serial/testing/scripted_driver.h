// A serial line played in memory on the virtual clock: received bytes arrive at set times,
// the transmitter takes what the script allows, and every RTS change and every write is
// recorded with its time. Installed as the port driver for as long as it lives.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/virtual_clock.h"
#include "serial/comm_port.h"
#include "serial/line_settings.h"

namespace testing_serial {

struct TimedBytes {
  uint64_t at_ns;
  std::vector<uint8_t> bytes;
};

struct LineChange {
  uint64_t at_ns;
  bool on;
};

struct ScriptedLine {
  // What OpenDevice answers: 0, or a driver code such as PORT_ERR_IN_USE.
  int open_result = PORT_OK;
  int open_errno = 0;  // the system's reason left with a refused open
  // What SetParameters answers beyond its own checks: a device that opens and then refuses a
  // setting (a code such as PORT_ERR_PARITY).
  int settings_result = PORT_OK;
  // The device has been unplugged: counts and writes fail with "input/output error", and it
  // cannot be opened until it is back.
  bool lost = false;
  bool is_open = false;

  // Parameters of the last SetParameters call, and the record it left.
  int baud = 0;
  char parity = 0;
  int data_bits = 0;
  int stop_bits = 0;
  LineSettings line{};

  // Receive side: bytes become readable at their time.
  std::deque<TimedBytes> incoming;
  // How often a wait blocked for input, and how often the port was read.
  int input_waits = 0;
  int reads = 0;
  void Arrive(uint64_t at_ns, std::vector<uint8_t> bytes);

  // Transmit side. Each WriteBuffer call takes at most the front of `accept` bytes; once
  // `accept` is used up it takes nothing before `refuse_until_ns` and everything after.
  std::deque<unsigned> accept;
  uint64_t refuse_until_ns = 0;
  int tx_waiting = 0;
  std::vector<TimedBytes> writes;
  std::vector<uint8_t> Sent() const;
  // Called with the bytes of every write the transmitter took, at the time it took them: the
  // place where a simulated terminal schedules its answer.
  std::function<void(const std::vector<uint8_t>& bytes)> on_write;

  // The transmitter reports bytes on the wire until this time; `tells_transmitter` false
  // makes it a device that cannot tell.
  bool tells_transmitter = false;
  uint64_t transmitter_busy_until_ns = 0;

  std::vector<LineChange> rts;
  std::vector<LineChange> dtr;
  int clear_tx_calls = 0;
};

class ScriptedDriver {
 public:
  explicit ScriptedDriver(platform::VirtualClock& clock);
  ~ScriptedDriver();
  ScriptedDriver(const ScriptedDriver&) = delete;
  ScriptedDriver& operator=(const ScriptedDriver&) = delete;

  // The line behind a COM index; OpenCommPort answers PORT_ERR_NOT_FOUND for any other.
  ScriptedLine& Line(int port_index) { return lines_[port_index]; }

  platform::VirtualClock& Clock() { return clock_; }
  static ScriptedDriver& Current();

 private:
  platform::VirtualClock& clock_;
  std::map<int, ScriptedLine> lines_;
  const PortDriver* previous_;
  friend struct ScriptedDriverAccess;
};

}  // namespace testing_serial
