#include "app/form/main_form.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/form/error_log_view.h"
#include "app/kalmira_core.h"
#include "automation/command_runner.h"
#include "automation/request_processing.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "platform/desk.h"
#include "platform/process.h"
#include "station/line_guard.h"
#include "station/settings_store.h"

namespace {

// The pages of the main window.
constexpr int kControlPage = 0;
constexpr int kServicePage = 2;
constexpr int kErrorViewPage = 4;

}  // namespace

MainForm::MainForm(Asker& asker, FormView& view)
    : asker_(asker), view_(view), exit_(asker), self_(std::make_shared<MainForm*>(this)) {}

MainForm::~MainForm() {
  *self_ = nullptr;
}

void MainForm::Attach(KalmiraCore& core) {
  core_ = &core;
  view_.ShowSettings(core.GetStation().Form, SettingsListEntries());
  view_.ShowBuildDate(CzechText(TextId::BuildDate));
}

void MainForm::Detach() {
  core_ = nullptr;
}

SettingsForm* MainForm::EditedSettings() {
  return core_ != nullptr ? &core_->GetStation().Form : nullptr;
}

void MainForm::SettingEdited(const SettingField& field, const SettingValue& value) {
  SettingsForm* form = EditedSettings();
  if (form == nullptr || !field.Write(*form, value)) return;
  if (field.follow_up != nullptr) (this->*field.follow_up)();
}

Station* MainForm::CurrentStation() const {
  return core_ != nullptr ? &core_->GetStation() : nullptr;
}

void MainForm::SetCloseConfirmedHandler(std::function<void()> handler) {
  exit_.OnConfirmed(std::move(handler));
}

void MainForm::Tell(const std::string& text) {
  asker_.Inform(BoxOwner::MainWindow, CzechText(TextId::ApplicationTitle), text,
                BoxIcon::Information);
}

void MainForm::MessageBox(const std::string& caption, const std::string& text) {
  BoxIcon icon = BoxIcon::Information;
  if (caption == CzechText(TextId::CaptionPozorStars)) {
    icon = BoxIcon::Error;
  } else if (caption == CzechText(TextId::CaptionPozor) ||
             caption == CzechText(TextId::CaptionVarovani)) {
    icon = BoxIcon::Warning;
  }
  asker_.Inform(BoxOwner::MainWindow, caption, text, icon);
}

void MainForm::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    asker_.Inform(BoxOwner::MainWindow, CzechText(TextId::ApplicationTitle), error.what(),
                  BoxIcon::Error);
  } catch (...) {
    asker_.Inform(BoxOwner::MainWindow, CzechText(TextId::ApplicationTitle), "", BoxIcon::Error);
  }
}

void MainForm::WhenLineFree(std::function<void()> action) {
  if (!LineGuard::Busy()) {
    Guarded(action);
    return;
  }
  // The click came through the event loop inside a serial wait. The main loop holds it back
  // with the watcher's hand-overs and runs it the moment the exchange has ended.
  if (core_ == nullptr) return;
  core_->Loop().Post([self = self_, action = std::move(action)] {
    if (*self != nullptr) (*self)->Guarded(action);
  });
}

void MainForm::FormActivate() {
  const bool from_own_box = left_for_own_box_;
  left_for_own_box_ = false;
  if (!from_own_box) platform::CurrentDesk().SetActivePage(kControlPage);
}

void MainForm::FormDeactivate() {
  left_for_own_box_ = asker_.Open();
}

void MainForm::Show_windowClick() {
  platform::CurrentDesk().ShowMainWindow();
}

void MainForm::Hide_windowClick() {
  if (view_.TrayAvailable()) {
    platform::CurrentDesk().HideMainWindow();
  } else {
    view_.MinimiseWindow();
  }
}

void MainForm::Edit1Change() {
  // Once typed into, Enter sends; nothing takes that back.
  if (enter_sends_) return;
  enter_sends_ = true;
  view_.MakeSendTheDefaultButton();
}

void MainForm::Button1Click(const std::string& command_line) {
  WhenLineFree([this, command_line] {
    if (Station* station = CurrentStation()) ::Button1Click(*station, command_line);
  });
}

