// The handlers' decisions without a window: the real core over a recording desk, a view that
// keeps what it is told and an asker that answers from a script. COM1 names a device that does
// not exist, so no test touches a serial port: T1 is connected but its port stays closed.
#include "app/form/main_form.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/form/error_log_view.h"
#include "app/kalmira_core.h"
#include "config/run_flags.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/desk.h"
#include "platform/main_loop.h"
#include "platform/testing/temp_folder.h"
#include "platform/virtual_clock.h"
#include "serial/testing/scripted_driver.h"
#include "station/ini_file.h"
#include "station/line_guard.h"
#include "station/terminal_table.h"

namespace {

using platform::Utf8ToCp1250;
using platform_testing::ReadWholeFile;

class RecordingView : public FormView {
 public:
  void ShowSettings(const SettingsForm& form, const SettingsLists& lists) override {
    path_data = form.Path_data;
    delay_add_entries = lists.Delay_add;
  }
  void ShowPathData(const std::string& text) override { path_data = text; }
  void ShowBuildDate(const std::string& text) override { build_date = text; }
  void MakeSendTheDefaultButton() override { ++send_made_default; }
  void ShowErrorLog(const std::vector<std::string>& lines) override { error_log = lines; }
  void SetErrorViewVisible(bool visible) override { error_view_visible = visible; }
  bool TrayAvailable() const override { return tray; }
  void MinimiseWindow() override { minimised = true; }

  std::string path_data;
  std::vector<std::string> delay_add_entries;
  std::string build_date;
  int send_made_default = 0;
  std::vector<std::string> error_log = {"not shown yet"};
  bool error_view_visible = false;
  bool tray = true;
  bool minimised = false;
};

struct Box {
  BoxOwner owner;
  std::string caption;  // CP1250, as asked
  std::string text;
  bool question;
  BoxIcon icon;
};

// Yes/No from a script (No when it runs out); the dialogs answer what is set beforehand.
class ScriptedAsker : public Asker {
 public:
  void Inform(BoxOwner owner, const std::string& caption, const std::string& text,
              BoxIcon icon) override {
    boxes.push_back({owner, caption, text, false, icon});
    if (during_message) during_message();
  }
  bool AskYesNo(BoxOwner owner, const std::string& caption, const std::string& text,
                BoxIcon icon) override {
    boxes.push_back({owner, caption, text, true, icon});
    if (during_question) during_question();
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::string PickFile(const std::string& title, const std::string& directory,
                       const std::vector<FileKind>& kinds) override {
    file_dialogs.push_back(title + "|" + directory);
    for (const FileKind& kind : kinds) file_dialogs.back() += "|" + kind.name + " " + kind.pattern;
    // A dialog that wanders off: the handler must put the working directory back.
    std::filesystem::current_path("/");
    return file_to_pick;
  }
  std::string PickDirectory(const std::string& start) override {
    directory_starts.push_back(start);
    return directory_to_pick;
  }

  std::vector<Box> boxes;
  std::deque<bool> answers;
  std::function<void()> during_question;
  std::function<void()> during_message;
  std::vector<std::string> file_dialogs;
  std::string file_to_pick;
  std::vector<std::string> directory_starts;
  std::string directory_to_pick;
};

const std::string kExitQuestion =
    Utf8ToCp1250("Opravdu si přeješ ukončit program?\nKomunikace bude ukončena!");
const std::string kRestartPrompt = Utf8ToCp1250(
    "Nastavená konfigurace bude použita až po restartu programu!\nProvést restart programu "
    "ihned?");

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunFlags();
    ResetWorkingSettings();
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
    ini_path_ = folder_.File("kalmira.ini");
    loop_.SetHoldBack([] { return LineGuard::Busy(); });
    core_ = std::make_unique<KalmiraCore>(
        SettingsFile{ini_path_, SettingsFile::Origin::CommandLine}, loop_, true);
    NewForm();
  }

  void TearDown() override {
    form_.reset();
    core_.reset();
    std::filesystem::current_path(previous_directory_);
    ResetRunFlags();
    ResetWorkingSettings();
  }

