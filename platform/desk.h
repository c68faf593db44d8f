// The window seam: the one way the core reaches what the operator sees. The Qt window, the
// headless front end and the tests' recorder each implement it, so the same core code runs
// under all three. Texts cross it as CP1250; each implementation converts at its own edge.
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
};

// Keeps everything it is told, for the tests and as the desk of a program without a window.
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

  static constexpr int kPanels = 11;
  std::vector<std::string> results;
  bool results_visible = true;
  std::vector<bool> visibility_changes;
  std::string panels[kPanels];
  Cursor cursor = Cursor::Default;
  std::vector<Cursor> cursor_changes;
  std::vector<std::string> messages;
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
