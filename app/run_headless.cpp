#include "app/run_headless.h"

#include <cstdio>
#include <string>

#include "app/headless_desk.h"
#include "app/run_program.h"
#include "app/service_status.h"
#include "config/working_settings.h"
#include "platform/desk.h"
#include "platform/service_notify.h"
#include "status/status_files.h"

namespace {

// No toolkit: the main loop is the event loop, and the desk writes to stderr.
class HeadlessFrontEnd final : public FrontEnd {
 public:
  void Start(platform::MainLoop& loop) override { loop_ = &loop; }

  Window MakeWindow(const Ends&) override {
    platform::UseDesk(&desk_);
    return Window::None;
  }

  // Under systemd (Type=notify): ready once started, a watchdog ping at each heartbeat, and the
  // terminals' states for systemctl status.
  void Run(KalmiraCore& core) override {
    core.OnHeartbeat([this] { platform::NotifyServiceManager("WATCHDOG=1\n" + Status()); });
    platform::NotifyServiceManager("READY=1\n" + Status());
    loop_->Run();
  }

  void Quit() override { loop_->Quit(); }

  void EndInput() override { platform::NotifyServiceManager("STOPPING=1"); }

 private:
  std::string Status() const {
    return "STATUS=" + ServiceStatusLine(desk_.Lamps(), desk_.LastReport());
  }

  platform::MainLoop* loop_ = nullptr;
  HeadlessDesk desk_;
};

}  // namespace

int RunHeadless(const SettingsFile& settings) {
  // Where an early fatal error is logged (a service starts in the system's folder).
  StartDirectory = WorkFolderOf(settings);
  // No window shows the log: stderr does (the journal, under systemd).
  EchoErrorLogTo(stderr);
  HeadlessFrontEnd front;
  return RunProgram(front, settings);
}
