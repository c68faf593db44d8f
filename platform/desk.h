// The window seam: the one way the core reaches what the operator sees. The Qt window (QtDesk),
// the native Windows window (Win32Desk), the headless front end (HeadlessDesk) and the tests'
// recorder each implement it, so the same core code runs under all of them. Texts cross it as
// CP1250; each implementation converts at its own edge.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class Cursor {
  Default,
  AppStart,   // arrow with hourglass: an exchange is under way
  HourGlass,  // hourglass: an upload is being received
};

class Desk {
 public:
  virtual ~Desk() = default;

  // The result list (Memo1).
  virtual void ClearResults() = 0;
  virtual void AddResultLine(const std::string& line) = 0;
  virtual void SetResultsVisible(bool visible) = 0;
  virtual std::vector<std::string> ResultLines() const = 0;

  // Status bar panels by number.
  virtual void SetStatusPanel(int panel, const std::string& text) = 0;

  virtual Cursor CurrentCursor() const = 0;
  virtual void SetCursor(Cursor cursor) = 0;

  // A modal message box without a caption of its own (ShowMessage).
  virtual void ShowMessage(const std::string& text) = 0;
  // A modal message box with a caption and an OK button.
  virtual void MessageBox(const std::string& caption, const std::string& text) = 0;

  // The selected terminal (Selekt), 0..3 for T1..T4.
  virtual int SelectedTerminal() const = 0;
  virtual void SelectTerminal(int index) = 0;

  // A terminal's state lamp and icon: state 0 MASTER, 1 SLAVE, 2 no answer, 3 port closed.
  virtual void ShowLamp(int terminal, int state) = 0;

  // The tray: icon index (0 idle, 1 sending) and a balloon.
  virtual void SetTrayIcon(int index) = 0;
  virtual void ShowBalloon(const std::string& title, const std::string& text, int timeout_ms) = 0;

  // The main window and its pages (0 "Ovládání terminálu", 1 "Konfigurace terminálů", ...).
  virtual void ShowMainWindow() = 0;
  virtual void HideMainWindow() = 0;
  virtual void SetActivePage(int page) = 0;

  // The watchdog display: the watcher's tick counter (a bar of 0..100) and its busy lamp.
  virtual void ShowWatchdog(int counter, bool watcher_busy) = 0;

  // A warning that is also in the log and needs no answer (a device that does not open, a data
  // folder that cannot be written). The window has the log view for it; a program without a
  // window says it where its operator looks.
  virtual void ShowWarning(const std::string& /*line*/) {}
};

struct Balloon {
  std::string title;
  std::string text;
  int timeout_ms;
};
struct MessageBoxShown {
  std::string caption;
  std::string text;
};

// Keeps everything it is told: for the tests, and the desk until a front end installs its own.
class RecordingDesk : public Desk {
 public:
  void ClearResults() override { results.clear(); }
  void AddResultLine(const std::string& line) override { results.push_back(line); }
  void SetResultsVisible(bool visible) override {
    results_visible = visible;
    visibility_changes.push_back(visible);
  }
  std::vector<std::string> ResultLines() const override { return results; }
  void SetStatusPanel(int panel, const std::string& text) override {
    if (panel >= 0 && panel < kPanels) panels[panel] = text;
  }
  Cursor CurrentCursor() const override { return cursor; }
  void SetCursor(Cursor c) override {
    cursor = c;
    cursor_changes.push_back(c);
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void MessageBox(const std::string& caption, const std::string& text) override {
    boxes.push_back({caption, text});
  }
  int SelectedTerminal() const override { return selected; }
  void SelectTerminal(int index) override { selected = index; }
  void ShowLamp(int terminal, int state) override {
    if (terminal >= 0 && terminal < 4) lamps[terminal] = state;
  }
  void SetTrayIcon(int index) override { tray_icons.push_back(index); }
  void ShowBalloon(const std::string& title, const std::string& text, int timeout_ms) override {
    balloons.push_back({title, text, timeout_ms});
  }
  void ShowMainWindow() override { window_visible = true; }
  void HideMainWindow() override { window_visible = false; }
  void SetActivePage(int page) override { active_page = page; }
  void ShowWatchdog(int counter, bool busy) override {
    watchdog_counter = counter;
    watcher_busy_lamp = busy;
  }
  void ShowWarning(const std::string& line) override { warnings.push_back(line); }

  static constexpr int kPanels = 11;
  std::vector<std::string> results;
  bool results_visible = true;
  std::vector<bool> visibility_changes;
  std::string panels[kPanels];
  Cursor cursor = Cursor::Default;
  std::vector<Cursor> cursor_changes;
  std::vector<std::string> messages;
  std::vector<MessageBoxShown> boxes;
  int selected = 0;
  int lamps[4] = {-1, -1, -1, -1};  // -1: hidden
  std::vector<int> tray_icons;
  std::vector<Balloon> balloons;
  bool window_visible = false;
  int active_page = 0;
  int watchdog_counter = 0;
  bool watcher_busy_lamp = false;
  std::vector<std::string> warnings;
};

// The desk the core talks to. Never null: until a front end installs its own, a RecordingDesk.
Desk& CurrentDesk();
Desk* UseDesk(Desk* desk);

// Installs a RecordingDesk for the life of the object.
class ScopedRecordingDesk {
 public:
  ScopedRecordingDesk() : previous_(UseDesk(&desk_)) {}
  ~ScopedRecordingDesk() { UseDesk(previous_); }
  ScopedRecordingDesk(const ScopedRecordingDesk&) = delete;
  ScopedRecordingDesk& operator=(const ScopedRecordingDesk&) = delete;
  RecordingDesk* operator->() { return &desk_; }
  RecordingDesk& operator*() { return desk_; }

 private:
  RecordingDesk desk_;
  Desk* previous_;
};

}  // namespace platform
