// The link to one terminal: mode detection, sending in MASTER or SLAVE mode, acknowledgment.
#include <array>
#include <cstring>

#include "config/working_settings.h"
#include "platform/clock.h"
#include "serial/ser_port.h"
#include "terminal/orvane.h"

namespace {

constexpr uint8_t kPollLetter = 'A';
constexpr int kDetectReadMs = 100;  // beacon listening while detecting
constexpr int kSendReadMs = 200;    // beacon listening before a send
constexpr int kMasterAckMs = 1000;
constexpr int kSlaveAckMs = 80;
constexpr uint32_t kAfterDetectionMs = 50;
constexpr uint32_t kAfterClockCommandMs = 3000;  // the terminal restarts after 'C'

uint8_t FrameChecksum(const uint8_t* bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum);
}

// The last three bytes of a beacon wait; a new byte completes the beacon when the three are
// 10 04 55 and it is their sum, 0x69. Every wait starts with an empty window, so bytes left
// from an earlier wait never count.
class BeaconWindow {
 public:
  bool Completes(uint8_t byte) const {
    return filled_ == 3 && bytes_[0] == TOrvane::kBeacon[0] && bytes_[1] == TOrvane::kBeacon[1] &&
           bytes_[2] == TOrvane::kBeacon[2] && byte == TOrvane::kBeacon[3];
  }
  void Push(uint8_t byte) {
    if (filled_ == 3) {
      bytes_[0] = bytes_[1];
      bytes_[1] = bytes_[2];
      bytes_[2] = byte;
    } else {
      bytes_[filled_++] = byte;
    }
  }

 private:
  uint8_t bytes_[3] = {};
  int filled_ = 0;
};

// Listens for the beacon until the line has been silent for more than MasterWaitMs (every
// byte that does not complete a beacon starts the silence anew; a read time-out does not),
// or until the overall bound. `silence_from` is when the silence is counted from.
bool ListenForBeacon(TSer_Port& port, int read_ms, uint32_t silence_from) {
  const uint32_t started = platform::TickMs();
  uint32_t last = silence_from;
  BeaconWindow window;
  for (;;) {
    const uint32_t now = platform::TickMs();
    if (now - last > static_cast<uint32_t>(MasterWaitMs)) return false;
    if (now - started >= TOrvane::kBeaconWaitLimitMs) return false;
    int byte = port.ReadByte(read_ms);
    if (byte < 0) continue;
    if (window.Completes(static_cast<uint8_t>(byte))) return true;
    window.Push(static_cast<uint8_t>(byte));
    last = platform::TickMs();
  }
}

}  // namespace

void TOrvane::Pause(uint32_t ms) {
  if (SerPort != nullptr && SerPort->Port != nullptr) {
    DelayMs(SerPort->Port, static_cast<int>(ms));
  } else {
    platform::SleepMs(ms);
  }
}

bool TOrvane::DetectMode(bool poll) {
  if (SerPort == nullptr || !SerPort->Opened || SerPort->LastError() != 0) {
    Master = false;
    Slave = false;
  } else if (WaitBeacon()) {
    Master = true;
    Slave = false;
  } else if (poll) {
    // The poll's acknowledgment wait still follows the previous detection's MASTER flag.
    Slave = PollSlave();
    Master = false;
  } else {
    Master = false;
    Slave = true;
  }
  return IsOnline();
}

bool TOrvane::WaitBeacon() {
  SerPort->Settle();
  SerPort->FlushInput();
  SerPort->EndTransmit();
  return ListenForBeacon(*SerPort, kDetectReadMs, platform::TickMs());
}

namespace {

std::array<uint8_t, 4> PollFrame(int32_t address) {
  std::array<uint8_t, 4> frame = {static_cast<uint8_t>(address), 0x04, kPollLetter, 0};
  frame[3] = FrameChecksum(frame.data(), 3);
  return frame;
}

}  // namespace

bool TOrvane::PollSlave() {
  SendDirect(PollFrame(Address).data());
  return ReadAck() == 0;
}

bool TOrvane::PollAfterBeacon() {
  SendAfterBeacon(PollFrame(Address).data());
  return ReadAck() == 0;
}

void TOrvane::SendAfterBeacon(const uint8_t* frame) {
  SerPort->Settle();
  const uint32_t start = platform::TickMs();
  SerPort->FlushInput();
  SerPort->EndTransmit();
  if (!ListenForBeacon(*SerPort, kSendReadMs, start)) return;  // no turn: the frame is dropped
  SerPort->ClearOutput();
  SerPort->BeginTransmit();
  SerPort->WriteBlock(frame, frame[1]);
  SerPort->EndTransmit();
}

void TOrvane::SendDirect(const uint8_t* frame) {
  SerPort->Settle();
  SerPort->FlushInput();  // what came before the frame is no answer to it
  SerPort->BeginTransmit();
  SerPort->WriteBlock(frame, frame[1]);
  // What the receiver picked up of our own frame while it was handed over is not an answer;
  // an answer that is already there (the program was held up) is.
  SerPort->FlushEcho();
  SerPort->EndTransmit();
}

int TOrvane::ReadAck() {
  if (SerPort == nullptr) return 1;
  return SerPort->ReadByte(Master ? kMasterAckMs : kSlaveAckMs) == kAck ? 0 : 1;
}

int TOrvane::SendCommand(CommandBuffer& text) {
  uint8_t frame[kFrameSize] = {};
  const int n = EncodeCommand(text);
  if (n < 0 || n > kMaxPayload) return 1;  // would not fit the frame: nothing is sent

  frame[0] = static_cast<uint8_t>(Address);
  frame[1] = static_cast<uint8_t>(n + 3);
  std::memcpy(frame + 2, text.data(), static_cast<size_t>(n));
  frame[n + 2] = FrameChecksum(frame, static_cast<size_t>(n) + 2);

  if (!IsOnline()) {
    DetectMode(true);
    Pause(kAfterDetectionMs);
  }
  if (IsMaster()) {
    SendAfterBeacon(frame);
  } else if (IsSlave()) {
    SendDirect(frame);
  } else {
    return 1;
  }
  const int result = ReadAck();

  switch (frame[2]) {
    case 'C':
      Pause(kAfterClockCommandMs);
      break;
    case 'O':
      // A mode command: a terminal that sends no beacon afterwards is taken as SLAVE.
      DetectMode(false);
      break;
    default:
      break;
  }
  return result;
}