  // A window's handlers from scratch, attached to the running core.
  void NewForm() {
    form_ = std::make_unique<MainForm>(asker_, view_);
    form_->SetCloseConfirmedHandler([this] { ++closes_confirmed_; });
    form_->Attach(*core_);
    asker_.boxes.clear();
    closes_confirmed_ = 0;
  }

  std::vector<std::string> Questions() const {
    std::vector<std::string> texts;
    for (const Box& box : asker_.boxes) {
      if (box.question) texts.push_back(box.text);
    }
    return texts;
  }

  platform_testing::TempFolder folder_;
  std::filesystem::path previous_directory_;
  // No serial device of the machine is opened: every COM port answers "no such port".
  platform::VirtualClock line_clock_;
  testing_serial::ScriptedDriver no_ports_{line_clock_};
  std::string ini_path_;
  platform::ScopedRecordingDesk desk_;
  platform::MainLoop loop_;
  std::unique_ptr<KalmiraCore> core_;
  ScriptedAsker asker_;
  RecordingView view_;
  std::unique_ptr<MainForm> form_;
  int closes_confirmed_ = 0;
};

TEST_F(MainFormTest, AttachShowsTheSettingsListsAndBuildDate) {
  EXPECT_EQ(view_.path_data, folder_.Path());
  ASSERT_EQ(view_.delay_add_entries.size(), 60u);
  EXPECT_EQ(view_.delay_add_entries[59], "236");
  EXPECT_EQ(view_.build_date,
            "Datum vytvo\xF8"
            "en\xED programu: Jul  8 2016");
}

TEST_F(MainFormTest, SaveAsksForARestartAndYesLeadsToTheExitQuestion) {
  struct Case {
    std::deque<bool> answers;
    std::vector<std::string> questions;
    int closes;
  };
  const Case cases[] = {
      {{}, {kRestartPrompt}, 0},                            // restart: No
      {{true, false}, {kRestartPrompt, kExitQuestion}, 0},  // exit: No keeps running
      {{true, true}, {kRestartPrompt, kExitQuestion}, 1},
  };
  for (const Case& c : cases) {
    NewForm();
    std::filesystem::remove(ini_path_);
    asker_.answers = c.answers;
    form_->BitBtn1Click();
    EXPECT_EQ(Questions(), c.questions) << c.answers.size();
    EXPECT_EQ(closes_confirmed_, c.closes) << c.answers.size();
    // Saved before the prompt; the prompt is the window's, the exit question stands alone.
    EXPECT_TRUE(IniFile::ReadFrom(ini_path_)->Value("Konfigurace", "Cfg_binary").has_value());
    EXPECT_EQ(asker_.boxes[0].owner, BoxOwner::MainWindow);
    EXPECT_EQ(asker_.boxes[0].caption, Utf8ToCp1250("Varování"));
    EXPECT_EQ(asker_.boxes.back().owner,
              c.questions.size() == 2 ? BoxOwner::None : BoxOwner::MainWindow);
  }
}

TEST_F(MainFormTest, ARefusedSaveSaysWhyAndAsksNothing) {
  form_->EditedSettings()->Adr[0] = "1x";
  form_->BitBtn1Click();
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_FALSE(asker_.boxes[0].question);
  EXPECT_NE(asker_.boxes[0].text.find("Adr1"), std::string::npos) << asker_.boxes[0].text;
}

TEST_F(MainFormTest, TheExitQuestionDecidesAndIsAskedOnce) {
  for (const bool yes : {false, true}) {
    NewForm();
    asker_.answers = {yes};
    // The tray's "Konec" while the question is open: no second question on the first.
    asker_.during_question = [this] { form_->KonecClick(); };
    form_->FormClose();
    ASSERT_EQ(asker_.boxes.size(), 1u) << yes;
    EXPECT_EQ(asker_.boxes[0].owner, BoxOwner::None);  // asked also while the window is hidden
    EXPECT_EQ(asker_.boxes[0].caption, "Pozor!");
    EXPECT_EQ(asker_.boxes[0].text, kExitQuestion);
    EXPECT_EQ(closes_confirmed_, yes ? 1 : 0);
    EXPECT_EQ(form_->CloseConfirmed(), yes);
  }
  asker_.during_question = nullptr;
  form_->BitBtn3Click();  // confirmed already: nothing more
  EXPECT_EQ(asker_.boxes.size(), 1u);
  EXPECT_EQ(closes_confirmed_, 1);
}

