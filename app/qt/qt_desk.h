// The desk over the Qt window: what the core shows goes to TForm1's controls and its tray icon,
// message boxes to the window's form (which asks its Asker). CP1250 from the core becomes UTF-8
// here.
#pragma once

#include "app/qt/tform1.h"
#include "platform/desk.h"

class QtDesk : public platform::Desk {
 public:
  explicit QtDesk(TForm1& form) : form_(form) {}

  void ClearResults() override;
  void AddResultLine(const std::string& line) override;
  void SetResultsVisible(bool visible) override;
  std::vector<std::string> ResultLines() const override;
  void SetStatusPanel(int panel, const std::string& text) override;
  platform::Cursor CurrentCursor() const override { return cursor_; }
  void SetCursor(platform::Cursor cursor) override;
  void ShowMessage(const std::string& text) override;
  void MessageBox(const std::string& caption, const std::string& text) override;
  int SelectedTerminal() const override;
  void SelectTerminal(int index) override;
  void ShowLamp(int terminal, int state) override;
  void SetTrayIcon(int index) override;
  void ShowBalloon(const std::string& title, const std::string& text, int timeout_ms) override;
  void ShowMainWindow() override;
  void HideMainWindow() override;
  void SetActivePage(int page) override;
  void ShowWatchdog(int counter, bool watcher_busy) override;

  // The status panel's text as shown (UTF-8); for the tests.
  QString StatusPanelText(int panel) const;
  int LampState(int terminal) const;

 private:
  TForm1& form_;
  platform::Cursor cursor_ = platform::Cursor::Default;
  int tray_index_ = 0;
};
