#include "automation/request_processing.h"

#include <unistd.h>

#include <cstdio>

#include "station/terminal_table.h"
#include "automation/command_file.h"
#include "automation/command_runner.h"
#include "status/status_files.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "platform/desk.h"

namespace {

// The batch's report: the selected terminal's counters, or -1,-1 when it is not connected.
void ReportBatch(Station& station) {
  const int selected = platform::CurrentDesk().SelectedTerminal();
  TOrvane* terminal = station.Terminal(selected);
  if (terminal != nullptr) {
    ReportStatus(terminal->SentCount, terminal->RecordCount);
  } else {
    ReportStatus(-1, -1);
  }
}

void StartFromEmptyLists(Station& station) {
  station.CommandList.clear();
  platform::CurrentDesk().ClearResults();
  ClearStatusPanels();
}

}  // namespace

void ProcessRequestFile(Station& station, const std::string& path) {
  platform::Desk& desk = platform::CurrentDesk();
  StartFromEmptyLists(station);

  // A file still being written by the other application cannot be read yet: it stays where
  // it is and is read again at the next check.
  std::optional<std::vector<std::string>> lines = ReadCommandFile(path);
  if (!lines) return;
  station.CommandList = std::move(*lines);

  // Deleted before any of its commands is sent, so that it never runs twice.
  if (unlink(path.c_str()) != 0) {
    WriteErrorLog(CzechText(TextId::CannotDeleteRequest));
    return;
  }
  if (station.CommandList.empty()) {
    ReportStatus(-1, -1);
    return;
  }

  if (std::optional<int> n = TermLineNumber(station.CommandList.front())) {
    if (!station.Connected(*n - 1)) {
      ReportStatus(-1, 0);
      return;
    }
    desk.SelectTerminal(*n - 1);
    ReportStatus(1, 0);
    station.CommandList.erase(station.CommandList.begin());
  }
  if (station.CommandList.empty()) return;

  RunBatch(station);
  SaveResults(station.Cfg.OutSouborText());
  ReportBatch(station);
  ShowTerminalState(station, desk.SelectedTerminal());
}

void Button33Click(Station& station, const std::string& chosen_file) {
  if (WatcherBusy || chosen_file.empty()) return;
  StartFromEmptyLists(station);
  std::optional<std::vector<std::string>> lines = ReadCommandFile(chosen_file);
  if (!lines) {
    char message[512];
    std::snprintf(message, sizeof message, CzechText(TextId::CannotOpenFile).c_str(),
                  chosen_file.c_str());
    platform::CurrentDesk().ShowMessage(message);
    return;
  }
  station.CommandList = std::move(*lines);
  if (station.CommandList.empty()) {
    ReportStatus(0, 0);
    return;
  }
  BatchRunning = true;
  RunBatch(station);
  BatchRunning = false;
  SaveResults(station.Cfg.OutSouborText());
  ReportBatch(station);
  ShowTerminalState(station, platform::CurrentDesk().SelectedTerminal());
}
