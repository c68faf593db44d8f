// The program's start-up and shutdown order, once for each face it has: the window (Qt on
// Linux, native on Windows: RunWindowed) and the headless front end (a console, a scheduler, a
// service manager: RunHeadless). RunProgram owns the order and what is decided in it; each face
// supplies a FrontEnd: its toolkit, its window and its event loop.
//
// The order: the fatal-error handler; the main loop with the termination signals caught
// (before a toolkit starts a thread of its own, so that every thread inherits the signal mask);
// the toolkit; one instance (a refusal is said on stderr and in a box, and ends with 255, a lock
// that cannot be taken with 1); the window with its tray icon, where a desktop has a tray, and
// KALMIRA_TRAY_READY's line; the core ("Start programu"), its FormCreate, the event loop until a
// confirmed close or a signal, its FormDestroy ("Stop programu", the log's last line). An
// exception out of any of it is logged ("Program ukoncen chybou: ...") and ends with 1.
#pragma once

#include <functional>
#include <string>

#include "app/kalmira_core.h"
#include "app/settings_file.h"
#include "platform/main_loop.h"

class FrontEnd {
 public:
  // What MakeWindow made.
  enum class Window {
    None,         // the headless front end
    InTray,       // a window with its tray icon
    WithoutTray,  // a window on a desktop without a tray
  };
  // How the window's own events end the program; RunProgram hands them to MakeWindow.
  struct Ends {
    // The operator has confirmed the close (the window has hidden itself): the event loop ends.
    std::function<void()> close_confirmed;
    // The session ends (log-off, shutdown), and the system ends the process once the window has
    // answered: the program ends in order before this returns, without the question.
    std::function<void()> session_ends;
  };

  virtual ~FrontEnd() = default;

  // The toolkit started over `loop`, whose signals are caught already: its event loop, and the
  // message pump the serial waits run (platform::SetMessagePump) where the loop's own dispatch
  // is not enough. The loop outlives Finish().
  virtual void Start(platform::MainLoop& loop) = 0;
  // The window, its desk installed (platform::UseDesk), and its tray icon where there is a
  // tray. Throws when the system refuses the window.
  virtual Window MakeWindow(const Ends& ends) = 0;
  // The event loop, until Quit(); at once when Quit() has come already.
  virtual void Run(KalmiraCore& core) = 0;
  virtual void Quit() = 0;
  // After Run, before FormDestroy: the shutdown begins. A window takes no more input (the loop's
  // queue alone runs from here), a service manager hears that the program stops.
  virtual void EndInput() {}
  // What Start and MakeWindow made, gone (the desk is uninstalled already).
  virtual void Finish() {}

  // The window's part, which a front end without one leaves as it is.
  // The window's handlers reach the core from here on; after Detach they do nothing (also
  // when the window was never made).
  virtual void Attach(KalmiraCore& /*core*/) {}
  virtual void Detach() {}
  // A box over no window, once the same has gone to stderr.
  virtual void ShowBox(const std::string& /*caption*/, const std::string& /*text*/) {}
  // A signal: the window closes without the question (its confirmed close follows).
  virtual void CloseWithoutQuestion() {}
  virtual bool WindowVisible() const { return false; }
  // The form's hide: into the tray, or minimised where there is none.
  virtual void HideWindow() {}
  // What the desktop's tray is called on this system.
  virtual const char* TrayName() const { return "tray"; }
};

// Runs the program through `front` with these settings; returns its exit code.
int RunProgram(FrontEnd& front, const SettingsFile& settings);