TEST_F(MainFormTest, CloseWithoutQuestionConfirmsOnce) {
  form_->CloseWithoutQuestion();
  form_->CloseWithoutQuestion();
  form_->FormClose();
  EXPECT_TRUE(asker_.boxes.empty());
  EXPECT_EQ(closes_confirmed_, 1);
}

TEST_F(MainFormTest, ErrorViewShowsTheLogGoesBackAndEmptiesIt) {
  std::ofstream(kErrorLogName, std::ios::binary) << "05/03/2016 14:07:09 - COM1 neotev\xF8"
                                                    "en\r\n05/03/2016 14:07:10 - -1,-1\r\n";
  form_->Button2Click();
  EXPECT_EQ(view_.error_log, (std::vector<std::string>{"05/03/2016 14:07:09 - COM1 neotev\xF8"
                                                       "en",
                                                       "05/03/2016 14:07:10 - -1,-1"}));
  EXPECT_TRUE(view_.error_view_visible);
  EXPECT_EQ(desk_->active_page, 4);

  form_->Navrat_error1Click();
  EXPECT_EQ(desk_->active_page, 2);
  EXPECT_FALSE(view_.error_view_visible);

  form_->Button2Click();
  form_->Delete_obsah1Click();
  EXPECT_EQ(std::filesystem::file_size(folder_.File(kErrorLogName)), 0u);
  EXPECT_TRUE(view_.error_log.empty());
  EXPECT_TRUE(view_.error_view_visible);  // the view stays open, empty
  EXPECT_TRUE(asker_.boxes.empty());
}

TEST_F(MainFormTest, ErrorViewWithoutALogSaysSoAndStaysHidden) {
  std::filesystem::remove(kErrorLogName);
  const int page = desk_->active_page;
  form_->Button2Click();
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_EQ(asker_.boxes[0].text, Utf8ToCp1250("Soubor \"errorlog.txt\" nelze otevřít."));
  EXPECT_TRUE(view_.error_log.empty());
  EXPECT_FALSE(view_.error_view_visible);
  EXPECT_EQ(desk_->active_page, page);
}

TEST(ErrorLogLinesTest, LineEndsAreTakenOffWhateverTheirForm) {
  platform_testing::TempFolder folder;
  const std::string path = folder.File(kErrorLogName);
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},  // edited by hand: LF only, no end on the last line
      {"a\r\n\r\n", {"a", ""}},
      {"", {}},
  };
  for (const auto& [bytes, lines] : cases) {
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(ReadErrorLogLines(path), lines) << bytes;
  }
  EXPECT_FALSE(ReadErrorLogLines(folder.File("none.txt")).has_value());
}

// An empty command line detects the terminals again: T1's lamp goes to "port closed". That is
// the exchange a click starts here.
TEST_F(MainFormTest, AClickWhileTheLineIsBusyRunsOnceWhenItIsFree) {
  desk_->ShowLamp(0, tsMaster);
  {
    LineGuard exchange;
    form_->Button1Click("");
    loop_.DispatchPending();  // inside the exchange: held
    EXPECT_EQ(desk_->lamps[0], tsMaster);
  }
  loop_.DispatchPending();
  EXPECT_EQ(desk_->lamps[0], tsPortClosed);
  desk_->ShowLamp(0, tsMaster);
  loop_.DispatchPending();
  EXPECT_EQ(desk_->lamps[0], tsMaster);  // once
}

TEST_F(MainFormTest, AClickHeldForTheLineIsDroppedWithItsWindow) {
  desk_->ShowLamp(0, tsMaster);
  {
    LineGuard exchange;
    form_->SpeedButtonClick(3);
    form_->Button4Click();
    form_.reset();
  }
  loop_.DispatchPending();
  EXPECT_EQ(desk_->lamps[0], tsMaster);
}

