// The program with its native window and tray icon: the same order as the other entries (one
// instance, the core's start-up, FormCreate, the event loop, FormDestroy).
//
// The event loop is the main loop's own wait, told to end also for window messages: it sleeps
// in one MsgWaitForMultipleObjectsEx on the loop's wake-up, its close request and its next
// timer, and wakes for window input. The serial waits sleep in the same wait, so a click during
// an exchange ends the wait, the serial code's idle hook runs the message pump below, and the
// window stays alive; what a click would start on the busy line is posted and runs once the
// line is free. Modal loops (boxes, dialogs, menus) keep the main loop going through
// modal_loops.
#include "app/run_windowed.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/fatal_end.h"
#include "app/kalmira_core.h"
#include "app/single_instance.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "platform/event_wait.h"
#include "platform/main_loop.h"
#include "platform/message_pump.h"
#include "station/line_guard.h"

// After the program's headers: windows.h defines names (NOPARITY, MessageBox, ...) that they use.
#include "app/win32/modal_loops.h"
#include "app/win32/tform1.h"
#include "app/win32/win32_asker.h"
#include "app/win32/win32_desk.h"

#include <objbase.h>
#include <ole2.h>

namespace {

constexpr int kSecondInstanceExit = 255;  // the -1 of the Windows program

platform::MainLoop* main_loop = nullptr;
TForm1* main_window = nullptr;

// Every window message that is queued, then the main loop's own events: the serial waits run
// this between their rounds, and the event loop below after every wake-up.
void PumpWindowAndLoop() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (main_window != nullptr && main_window->PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (main_loop != nullptr) main_loop->DispatchPending();
}

void FreeLine() {
  if (main_loop != nullptr) main_loop->LineFreed();
}

// Started from Explorer, the program file (a console program, for --headless) gets a console
// window of its own, which would stand beside the tray icon and end the program when closed.
// A console shared with a command prompt stays.
void LeaveOwnConsole() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

// KALMIRA_TRAY_READY=1: one line "tray ready" on stdout once the window exists and the tray
// icon is shown, before the settings and the ports (the start-up benchmark measures to it).
void SayTrayReadyWhenAsked() {
  const char* value = std::getenv("KALMIRA_TRAY_READY");
  if (value == nullptr || *value == '\0') return;
  std::fputs("tray ready\n", stdout);
  std::fflush(stdout);
}

}  // namespace

int RunWindowed(int, char**, const SettingsFile& settings) {
  if (std::getenv("KALMIRA_TRAY_READY") == nullptr) LeaveOwnConsole();

  platform::MainLoop loop;
  main_loop = &loop;
  bool quit = false;
  loop.SetHoldBack([] { return LineGuard::Busy(); });
  loop.CatchTerminationSignals([&] {
    // A console's Ctrl+C or close is a confirmed close: no question, and the running batch
    // ends before its next line.
    StopRequested = true;
    if (main_window != nullptr) main_window->CloseWithoutQuestion();
    quit = true;
  });
  platform::UseEventWait(&loop);
  loop.WatchWindowMessages(true);
  platform::SetMessagePump(PumpWindowAndLoop);
  LineGuard::WhenFreed(FreeLine);
  auto leave = [&] {
    modal_loops::Attach(nullptr, nullptr);
    LineGuard::WhenFreed(nullptr);
    platform::SetMessagePump(nullptr);
    loop.WatchWindowMessages(false);
    platform::UseEventWait(nullptr);
    platform::UseDesk(nullptr);
    main_window = nullptr;
    main_loop = nullptr;
  };

  InstallFatalEndHandler();
  Win32Asker asker;
  SingleInstance instance;
  if (instance.Result() == SingleInstance::Outcome::Failed) {
    asker.Inform(BoxOwner::None, "Kalmira", instance.Failure(), BoxIcon::Error);
    leave();
    return kFatalExit;
  }
  if (!instance.Acquired()) {
    asker.Inform(BoxOwner::None, CzechText(TextId::CaptionPozorStars),
                 CzechText(TextId::AlreadyRunning), BoxIcon::Error);
    leave();
    return kSecondInstanceExit;
  }

  int exit_code = 0;
  try {
    TForm1 form(asker);
    main_window = &form;
    asker.SetMainWindow(form.Handle());
    modal_loops::Attach(form.Handle(), &loop);
    form.SetCloseConfirmedHandler([&] {
      StopRequested = true;
      form.HideWindow();
      quit = true;
      loop.Quit();  // wakes the wait below
    });
    Win32Desk desk(form, asker);
    platform::UseDesk(&desk);
    if (!form.ShowTrayIcon()) {
      std::fputs("kalmira: no notification area; the window starts minimised\n", stderr);
    }
    SayTrayReadyWhenAsked();

    try {
      KalmiraCore core(settings, loop);
      form.Attach(core);
      bool destroyed = false;
      auto destroy = [&] {
        if (destroyed) return;
        destroyed = true;
        // From here the window takes no more clicks: the shutdown runs the loop's queue only.
        loop.WatchWindowMessages(false);
        platform::SetMessagePump([] { main_loop->DispatchPending(); });
        core.FormDestroy();
        form.Detach();
      };
      // Log-off or shutdown: the system ends the process once the window has answered, so the
      // program ends in order right there, without the question. During an exchange the
      // exchange is below on this thread's stack and cannot be unwound first: the stop flag
      // ends it, and the process ends with it.
      form.SetSessionEndHandler([&] {
        StopRequested = true;
        form.CloseWithoutQuestion();
        if (!LineGuard::Busy()) destroy();
      });
      core.FormCreate();
      if (!IsWindowVisible(form.Handle()) && !form.TrayShown()) form.Form().Hide_windowClick();
      while (!quit) {
        PumpWindowAndLoop();
        if (quit) break;
        loop.Wait(-1, platform::Readiness::Input, -1);
      }
      destroy();
    } catch (const std::exception& error) {
      form.Detach();
      exit_code = EndOnFatalError(error.what());
      asker.Inform(BoxOwner::None, "Kalmira", error.what(), BoxIcon::Error);
    }
  } catch (const std::exception& error) {
    exit_code = EndOnFatalError(error.what());
    asker.Inform(BoxOwner::None, "Kalmira", error.what(), BoxIcon::Error);
  }
  leave();
  return exit_code;
}
