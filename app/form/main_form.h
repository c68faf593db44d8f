// What the main window's controls do, without the window: each handler decides what the
// controls show, what runs and which question comes next. A window draws (through the desk and
// its FormView), asks (through the Asker) and forwards its events here under their given
// names; the Qt window (app/qt) and the native Windows one (app/win32) both do, so neither
// holds a decision of its own. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/form/asker.h"
#include "app/form/box_watch.h"
#include "app/form/exit_confirmation.h"
#include "app/form/form_view.h"
#include "app/form/settings_fields.h"

class KalmiraCore;
struct SettingsForm;
struct Station;

class MainForm {
 public:
  MainForm(Asker& asker, FormView& view);
  ~MainForm();
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  // The core after its construction: its settings into the controls, the handlers live.
  void Attach(KalmiraCore& core);
  // Before the core goes: the handlers do nothing from here on.
  void Detach();
  // Where the settings controls' edits go; null while no core is attached.
  SettingsForm* EditedSettings();
  // A settings control was edited: its value goes to the form at once (the watcher's hand-overs
  // read Rep_write and the like at any moment, not only when the operator presses a button),
  // then the field's follow-up runs and reads it. Nothing happens while no core is attached.
  void SettingEdited(const SettingField& field, const SettingValue& value);

  // The exit question and what a confirmed close does.
  void SetCloseConfirmedHandler(std::function<void()> handler);
  bool CloseConfirmed() const { return exit_.Confirmed(); }
  void CloseWithoutQuestion() { exit_.ConfirmWithoutQuestion(); }

  // A modal message for the operator: the ShowMessage of the core as well.
  void Tell(const std::string& text);
  // The core's message box with its caption; the caption chooses the icon.
  void MessageBox(const std::string& caption, const std::string& text);

  // Whether Enter in the command line sends.
  bool EnterSends() const { return enter_sends_; }

  // Handlers, named after the events they serve. Texts are CP1250.
  void FormClose() { exit_.Request(); }
  void KonecClick() { FormClose(); }
  void BitBtn3Click() { FormClose(); }
  // The window became the active one, or stopped being it. An activation that is the return
  // from one of the window's own boxes or dialogs is not the operator coming back to the window.
  void FormActivate();
  void FormDeactivate();
  void Show_windowClick();
  void Hide_windowClick();
  void Edit1Change();
  void Button1Click(const std::string& command_line);
  void SpeedButtonClick(int button);  // 1..4
  void Button4Click();
  void Button33Click();
  void BitBtn1Click();
  void Delay_addChange();
  void Edit2Change();
  void Path_dataDblClick();
  void Button2Click();
  void Navrat_error1Click();
  void Delete_obsah1Click();
  // A click on a terminal's lamp (0..3); a hidden one (a terminal not connected) takes none.
  void TerminalIconClick(int terminal);

 private:
  // Runs `action` now, or, while an exchange holds the line, once the line is free: an
  // operator's action never starts a second exchange inside a running one.
  void WhenLineFree(std::function<void()> action);
  // An exception in a handler is shown and the program runs on.
  void Guarded(const std::function<void()>& action);
  void TellCannotOpenLog();
  Station* CurrentStation() const;

  BoxWatch asker_;  // every box and dialog of the window goes through it
  FormView& view_;
  ExitConfirmation exit_;
  KalmiraCore* core_ = nullptr;
  bool enter_sends_ = false;
  // The window lost the activation to one of its own boxes: its return is no activation.
  bool left_for_own_box_ = false;
  // Work held for the line outlives nothing: it finds this gone and does nothing.
  std::shared_ptr<MainForm*> self_;
};
