#include "automation/request_processing.h"

#include <cstdio>
#include <exception>
#include <string>

#include "automation/command_file.h"
#include "automation/command_runner.h"
#include "automation/request_journal.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "platform/desk.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "station/terminal_table.h"
#include "status/status_files.h"
#include "terminal/line_trace.h"

namespace {

// The batch's report: the selected terminal's counters, or -1,-1 when it is not connected.
// Records that did not reach the output file are not claimed.
void ReportBatch(Station& station, bool results_saved) {
  const int selected = platform::CurrentDesk().SelectedTerminal();
  TOrvane* terminal = station.Terminal(selected);
  if (terminal != nullptr) {
    ReportStatus(terminal->SentCount, results_saved ? terminal->RecordCount : 0);
  } else {
    ReportStatus(-1, -1);
  }
}

std::string RefusalLine(const std::string& path, const std::string& reason) {
  return "Soubor odmitnut (" + reason + "): " + platform::TextFromPath(path);
}

// A request file that can never be read as one (a FIFO, a device, a folder, a huge file) is
// logged once and taken away where it can be, and the other application gets its final status
// "-1,-1", as for a file without commands, instead of waiting for ever.
void RefuseRequestFile(const std::string& path, const std::string& reason) {
  // One that cannot be removed (a folder) is seen at every look: said once.
  static std::optional<platform::FileFacts> kept;
  const std::optional<platform::FileFacts> facts =
      platform::LookAtFile(path, platform::Links::AsThemselves);
  if (facts && kept && facts->device == kept->device && facts->id == kept->id) return;
  WriteErrorLog(RefusalLine(path, reason));
  // The status first: the request's name gone and no journal means the request is finished.
  ReportStatus(-1, -1);
  if (platform::RemoveFile(path) || !facts) {
    kept.reset();
  } else {
    kept = facts;
  }
}

void StartFromEmptyLists(Station& station) {
  station.CommandList.clear();
  platform::CurrentDesk().ClearResults();
  ClearStatusPanels();
}

// The taken request, up to its final status.
void RunRequest(Station& station, RequestJournal& journal) {
  platform::Desk& desk = platform::CurrentDesk();
  if (station.CommandList.empty()) {
    journal.FinalStatusNext();
    ReportStatus(-1, -1);
    return;
  }

  if (std::optional<int> n = TermLineNumber(station.CommandList.front())) {
    if (!station.Connected(*n - 1)) {
      journal.FinalStatusNext();
      ReportStatus(-1, 0);
      return;
    }
    desk.SelectTerminal(*n - 1);
    if (station.CommandList.size() == 1) journal.FinalStatusNext();  // a TERM line alone
    ReportStatus(1, 0);
    station.CommandList.erase(station.CommandList.begin());
  }
  if (station.CommandList.empty()) return;

  // The journal holds what the batch's report would be if it ended here. Report lines come
  // only from the uploads of data commands: the list is looked at then.
  RunBatch(station, [&](std::size_t done, const std::string& command) {
    const TOrvane* terminal = station.Terminal(desk.SelectedTerminal());
    if (terminal == nullptr) return;
    const bool uploaded = IsDataCommand(command);
    journal.CommandDone(done, uploaded ? desk.ResultLines() : std::vector<std::string>(),
                        terminal->SentCount, terminal->RecordCount, uploaded);
  });
  const bool saved = SaveResults(station.Cfg.OutSouborText());
  journal.FinalStatusNext();
  ReportBatch(station, saved);
  // The final status is out: whatever fails from here on must not report the request again.
  journal.Finish();
  ShowTerminalState(station, desk.SelectedTerminal());
}

// What the error being handled says of itself.
std::string CurrentError() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "";
  }
}

}  // namespace

void ProcessRequestFile(Station& station, const std::string& path) {
  // A journal that turned up since start-up (a data folder mounted later, a second program on
  // the folder by mistake) is a request still to be reported: before this one, never replaced.
  const std::string output_name = station.Cfg.OutSouborText();
  FinishInterruptedRequest(path, output_name);
  StartFromEmptyLists(station);

  // A file still being written by the other application cannot be read yet: it stays where
  // it is and is read again at the next check.
  CommandFileRead read = ReadCommandFile(path);
  if (!read.refusal.empty()) {
    RefuseRequestFile(path, read.refusal);
    return;
  }
  if (!read.lines) return;

  // Taken before any of its commands is sent, so that it never runs twice: its name goes, and
  // the journal keeps it until its final status is written.
  RequestJournal journal;
  switch (journal.Take(path)) {
    case Taking::NotTaken:
      WriteErrorLog(CzechText(TextId::CannotDeleteRequest));
      return;
    case Taking::NoJournal:
      // Said in the log; the other application gets a final status all the same. The status
      // first: the request's name gone and no journal means the request is finished.
      ReportStatus(-1, -1);
      journal.Finish();
      return;
    case Taking::Taken:
      break;
  }
  station.CommandList = SplitCommandLines(journal.Request());
  TraceNote("request taken: " + path + ", " + std::to_string(station.CommandList.size()) +
            " lines");
  try {
    RunRequest(station, journal);
    TraceNote("request done, final status " + LastReportedStatus());
  } catch (...) {
    TraceNote("request ended by an error, final status " + LastReportedStatus());
    // An error that escaped the batch (a file, the line) would leave the driving application
    // waiting, and the next take would replace the journal: the request ends here as one the
    // program was stopped in, and the error goes on to the caller as before.
    journal.FinishAfterError(output_name, CurrentError());
    throw;
  }
  journal.Finish();
}

void Button33Click(Station& station, const std::string& chosen_file) {
  if (chosen_file.empty()) return;
  // The window looked at WatcherBusy before its dialog; the watcher may have handed a request
  // over while the dialog was open. The chosen file waits for that, it is not dropped.
  WaitWhileWatcherBusy();
  StartFromEmptyLists(station);
  CommandFileRead read = ReadCommandFile(chosen_file);
  if (!read.refusal.empty()) WriteErrorLog(RefusalLine(chosen_file, read.refusal));
  std::optional<std::vector<std::string>>& lines = read.lines;
  if (!lines) {
    char message[512];
    std::snprintf(message, sizeof message, CzechText(TextId::CannotOpenFile).c_str(),
                  platform::TextFromPath(chosen_file).c_str());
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
  const bool saved = SaveResults(station.Cfg.OutSouborText());
  ReportBatch(station, saved);
  ShowTerminalState(station, platform::CurrentDesk().SelectedTerminal());
}
