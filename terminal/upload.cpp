// One command run to its end: the send, and for the data commands 'P', 'S' and 'Y' the
// upload, its raw dump to binarni.bin and one report line per record.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/run_flags.h"
#include "config/texts.h"
#include "config/working_settings.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/desk.h"
#include "platform/file_system.h"
#include "serial/ser_port.h"
#include "status/status_files.h"
#include "terminal/orvane.h"
#include "terminal/status_record.h"

namespace {

constexpr int kLineSize = 200;
constexpr int kNextByteMs = 200;
constexpr uint32_t kMasterPauseMs = 300;  // a MASTER terminal needs it after a command
constexpr uint8_t kRawMeals = 0x80;       // flags bit: the meal bytes are shown raw
constexpr const char* kDumpName = "binarni.bin";

int CurrentRecordSize() {
  return DT_use1 ? 29 : 24;
}

// The window as RunCommand found it, whatever way RunCommand ends: list shown, cursor back.
class DeskRestorer {
 public:
  explicit DeskRestorer(platform::Desk& desk) : desk_(desk), cursor_(desk.CurrentCursor()) {}
  ~DeskRestorer() {
    if (results_hidden_) desk_.SetResultsVisible(true);
    if (desk_.CurrentCursor() != cursor_) desk_.SetCursor(cursor_);
  }
  DeskRestorer(const DeskRestorer&) = delete;
  DeskRestorer& operator=(const DeskRestorer&) = delete;

  platform::Cursor NotedCursor() const { return cursor_; }
  void HideResults() {
    desk_.SetResultsVisible(false);
    results_hidden_ = true;
  }
  void ShowResults() {
    desk_.SetResultsVisible(true);
    results_hidden_ = false;
  }

 private:
  platform::Desk& desk_;
  platform::Cursor cursor_;
  bool results_hidden_ = false;
};

// The last four bytes of an upload; the MASTER beacon among them ends the upload.
class UploadBeaconWindow {
 public:
  bool Push(uint8_t byte) {
    bytes_[0] = bytes_[1];
    bytes_[1] = bytes_[2];
    bytes_[2] = bytes_[3];
    bytes_[3] = byte;
    if (filled_ < 4) ++filled_;
    return filled_ == 4 && std::equal(bytes_, bytes_ + 4, TOrvane::kBeacon);
  }

 private:
  uint8_t bytes_[4] = {};
  int filled_ = 0;
};

}  // namespace

bool IsDataCommand(const std::string& text) {
  return !text.empty() && (text[0] == 'P' || text[0] == 'S' || text[0] == 'Y');
}

bool TOrvane::RunCommand(std::string& text) {
  platform::Desk& desk = platform::CurrentDesk();
  DeskRestorer restore(desk);
  RecordCount = 0;
  desk.SetStatusPanel(3, "");
  const bool data = IsDataCommand(text);

  // Encoded in a buffer of its own: the caller's text is not changed by the encoding.
  CommandBuffer buffer{};
  std::copy_n(text.begin(), std::min(text.size(), buffer.size() - 1), buffer.begin());

  desk.SetCursor(platform::Cursor::AppStart);
  const int sent = SendCommand(buffer);
  desk.SetCursor(restore.NotedCursor());
  if (sent != 0) return false;
  ++SentCount;

  if (!data) {
    if (Master) Pause(kMasterPauseMs);
    return true;
  }

  desk.SetCursor(platform::Cursor::HourGlass);
  const bool complete = ReceiveData();
  desk.SetStatusPanel(3, std::to_string(ReceivedBytes));
  if (!complete) return true;  // an overflow is not repeated: a retry would overflow again

  if (BINARY_output) DumpUpload();
  desk.SetCursor(platform::Cursor::AppStart);
  bool result = true;
  restore.HideResults();

  const int record_size = CurrentRecordSize();
  switch (UploadBuffer.empty() ? 0 : UploadBuffer[0]) {
    case 'R':
    case 'Z':
      if (ReceivedBytes % record_size != 0) {
        char message[kLineSize];
        std::snprintf(message, sizeof message, CzechText(TextId::BadRecordUpload).c_str(),
                      ReceivedBytes);
        WriteErrorLog(message);
        result = false;
        text[0] = 'E';
      } else {
        RecordCount = ReceivedBytes / record_size;
        ReportRecords(record_size);
      }
      break;
    case 'S':
      if (ReceivedBytes % kStatusRecordSize != 0) {
        result = false;
        text[0] = 'E';
      } else {
        RecordCount = ReceivedBytes / kStatusRecordSize;
        ReportStatusRecord();
      }
      break;
    default:
      break;
  }

  restore.ShowResults();
  desk.SetCursor(restore.NotedCursor());
  std::fill_n(UploadBuffer.begin(), ReceivedBytes, 0);
  return result;
}