TEST_F(MainFormTest, CommandFileDialogPutsTheWorkingDirectoryBack) {
  asker_.file_to_pick = "";  // cancelled
  form_->Button33Click();
  ASSERT_EQ(asker_.file_dialogs.size(), 1u);
  EXPECT_EQ(asker_.file_dialogs[0],
            Utf8ToCp1250("Soubory příkazů do terminálu.|") + folder_.Path() +
                Utf8ToCp1250("|Konfigurační soubory *.cfg|Bat soubory *.bat"));
  EXPECT_EQ(std::filesystem::current_path(), folder_.Path());
  EXPECT_FALSE(std::filesystem::exists(folder_.File("mavlon.sta")));  // nothing ran

  WatcherBusy = true;  // refused with a word before the dialog
  form_->Button33Click();
  EXPECT_EQ(asker_.file_dialogs.size(), 1u);
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_EQ(asker_.boxes[0].text,
            Utf8ToCp1250("Právě se zpracovávají požadavky; zkuste to prosím znovu."));
}

TEST_F(MainFormTest, PickedFolderGoesToPathDataAndACancelLeavesIt) {
  asker_.directory_to_pick =
      "/srv/j\xED"
      "delna";
  form_->Path_dataDblClick();
  EXPECT_EQ(asker_.directory_starts.at(0), folder_.Path());
  EXPECT_EQ(form_->EditedSettings()->Path_data, asker_.directory_to_pick);
  EXPECT_EQ(view_.path_data, asker_.directory_to_pick);

  asker_.directory_to_pick = "";
  form_->Path_dataDblClick();
  EXPECT_EQ(form_->EditedSettings()->Path_data,
            "/srv/j\xED"
            "delna");
}

TEST_F(MainFormTest, HidingWithoutATrayMinimisesInstead) {
  for (const bool tray : {true, false}) {
    view_.tray = tray;
    view_.minimised = false;
    desk_->window_visible = true;
    form_->Hide_windowClick();
    EXPECT_EQ(desk_->window_visible, !tray) << tray;
    EXPECT_EQ(view_.minimised, !tray) << tray;
  }
}

TEST_F(MainFormTest, TypingACommandMakesSendTheDefaultOnceForGood) {
  EXPECT_FALSE(form_->EnterSends());
  form_->Edit1Change();
  form_->Edit1Change();
  EXPECT_TRUE(form_->EnterSends());
  EXPECT_EQ(view_.send_made_default, 1);
}

// Every field of the table has a place of its own: a value written through one is read back
// through it and through no other (a row that names the wrong member or terminal shows here).
TEST(SettingFieldsTest, EachFieldWritesItsOwnPlace) {
  const auto fields = SettingFields();
  for (const SettingField& field : fields) {
    SettingsForm form;
    const SettingsForm untouched = form;
    SettingValue value;
    switch (field.kind) {
      case SettingKind::Edit:
        value = std::string("7\xE9");
        break;
      case SettingKind::CheckBox:
        value = !std::get<bool>(field.Value(form));
        break;
      case SettingKind::List:
        value = 5;
        break;
    }
    ASSERT_TRUE(field.Write(form, value)) << field.control;
    EXPECT_EQ(field.Value(form), value) << field.control;
    for (const SettingField& other : fields) {
      if (&other == &field) continue;
      EXPECT_EQ(other.Value(form), other.Value(untouched)) << field.control << " " << other.control;
    }
    EXPECT_EQ(SettingFieldNamed(field.control), &field);
    EXPECT_EQ(field.kind == SettingKind::List, field.entries != nullptr) << field.control;
  }
  EXPECT_EQ(SettingFieldNamed("Edit1"), nullptr);  // the command line is no setting
}

