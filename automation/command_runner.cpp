#include "automation/command_runner.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "automation/watcher.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "config/working_settings.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/desk.h"
#include "platform/event_wait.h"
#include "platform/file_system.h"
#include "platform/message_pump.h"
#include "platform/process.h"
#include "serial/ser_port.h"
#include "station/line_guard.h"
#include "station/terminal_table.h"
#include "status/status_files.h"

namespace {

constexpr size_t kLongestShortCommand = 97;
constexpr size_t kLongestLongCommand = 119;
constexpr uint32_t kFailedAttemptPauseMs = 1000;
constexpr uint32_t kReceiveRepeatPauseMs = 100;
constexpr uint32_t kWatcherBusyLookMs = 100;

enum Panel {
  kStatusPanel = 1,
  kLoadedPanel = 3,
  kTxRepeatPanel = 5,
  kRxRepeatPanel = 7,
  kProgressPanel = 9
};

TOrvane* SelectedTerminal(Station& station) {
  return station.Terminal(platform::CurrentDesk().SelectedTerminal());
}

bool SelectedAnswers(Station& station) {
  TOrvane* terminal = SelectedTerminal(station);
  return terminal != nullptr && terminal->IsOnline();
}

// Records that did not reach the output file are not claimed in the status.
void ReportSelected(Station& station, bool results_saved) {
  TOrvane* terminal = SelectedTerminal(station);
  if (terminal != nullptr) {
    ReportStatus(terminal->SentCount, results_saved ? terminal->RecordCount : 0);
  }
}

// The line's timing on a busy machine rests on the raised priority: a system that refuses it
// (a service's user without CAP_SYS_NICE) is said once for the run, not at every command.
void SayPriorityRefused(int error) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  WriteErrorLog(CzechLine(TextId::PriorityRefused, std::strerror(error)));
}

// Steps 2 to 5 of the operator's sends: the watcher is suspended for the batch.
void RunOperatorBatch(Station& station, const std::string& command) {
  WaitWhileWatcherBusy();
  if (station.Watcher != nullptr) station.Watcher->Suspend();
  try {
    const int selected = platform::CurrentDesk().SelectedTerminal();
    if (SelectedAnswers(station)) {
      platform::CurrentDesk().ClearResults();
      ClearStatusPanels();
      station.CommandList.assign(1, command);
      BatchRunning = true;
      RunBatch(station);
      BatchRunning = false;
      const bool saved = SaveResults(station.Cfg.OutSouborText());
      ReportSelected(station, saved);
      ShowTerminalState(station, selected);
    }
  } catch (...) {
    BatchRunning = false;  // dropped, as every batch error is
  }
  if (station.Watcher != nullptr) station.Watcher->Resume();
}

}  // namespace

// The watcher's hand-over is one of the events that end the wait, so it is served at once.
void WaitWhileWatcherBusy() {
  while (WatcherBusy) {
    platform::RunPendingMessages();
    if (WatcherBusy) platform::WaitForEvents(kWatcherBusyLookMs);
  }
}

std::string SetTimeCommand(const std::tm& local) {
  char command[32];
  const int weekday = local.tm_wday == 0 ? 7 : local.tm_wday;
  std::snprintf(command, sizeof command, "T%02d%02d%02d%02d%02d%02d%02d", local.tm_year % 100,
                local.tm_mon + 1, local.tm_mday, weekday, local.tm_hour, local.tm_min,
                local.tm_sec);
  return command;
}

void ClearStatusPanels() {
  platform::Desk& desk = platform::CurrentDesk();
  for (int panel : {kStatusPanel, kLoadedPanel, kTxRepeatPanel, kRxRepeatPanel}) {
    desk.SetStatusPanel(panel, "");
  }
}

bool SaveResults(const std::string& name) {
  const std::string path = DataFilePath(name);
  std::string text;
  for (const std::string& line : platform::CurrentDesk().ResultLines()) {
    text += line;
    text += "\r\n";
  }
  if (platform::ReplaceFileAtomically(path, text)) return true;
  // The previous batch's output must not stay beside this batch's status, read as its result.
  WriteErrorLog(CannotWrite("Vystupni soubor", path, errno));
  platform::RemoveFile(path);
  return false;
}

int AcknowledgmentsWhenAllAccepted(const std::vector<std::string>& lines) {
  int count = 0;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '\0') continue;
    // A line too long to send, or a long one that is no Q or R, fails: one it never gets.
    count += line.size() > kLongestShortCommand && line.size() <= kLongestLongCommand &&
                     (line[0] == 'Q' || line[0] == 'R')
                 ? 2
                 : 1;
  }
  return count;
}

