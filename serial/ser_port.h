// TSer_Port: one COM port of the half-duplex terminal line. It opens the port with the
// program's line format, reads bytes with a millisecond time-out, writes blocks, and switches
// the line direction with RTS, timed in microseconds before and after each transmission.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "serial/comm_port.h"
#include "serial/line_observer.h"

class TSer_Port {
 public:
  TSer_Port(int portIndex, int baud);
  virtual ~TSer_Port();
  TSer_Port(const TSer_Port&) = delete;
  TSer_Port& operator=(const TSer_Port&) = delete;

  bool Open(int portIndex, int baud);
  void Close();

  // The next received byte 0..255, or -1 when none came within timeoutMs (-1: no limit).
  // While bytes stream in, they are taken a few at a time (see ReadByte in the source); each
  // is still handed out on its own.
  int ReadByte(int timeoutMs);
  // Hands the block to the transmitter; true when the port has no recorded error afterwards.
  bool WriteBlock(const uint8_t* data, unsigned len);
  // RTS on (transmit), then TxLeadUs.
  void BeginTransmit();
  // TxTailUs + BlockTailUs, at least until the last block has left the wire, then RTS off.
  void EndTransmit();
  void ClearOutput();
  void FlushInput();
  // Right after a block was handed over: drops what the receiver picked up of that block (its
  // echo), but never an answer; whatever else is waiting stays for the next ReadByte.
  void FlushEcho();
  // What an exchange still owes the line when its caller has already got all it needs from it:
  // the rest of a read (it would end at the first byte, which no one would keep) and then a
  // pause before the next frame. The next exchange on the line settles it first (Settle), so
  // the line keeps every gap it always had while the program goes on with what it received.
  void OweRead(uint32_t until_tick);
  void OwePause(uint32_t ms);
  void Settle();
  // The port's Status; -1 when no port is open.
  int LastError();
  // The system's reason (errno) when the last Open failed, else 0. Kept here because a failed
  // Open lets go of its port object.
  int OpenError() const { return open_error_; }

  // The device went away while the port was open (a USB adapter pulled out): reads wait out
  // their time-out quietly and nothing is sent until Reopen brings it back.
  bool DeviceLost() const;
  // The system's reason for the loss (errno), 0 when not known.
  int LossReason() const;
  // Opens a lost device again; true when it is back (then it is no longer lost). A line reached
  // over the network whose first open found its converter away counts as lost from the start:
  // the converter may come after the program.
  bool Reopen();
  // Asks the device whether it is still there (a connection that ended while the line was
  // quiet is only seen when it is next used); false when it is lost.
  bool StillThere();
  bool LossReported = false;  // the loss has been logged

  // Waits us microseconds on the high-resolution counter, without dispatching anything.
  static void DelayUs(uint32_t us);

  CommPort* Port = nullptr;
  int32_t PortIndex;
  int32_t Baud;
  int32_t BlockTailUs = 0;
  bool Opened = false;

 private:
  // The program's line format: 8 data bits, 1 stop bit, MARK parity with Parita.
  static CommPort* OpenWithLineFormat(int portIndex, int baud);
  // Takes a port OpenCommPort answered; false (and no port) when its open failed.
  bool Adopt(CommPort* port);
  void WaitUntilBlockLeftWire();
  uint64_t BlockWireCounts() const;
  void LetStreamGather(int timeoutMs);
  void ForgetReceived();
  // Tells the installed observer (serial/line_observer.h), if there is one.
  void Note(LineEventKind kind, const uint8_t* bytes = nullptr, uint32_t length = 0,
            int32_t system_error = 0) {
    if (CurrentLineObserver() != nullptr) NoteNow(kind, bytes, length, system_error);
  }
  void NoteNow(LineEventKind kind, const uint8_t* bytes, uint32_t length, int32_t system_error);
  void NoteLoss();

  uint64_t block_start_ = 0;  // counter when the last block was handed over
  uint32_t block_len_ = 0;
  std::vector<uint8_t> block_;   // its bytes
  uint32_t bits_per_byte_ = 10;  // start, 8 data, [parity,] stop

  // Bytes taken from the port in one read and not handed out yet.
  std::array<uint8_t, 1050> received_{};
  uint32_t received_next_ = 0;
  uint32_t received_end_ = 0;
  bool lost_ = false;  // lost and not yet reopened (the port may be closed meanwhile)
  bool loss_noted_ = false;  // the observer has heard of the loss
  int loss_reason_ = 0;
  int open_error_ = 0;
  bool read_owed_ = false;
  uint32_t read_owed_until_ = 0;  // tick count
  uint32_t pause_owed_ms_ = 0;
  uint32_t pause_owed_from_ = 0;  // tick count when the pause was owed
  bool streaming_ = false;  // the last read took bytes, at taken_at_ (counter)
  uint64_t taken_at_ = 0;
};
