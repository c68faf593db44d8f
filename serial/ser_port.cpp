#include "serial/ser_port.h"

#include <algorithm>

#include "config/working_settings.h"
#include "platform/clock.h"
#include "platform/event_wait.h"
#include "serial/network_line.h"

namespace {

// Lead and tail times of 0 would switch the line faster than the terminals turn around.
constexpr int32_t kFallbackLineTimeUs = 9500;

constexpr int kBlockWriteTimeoutMs = 200;
constexpr int kByteWriteTimeoutMs = 50;

// While a device still reports bytes in its transmitter, EndTransmit looks again this often.
constexpr uint32_t kTransmitterPollUs = 100;
// A device that keeps reporting bytes (stopped by flow control, say) gets this much more than
// the block's own time on the wire before the line is turned round anyway.
constexpr uint64_t kTransmitterGraceUs = 20'000;

}  // namespace

TSer_Port::TSer_Port(int portIndex, int baud) : PortIndex(portIndex), Baud(baud) {
  Opened = Open(portIndex, baud);
}

TSer_Port::~TSer_Port() {
  Close();
}

CommPort* TSer_Port::OpenWithLineFormat(int portIndex, int baud) {
  return OpenCommPort(portIndex, baud, Parita ? 'M' : 'N', 8, 1);
}

bool TSer_Port::Open(int portIndex, int baud) {
  CommPort* port = OpenWithLineFormat(portIndex, baud);
  const int status = port->Status;
  const bool opened = Adopt(port);
  if (opened) {
    Note(LineEventKind::Opened);
  } else {
    Note(LineEventKind::OpenFailed, nullptr, 0, open_error_);
    // A converter not reached (away, not answering) is tried again as a lost device is; a value
    // that names no line, or a setting the converter refused, is not.
    if (status == PORT_ERR_NOT_FOUND && ResolveNetworkLine(portIndex)) {
      lost_ = true;
      loss_reason_ = open_error_;
    }
  }
  return opened;
}

void TSer_Port::NoteNow(LineEventKind kind, const uint8_t* bytes, uint32_t length,
                        int32_t system_error) {
  LineEvent event{kind, PortIndex, platform::Counter()};
  event.Bytes = bytes;
  event.Length = length;
  event.Baud = Baud;
  event.SystemError = system_error;
  if (kind == LineEventKind::Sent) event.Counter = block_start_;
  if (LineObserver* observer = CurrentLineObserver()) observer->OnLineEvent(event);
}

void TSer_Port::NoteLoss() {
  if (loss_noted_) return;
  loss_noted_ = true;
  Note(LineEventKind::Lost, nullptr, 0, LossReason());
}

bool TSer_Port::Adopt(CommPort* port) {
  Port = port;
  open_error_ = Port->Status < 0 ? Port->SystemError : 0;
  if (Port->Status < 0) {
    // Not closed here: the driver's registry closes it when the process ends.
    Port = nullptr;
    return false;
  }
  if (TxLeadUs == 0) TxLeadUs = kFallbackLineTimeUs;
  if (TxTailUs == 0) TxTailUs = kFallbackLineTimeUs;
  bits_per_byte_ = Parita ? 11 : 10;
  return true;
}

void TSer_Port::Close() {
  ForgetReceived();
  if (Port == nullptr) return;
  Port->Ops.ClosePort(Port);
  Opened = false;
  Port = nullptr;
  Note(LineEventKind::Closed);
}

// While an upload streams in, waking for every byte would cost a wake-up a byte time (1,920 a
// second at 19200 baud). So after a read has taken bytes, the next wait first sleeps until two
// byte times after that read and then takes everything that has come in one read. Bytes on a
// line come at least a byte time apart, so the next byte arrived no sooner than a byte time
// after the last one taken: it is seen at most one byte time later than a wait woken by its
// arrival would have seen it, and the beacon, the acknowledgment and the silence limit keep
// their timing to within that byte time. A wait that then finds nothing blocks on the line as
// usual.
int TSer_Port::ReadByte(int timeoutMs) {
  if (received_next_ < received_end_) return received_[received_next_++];
  if (DeviceLost()) {
    NoteLoss();
    // As a silent line: the caller's timing holds, and nothing spins on a dead device.
    if (timeoutMs != 0) platform::WaitForEvents(timeoutMs);
    return -1;
  }
  if (Port == nullptr) return -1;

  const uint32_t start = platform::TickMs();
  if (streaming_ && timeoutMs != 0) LetStreamGather(timeoutMs);
  int left = timeoutMs;
  if (timeoutMs > 0) {
    const int32_t spent = platform::TickDiff(platform::TickMs(), start);
    left = spent >= timeoutMs ? 0 : timeoutMs - spent;
  }

  const int rc =
      TimedReadBuffer(Port, received_.data(), static_cast<unsigned>(received_.size()), left);
  if (rc <= 0) {
    streaming_ = false;
    if (DeviceLost()) {
      NoteLoss();
      // Lost during the wait: the rest of it is waited out as above.
      const int32_t spent = platform::TickDiff(platform::TickMs(), start);
      if (timeoutMs < 0) platform::WaitForEvents(-1);
      if (timeoutMs > spent) platform::WaitForEvents(timeoutMs - spent);
      return -1;
    }
    return rc == PORT_ERR_RX_EMPTY ? -1 : rc;
  }
  streaming_ = true;
  taken_at_ = platform::Counter();
  received_next_ = 1;
  received_end_ = static_cast<uint32_t>(rc);
  Note(LineEventKind::Received, received_.data(), received_end_);
  return received_[0];
}

