#include "station/line_probe.h"

#include <algorithm>
#include <utility>
#include <ctime>

#include "config/working_settings.h"
#include "platform/clock.h"
#include "serial/line_observer.h"
#include "serial/port_codes.h"
#include "serial/ser_port.h"
#include "terminal/orvane.h"

namespace {

constexpr uint8_t kBeacon[4] = {0x10, 0x04, 0x55, 0x69};

// Watches the line while the probe runs: when the first byte after each frame came, and what
// came that was neither a beacon nor an acknowledgment. The bytes are looked at as one stream,
// so a beacon split between two reads (or between a read and a flush) still counts as one.
class ProbeWatch : public LineObserver {
 public:
  explicit ProbeWatch(int baud) : baud_(baud) { previous_ = ObserveLines(this); }
  ~ProbeWatch() override { ObserveLines(previous_); }
  ProbeWatch(const ProbeWatch&) = delete;
  ProbeWatch& operator=(const ProbeWatch&) = delete;

  void OnLineEvent(const LineEvent& event) override {
    switch (event.Kind) {
      case LineEventKind::Sent: {
        const uint64_t frequency = platform::CounterFrequency();
        const uint64_t bits = Parita ? 11 : 10;
        frame_end_ = event.Counter + event.Length * bits * frequency / static_cast<uint64_t>(baud_);
        sent_.assign(event.Bytes, event.Bytes + event.Length);
        first_after_frame_ = 0;
        break;
      }
      case LineEventKind::Dropped:
        if (!sent_.empty() && std::equal(event.Bytes, event.Bytes + event.Length, sent_.begin(),
                                         sent_.begin() + std::min<size_t>(sent_.size(),
                                                                          event.Length))) {
          break;  // the echo of our own frame
        }
        [[fallthrough]];
      case LineEventKind::Received:
        for (uint32_t i = 0; i < event.Length; ++i) Take(event.Bytes[i], event.Counter);
        break;
      default:
        break;
    }
  }

  // Bytes that formed neither a beacon nor an acknowledgment since the last call.
  uint32_t TakeStray() { return std::exchange(stray_, 0); }
  // The first byte read after the last frame, in ms after the frame's end.
  double AnswerMs() const {
    if (first_after_frame_ == 0 || first_after_frame_ < frame_end_) return 0;
    return static_cast<double>(first_after_frame_ - frame_end_) * 1000.0 /
           static_cast<double>(platform::CounterFrequency());
  }
  void Count(bool on) { counting_ = on; }

 private:
  void Take(uint8_t byte, uint64_t counter) {
    const bool first = first_after_frame_ == 0 && frame_end_ != 0;
    if (first) first_after_frame_ = counter;
    if (!counting_) return;
    if (first && byte == TOrvane::kAck && beacon_part_ == 0) return;
    // A beacon is recognised as it comes; bytes that turn out to be no beacon are stray.
    while (true) {
      if (byte == kBeacon[beacon_part_]) {
        beacon_part_ = beacon_part_ == 3 ? 0 : beacon_part_ + 1;
        return;
      }
      if (beacon_part_ == 0) {
        ++stray_;
        return;
      }
      stray_ += beacon_part_;  // the beginning was no beacon after all
      beacon_part_ = 0;
    }
  }

  int baud_;
  LineObserver* previous_ = nullptr;
  uint64_t frame_end_ = 0;
  uint64_t first_after_frame_ = 0;
  std::vector<uint8_t> sent_;
  uint32_t stray_ = 0;
  int beacon_part_ = 0;  // beacon bytes seen in a row so far
  bool counting_ = true;
};

void ReadStatus(TSer_Port& port, bool master, ProbedTerminal& found) {
  TOrvane terminal(&port, found.Address);
  terminal.Master = master;
  terminal.Slave = !master;
  CommandBuffer command{};
  command[0] = 'S';
  if (terminal.SendCommand(command) != 0 || !terminal.ReceiveData()) return;
  const auto status = DecodeStatusRecord(terminal.UploadBuffer.data(),
                                         static_cast<size_t>(terminal.ReceivedBytes));
  if (!status) return;
  found.StatusRead = true;
  found.Status = *status;
  if (status->ClockValid) {
    std::tm clock = status->Clock;
    const std::time_t terminal_time = std::mktime(&clock);
    if (terminal_time != static_cast<std::time_t>(-1)) {
      found.ClockDriftS = static_cast<long long>(terminal_time - std::time(nullptr));
    }
  }
}

}  // namespace

