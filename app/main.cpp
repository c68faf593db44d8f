// Kalmira's program entry: one instance, the core built, the message loop, the shutdown.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/fatal_end.h"
#include "app/headless_desk.h"
#include "app/kalmira_core.h"
#include "app/service_status.h"
#include "app/settings_command.h"
#include "app/settings_file.h"
#include "app/single_instance.h"
#include "app/usage.h"
#include "app/windows_service.h"
#include "app/run_windowed.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "config/version.h"
#include "config/working_settings.h"
#include "platform/event_wait.h"
#include "platform/file_system.h"
#include "platform/main_loop.h"
#include "platform/message_pump.h"
#include "platform/process.h"
#include "platform/service_notify.h"
#include "station/line_guard.h"
#include "status/status_files.h"

namespace {

constexpr const char* kVersion = "Kalmira " KALMIRA_VERSION;
constexpr int kSecondInstanceExit = 255;  // the -1 of the Windows program
constexpr int kUsageExit = 2;

platform::MainLoop* main_loop = nullptr;

// The program without a window: from a console, a scheduler, or a service manager.
int RunHeadless(const SettingsFile& settings) {
  InstallFatalEndHandler();
  // Where an early fatal error is logged (a service starts in the system's folder).
  StartDirectory = WorkFolderOf(settings);
  // No window shows the log: stderr does (the journal, under systemd).
  EchoErrorLogTo(stderr);
  HeadlessDesk desk;
  platform::UseDesk(&desk);
  SingleInstance instance;
  if (instance.Result() == SingleInstance::Outcome::AlreadyRunning) {
    desk.MessageBox(CzechText(TextId::CaptionPozorStars), CzechText(TextId::AlreadyRunning));
    std::fprintf(stderr, "kalmira: %s\n", SingleInstance::AlreadyRunningHint().c_str());
    return kSecondInstanceExit;
  }
  if (!instance.Acquired()) {
    std::fprintf(stderr, "kalmira: %s\n", instance.Failure().c_str());
    return kFatalExit;
  }

  platform::MainLoop loop;
  main_loop = &loop;
  platform::SetMessagePump([] { main_loop->DispatchPending(); });
  // Serial waits sleep in the loop's own wait, which also ends for the loop's events.
  platform::UseEventWait(&loop);
  loop.SetHoldBack([] { return LineGuard::Busy(); });
  LineGuard::WhenFreed([] { main_loop->LineFreed(); });
  // A signal is a confirmed close: the running batch ends before its next line.
  loop.CatchTerminationSignals([&loop] {
    StopRequested = true;
    loop.Quit();
  });

  int exit_code = 0;
  try {
    KalmiraCore core(settings, loop);
    core.FormCreate();
    // Under systemd (Type=notify): ready once started, a watchdog ping at each heartbeat, and
    // the terminals' states for systemctl status.
    auto status = [&desk] {
      return "STATUS=" + ServiceStatusLine(desk.Lamps(), desk.LastReport());
    };
    core.OnHeartbeat([&status] { platform::NotifyServiceManager("WATCHDOG=1\n" + status()); });
    platform::NotifyServiceManager("READY=1\n" + status());
    loop.Run();
    platform::NotifyServiceManager("STOPPING=1");
    core.FormDestroy();
  } catch (const std::exception& error) {
    exit_code = EndOnFatalError(error.what());
  } catch (...) {
    exit_code = EndOnFatalError("?");
  }
  LineGuard::WhenFreed(nullptr);
  platform::UseEventWait(nullptr);
  platform::SetMessagePump(nullptr);
  main_loop = nullptr;
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(platform::CommandLineArguments(argc, argv));
  if (!line.error.empty()) {
    std::fprintf(stderr, "kalmira: %s\n%s", line.error.c_str(), UsageText().c_str());
    return kUsageExit;
  }
  const SettingsFile settings = ChooseSettingsFile(line.ini, SettingsFileBesideProgram(argv[0]));
  if (line.help) {
    std::printf("%s\nSettings file in use: %s\n", UsageText().c_str(), settings.path.c_str());
    return 0;
  }
  if (line.version) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  const bool settings_only = line.show_settings || !line.sets.empty();
  // Headless, the log's own line about it reaches stderr as every log line does; a --set
  // creates the file and says so.
  if (line.sets.empty() && (settings_only || !line.headless) &&
      settings.origin == SettingsFile::Origin::CommandLine && !platform::FileExists(settings.path)) {
    std::fprintf(stderr, "kalmira: %s\n", SettingsFileNotFound(settings.path).c_str());
  }
  if (settings_only) {
    return RunSettingsCommand(settings, line.sets, line.show_settings, stdout, stderr);
  }
  if (line.service == CommandLine::Service::Install) return InstallService(settings);
  if (line.service == CommandLine::Service::Remove) return RemoveService();
  if (line.service == CommandLine::Service::Run) {
    return RunAsService([&settings] { return RunHeadless(settings); });
  }
  if (!line.headless) return RunWindowed(argc, argv, settings);
  return RunHeadless(settings);
}
