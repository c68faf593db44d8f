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
#include "app/window/run_windowed.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "platform/event_wait.h"
#include "platform/file_system.h"
#include "platform/main_loop.h"
#include "platform/message_pump.h"
#include "platform/service_notify.h"
#include "station/line_guard.h"
#include "status/status_files.h"

namespace {

constexpr const char* kVersion = "Kalmira 5.0";
constexpr int kSecondInstanceExit = 255;  // the -1 of the Windows program
constexpr int kUsageExit = 2;

const char* const kUsage =
    "Usage: kalmira [--headless] [--ini FILE] [--help] [--version]\n"
    "       kalmira [--ini FILE] [--set NAME=VALUE ...] [--show-settings]\n"
    "\n"
    "Links this PC with up to four ORVANE canteen terminals on RS-485 serial lines. It sends\n"
    "the commands of request files that another application drops into the data folder, and\n"
    "writes the outcome to the output file, the status file mavlon.sta and errorlog.txt.\n"
    "\n"
    "  --headless      run without a window and without a tray icon (no display needed);\n"
    "                  message boxes and warnings go to stderr, one line each; SIGTERM, SIGINT\n"
    "                  or SIGHUP stop the program in order (\"Stop programu\" in the log, exit\n"
    "                  code 0)\n"
    "  --ini FILE, --ini=FILE\n"
    "                  the settings file; COM port n opens the device of key COMn in section\n"
    "                  [Porty], else /dev/ttyS<n-1>\n"
    "  --show-settings print every setting by name (Cfg_binary's fields decoded) and exit\n"
    "  --set NAME=VALUE\n"
    "                  change a setting, checked and saved as the window's \"Uložit CFG\"\n"
    "                  does, then exit; a refused value changes nothing (exit code 2).\n"
    "                  Names: Adr1..Adr4, Port1..Port4 (COM1..COM32), Pripojen1..Pripojen4\n"
    "                  (0/1), K_Baud1 (1200..19200), Radku1, MxSn1, MxVec1, CCode1,\n"
    "                  DT_use1, Kredit1, InSoubor, OutSoubor, Rep_write (1..9), Priority_set,\n"
    "                  Delay_add (0, 4 .. 236), TxLeadUs, TxTailUs, Parita, Neuspech_konec,\n"
    "                  PATH_data, BINARY_output, Cekani_na_data (docs/settings.md)\n"
    "  -h, --help      this text\n"
    "  --version       the program's version\n"
    "\n"
    "Without --ini the settings file is the one beside the program (its path with the\n"
    "extension \".ini\"); where there is none and the program's folder cannot be written (an\n"
    "installed program), it is $XDG_CONFIG_HOME/kalmira/kalmira.ini (~/.config/kalmira/...),\n"
    "created on the first save. The log's start names the file in use.\n"
    "\n"
    "The error log is written to the directory the program is started in. Serial devices need\n"
    "the user to be in the dialout group; no administrator rights are needed.\n";

platform::MainLoop* main_loop = nullptr;

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.error.empty()) {
    std::fprintf(stderr, "kalmira: %s\n%s", line.error.c_str(), kUsage);
    return kUsageExit;
  }
  const SettingsFile settings = ChooseSettingsFile(line.ini, SettingsFileBesideProgram(argv[0]));
  if (line.help) {
    std::printf("%s\nSettings file in use: %s\n", kUsage, settings.path.c_str());
    return 0;
  }
  if (line.version) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  const bool settings_only = line.show_settings || !line.sets.empty();
  // Headless, the log's own line about it reaches stderr as every log line does.
  if ((settings_only || !line.headless) && settings.origin == SettingsFile::Origin::CommandLine &&
      !platform::FileExists(settings.path)) {
    std::fprintf(stderr, "kalmira: %s\n", SettingsFileNotFound(settings.path).c_str());
  }
  if (settings_only) {
    return RunSettingsCommand(settings, line.sets, line.show_settings, stdout, stderr);
  }
  if (!line.headless) return RunWindowed(argc, argv, settings);

  InstallFatalEndHandler();
  // No window shows the log: stderr does (the journal, under systemd).
  EchoErrorLogTo(stderr);
  HeadlessDesk desk;
  platform::UseDesk(&desk);
  SingleInstance instance;
  if (instance.Result() == SingleInstance::Outcome::AlreadyRunning) {
    desk.MessageBox(CzechText(TextId::CaptionPozorStars), CzechText(TextId::AlreadyRunning));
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
