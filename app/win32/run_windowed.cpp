// The program with its native window and tray icon, in the order of RunProgram.
//
// The event loop is the main loop's own wait, told to end also for window messages: it sleeps
// in one MsgWaitForMultipleObjectsEx on the loop's wake-up, its close request and its next
// timer, and wakes for window input. The serial waits sleep in the same wait, so a click during
// an exchange ends the wait, the serial code's idle hook runs the message pump below, and the
// window stays alive; what a click would start on the busy line is posted and runs once the
// line is free. Modal loops (boxes, dialogs, menus) keep the main loop going through
// modal_loops.
#include "app/run_windowed.h"

#include <cstdlib>
#include <optional>

#include "app/run_program.h"
#include "platform/event_wait.h"
#include "platform/main_loop.h"
#include "platform/message_pump.h"

// After the program's headers: windows.h defines names (NOPARITY, MessageBox, ...) that they use.
#include "app/win32/modal_loops.h"
#include "app/win32/tform1.h"
#include "app/win32/win32_asker.h"
#include "app/win32/win32_desk.h"

namespace {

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

// Started from Explorer, the program file (a console program, for --headless) gets a console
// window of its own, which would stand beside the tray icon and end the program when closed.
// A console shared with a command prompt stays.
void LeaveOwnConsole() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

class Win32FrontEnd final : public FrontEnd {
 public:
  void Start(platform::MainLoop& loop) override {
    loop_ = &loop;
    main_loop = &loop;
    loop.WatchWindowMessages(true);
    platform::SetMessagePump(PumpWindowAndLoop);
  }

  Window MakeWindow(const Ends& ends) override {
    form_.emplace(asker_);
    main_window = &*form_;
    asker_.SetMainWindow(form_->Handle());
    modal_loops::Attach(form_->Handle(), loop_);
    form_->SetCloseConfirmedHandler([this, close = ends.close_confirmed] {
      form_->HideWindow();
      close();
    });
    form_->SetSessionEndHandler(ends.session_ends);
    desk_.emplace(*form_);
    platform::UseDesk(&*desk_);
    return form_->ShowTrayIcon() ? Window::InTray : Window::WithoutTray;
  }

  void Attach(KalmiraCore& core) override { form_->Attach(core); }
  void Detach() override {
    if (form_) form_->Detach();
  }

  void Run(KalmiraCore&) override {
    while (!quit_) {
      PumpWindowAndLoop();
      if (quit_) break;
      loop_->Wait(-1, platform::Readiness::Input, -1);
    }
  }

  void Quit() override {
    quit_ = true;
    loop_->Quit();  // wakes the wait above
  }

  void EndInput() override { loop_->WatchWindowMessages(false); }

  void Finish() override {
    modal_loops::Attach(nullptr, nullptr);
    loop_->WatchWindowMessages(false);
    desk_.reset();
    main_window = nullptr;
    form_.reset();
    main_loop = nullptr;
  }

  void ShowBox(const std::string& caption, const std::string& text) override {
    asker_.Inform(BoxOwner::None, caption, text, BoxIcon::Error);
  }
  void CloseWithoutQuestion() override {
    if (form_) form_->CloseWithoutQuestion();
  }
  bool WindowVisible() const override { return IsWindowVisible(form_->Handle()) != FALSE; }
  void HideWindow() override { form_->Form().Hide_windowClick(); }
  const char* TrayName() const override { return "notification area"; }

 private:
  platform::MainLoop* loop_ = nullptr;
  bool quit_ = false;
  Win32Asker asker_;
  std::optional<TForm1> form_;
  std::optional<Win32Desk> desk_;
};

}  // namespace

int RunWindowed(int, char**, const SettingsFile& settings) {
  if (std::getenv("KALMIRA_TRAY_READY") == nullptr) LeaveOwnConsole();
  Win32FrontEnd front;
  return RunProgram(front, settings);
}