void TSer_Port::OweRead(uint32_t until_tick) {
  read_owed_ = true;
  read_owed_until_ = until_tick;
}

void TSer_Port::OwePause(uint32_t ms) {
  pause_owed_ms_ = ms;
  pause_owed_from_ = platform::TickMs();
}

// The read first, as it would have run: until its end or its first byte. The pause then counts
// from the later of the read's end and the moment it was owed, so time that has passed since
// is not waited twice.
void TSer_Port::Settle() {
  uint32_t pause_from = pause_owed_from_;
  if (read_owed_) {
    read_owed_ = false;
    const int32_t left = platform::TickDiff(read_owed_until_, platform::TickMs());
    uint32_t read_end = read_owed_until_;
    if (left > 0) {
      ReadByte(left);
      read_end = platform::TickMs();
    }
    if (platform::TickDiff(read_end, pause_from) > 0) pause_from = read_end;
  }
  if (pause_owed_ms_ == 0) return;
  const int32_t left = static_cast<int32_t>(pause_owed_ms_) -
                       platform::TickDiff(platform::TickMs(), pause_from);
  pause_owed_ms_ = 0;
  if (left > 0) platform::SleepMs(static_cast<uint32_t>(left));
}

void TSer_Port::LetStreamGather(int timeoutMs) {
  platform::Clock& clock = platform::CurrentClock();
  const uint64_t frequency = clock.CounterFrequency();
  if (Baud <= 0) return;
  uint64_t until = taken_at_ + 2 * bits_per_byte_ * frequency / static_cast<uint64_t>(Baud);
  const uint64_t now = clock.Counter();
  if (timeoutMs > 0) until = std::min(until, now + uint64_t(timeoutMs) * frequency / 1000u);
  if (until > now) clock.SleepUntilCounter(until);
}

void TSer_Port::ForgetReceived() {
  received_next_ = 0;
  received_end_ = 0;
  streaming_ = false;
}

bool TSer_Port::WriteBlock(const uint8_t* data, unsigned len) {
  if (Port == nullptr) return false;
  block_start_ = platform::Counter();
  block_len_ = len;
  block_.assign(data, data + len);

  int rc = TimedWriteBuffer(Port, data, len, kBlockWriteTimeoutMs);
  // 500 µs a byte whatever the rate, in 32-bit signed arithmetic.
  BlockTailUs = static_cast<int32_t>(len * 1000u) / 2;

  const uint32_t taken = Port->Count;
  if (rc == PORT_ERR_TX_FULL && taken < len) {
    // Byte by byte for what the block write left; a byte not taken in time is skipped.
    for (uint32_t i = taken; i < len; ++i) TimedWriteChar(Port, data[i], kByteWriteTimeoutMs);
  }
  Note(LineEventKind::Sent, data, len);
  return Port->Status == PORT_OK;
}

void TSer_Port::BeginTransmit() {
  if (Port == nullptr) return;
  streaming_ = false;  // what is read after the frame is an answer: waited for at once
  Port->Ops.SetRts(Port, 1);
  Note(LineEventKind::RtsOn);
  DelayUs(static_cast<uint32_t>(TxLeadUs));
}

void TSer_Port::EndTransmit() {
  if (Port == nullptr) return;
  DelayUs(static_cast<uint32_t>(TxTailUs) + static_cast<uint32_t>(BlockTailUs));
  WaitUntilBlockLeftWire();
  Port->Ops.SetRts(Port, 0);
  Note(LineEventKind::RtsOff);
}