bool TOrvane::ReceiveData() {
  std::fill(UploadBuffer.begin(), UploadBuffer.end(), 0);
  const auto capacity = static_cast<int32_t>(UploadBuffer.size());
  int32_t stored = 0;
  bool beacon_seen = false;
  UploadBeaconWindow window;

  // A negative answer other than the time-out (a wait ended by the idle hook) carries no byte.
  int byte = SerPort->ReadByte(Cekani_na_data);
  uint32_t last = platform::TickMs();
  uint32_t read_from = last;
  for (;;) {
    const uint32_t now = platform::TickMs();
    if (now - last >= static_cast<uint32_t>(MasterWaitMs) || beacon_seen) {
      // Once the line has been silent for MasterWaitMs no byte can join the upload: a byte
      // that the read still running would bring ends it unstored. So the upload is complete
      // now, and the rest of that read is left to the line's next exchange.
      if (!beacon_seen) SerPort->OweRead(read_from + kNextByteMs);
      ReceivedBytes = stored;
      return true;
    }
    if (byte >= 0) {
      if (stored == capacity) {
        platform::CurrentDesk().ShowMessage(CzechText(TextId::MemoryCapacityExceeded) + "\n" +
                                            CzechText(TextId::RaiseMemoryCapacity));
        return false;
      }
      UploadBuffer[static_cast<size_t>(stored++)] = static_cast<uint8_t>(byte);
      BatchProgress.fetch_add(1, std::memory_order_relaxed);
      last = platform::TickMs();
    }
    // A read of kNextByteMs, of which only the part up to MasterWaitMs after the last stored
    // byte is waited here.
    read_from = platform::TickMs();
    const int32_t to_complete =
        MasterWaitMs - platform::TickDiff(read_from, last);
    byte = SerPort->ReadByte(std::clamp<int32_t>(to_complete, 0, kNextByteMs));
    // The first byte stays outside the window: an upload that begins with the beacon is data.
    if (byte >= 0) beacon_seen = window.Push(static_cast<uint8_t>(byte));
  }
}

// Replaced whole, as the other files the other application reads: never half of an upload
// after a power cut or to a reader in the middle of the write. One that cannot be written is
// left out; the command goes on.
void TOrvane::DumpUpload() const {
  platform::ReplaceFileAtomically(
      DataFilePath(kDumpName),
      std::string_view(reinterpret_cast<const char*>(UploadBuffer.data()),
                       static_cast<size_t>(ReceivedBytes)));
}

void TOrvane::DecodeMealByte(uint8_t meal, char& main, char& breakfast, char& dinner) {
  const int64_t s = MxSn1;
  const int64_t v = MxVec1;
  if (s == 0 || v == 0) {
    CodingErrorFlag = true;
    throw EDivByZero(CzechText(TextId::MealCountZeroDecoding));
  }
  main = CodeToChar(static_cast<int>(meal / (s * v)));
  breakfast = CodeToChar(static_cast<int>((meal / v) % s));
  dinner = CodeToChar(static_cast<int>(meal % v));
}

