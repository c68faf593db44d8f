#include "app/kalmira_core.h"


#include <cstdio>
#include <cstdlib>

#include "automation/request_journal.h"
#include "automation/request_notices.h"
#include "automation/request_processing.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "config/working_settings.h"
#include "platform/desk.h"
#include "platform/process.h"
#include "station/data_folder_check.h"
#include "station/ini_file.h"
#include "station/terminal_table.h"
#include "status/status_files.h"
#include "terminal/line_trace.h"

namespace {

constexpr uint32_t kWatchdogMs = 10000;
constexpr uint32_t kWatchdogDisplayMs = 1000;
constexpr uint32_t kShutdownLookMs = 100;

// The line trace of --trace FILE, else of the settings' [Trace] File: a section of its own, so
// that the window's save of [Konfigurace] never touches it.
void StartTraceAsAsked(const SettingsFile& settings) {
  std::string path = settings.trace;
  uint64_t rotate_kb = kDefaultTraceRotateKB;
  if (const auto ini = IniFile::ReadFrom(settings.path)) {
    if (path.empty()) path = ini->Value("Trace", "File").value_or("");
    const std::string kb = ini->Value("Trace", "MaxKB").value_or("");
    if (!kb.empty() && kb.find_first_not_of("0123456789") == std::string::npos && kb.size() < 9) {
      rotate_kb = std::stoull(kb);
    }
  }
  if (path.empty()) return;
  int error = 0;
  if (!StartLineTrace(path, rotate_kb * 1024, &error)) {
    WarnOperator(CannotWrite("Stopa linky", path, error));
  }
}

}  // namespace

// The real path, however long: the log and the default data folder live there.
std::string CaptureStartDirectory() {
  return platform::CurrentFolder();
}

std::string WorkFolderOf(const SettingsFile& settings) {
  return settings.work_folder.empty() ? CaptureStartDirectory() : settings.work_folder;
}

KalmiraCore::KalmiraCore(const SettingsFile& settings, platform::MainLoop& loop, bool with_window)
    : loop_(loop) {
  platform::Desk& desk = platform::CurrentDesk();
  const std::string& ini_path = settings.path;
  station_.IniPath = ini_path;
  StartDirectory = WorkFolderOf(settings);
  station_.Cfg = LoadSettings(ini_path, station_.Form);
  station_.CommandList.clear();
  ShowSettings(station_.Cfg, station_.Form);

  // COM n opens the device the settings name under [Porty], else /dev/ttyS<n-1>.
  UsePortDevicesOf(ini_path);
  StartTraceAsAsked(settings);

  WriteErrorLog(CzechText(TextId::StartProgramu));
  ReportSettingsFile(settings);
  CheckWorkFolders(settings, with_window);
  CheckDataFolder(PATH_data);
  // The request the last run was stopped in gets its final status before any other is taken.
  FinishInterruptedRequest(DataFilePath(station_.Form.InSoubor), station_.Cfg.OutSouborText());
  desk.HideMainWindow();
  timer1_ = loop_.AddTimer(
      kWatchdogMs, [this] { Timer1Timer(); }, false);
  loop_.AddTimer(
      kWatchdogDisplayMs, [this] { Timer2Timer(); }, true);
  StartTerminals(station_);
}

KalmiraCore::~KalmiraCore() {
  FormDestroy();
}

void KalmiraCore::FormCreate() {
  THlidac::Actions actions;
  actions.process_request = [this](const std::string& path) { ProcessRequestFile(station_, path); };
  actions.recheck_terminals = [this] { RecheckTerminals(station_); };
  actions.hand_over = [this](std::function<void()> work) {
    loop_.RunOnMainThread(std::move(work));
  };
  // KALMIRA_REQUEST_NOTICES=off: the looks alone, as on a folder the system sends no notices
  // for (a comparison, or a system whose notices misbehave).
  const char* notices_setting = std::getenv("KALMIRA_REQUEST_NOTICES");
  const bool notices_off =
      notices_setting != nullptr && std::string(notices_setting) == "off";
  watcher_ = std::make_unique<THlidac>(
      station_.Form.InSoubor, std::move(actions),
      notices_off ? nullptr : SystemRequestNotices(DataFilePath(station_.Form.InSoubor)));
  station_.Watcher = watcher_.get();
  watcher_->Start(/*suspended=*/true);
  watcher_->Resume();

  loop_.EnableTimer(timer1_, true);
  platform::CurrentDesk().ShowBalloon(CzechText(TextId::BalloonStartTitle),
                                      CzechText(TextId::StartProgramu), 100);
}

void KalmiraCore::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  StopRequested = true;
  if (watcher_) {
    loop_.EnableTimer(timer1_, false);
    watcher_->Terminate();
    // A hand-over the watcher is waiting for is refused now, so the two threads can never
    // wait for each other.
    loop_.Stop();
    while (WatcherRunning && watcher_->StillActive()) loop_.DispatchFor(kShutdownLookMs);
    watcher_.reset();
    station_.Watcher = nullptr;
  }
  try {
    for (auto& terminal : station_.Terminals) terminal.reset();
  } catch (...) {
    // A failure here skips the remaining terminals; the log line still follows.
  }
  CloseTerminalPorts();
  StopLineTrace();
  WriteErrorLog(CzechText(TextId::StopProgramu));
  station_.CommandList.clear();
}

void KalmiraCore::Timer1Timer() {
  if (!watcher_) return;
  // A hung watcher, a stuck batch, or a main thread that never comes here stops the heartbeat.
  if (::Timer1Timer(*watcher_) && heartbeat_) heartbeat_();
}

void KalmiraCore::Timer2Timer() {
  platform::CurrentDesk().ShowWatchdog(WatchdogCounter, WatcherBusy);
}

void KalmiraCore::TerminalIconClick(int terminal) {
  char text[32];
  std::snprintf(text, sizeof text, "WDT: %d", static_cast<int>(WatchdogCounter));
  platform::CurrentDesk().ShowBalloon(CzechText(TextId::BalloonWdtTitle), text, 500);
  ShowTerminalState(station_, terminal);
}
