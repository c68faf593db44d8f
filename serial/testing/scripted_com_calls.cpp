/*
 * Plays a serial device in memory behind a table of Win32 COM calls. The ScriptedComCalls
 * constructor installs the table, whose functions reach the live object through `current`, so one
 * object at a time can serve. A read with nothing to take, or a write the device holds back, is
 * queued as pending until Arrive, TakeWrites, Unplug, a cancel or a purge ends it. They all end it
 * through Complete, which leaves the outcome in the OVERLAPPED and in errors_, where Result picks
 * it up.
 */
#include "serial/testing/scripted_com_calls.h"

#include <algorithm>

namespace testing_serial {

struct ScriptedComAccess {
  static auto& Reads(ScriptedComCalls& c) { return c.reads_; }
  static auto& Writes(ScriptedComCalls& c) { return c.writes_; }
  static void Complete(ScriptedComCalls& c, OVERLAPPED* o, DWORD error, DWORD bytes) {
    c.Complete(o, error, bytes);
  }
  static DWORD ErrorOf(ScriptedComCalls& c, OVERLAPPED* o) {
    // Complete keeps entries for failures only, so an OVERLAPPED without one counts as a success.
    auto found = c.errors_.find(o);
    return found == c.errors_.end() ? ERROR_SUCCESS : found->second;
  }
  // Ends the pending operation (or all of them, for null) with "aborted".
  static void CancelPending(ScriptedComCalls& c, OVERLAPPED* o) {
    for (auto* list : {&c.reads_, &c.writes_}) {
      for (auto it = list->begin(); it != list->end();) {
        if (o != nullptr && it->overlapped != o) {
          ++it;
          continue;
        }
        // Completed before the erase, which ends the entry `it` refers to; erase answers the next
        // entry, so none is skipped.
        c.Complete(it->overlapped, ERROR_OPERATION_ABORTED, 0);
        it = list->erase(it);
      }
    }
  }
  static void AbortWrites(ScriptedComCalls& c) {
    for (const auto& write : c.writes_) c.Complete(write.overlapped, ERROR_OPERATION_ABORTED, 0);
    c.writes_.clear();
  }
  static DWORD PendingBytes(ScriptedComCalls& c) {
    DWORD n = 0;
    for (const auto& write : c.writes_) n += write.size;
    return n;
  }
};

namespace {

ScriptedComCalls* current = nullptr;
// The device's handle: no real object stands behind it.
HANDLE const kDeviceHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x5150));

ScriptedComDevice& Dev() {
  return ScriptedComCalls::Current().Device();
}

// An unplugged device fails the call with its error.
bool Gone() {
  if (Dev().gone == 0) return false;
  SetLastError(Dev().gone);
  return true;
}

bool CountsGone() {
  // The control calls can go on working on an unplugged device, while Read and Write ask Gone
  // directly. Gone comes last here because it also sets the last error.
  return Dev().gone != 0 && !Dev().counts_answer_when_gone && Gone();
}

bool ReadsReturnAtOnce() {
  return Dev().refuse_timeouts || Dev().ignore_timeouts;
}