void MainForm::SpeedButtonClick(int button) {
  static const char* const kCommands[4] = {"O00", "O11", "S", "Y"};
  if (button < 1 || button > 4) return;
  const std::string command = kCommands[button - 1];
  WhenLineFree([this, command] {
    if (Station* station = CurrentStation()) SendQuickCommand(*station, command);
  });
}

void MainForm::Button4Click() {
  WhenLineFree([this] {
    if (Station* station = CurrentStation()) ::Button4Click(*station);
  });
}

void MainForm::Button33Click() {
  WhenLineFree([this] {
    Station* station = CurrentStation();
    if (station == nullptr) return;
    // While the watcher hands a request over no command file can start: said before the
    // operator picks a file for nothing.
    if (WatcherBusy) {
      Tell(CzechText(TextId::WatcherBusyTryAgain));
      return;
    }
    // A file dialog may move the working directory, and the error view reads errorlog.txt from
    // there: it is put back whatever the dialog did.
    std::error_code ignored;
    const std::filesystem::path noted = std::filesystem::current_path(ignored);
    const std::string chosen =
        asker_.PickFile(CzechText(TextId::CommandFileTitle), platform::CurrentFolder(),
                        {{CzechText(TextId::CommandFileKindCfg), "*.cfg"},
                         {CzechText(TextId::CommandFileKindBat), "*.bat"}});
    if (!noted.empty()) std::filesystem::current_path(noted, ignored);
    if (chosen.empty()) return;
    ::Button33Click(*station, chosen);
  });
}

void MainForm::BitBtn1Click() {
  Guarded([this] {
    Station* station = CurrentStation();
    if (station == nullptr) return;
    const SaveOutcome outcome = SaveSettings(station->IniPath, station->Form);
    if (!outcome.saved) {
      if (!outcome.error.empty()) Tell(outcome.error);
      return;
    }
    // The program does not start again by itself: Yes is a close request like any other.
    if (asker_.AskYesNo(BoxOwner::MainWindow, CzechText(TextId::CaptionVarovani),
                        CzechText(TextId::RestartPrompt), BoxIcon::Warning)) {
      FormClose();
    }
  });
}

void MainForm::Delay_addChange() {
  Station* station = CurrentStation();
  if (station == nullptr) return;
  const std::string error = DelayAddChange(station->Form);
  if (!error.empty()) Tell(error);
}

void MainForm::Edit2Change() {
  Station* station = CurrentStation();
  if (station == nullptr) return;
  const std::string error = ::Edit2Change(station->Form);
  if (!error.empty()) Tell(error);
}

void MainForm::Path_dataDblClick() {
  SettingsForm* form = EditedSettings();
  const std::string chosen = asker_.PickDirectory(form != nullptr ? form->Path_data : "");
  if (chosen.empty()) return;
  // The edit shows the folder; PATH_data itself changes only through a save and a restart.
  if (form != nullptr) form->Path_data = chosen;
  view_.ShowPathData(chosen);
}

void MainForm::TellCannotOpenLog() {
  char message[512];
  std::snprintf(message, sizeof message, CzechText(TextId::CannotOpenFile).c_str(), kErrorLogName);
  Tell(message);
}

void MainForm::Button2Click() {
  view_.ShowErrorLog({});
  // By its relative name: the log where the working directory is at the click.
  const auto lines = ReadErrorLogLines(kErrorLogName);
  if (!lines) {
    TellCannotOpenLog();
    return;
  }
  view_.ShowErrorLog(*lines);
  view_.SetErrorViewVisible(true);
  platform::CurrentDesk().SetActivePage(kErrorViewPage);
}

void MainForm::Navrat_error1Click() {
  platform::CurrentDesk().SetActivePage(kServicePage);
  view_.SetErrorViewVisible(false);
}

void MainForm::Delete_obsah1Click() {
  // The view stays open, empty; the next log line starts the file afresh.
  view_.ShowErrorLog({});
  if (!EmptyErrorLog(kErrorLogName)) TellCannotOpenLog();
}

void MainForm::TerminalIconClick(int terminal) {
  // Only a connected terminal's lamp is shown (StartTerminals).
  const Station* station = CurrentStation();
  if (station == nullptr || !station->Connected(terminal)) return;
  Guarded([this, terminal] {
    if (core_ != nullptr) core_->TerminalIconClick(terminal);
  });
}
