// One COM device played behind the Windows driver's system calls, answering as the various
// serial drivers do where Wine's serial layer answers in one fixed way: it can refuse the
// time-outs or ignore them (a read with nothing to take completes at once with 0 bytes), stop
// taking writes, report settings another program left on, refuse settings, and be unplugged
// with any of the errors the USB serial drivers give. Installed for as long as it lives.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "serial/comm_calls_win32.h"

namespace testing_serial {

struct ScriptedComDevice {
  bool present = true;  // false: opening answers ERROR_FILE_NOT_FOUND
  DCB reported{};       // what GetCommState answers
  DWORD refuse_state = 0;         // SetCommState fails with this error (0: it takes the record)
  bool refuse_timeouts = false;   // SetCommTimeouts fails; reads then complete at once
  bool ignore_timeouts = false;   // SetCommTimeouts succeeds, reads complete at once anyway
  bool takes_writes = true;       // false: writes stay pending (CTS low, a hung converter)
  // Unplugged: the calls fail with this error (0: plugged in). With `counts_answer_when_gone`
  // ClearCommError still answers and only reads and writes fail.
  DWORD gone = 0;
  bool counts_answer_when_gone = false;

  std::deque<uint8_t> incoming;  // received and not yet read

  // What the driver did.
  bool open = false;
  DCB applied{};           // the last record SetCommState took
  int reads = 0;           // ReadFile calls
  int set_states = 0;      // SetCommState calls that took the record
  std::vector<uint8_t> sent;  // every byte handed to WriteFile
  std::vector<DWORD> escapes;  // every EscapeCommFunction (SETRTS, CLRDTR, ...), in order
  // GetOverlappedResult told to wait for an operation that has not ended: on a real system
  // that call would block until the device moves, possibly for good.
  int waits_on_pending = 0;
};

class ScriptedComCalls {
 public:
  ScriptedComCalls();
  ~ScriptedComCalls();
  ScriptedComCalls(const ScriptedComCalls&) = delete;
  ScriptedComCalls& operator=(const ScriptedComCalls&) = delete;

  ScriptedComDevice& Device() { return device_; }

  // Bytes arrive: a pending read takes what it asked for.
  void Arrive(const std::vector<uint8_t>& bytes);
  // The device takes the writes it held back (and the ones to come).
  void TakeWrites();
  // The adapter is pulled out: pending reads and writes end with `error`, and so do the calls.
  void Unplug(DWORD error, bool counts_still_answer = false);
  // Writes still pending.
  int PendingWrites() const;

  static ScriptedComCalls& Current();

 private:
  struct Pending {
    OVERLAPPED* overlapped;
    uint8_t* buffer;  // reads: where the bytes go
    DWORD size;
  };
  void Complete(OVERLAPPED* overlapped, DWORD error, DWORD bytes);
  friend struct ScriptedComAccess;

  ScriptedComDevice device_;
  std::vector<Pending> reads_;
  std::vector<Pending> writes_;
  std::map<OVERLAPPED*, DWORD> errors_;  // ended operations that failed, and why
  const Win32CommCalls* previous_;
};

}  // namespace testing_serial