HANDLE WINAPI Open(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  ScriptedComDevice& d = Dev();
  if (!d.present || d.gone != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (d.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  d.open = true;
  return kDeviceHandle;
}

BOOL WINAPI Close(HANDLE handle) {
  // Any other handle belongs to the system and goes to the real CloseHandle, which must not see
  // the made-up one.
  if (handle != kDeviceHandle) return ::CloseHandle(handle);
  Dev().open = false;
  return TRUE;
}

BOOL WINAPI Setup(HANDLE, DWORD, DWORD) {
  return !CountsGone();
}
BOOL WINAPI Mask(HANDLE, DWORD) {
  return !CountsGone();
}
BOOL WINAPI GetState(HANDLE, LPDCB dcb) {
  if (CountsGone()) return FALSE;
  *dcb = Dev().reported;
  dcb->DCBlength = sizeof(DCB);
  return TRUE;
}
BOOL WINAPI SetState(HANDLE, LPDCB dcb) {
  if (CountsGone()) return FALSE;
  if (Dev().refuse_state != 0) {
    SetLastError(Dev().refuse_state);
    return FALSE;
  }
  Dev().applied = *dcb;
  ++Dev().set_states;
  return TRUE;
}
BOOL WINAPI Timeouts(HANDLE, LPCOMMTIMEOUTS) {
  if (CountsGone()) return FALSE;
  if (Dev().refuse_timeouts) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// Takes what is waiting, even if that is less than asked: with 5 bytes waiting and size 3 it
// completes with 3 and leaves 2. With nothing waiting it stays pending or, when reads return at
// once, falls through and completes with 0 bytes.
BOOL WINAPI Read(HANDLE, LPVOID buffer, DWORD size, LPDWORD, LPOVERLAPPED overlapped) {
  ScriptedComDevice& d = Dev();
  ++d.reads;
  if (Gone()) return FALSE;
  ScriptedComCalls& calls = ScriptedComCalls::Current();
  if (d.incoming.empty() && !ReadsReturnAtOnce()) {
    overlapped->Internal = STATUS_PENDING;
    // The buffer and the OVERLAPPED are kept by address, so both must live until the read ends.
    ScriptedComAccess::Reads(calls).push_back({overlapped, static_cast<uint8_t*>(buffer), size});
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  const DWORD n = std::min<DWORD>(size, static_cast<DWORD>(d.incoming.size()));
  std::copy_n(d.incoming.begin(), n, static_cast<uint8_t*>(buffer));
  d.incoming.erase(d.incoming.begin(), d.incoming.begin() + n);
  ScriptedComAccess::Complete(calls, overlapped, ERROR_SUCCESS, n);
  return TRUE;
}

BOOL WINAPI Write(HANDLE, LPCVOID data, DWORD size, LPDWORD, LPOVERLAPPED overlapped) {
  ScriptedComDevice& d = Dev();
  if (Gone()) return FALSE;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Recorded when handed over, not when taken: a write that stays pending or is aborted later is
  // in `sent` too, so its queue entry needs no buffer.
  d.sent.insert(d.sent.end(), bytes, bytes + size);
  ScriptedComCalls& calls = ScriptedComCalls::Current();
  if (!d.takes_writes) {
    overlapped->Internal = STATUS_PENDING;
    ScriptedComAccess::Writes(calls).push_back({overlapped, nullptr, size});
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  ScriptedComAccess::Complete(calls, overlapped, ERROR_SUCCESS, size);
  return TRUE;
}

// Does not block even when told to wait: a wait on a pending operation is counted and answered
// with ERROR_IO_INCOMPLETE.
BOOL WINAPI Result(HANDLE, LPOVERLAPPED overlapped, LPDWORD bytes, BOOL wait) {
  if (overlapped->Internal == STATUS_PENDING) {
    if (wait) ++Dev().waits_on_pending;
    *bytes = 0;
    SetLastError(ERROR_IO_INCOMPLETE);
    return FALSE;
  }
  *bytes = static_cast<DWORD>(overlapped->InternalHigh);
  const DWORD error = ScriptedComAccess::ErrorOf(ScriptedComCalls::Current(), overlapped);
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

BOOL WINAPI Cancel(HANDLE, LPOVERLAPPED overlapped) {
  ScriptedComAccess::CancelPending(ScriptedComCalls::Current(), overlapped);
  return TRUE;
}

BOOL WINAPI Errors(HANDLE, LPDWORD errors, LPCOMSTAT stat) {
  if (CountsGone()) return FALSE;
  *errors = 0;
  *stat = COMSTAT{};
  stat->cbInQue = static_cast<DWORD>(Dev().incoming.size());
  // Only held-back writes count as queued: pending writes of 4 and 10 bytes give 14.
  stat->cbOutQue = ScriptedComAccess::PendingBytes(ScriptedComCalls::Current());
  return TRUE;
}

// Clearing the transmitter aborts the writes still pending, as some drivers do.
BOOL WINAPI Purge(HANDLE, DWORD what) {
  if (CountsGone()) return FALSE;
  // Only the transmit flags act here; received bytes and pending reads stay.
  if ((what & (PURGE_TXCLEAR | PURGE_TXABORT)) != 0) {
    ScriptedComAccess::AbortWrites(ScriptedComCalls::Current());
  }
  return TRUE;
}
BOOL WINAPI Escape(HANDLE, DWORD function) {
  if (CountsGone()) return FALSE;
  Dev().escapes.push_back(function);
  return TRUE;
}
BOOL WINAPI Break(HANDLE) {
  return !CountsGone();
}
BOOL WINAPI ModemLines(HANDLE, LPDWORD lines) {
  *lines = 0;
  return !CountsGone();
}

constexpr Win32CommCalls kScriptedCalls = {
    .CreateFileW = Open,
    .CloseHandle = Close,
    .SetupComm = Setup,
    .SetCommMask = Mask,
    .GetCommState = GetState,
    .SetCommState = SetState,
    .SetCommTimeouts = Timeouts,
    .ReadFile = Read,
    .WriteFile = Write,
    .GetOverlappedResult = Result,
    .CancelIoEx = Cancel,
    .ClearCommError = Errors,
    .PurgeComm = Purge,
    .EscapeCommFunction = Escape,
    .SetCommBreak = Break,
    .ClearCommBreak = Break,
    .GetCommModemStatus = ModemLines,
};

}  // namespace

ScriptedComCalls::ScriptedComCalls() : previous_(UseWin32CommCalls(&kScriptedCalls)) {
  current = this;
}

ScriptedComCalls::~ScriptedComCalls() {
  // The earlier table goes back before `current` is cleared, since the scripted calls dereference
  // `current`.
  UseWin32CommCalls(previous_);
  current = nullptr;
}

ScriptedComCalls& ScriptedComCalls::Current() {
  return *current;
}

void ScriptedComCalls::Complete(OVERLAPPED* overlapped, DWORD error, DWORD bytes) {
  if (error == ERROR_SUCCESS) {
    // Entries are keyed by address, so without this a reused OVERLAPPED would report its earlier
    // failure after a success.
    errors_.erase(overlapped);
  } else {
    errors_[overlapped] = error;
  }
  overlapped->InternalHigh = bytes;
  overlapped->Internal = error == ERROR_SUCCESS ? 0 : 0xC0000120;  // STATUS_CANCELLED
  // Signalled last, so that a waiter finds the outcome already written.
  SetEvent(overlapped->hEvent);
}

// Serves the oldest read first and ends it with whatever is there: if reads of 1 and 8 bytes are
// pending and 4 bytes arrive, they end with 1 and 3. Bytes no read takes stay in `incoming`.
void ScriptedComCalls::Arrive(const std::vector<uint8_t>& bytes) {
  device_.incoming.insert(device_.incoming.end(), bytes.begin(), bytes.end());
  while (!reads_.empty() && !device_.incoming.empty()) {
    Pending read = reads_.front();
    reads_.erase(reads_.begin());
    const DWORD n = std::min<DWORD>(read.size, static_cast<DWORD>(device_.incoming.size()));
    std::copy_n(device_.incoming.begin(), n, read.buffer);
    device_.incoming.erase(device_.incoming.begin(), device_.incoming.begin() + n);
    Complete(read.overlapped, ERROR_SUCCESS, n);
  }
}

void ScriptedComCalls::TakeWrites() {
  device_.takes_writes = true;
  for (const Pending& write : writes_) Complete(write.overlapped, ERROR_SUCCESS, write.size);
  writes_.clear();
}

// `error` must not be 0, which means plugged in and would end the pending operations as successes.
// Bytes in `incoming` stay, but Read fails before it looks at them.
void ScriptedComCalls::Unplug(DWORD error, bool counts_still_answer) {
  device_.gone = error;
  device_.counts_answer_when_gone = counts_still_answer;
  for (const Pending& read : reads_) Complete(read.overlapped, error, 0);
  for (const Pending& write : writes_) Complete(write.overlapped, error, 0);
  reads_.clear();
  writes_.clear();
}

int ScriptedComCalls::PendingWrites() const {
  return static_cast<int>(writes_.size());
}

}  // namespace testing_serial
