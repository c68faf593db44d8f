// The desk over the native window: what the core shows goes to TForm1's controls and its tray
// icon, message boxes to the window's form (which asks its Asker). CP1250 from the core becomes
// UTF-16 here.
#pragma once

#include <string>

#include "app/win32/tform1.h"
// windows.h (through tform1.h) names MessageBoxW MessageBox: the desk's own is meant here.
#undef MessageBox
#include "platform/desk.h"

class Win32Desk : public platform::Desk {
 public:
  // The boxes go through the window's form, which has the Asker already.
  explicit Win32Desk(TForm1& form) : form_(form) {}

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

  // What the controls show, as the operator reads it (UTF-16); for the tests.
  std::wstring StatusPanelText(int panel) const;
  std::wstring ResultLineShown(int index) const;
  int LampState(int terminal) const;
  int ActivePage() const { return form_.active_page_; }

 private:
  TForm1& form_;
  platform::Cursor cursor_ = platform::Cursor::Default;
};
