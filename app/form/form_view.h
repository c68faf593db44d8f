// What the handlers have a window show that the core never does: the settings tabs' contents,
// the error view and the send button. Everything both share (pages, show and hide, message
// boxes) goes through the desk. Texts are CP1250.
#pragma once

#include <string>
#include <vector>

#include "station/settings_store.h"

class FormView {
 public:
  virtual ~FormView() = default;

  // The settings tabs: every control of the form's table (settings_fields.h) shows its value,
  // a list with its entries.
  virtual void ShowSettings(const SettingsForm& form, const SettingsLists& lists) = 0;
  // The Path_data edit alone (a folder picked for it).
  virtual void ShowPathData(const std::string& text) = 0;
  // The About tab's line with the build date.
  virtual void ShowBuildDate(const std::string& text) = 0;

  // From now on Enter in the command line presses the send button.
  virtual void MakeSendTheDefaultButton() = 0;

  // The error view: its lines (Memo2), and whether its tab stands in the tab row.
  virtual void ShowErrorLog(const std::vector<std::string>& lines) = 0;
  virtual void SetErrorViewVisible(bool visible) = 0;

  // Without a tray a hidden window could never be brought back: it is minimised instead.
  virtual bool TrayAvailable() const = 0;
  virtual void MinimiseWindow() = 0;
};
