// While a modal loop runs (a message box, the file dialog, the folder picker, the tray menu,
// the window being moved), the main loop's own wait does not: the modal loop waits for window
// messages only. Meanwhile the main loop's wake-ups become a message posted to the window and
// its next timer a window timer, so that the watchdog, the watcher's hand-overs and the work an
// operator posted go on behind the box. Outside modal loops nothing of this runs. Main thread.
#pragma once

#include <windows.h>

namespace platform {
class MainLoop;
}

namespace modal_loops {

// The window that receives the relayed wake-ups, and the loop it serves (nullptr: none).
void Attach(HWND window, platform::MainLoop* loop);

// Around a modal loop; may nest.
void Enter();
void Leave();

class Scope {
 public:
  Scope() { Enter(); }
  ~Scope() { Leave(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// From the window procedure: true when the message was the relay's (and has been served).
bool Handle(UINT message, WPARAM wparam);

}  // namespace modal_loops