bool SendWithRetry(Station& station, const std::string& command) {
  platform::Desk& desk = platform::CurrentDesk();
  TOrvane* terminal = SelectedTerminal(station);
  if (terminal == nullptr) return false;
  // The send buffer takes the command as zero-terminated text: it ends at a NUL byte.
  const std::string text = command.substr(0, command.find('\0'));
  std::string buffer = text;
  int receive_count = 1;
  bool result = false;
  const int attempts = station.Form.Attempts();
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    desk.SetStatusPanel(kTxRepeatPanel, std::to_string(attempt));
    BatchProgress.fetch_add(1, std::memory_order_relaxed);
    {
      platform::RaisedProcessPriority priority(station.Form.Priority_set);
      if (priority.Refusal() != 0) SayPriorityRefused(priority.Refusal());
      result = terminal->RunCommand(buffer);
    }
    if (!result) {
      // After a malformed upload the text starts with 'E': that is what the next attempt sends.
      platform::SleepMs(kFailedAttemptPauseMs);
      continue;
    }
    if (buffer.empty() || buffer[0] != 'E') return true;
    // The 'E' command was accepted: the terminal sends the data again on the next attempt. The
    // command itself has not succeeded yet: if no attempt is left, it has failed.
    result = false;
    platform::SleepMs(kReceiveRepeatPauseMs);
    desk.SetStatusPanel(kRxRepeatPanel, std::to_string(++receive_count));
    --terminal->SentCount;
    buffer = text;
  }
  return result;
}

bool SendSplit(Station& station, const std::string& command) {
  if (command.empty() || (command[0] != 'Q' && command[0] != 'R')) return false;
  const std::string tail = command.size() > 98 ? command.substr(98) : std::string();
  const std::string first = command.substr(0, 56) + tail;
  std::string second = command.substr(0, 14) + command.substr(56);
  second[0] = static_cast<char>(first[0] + 32);

  const bool first_accepted = SendWithRetry(station, first);
  TOrvane* terminal = SelectedTerminal(station);
  platform::SleepMs(terminal != nullptr && terminal->IsMaster() ? 5 : 30);
  return first_accepted && SendWithRetry(station, second);
}

void RunBatch(Station& station, const AfterCommand& after_command) {
  platform::Desk& desk = platform::CurrentDesk();
  LineGuard line;
  desk.SetTrayIcon(1);
  try {
    TOrvane* terminal = SelectedTerminal(station);
    if (terminal == nullptr) {
      desk.SetTrayIcon(0);
      return;
    }
    terminal->SentCount = 0;
    ReviveTerminalLine(station, desk.SelectedTerminal());
    if (!terminal->IsOnline()) {
      desk.SetTrayIcon(0);
      return;
    }
    for (size_t i = 0; i < station.CommandList.size(); ++i) {
      if (StopRequested) {
        desk.SetTrayIcon(0);
        return;
      }
      const std::string& command = station.CommandList[i];
      // A command goes out as zero-terminated text (see SendWithRetry): a line that begins with
      // a NUL byte has nothing to send, like an empty line, and would be a frame without a
      // command.
      const bool blank = command.empty() || command[0] == '\0';
      bool sent = true;
      if (command.size() > kLongestLongCommand) {
        char why[128];
        std::snprintf(why, sizeof why, CzechText(TextId::CommandTooLong).c_str(),
                      static_cast<int>(command.size()));
        WriteErrorLog(why);
        sent = false;
      } else if (command.size() > kLongestShortCommand) {
        sent = SendSplit(station, command);
      } else if (!blank) {
        sent = SendWithRetry(station, command);
      }
      if (after_command) after_command(i + 1, command);
      if (!sent && station.Form.Write_error_repeat) break;

      char progress[32];
      std::snprintf(progress, sizeof progress, "%d/%d", static_cast<int>(i + 1),
                    static_cast<int>(station.CommandList.size()));
      desk.SetStatusPanel(kProgressPanel, progress);
      desk.ShowBalloon(CzechText(TextId::BalloonSending), progress, 200);
      // The pause keeps the terminal's next frame away from its last answer. The line keeps
      // it before its next exchange: the batch's outcome is not held back for it.
      const uint32_t pause_ms = terminal->IsMaster() ? 2 : 20;
      if (terminal->SerPort != nullptr) {
        terminal->SerPort->OwePause(pause_ms);
      } else {
        platform::SleepMs(pause_ms);
      }
    }
    desk.SetStatusPanel(kProgressPanel, "");
  } catch (...) {
    // An error inside a command (the meal coding's division error) ends the batch; the caller
    // goes on with its result file and status report.
  }
  desk.SetTrayIcon(0);
}

void Button1Click(Station& station, const std::string& command_line) {
  if (command_line.empty()) {
    RecheckTerminals(station);
    return;
  }
  RunOperatorBatch(station, command_line);
}

void SendQuickCommand(Station& station, const std::string& command) {
  RunOperatorBatch(station, command);
}

void Button4Click(Station& station) {
  if (WatcherBusy) return;
  const std::string command = SetTimeCommand(platform::LocalTime(std::time(nullptr)));
  if (!SelectedAnswers(station)) return;
  station.CommandList.assign(1, command);
  BatchRunning = true;
  RunBatch(station);
  BatchRunning = false;
  ReportSelected(station, /*results_saved=*/true);  // the set-time command has no results
}
