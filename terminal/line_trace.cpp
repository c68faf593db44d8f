/*
 * Turns serial line events into text lines and writes them to a file that is rotated by size. Each
 * event updates the state kept for its port, which decides whether an upload has ended or a frame
 * went unanswered, and the resulting text is appended to a shared buffer under a mutex. A writer
 * thread swaps that buffer out and writes it with the mutex released. The per-port state is
 * outside the mutex, so events and notes must not overlap. One trace exists at a time, and
 * starting a new one stops the old one first.
 */
#include "terminal/line_trace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "config/working_settings.h"
#include "platform/clock.h"
#include "serial/line_observer.h"
#include "terminal/orvane.h"
#include "terminal/status_record.h"

namespace {

constexpr size_t kWakeWriterAt = 64 * 1024;  // bytes formatted before the writer is woken
// Upper limit on the writer's sleep: the few events of a quiet line reach the file without any
// wake-up.
constexpr auto kWriterPeriod = std::chrono::milliseconds(200);

// What the trace remembers of one line between its events.
struct LineState {
  // Kept from the last event that carried a positive rate, since the frame's end is computed from
  // it.
  int32_t Baud = 19200;
  uint64_t FrameEnd = 0;  // counter at the last frame's last bit; 0: no frame awaits an answer
  char Command = 0;       // the letter of that frame
  // Means the frame is settled: also set when other bytes came instead of the acknowledgment, or
  // once the missing answer has been written.
  bool AckSeen = false;
  // An upload follows the acknowledgment of a data command.
  bool UploadExpected = false;
  std::vector<uint8_t> Upload;
  uint64_t UploadFirst = 0, UploadLast = 0;
  double LongestGapMs = 0;
  int GapsAboveWait = 0;
};

// Two digits per byte with single spaces between: the bytes 6 and 65 give "06 41".
std::string Hex(const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    if (i != 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string Decimal1(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

bool IsBeacon(const uint8_t* bytes, size_t length) {
  return length >= 4 && std::equal(bytes, bytes + 4, TOrvane::kBeacon);
}

// A frame as the PC sends them: address, length, payload, checksum.
std::string DescribeFrame(const uint8_t* bytes, size_t length) {
  // The length byte counts the whole frame, with address and checksum, so the shortest frame has 4
  // bytes.
  if (length < 4 || bytes[1] != length) return "no frame (" + std::to_string(length) + " bytes)";
  // The checksum is the low 8 bits of the sum of all bytes before it. For 01 04 41 46: 0x01 + 0x04
  // + 0x41 = 0x46, which gives "frame to 1: 'A' (poll), length 4, checksum ok".
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < length; ++i) sum += bytes[i];
  const bool checksum_ok = static_cast<uint8_t>(sum) == bytes[length - 1];
  char text[160];
  const char letter = static_cast<char>(bytes[2]);
  std::snprintf(text, sizeof text, "frame to %u: '%c'%s, length %zu, checksum %s", bytes[0],
                letter >= 0x20 && letter < 0x7F ? letter : '?',
                length == 4 && letter == 'A' ? " (poll)" : "", length,
                checksum_ok ? "ok" : "WRONG");
  return text;
}

class LineTrace : public LineObserver {
 public:
  LineTrace(std::FILE* file, std::string path, uint64_t rotate_at)
      : file_(file), path_(std::move(path)), rotate_at_(rotate_at),
        start_(platform::Counter()), frequency_(platform::CounterFrequency()) {
    // Started in the body, when all members the thread uses are already initialised.
    writer_ = std::thread([this] { WriteLoop(); });
  }
  // The order matters: unfinished uploads are put into the buffer while the writer still runs,
  // then the writer is told to stop and joined, and only then is the file it writes to closed.
  ~LineTrace() override {
    for (auto& [index, line] : lines_) EndUpload(index, line);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
    std::fclose(file_);
  }
  LineTrace(const LineTrace&) = delete;
  LineTrace& operator=(const LineTrace&) = delete;

  void OnLineEvent(const LineEvent& event) override {
    LineState& line = lines_[event.PortIndex];
    if (event.Baud > 0) line.Baud = event.Baud;
    // Anything but more bytes ends an upload, and its line has to be written before the line of
    // the event that ended it.
    if (event.Kind != LineEventKind::Received) EndUpload(event.PortIndex, line);
    const bool turns = event.Kind == LineEventKind::RtsOn || event.Kind == LineEventKind::Sent ||
                       event.Kind == LineEventKind::Closed;
    // After these events no answer can be expected any more. When RtsOn and Sent follow each
    // other, the first one settles the frame and the second adds no further message.
    if (turns) SayNoAnswer(event.Counter, event.PortIndex, line);
    switch (event.Kind) {
      case LineEventKind::Opened:
        Put(event.Counter, event.PortIndex, "open", "", std::to_string(line.Baud) + " baud" +
                                                         (Parita ? ", MARK parity" : ""));
        break;
      case LineEventKind::OpenFailed:
        Put(event.Counter, event.PortIndex, "open", "",
            "FAILED: " + std::string(std::strerror(event.SystemError)));
        break;
      case LineEventKind::Closed:
        Put(event.Counter, event.PortIndex, "close", "", "");
        break;
      case LineEventKind::Lost:
        Put(event.Counter, event.PortIndex, "lost", "",
            event.SystemError != 0 ? std::strerror(event.SystemError) : "device gone");
        break;
      case LineEventKind::Reopened:
        Put(event.Counter, event.PortIndex, "reopen", "", "the device is back");
        break;
      case LineEventKind::RtsOn:
        Put(event.Counter, event.PortIndex, "RTS", "", "on (transmit)");
        break;
      case LineEventKind::RtsOff:
        Put(event.Counter, event.PortIndex, "RTS", "", "off (receive)");
        break;
      case LineEventKind::Sent:
        Sent(event, line);
        break;
      case LineEventKind::Received:
        Received(event, line);
        break;
      // Dropped bytes do not settle the frame, so it can still be reported as unanswered.
      case LineEventKind::Dropped:
        Put(event.Counter, event.PortIndex, "line>PC", Hex(event.Bytes, event.Length),
            "dropped unread (" + std::to_string(event.Length) + " bytes)");
        break;
    }
  }

  // A note comes from the layer above once its exchange is over: a frame still waiting for
  // its answer then got none.
  void Note(const std::string& text) {
    const uint64_t now = platform::Counter();
    for (auto& [index, line] : lines_) {
      EndUpload(index, line);
      SayNoAnswer(now, index, line);
    }
    // Index -1 stands for no port and leaves the COM column blank.
    Put(now, -1, "note", "", text);
  }

 private:
  // The counters are unsigned and a frame's end is only computed, so an answer stamped before it
  // gives 0.0 instead of a wrapped, huge difference.
  double Ms(uint64_t from, uint64_t to) const {
    return to < from ? 0.0
                     : static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency_);
  }

  void SayNoAnswer(uint64_t counter, int32_t index, LineState& line) {
    if (line.FrameEnd == 0 || line.AckSeen) return;
    line.AckSeen = true;
    Put(counter, index, "line>PC", "", "NO ANSWER to the frame");
  }

  void Sent(const LineEvent& event, LineState& line) {
    // A byte takes a start bit, 8 data bits and a stop bit, plus a parity bit with Parita. A
    // 4-byte frame without parity at 19200 baud is 40 bits, so its end lies about 2.1 ms after the
    // event's counter.
    const uint64_t bits = Parita ? 11 : 10;
    line.FrameEnd = event.Counter + event.Length * bits * frequency_ /
                                        static_cast<uint64_t>(std::max(line.Baud, 1));
    // The command letter is the first payload byte, after address and length; a shorter frame
    // leaves 0.
    line.Command = event.Length > 2 ? static_cast<char>(event.Bytes[2]) : 0;
    line.AckSeen = false;
    line.UploadExpected = false;
    Put(event.Counter, event.PortIndex, "PC>line", Hex(event.Bytes, event.Length),
        DescribeFrame(event.Bytes, event.Length));
  }

  void Received(const LineEvent& event, LineState& line) {
    const uint8_t* bytes = event.Bytes;
    size_t left = event.Length;
    if (line.UploadExpected) {
      StoreUpload(event, line);
      return;
    }
    char text[96];
    // Must be read before AckSeen is set on the next line. Only the very first byte after a frame
    // can be its acknowledgment; the same value later counts as an ordinary byte.
    const bool first = line.FrameEnd != 0 && !line.AckSeen;
    line.AckSeen = true;
    while (left > 0) {
      if (first && bytes == event.Bytes) {
        if (bytes[0] == TOrvane::kAck) {
          std::snprintf(text, sizeof text, "acknowledgment, %.1f ms after the frame",
                        Ms(line.FrameEnd, event.Counter));
          Put(event.Counter, event.PortIndex, "line>PC", Hex(bytes, 1), text);
          ++bytes;
          --left;
          // From here on the bytes belong to the upload and are not searched for beacons. Bytes
          // that came in the same event as the acknowledgment are its first part and keep that
          // event's counter.
          if (IsDataCommand(std::string(1, line.Command))) {
            line.UploadExpected = true;
            if (left > 0) {
              LineEvent rest = event;
              rest.Bytes = bytes;
              rest.Length = static_cast<uint32_t>(left);
              StoreUpload(rest, line);
            }
            return;
          }
          continue;
        }
      }
      if (IsBeacon(bytes, left)) {
        Put(event.Counter, event.PortIndex, "line>PC", Hex(bytes, 4), "beacon");
        bytes += 4;
        left -= 4;
        continue;
      }
      // Up to the next beacon, if any, as one piece.
      size_t run = 1;
      while (run < left && !IsBeacon(bytes + run, left - run)) ++run;
      // Six bytes ending in a beacon give a run of 2 here, and the next pass names the beacon.
      // Only a piece at the start of the answer is called a missing acknowledgment.
      Put(event.Counter, event.PortIndex, "line>PC", Hex(bytes, run),
          first && bytes == event.Bytes
              ? "NO ACKNOWLEDGMENT: " + std::to_string(run) + " other bytes, " +
                    Decimal1(Ms(line.FrameEnd, event.Counter)) + " ms after the frame"
              : "no frame (" + std::to_string(run) + " bytes)");
      bytes += run;
      left -= run;
    }
  }

  // Pauses are measured between events, so the first part has none. Parts at 0, 12 and 60 ms with
  // MasterWaitMs 30 give a longest pause of 48 ms and one pause above the limit.
  void StoreUpload(const LineEvent& event, LineState& line) {
    if (line.Upload.empty()) {
      line.UploadFirst = event.Counter;
    } else {
      const double gap = Ms(line.UploadLast, event.Counter);
      line.LongestGapMs = std::max(line.LongestGapMs, gap);
      if (gap > MasterWaitMs) ++line.GapsAboveWait;
    }
    line.UploadLast = event.Counter;
    line.Upload.insert(line.Upload.end(), event.Bytes, event.Bytes + event.Length);
  }

  // An upload is written as one line once something else happens on its line.
  void EndUpload(int32_t index, LineState& line) {
    // Makes repeated calls harmless, since every other event, each note and the destructor come
    // through here.
    if (!line.UploadExpected) return;
    line.UploadExpected = false;
    line.FrameEnd = 0;
    if (line.Upload.empty()) {
      Put(platform::Counter(), index, "line>PC", "", "no upload");
      return;
    }
    // An upload starting with 'S' is counted in status records, any other in RecordSize, held at 1
    // or more for the division. With RecordSize 40, 100 bytes are "2 records and a part".
    const size_t record = !line.Upload.empty() && line.Upload[0] == 'S'
                              ? static_cast<size_t>(kStatusRecordSize)
                              : static_cast<size_t>(std::max(RecordSize, 1));
    char text[200];
    std::snprintf(text, sizeof text,
                  "upload %zu bytes, %zu records%s, %.1f ms, longest pause %.1f ms, %d pauses "
                  "above MasterWaitMs (%d ms)",
                  line.Upload.size(), line.Upload.size() / record,
                  line.Upload.size() % record != 0 ? " and a part" : "",
                  Ms(line.UploadFirst, line.UploadLast), line.LongestGapMs, line.GapsAboveWait,
                  static_cast<int>(MasterWaitMs));
    // Stamped with the first part's time though written at the end, so lines of other ports with
    // later times may stand above it.
    Put(line.UploadFirst, index, "line>PC", Hex(line.Upload.data(), line.Upload.size()), text);
    line.Upload.clear();
    line.LongestGapMs = 0;
    line.GapsAboveWait = 0;
  }

  void Put(uint64_t counter, int32_t index, const char* what, const std::string& hex,
           const std::string& meaning) {
    // A counter from before the trace's start gives 0 instead of wrapping.
    const uint64_t us = counter < start_ ? 0 : (counter - start_) * 1'000'000 / frequency_;
    char head[64];
    // Port index 0 is shown as COM1; the other branch fills the same width with blanks.
    if (index >= 0) {
      std::snprintf(head, sizeof head, "%12llu COM%d %-7s ", static_cast<unsigned long long>(us),
                    index + 1, what);
    } else {
      std::snprintf(head, sizeof head, "%12llu      %-7s ", static_cast<unsigned long long>(us),
                    what);
    }
    bool wake = false;
    {
      // The whole line is appended under one lock, so lines put by different threads cannot mix.
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ += head;
      if (!hex.empty()) {
        pending_ += hex;
        pending_ += " | ";
      }
      pending_ += meaning;
      pending_ += '\n';
      wake = pending_.size() >= kWakeWriterAt;
    }
    if (wake) wake_.notify_one();
  }

  // Holds the mutex except while writing, so Put never waits for the disk. A wait that times out
  // still takes whatever has gathered, perhaps nothing.
  void WriteLoop() {
    std::string batch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait_for(lock, kWriterPeriod,
                     [this] { return stop_ || pending_.size() >= kWakeWriterAt; });
      batch.swap(pending_);
      // Read under the same lock as the swap. The loop ends only if the stop was seen before the
      // write and nothing was added during it; otherwise another round writes the rest.
      const bool stopping = stop_;
      lock.unlock();
      Write(batch);
      batch.clear();
      lock.lock();
      if (stopping && pending_.empty()) return;
    }
  }

  // Runs on the writer thread alone, so file_ and written_ need no lock.
  void Write(const std::string& text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
    written_ += text.size();
    // A limit of 0 means no rotation. The size is checked after a whole batch, so lines are not
    // split between files, and a file can pass the limit: at 1000, batches of 700 and 400 bytes
    // rotate at 1100.
    if (rotate_at_ == 0 || written_ < rotate_at_) return;
    // The older part stays as FILE.1; the trace goes on in a fresh FILE.
    std::fclose(file_);
    const std::string older = path_ + ".1";
    // Removed first because rename does not replace an existing file on every platform.
    std::remove(older.c_str());
    std::rename(path_.c_str(), older.c_str());
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) file_ = std::fopen(older.c_str(), "ab");  // keep tracing somewhere
    written_ = 0;
  }

