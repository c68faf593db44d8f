// TOrvane: the program's model of one ORVANE terminal on a serial line. It frames commands,
// finds out whether the terminal is the bus MASTER (it announces with a beacon when the PC may
// talk) or a SLAVE (it answers when spoken to), sends in that mode and reads the one-byte
// acknowledgment, encodes the structured commands, and receives and reports uploads.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class TSer_Port;

// The data commands 'P', 'S' and 'Y': the terminal answers them with an upload.
bool IsDataCommand(const std::string& text);

// Raised when the meal counts (MxSn1, MxVec1) make the meal coding divide by zero. The
// message is the Czech text in CP1250. The command batch catches it and goes no further.
class EDivByZero : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Set by every meal-coding error; the next record command that completes its meal rows logs
// its whole text once and clears it.
extern bool CodingErrorFlag;

// A command text is encoded in place in a buffer of this size, zero-filled past the text, so
// every field past the end of a short text reads as 0.
using CommandBuffer = std::array<char, 200>;

class TOrvane {
 public:
  static constexpr int kFrameSize = 100;  // a frame is built in 100 bytes
  static constexpr int kMaxPayload = kFrameSize - 3;
  static constexpr uint8_t kAck = 0x06;
  static constexpr uint8_t kBeacon[4] = {0x10, 0x04, 0x55, 0x69};
  // A line that keeps delivering bytes without ever completing a beacon ends a beacon wait as
  // "no beacon" after this long, instead of holding the program for ever.
  static constexpr uint32_t kBeaconWaitLimitMs = 2000;

  TOrvane(TSer_Port* port, int address);
  virtual ~TOrvane();
  TOrvane(const TOrvane&) = delete;
  TOrvane& operator=(const TOrvane&) = delete;

  // --- Link: mode detection, sending, acknowledgment.
  bool DetectMode(bool poll);
  bool IsMaster() const { return Master; }
  bool IsSlave() const { return Slave; }
  bool IsOnline() const { return Master || Slave; }
  // Encodes the text in place, frames it, sends it in the current mode and reads the
  // acknowledgment: 0 when the terminal acknowledged, 1 otherwise.
  int SendCommand(CommandBuffer& text);
  bool WaitBeacon();
  bool PollSlave();
  // The poll on a line where a MASTER holds the turn: sent after its beacon, the
  // acknowledgment awaited as PollSlave awaits it.
  bool PollAfterBeacon();
  void SendAfterBeacon(const uint8_t* frame);
  void SendDirect(const uint8_t* frame);
  int ReadAck();

  // --- Command encoding.
  // Encodes the text in place; returns the payload length (for letters other than 'Q', 'R',
  // 'c', 'q', 'r': the text's length, the text unchanged).
  int EncodeCommand(CommandBuffer& text);
  // Number fields: trailing blanks dropped, base 16 when the second character is 'x' or 'X',
  // valid when the whole field converts (an empty field reads as 0).
  static bool ParseWord(std::string field, uint16_t& value);
  static bool ParseLong(std::string field, int32_t& value);
  // The byte sent for a text byte: accented DOS 852 letters become plain ones.
  static uint8_t ConvertChar(uint8_t byte);
  // Puts the code of `ch` into digit `row` (0 main, 1 breakfast, 2 dinner) of a meal byte.
  static uint8_t EncodeMealChar(uint8_t meal, char ch, int row);
  // The character of a meal code value in the alphabet CCode1 chooses.
  static char CodeToChar(int value);

  // --- Upload and report lines.
  // Runs one command to its end: false when it was not acknowledged (or not sent); false with
  // the text's first character changed to 'E' when the upload had the wrong length; true when
  // acknowledged and, for a data command, the upload was read.
  bool RunCommand(std::string& text);
  // Receives an upload into UploadBuffer and ReceivedBytes; false after an overflow, which it
  // has reported.
  bool ReceiveData();
  // The three 14-character rows (each with a 0 after it) of a record's 14 meal bytes.
  static void DecodeMealRow(uint8_t flags, const uint8_t* meals, char* main_row,
                            char* breakfast_row, char* dinner_row);
  static void DecodeMealByte(uint8_t meal, char& main, char& breakfast, char& dinner);
  // One report line per record of the last upload (RecordCount records of record_size bytes
  // in UploadBuffer), added to the result list; the status record's line.
  void ReportRecords(int record_size);
  void ReportStatusRecord();

  TSer_Port* SerPort;  // the terminal's line; not owned, terminals may share it
  int32_t Address;     // bus address; its low 8 bits are sent
  std::vector<uint8_t> UploadBuffer;
  bool Master = false;
  bool Slave = false;
  int32_t ReceivedBytes = 0;
  int32_t RecordCount = 0;
  int32_t SentCount = 0;

 private:
  // A plain wait that keeps the window alive when the line is open.
  void Pause(uint32_t ms);
  void DumpUpload() const;
};