void TOrvane::DecodeMealRow(uint8_t flags, const uint8_t* meals, char* main_row,
                            char* breakfast_row, char* dinner_row) {
  for (int i = 0; i < 14; ++i) {
    DecodeMealByte(meals[i], main_row[i], breakfast_row[i], dinner_row[i]);
    if (flags & kRawMeals) {
      main_row[i] = static_cast<char>(meals[i]);
      breakfast_row[i] = '*';
      dinner_row[i] = '*';
    }
  }
  main_row[14] = breakfast_row[14] = dinner_row[14] = '\0';
}

namespace {

// The fields of an 'R'/'Z' record that its report line shows.
struct RecordRows {
  char main[15];
  char breakfast[15];
  char dinner[15];
};

RecordRows DecodeRecordRows(const uint8_t* record) {
  RecordRows rows{};
  TOrvane::DecodeMealRow(record[7], record + 8, rows.main, rows.breakfast, rows.dinner);
  return rows;
}

}  // namespace

void TOrvane::ReportRecords(int record_size) {
  platform::Desk& desk = platform::CurrentDesk();
  const bool stamped = record_size == 29;
  for (int j = 0; j < RecordCount;) {
    const uint8_t* q = UploadBuffer.data() + static_cast<size_t>(j) * record_size;
    const uint8_t* p = j + 1 < RecordCount ? q + record_size : nullptr;
    const RecordRows rows = DecodeRecordRows(q);
    char number[16];
    std::snprintf(number, sizeof number, "%04d", (q[1] << 8) | q[2]);
    const char letter = q[0] == 'Z' ? 'Q' : static_cast<char>(q[0]);
    const uint8_t* dt = q + 22;

    char line[kLineSize];
    if (p != nullptr && (p[0] == 'q' || p[0] == 'r')) {
      const RecordRows partner = DecodeRecordRows(p);
      if (stamped) {
        std::snprintf(line, sizeof line, "%c%s%02X%02X%02X%02X%c%s%s%s%s%s%s%02X%02X%02X%02X%02X",
                      letter, number, q[3], q[4], q[5], q[6], q[7], rows.main, rows.breakfast,
                      rows.dinner, partner.main, partner.breakfast, partner.dinner, dt[0], dt[1],
                      dt[2], dt[3], dt[4]);
      } else {
        std::snprintf(line, sizeof line, "%c%s%02X%02X%02X%02X%c%s%s%s%s%s%s", letter, number, q[3],
                      q[4], q[5], q[6], q[7], rows.main, rows.breakfast, rows.dinner, partner.main,
                      partner.breakfast, partner.dinner);
      }
      j += 2;
    } else {
      if (stamped) {
        std::snprintf(line, sizeof line, "%c%s%02X%02X%02X%02X%c%s%s%s%02X%02X%02X%02X%02X", letter,
                      number, q[3], q[4], q[5], q[6], q[7], rows.main, rows.breakfast, rows.dinner,
                      dt[0], dt[1], dt[2], dt[3], dt[4]);
      } else {
        std::snprintf(line, sizeof line, "%c%s%02X%02X%02X%02X%c%s%s%s", letter, number, q[3], q[4],
                      q[5], q[6], q[7], rows.main, rows.breakfast, rows.dinner);
      }
      j += 1;
    }
    // The line is a 0-terminated string: a 0 flags byte ends it early.
    desk.AddResultLine(line);
  }
}

void TOrvane::ReportStatusRecord() {
  const uint8_t* s = UploadBuffer.data();
  char line[kLineSize];
  std::snprintf(line, sizeof line, "%c%02X%02X%02X%02X%02X%02X%02X%.16s", s[0], s[1], s[2], s[3],
                s[4], s[5], s[6], s[7], reinterpret_cast<const char*>(s + 9));
  platform::CurrentDesk().AddResultLine(line);
}