  std::FILE* file_;
  std::string path_;
  uint64_t rotate_at_;
  uint64_t written_ = 0;
  uint64_t start_;
  uint64_t frequency_;
  std::map<int32_t, LineState> lines_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_, like stop_: filled by Put and emptied by the writer.
  std::string pending_;
  bool stop_ = false;
  std::thread writer_;
};

std::unique_ptr<LineTrace> running;

}  // namespace

bool StartLineTrace(const std::string& path, uint64_t rotate_at_bytes, int* error) {
  // Done before the files are moved, so that a running trace into the same path is complete and
  // closed when it becomes the older file.
  StopLineTrace();
  // An earlier trace in the same place is kept as the older file.
  const std::string older = path + ".1";
  // Opened only to learn whether the file exists; without one, an existing older file is left in
  // place.
  std::FILE* existing = std::fopen(path.c_str(), "rb");
  if (existing != nullptr) {
    std::fclose(existing);
    std::remove(older.c_str());
    std::rename(path.c_str(), older.c_str());
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // On failure no trace runs, because the previous one has already been stopped.
  if (file == nullptr) {
    if (error != nullptr) *error = errno;
    return false;
  }
  running = std::make_unique<LineTrace>(file, path, rotate_at_bytes);
  ObserveLines(running.get());
  return true;
}

void StopLineTrace() {
  if (!running) return;
  // The observer is removed before the trace is destroyed, so the serial layer is not left with a
  // pointer to a dead object.
  ObserveLines(nullptr);
  running.reset();
}

bool LineTraceRunning() {
  return running != nullptr;
}

void TraceNote(const std::string& text) {
  if (running) running->Note(text);
}