// The tail above allows 500 µs a byte, which below 19200 baud is shorter than a byte's time
// on the wire (a 46-byte frame needs 48 ms at 9600 baud); dropping RTS then would cut the
// frame. So the tail lasts at least until the block's wire time has passed since it was
// handed over, and, where the device can tell, until its transmitter is empty.
uint64_t TSer_Port::BlockWireCounts() const {
  if (Baud <= 0) return 0;
  return uint64_t{block_len_} * bits_per_byte_ * platform::CounterFrequency() /
         static_cast<uint64_t>(Baud);
}

void TSer_Port::WaitUntilBlockLeftWire() {
  platform::Clock& clock = platform::CurrentClock();
  const uint64_t frequency = clock.CounterFrequency();
  const uint64_t wire_counts = BlockWireCounts();
  const uint64_t wire_end = block_start_ + wire_counts;
  if (clock.Counter() < wire_end) clock.WaitUntilCounter(wire_end);

  const uint64_t give_up =
      clock.Counter() + wire_counts + kTransmitterGraceUs * frequency / 1'000'000u;
  while (Port->Waits.TransmitterEmpty(Port) == 0 && clock.Counter() < give_up) {
    DelayUs(kTransmitterPollUs);
  }
}

void TSer_Port::ClearOutput() {
  if (Port == nullptr) return;
  if (Port->Ops.TxFree(Port) != 0) Port->Ops.ClearTx(Port);
}

void TSer_Port::FlushInput() {
  if (Port == nullptr) return;
  ForgetReceived();
  if (RxEmpty(Port) != 0) return;
  if (CurrentLineObserver() == nullptr) {
    FlushRx(Port);
    return;
  }
  FlushRx(Port, [this](const uint8_t* bytes, unsigned count) {
    Note(LineEventKind::Dropped, bytes, count);
  });
}

// The program may be held up between handing the block over and this call (a busy PC), and a
// terminal may answer early, so an answer can be waiting already: it is kept, whatever the
// line's timing. What is dropped is only a copy of the block itself: the bytes waiting are taken
// for its echo when they begin with its first two bytes (address and length) and go on as it
// does. A single byte equal to the block's first is kept: it is the answer of a terminal whose
// address is that byte. What came before the block is for the caller to flush before it.
void TSer_Port::FlushEcho() {
  if (Port == nullptr) return;
  ForgetReceived();  // taken before the block went out: not an answer
  if (block_.empty() || RxEmpty(Port) != 0) return;
  const unsigned want = static_cast<unsigned>(std::min(block_.size(), received_.size()));
  if (Port->Ops.ReadBuffer(Port, received_.data(), want) < 0) return;
  const uint32_t got = Port->Count;
  const bool echo = got >= std::min<uint32_t>(2, want) &&
                    std::equal(received_.begin(), received_.begin() + got, block_.begin());
  Note(echo ? LineEventKind::Dropped : LineEventKind::Received, received_.data(), got);
  if (!echo) received_end_ = got;  // handed out by the next ReadByte
}

bool TSer_Port::DeviceLost() const {
  return lost_ || (Port != nullptr && Port->Status == PORT_ERR_NOT_FOUND);
}

int TSer_Port::LossReason() const {
  if (Port != nullptr && Port->Status == PORT_ERR_NOT_FOUND) return Port->SystemError;
  return loss_reason_;
}

bool TSer_Port::Reopen() {
  if (!DeviceLost()) return Opened;
  if (Port != nullptr) loss_reason_ = Port->SystemError;
  lost_ = true;
  Close();
  // Unlike the first open's, a failed re-open's port is closed at once: one is made at every
  // re-check while the adapter stays unplugged, and one that opened its device before a
  // setting was refused holds that device until it is closed.
  CommPort* port = OpenWithLineFormat(PortIndex, Baud);
  Opened = Adopt(port);
  if (!Opened) {
    if (port->Ops.ClosePort != nullptr) {
      port->Ops.ClosePort(port);
    } else {
      ReleaseCommPort(port);
    }
  }
  if (Opened) {
    lost_ = false;
    loss_reason_ = 0;
    LossReported = false;
    loss_noted_ = false;
    Note(LineEventKind::Reopened);
  }
  return Opened;
}

bool TSer_Port::StillThere() {
  if (DeviceLost()) return false;
  // A driver that finds its device gone says so.
  if (Port != nullptr && Port->Ops.RxCount != nullptr) Port->Ops.RxCount(Port);
  return !DeviceLost();
}

int TSer_Port::LastError() {
  return Port == nullptr ? -1 : Port->Status;
}

void TSer_Port::DelayUs(uint32_t us) {
  platform::DelayMicroseconds(us);
}