// An edit is in the form before its follow-up reads it; a value of another kind, or an edit
// with no core attached, writes nothing.
TEST_F(MainFormTest, AnEditedSettingIsWrittenThenItsFollowUpRuns) {
  const SettingField& delay = *SettingFieldNamed("Delay_add");
  const SettingField& lead = *SettingFieldNamed("Edit2");
  const SettingField& tail = *SettingFieldNamed("Edit3");
  SettingsForm& edited = *form_->EditedSettings();

  form_->SettingEdited(delay, 59);
  EXPECT_EQ(edited.Delay_add, 59);
  EXPECT_EQ(MasterWaitMs, 276);
  form_->SettingEdited(lead, std::string("70"));
  EXPECT_EQ(TxLeadUs, 70);
  form_->SettingEdited(tail, std::string("x"));
  EXPECT_EQ(edited.Edit3, "x");
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_NE(asker_.boxes[0].text.find("Edit3"), std::string::npos) << asker_.boxes[0].text;

  form_->SettingEdited(*SettingFieldNamed("Pripojen3"), true);
  EXPECT_TRUE(edited.Pripojen[2]);
  form_->SettingEdited(*SettingFieldNamed("Adr2"), std::string("12"));
  EXPECT_EQ(edited.Adr[1], "12");

  form_->SettingEdited(delay, std::string("30"));  // not a list's value
  EXPECT_EQ(edited.Delay_add, 59);
  form_->Detach();
  form_->SettingEdited(delay, 30);
  EXPECT_EQ(edited.Delay_add, 59);
  EXPECT_EQ(MasterWaitMs, 276);
  EXPECT_EQ(asker_.boxes.size(), 1u);
}

TEST_F(MainFormTest, TheCaptionChoosesTheMessageBoxIcon) {
  const std::pair<std::string, BoxIcon> cases[] = {
      {"*** Pozor ***", BoxIcon::Error},
      {"Pozor!", BoxIcon::Warning},
      {Utf8ToCp1250("Varování"), BoxIcon::Warning},
      {"Kalmira", BoxIcon::Information},
      {"", BoxIcon::Information},
  };
  for (const auto& [caption, icon] : cases) {
    asker_.boxes.clear();
    form_->MessageBox(caption, "text");
    ASSERT_EQ(asker_.boxes.size(), 1u) << caption;
    EXPECT_EQ(asker_.boxes[0].icon, icon) << caption;
    EXPECT_EQ(asker_.boxes[0].caption, caption);
    EXPECT_EQ(asker_.boxes[0].owner, BoxOwner::MainWindow);
  }
}

// The window activated shows the first page, but not when it comes back from a box of its own
// (the operator would lose the page the box was about).
TEST_F(MainFormTest, ActivationShowsTheFirstPageExceptOnTheReturnFromAnOwnBox) {
  asker_.during_message = [this] { form_->FormDeactivate(); };
  asker_.during_question = [this] { form_->FormDeactivate(); };
  desk_->active_page = 2;
  form_->MessageBox("Pozor!", "text");
  form_->FormActivate();
  EXPECT_EQ(desk_->active_page, 2);
  form_->BitBtn1Click();  // the restart question, answered No
  ASSERT_EQ(Questions().size(), 1u);
  form_->FormActivate();
  EXPECT_EQ(desk_->active_page, 2);

  form_->FormDeactivate();  // to another program
  form_->FormActivate();
  EXPECT_EQ(desk_->active_page, 0);
  desk_->active_page = 2;
  form_->FormActivate();  // from nowhere (the tray's "Zobrazit program")
  EXPECT_EQ(desk_->active_page, 0);
}

// Only a connected terminal's lamp is shown: a click on any other (or on no terminal) does
// nothing. T1 is connected, its port closed.
TEST_F(MainFormTest, OnlyAConnectedTerminalsLampTakesAClick) {
  desk_->balloons.clear();
  for (const int terminal : {1, 3, -1, 4}) {
    form_->TerminalIconClick(terminal);
    EXPECT_TRUE(desk_->balloons.empty()) << terminal;
    for (int k = 1; k < 4; ++k) EXPECT_EQ(desk_->lamps[k], -1) << terminal;
  }
  desk_->ShowLamp(0, tsMaster);
  form_->TerminalIconClick(0);
  ASSERT_EQ(desk_->balloons.size(), 1u);
  EXPECT_EQ(desk_->balloons[0].text.rfind("WDT: ", 0), 0u) << desk_->balloons[0].text;
  EXPECT_EQ(desk_->lamps[0], tsPortClosed);
}

}  // namespace
