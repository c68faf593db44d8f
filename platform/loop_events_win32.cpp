// Windows: a manual-reset event for the wake-up (cleared by whoever takes it, as the Linux
// eventfd is read), a console control handler that turns Ctrl+C,
// Ctrl+Break, a closed console, log-off and shutdown into a close request, and one
// WaitForMultipleObjects; MsgWaitForMultipleObjectsEx instead while a window's messages count.
#include <windows.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/loop_events.h"

namespace platform {
namespace {

// The handler runs on a thread of its own that the system starts; it reaches the loop through
// these. One loop catches the requests at a time.
std::atomic<HANDLE> close_event{nullptr};
std::atomic<HANDLE> closed_event{nullptr};
std::atomic<bool> close_requested{false};

// How long a closed console, a log-off or a shutdown waits for the loop to end in order: the
// system ends the process once the handler returns (and after about 5 s on its own).
constexpr DWORD kOrderlyEndMs = 10'000;

BOOL WINAPI OnConsoleControl(DWORD type) {
  const HANDLE event = close_event.load();
  if (event == nullptr) return FALSE;
  close_requested = true;
  SetEvent(event);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    const HANDLE closed = closed_event.load();
    if (closed != nullptr) WaitForSingleObject(closed, kOrderlyEndMs);
  }
  return TRUE;
}

HANDLE AsHandle(Descriptor d) {
  return reinterpret_cast<HANDLE>(d);
}

Descriptor AsDescriptor(HANDLE h) {
  return h == nullptr ? -1 : reinterpret_cast<Descriptor>(h);
}

}  // namespace

void RequestClose() {
  OnConsoleControl(CTRL_C_EVENT);
}

LoopEvents::LoopEvents() : wake_(AsDescriptor(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

LoopEvents::~LoopEvents() {
  if (close_ >= 0) {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    close_event = nullptr;
    // A handler waiting for the orderly end may now let the system end the process.
    const HANDLE closed = closed_event.exchange(nullptr);
    SetEvent(closed);
    CloseHandle(AsHandle(close_));
    // The handle of `closed` stays open: a handler may still be waiting on it when the
    // process ends.
  }
  if (wake_ >= 0) CloseHandle(AsHandle(wake_));
}

void LoopEvents::Wake() {
  SetEvent(AsHandle(wake_));
}

void LoopEvents::ClearWake() {
  ResetEvent(AsHandle(wake_));
}

void LoopEvents::CatchCloseRequests() {
  close_ = AsDescriptor(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  closed_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  close_event = AsHandle(close_);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool LoopEvents::TakeCloseRequests() {
  if (close_ < 0) return false;
  ResetEvent(AsHandle(close_));
  return close_requested.exchange(false);
}

LoopEvents::Seen LoopEvents::Wait(Descriptor fd, Readiness, int timeout_ms) {
  UseFineTimerSlack();
  HANDLE handles[3];
  DWORD count = 0;
  handles[count++] = AsHandle(wake_);
  const DWORD close_at = close_ >= 0 ? count : MAXDWORD;
  if (close_ >= 0) handles[count++] = AsHandle(close_);
  const DWORD fd_at = fd >= 0 ? count : MAXDWORD;
  if (fd >= 0) handles[count++] = AsHandle(fd);

  Seen seen;
  const DWORD limit = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  // MWMO_INPUTAVAILABLE: messages that a look at the queue has seen but left there end the
  // wait too, so a message can never sleep in the queue until the next one comes.
  const DWORD end = watch_messages_ ? MsgWaitForMultipleObjectsEx(count, handles, limit,
                                                                  QS_ALLINPUT, MWMO_INPUTAVAILABLE)
                                    : WaitForMultipleObjects(count, handles, FALSE, limit);
  if (end == WAIT_TIMEOUT) return seen;
  if (watch_messages_ && end == WAIT_OBJECT_0 + count) {
    seen.messages = true;
    // The handles are looked at as well, so that a wake-up that came with the message is
    // served by the same round.
    seen.woken = WaitForSingleObject(handles[0], 0) == WAIT_OBJECT_0;
    if (seen.woken) ClearWake();
    if (close_at != MAXDWORD && WaitForSingleObject(handles[close_at], 0) == WAIT_OBJECT_0) {
      seen.close_request = TakeCloseRequests();
    }
    if (fd_at != MAXDWORD && WaitForSingleObject(handles[fd_at], 0) == WAIT_OBJECT_0) {
      seen.watched = WaitEnd::Ready;
    }
    return seen;
  }
  if (end >= WAIT_OBJECT_0 + count &&
      !(end >= WAIT_ABANDONED_0 && end < WAIT_ABANDONED_0 + count)) {
    seen.watched = WaitEnd::HungUp;  // a handle that cannot be waited on
    return seen;
  }
  const DWORD index = end >= WAIT_ABANDONED_0 ? end - WAIT_ABANDONED_0 : end - WAIT_OBJECT_0;
  // The wait reports the first signalled handle only (and resets only that auto-reset event):
  // the others are looked at without waiting, so that none is left for a later wait.
  seen.woken = index == 0 || WaitForSingleObject(handles[0], 0) == WAIT_OBJECT_0;
  if (close_at != MAXDWORD &&
      (index == close_at || WaitForSingleObject(handles[close_at], 0) == WAIT_OBJECT_0)) {
    seen.close_request = close_requested.exchange(false);
  }
  if (fd_at != MAXDWORD &&
      (index == fd_at || WaitForSingleObject(handles[fd_at], 0) == WAIT_OBJECT_0)) {
    seen.watched = WaitEnd::Ready;
  }
  return seen;
}

}  // namespace platform
