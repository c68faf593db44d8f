// The desk of the program without a window: what a window would show is kept (the result list
// for the output file, the selected terminal), and every message box becomes one line on
// stderr: caption, ": ", text; so does every warning. Nothing in it grows with the run's length.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/desk.h"

class HeadlessDesk : public platform::Desk {
 public:
  void ClearResults() override { results_.clear(); }
  void AddResultLine(const std::string& line) override { results_.push_back(line); }
  void SetResultsVisible(bool) override {}
  std::vector<std::string> ResultLines() const override { return results_; }
  // Panel 1 is the last status report: kept with its time for the service status.
  void SetStatusPanel(int panel, const std::string& text) override;
  platform::Cursor CurrentCursor() const override { return cursor_; }
  void SetCursor(platform::Cursor cursor) override { cursor_ = cursor; }
  void ShowMessage(const std::string& text) override;
  void MessageBox(const std::string& caption, const std::string& text) override;
  int SelectedTerminal() const override { return selected_; }
  void SelectTerminal(int index) override { selected_ = index; }
  void ShowLamp(int terminal, int state) override {
    if (terminal >= 0 && terminal < 4) lamps_[static_cast<size_t>(terminal)] = state;
  }
  void SetTrayIcon(int) override {}
  void ShowBalloon(const std::string&, const std::string&, int) override {}
  void ShowMainWindow() override {}
  void HideMainWindow() override {}
  void SetActivePage(int) override {}
  void ShowWatchdog(int, bool) override {}
  // One line on stderr: "kalmira: " and the text in UTF-8.
  void ShowWarning(const std::string& line) override;

  // The terminals' lamps (-1: not connected) and "hh:mm:ss first,second" of the last report.
  std::array<int, 4> Lamps() const { return lamps_; }
  std::string LastReport() const { return last_report_; }

 private:
  std::vector<std::string> results_;
  std::array<int, 4> lamps_ = {-1, -1, -1, -1};
  std::string last_report_;
  platform::Cursor cursor_ = platform::Cursor::Default;
  int selected_ = 0;
};

// One message box as the stderr line: CP1250 to UTF-8, line ends folded into spaces.
std::string MessageLine(const std::string& caption, const std::string& text);
