#include "app/run_program.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/exit_codes.h"
#include "app/fatal_end.h"
#include "app/headless_desk.h"
#include "app/single_instance.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "platform/desk.h"
#include "platform/event_wait.h"
#include "platform/message_pump.h"
#include "station/line_guard.h"

namespace {

platform::MainLoop* running_loop = nullptr;

void FreeLine() {
  if (running_loop != nullptr) running_loop->LineFreed();
}

// The message pump without a window's input: the loop's queue alone. A toolkit's Start puts
// its own in place for the run; the shutdown comes back to this one.
void DispatchLoop() {
  if (running_loop != nullptr) running_loop->DispatchPending();
}

// KALMIRA_TRAY_READY=1 (read from the environment, so that the command line stays the
// operator's): one line "tray ready" on stdout once the window exists and its tray icon is
// shown where there is a tray, before the settings and the ports. The start-up benchmarks
// measure to it, since the start-up's warning box would otherwise be their end.
void SayTrayReadyWhenAsked() {
  const char* value = std::getenv("KALMIRA_TRAY_READY");
  if (value == nullptr || *value == '\0') return;
  std::fputs("tray ready\n", stdout);
  std::fflush(stdout);
}

// No second Kalmira, and none at all when the lock cannot be taken: said on stderr by every
// face (the box of a program without a window), in a box where there is a window.
int Refuse(FrontEnd& front, const SingleInstance& instance) {
  if (instance.Result() == SingleInstance::Outcome::Failed) {
    std::fprintf(stderr, "kalmira: %s\n", instance.Failure().c_str());
    front.ShowBox("Kalmira", instance.Failure());
    return kFatalExit;
  }
  const std::string caption = CzechText(TextId::CaptionPozorStars);
  const std::string text = CzechText(TextId::AlreadyRunning);
  std::fprintf(stderr, "%s\nkalmira: %s\n", MessageLine(caption, text).c_str(),
               SingleInstance::AlreadyRunningHint().c_str());
  // The probe holds the program's lock while it scans the lines.
  if (SingleInstance(SingleInstance::Kind::Probe).Result() ==
      SingleInstance::Outcome::AlreadyRunning) {
    std::fprintf(stderr, "kalmira: kalmira --probe is scanning the lines; start Kalmira again "
                         "once it has ended\n");
  }
  std::fflush(stderr);
  front.ShowBox(caption, text);
  return kSecondInstanceExit;
}

// Logged and said on stderr, then in a box where there is a window.
int FatalEnd(FrontEnd& front, const std::string& what) {
  front.Detach();
  const int exit_code = EndOnFatalError(what);
  front.ShowBox("Kalmira", what);
  return exit_code;
}

// Everything the one instance runs: the window, the core, the event loop, the shutdown.
// `shut_down` (kept by the caller for as long as the window is there) is the core's shutdown
// while the core runs, else empty.
int RunInstance(FrontEnd& front, const SettingsFile& settings, platform::MainLoop& loop,
                std::function<void()>& shut_down) {
  FrontEnd::Ends ends;
  ends.close_confirmed = [&front] {
    // The running batch ends before its next line.
    StopRequested = true;
    front.Quit();
  };
  ends.session_ends = [&front, &shut_down] {
    StopRequested = true;
    front.CloseWithoutQuestion();
    // During an exchange the exchange is below on this thread's stack and cannot be unwound
    // first: the stop flag ends it, and the process ends with it.
    if (shut_down && !LineGuard::Busy()) shut_down();
  };
  try {
    const FrontEnd::Window window = front.MakeWindow(ends);
    if (window == FrontEnd::Window::WithoutTray) {
      // The form's hide minimises then: a hidden window could never be reached again.
      std::fprintf(stderr, "kalmira: no %s; the window starts minimised\n", front.TrayName());
    }
    if (window != FrontEnd::Window::None) SayTrayReadyWhenAsked();

    KalmiraCore core(settings, loop, window != FrontEnd::Window::None);
    front.Attach(core);
    bool destroyed = false;
    shut_down = [&] {
      if (destroyed) return;
      destroyed = true;
      // From here the window takes no more clicks: the shutdown runs the loop's queue only.
      front.EndInput();
      platform::SetMessagePump(DispatchLoop);
      platform::UseEventWait(&loop);
      core.FormDestroy();
      front.Detach();
    };
    // Gone before the core is, however the block is left.
    struct Forget {
      std::function<void()>& shut_down;
      ~Forget() { shut_down = nullptr; }
    } forget{shut_down};

    core.FormCreate();
    // The start-up leaves the window hidden; hidden the form's way, it can be reached again.
    if (window != FrontEnd::Window::None && !front.WindowVisible()) front.HideWindow();
    front.Run(core);
    shut_down();
    return 0;
  } catch (const std::exception& error) {
    return FatalEnd(front, error.what());
  } catch (...) {
    return FatalEnd(front, "?");
  }
}

}  // namespace

int RunProgram(FrontEnd& front, const SettingsFile& settings) {
  InstallFatalEndHandler();
  platform::MainLoop loop;
  running_loop = &loop;
  loop.SetHoldBack([] { return LineGuard::Busy(); });
  loop.CatchTerminationSignals([&front] {
    // A signal is a confirmed close: no question, and the running batch ends before its next
    // line.
    StopRequested = true;
    front.CloseWithoutQuestion();
    front.Quit();
  });
  // Serial waits sleep in the loop's own wait, which also ends for the loop's events.
  platform::UseEventWait(&loop);
  platform::SetMessagePump(DispatchLoop);
  LineGuard::WhenFreed(FreeLine);
  front.Start(loop);

  int exit_code = 0;
  {
    std::function<void()> shut_down;
    SingleInstance instance;
    exit_code = instance.Acquired() ? RunInstance(front, settings, loop, shut_down)
                                    : Refuse(front, instance);
    platform::UseDesk(nullptr);
    front.Finish();
  }
  LineGuard::WhenFreed(nullptr);
  platform::SetMessagePump(nullptr);
  platform::UseEventWait(nullptr);
  running_loop = nullptr;
  return exit_code;
}