LineProbe ProbeLine(const ProbePlan& plan, const ProbeProgress& progress) {
  LineProbe probe;
  probe.PortIndex = plan.PortIndex;
  probe.Baud = plan.Baud;
  ProbeWatch watch(plan.Baud);
  TSer_Port port(plan.PortIndex, plan.Baud);
  probe.Opened = port.Opened;
  probe.OpenError = port.OpenError();
  if (!port.Opened) return probe;
  port.Port->Ops.ClearLineStatus(port.Port);

  // A MASTER announces itself every few tens of milliseconds while the line is idle.
  TOrvane listener(&port, 0);
  const uint32_t started = platform::TickMs();
  while (!probe.Master &&
         platform::TickDiff(platform::TickMs(), started) < static_cast<int32_t>(plan.ListenMs)) {
    probe.Master = listener.WaitBeacon();
  }
  probe.StrayBytes += watch.TakeStray();

  const int count = plan.LastAddress - plan.FirstAddress + 1;
  for (int address = plan.FirstAddress; address <= plan.LastAddress; ++address) {
    if (progress) progress(address, address - plan.FirstAddress + 1, count);
    TOrvane terminal(&port, address);
    // Where a MASTER holds the line, the poll waits for its turn as any frame does there.
    const bool answered = probe.Master ? terminal.PollAfterBeacon() : terminal.PollSlave();
    const uint32_t stray = watch.TakeStray();
    probe.StrayBytes += stray;
    if (!answered) {
      // Something came in place of the acknowledgment: a garbled answer.
      if (stray > 0) ++probe.BadAnswers;
      continue;
    }
    ProbedTerminal found;
    found.Address = address;
    found.AnswerMs = watch.AnswerMs();
    watch.Count(false);  // the status upload is no stray data
    ReadStatus(port, probe.Master, found);
    watch.Count(true);
    probe.Answered.push_back(found);
  }

  const int status = port.Port->Ops.LineStatus(port.Port);
  if (status > 0) {
    probe.Errors.Framing = (status & CE_FRAME) != 0;
    probe.Errors.Parity = (status & CE_RXPARITY) != 0;
    probe.Errors.Overrun = (status & CE_OVERRUN) != 0;
    probe.Errors.Break = (status & CE_BREAK) != 0;
  }
  return probe;
}

std::string ProbeHint(const LineProbe& probe) {
  if (!probe.Opened) return "";
  if (probe.Errors.Break) {
    return "a break on the line: the A and B wires swapped, or a wire loose or not terminated";
  }
  if (probe.Errors.Framing || probe.Errors.Parity) {
    return "framing or parity errors: a terminal sends at another baud or parity (try --baud "
           "all, and check Parita)";
  }
  if (probe.StrayBytes > 0 && probe.Answered.empty() && !probe.Master) {
    return "bytes that form no frame and no answer: a terminal at another baud or parity (try "
           "--baud all), or the A and B wires swapped";
  }
  if (probe.BadAnswers > 0) {
    return "polls answered with other bytes than the acknowledgment: two terminals at one "
           "address, or noise on the line";
  }
  if (probe.StrayBytes > 0) return "bytes that form no frame: noise on the line, or a loose wire";
  if (probe.Errors.Overrun) return "overrun: the PC did not read the line in time";
  return "";
}
