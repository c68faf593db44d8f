// The window driven through its real controls, over the real core, with a settings file and a
// working directory of its own. COM1 names a device that does not exist, so no test touches a
// serial port: T1 is connected but its port stays closed.
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <thread>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/kalmira_core.h"
#include "app/qt/asker.h"
#include "app/qt/qt_desk.h"
#include "app/qt/tform1.h"
#include "config/run_flags.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/main_loop.h"
#include "platform/testing/temp_folder.h"
#include "station/ini_file.h"
#include "station/terminal_table.h"

namespace {

using platform_testing::ReadWholeFile;

// The whole record as hex text, two digits to a byte, so byte n of the record starts at character
// 2n.
const char kDefaultRecord[] =
    "01000100000000000000000004000000C40900000400000006000000010001726571756573742E636667000000"
    "006F75747075742E747874000000000000000114000000";
const QString kExitQuestion =
    QStringLiteral("Opravdu si přeješ ukončit program?\nKomunikace bude ukončena!");

QString Text(const std::string& cp1250) {
  return QString::fromStdString(platform::Cp1250ToUtf8(cp1250));
}

// One box as shown. `question` tells a Yes/No prompt from a plain notice, which lets a test check
// that no prompt came up.
struct Box {
  QString caption;
  QString text;
  bool question;
};

// Answers in place of the operator: Yes/No from a script (No when it runs out), dialogs with
// the paths set beforehand; every box is kept as the operator reads it (the texts arrive as
// CP1250, the paths as the file system's bytes).
class ScriptedAsker : public Asker {
 public:
  void Inform(BoxOwner, const std::string& caption, const std::string& text, BoxIcon) override {
    boxes.push_back({Text(caption), Text(text), false});
  }
  // The box is recorded before the script is consulted, so it counts even when no answer is left.
  // Answers are used up from the front, one to a question.
  bool AskYesNo(BoxOwner, const std::string& caption, const std::string& text, BoxIcon) override {
    boxes.push_back({Text(caption), Text(text), true});
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::function<void()> during_pick;  // what happens while the dialog is open
  std::string PickFile(const std::string& title, const std::string& directory,
                       const std::vector<FileKind>& kinds) override {
    // Title, directory and filters are joined with "|" so that a test compares the whole dialog at
    // once. The directory is decoded as a file name, the other two from CP1250.
    file_dialogs.push_back(Text(title) + "|" + QFile::decodeName(directory.c_str()) + "|" +
                           Text(QtFileFilters(kinds)));
    // A dialog that wanders off: the window must put the working directory back.
    QDir::setCurrent(QDir::tempPath());
    // Runs after the directory has been changed and before the path is returned, as events would
    // while a real dialog is open.
    if (during_pick) during_pick();
    return QFile::encodeName(file_to_pick).toStdString();
  }
  // Unlike PickFile, the answer goes back as CP1250 and not in the file system's encoding.
  std::string PickDirectory(const std::string&) override {
    return platform::Utf8ToCp1250(directory_to_pick.toStdString());
  }

  std::vector<Box> boxes;
  std::deque<bool> answers;
  std::vector<QString> file_dialogs;
  QString file_to_pick;
  QString directory_to_pick;
};

// Each test gets a temporary folder as its working directory, so the log and status files it
// checks there are its own. SetUp only prepares the surroundings; the test calls Start itself. The
// run flags and working settings outlive a test, so they are reset both before and after it.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunFlags();
    ResetWorkingSettings();
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
    ini_path_ = folder_.File("kalmira.ini");
  }

  // The order matters: the form lets go of the core before the core is destroyed, the desk is
  // unregistered before it is destroyed, and it goes before the form it refers to. The working
  // directory is put back while the temporary folder still exists. The form is null if Start never
  // ran.
  void TearDown() override {
    if (form_) form_->Detach();
    core_.reset();
    platform::UseDesk(nullptr);
    desk_.reset();
    form_.reset();
    std::filesystem::current_path(previous_directory_);
    ResetRunFlags();
    ResetWorkingSettings();
  }

  // The start-up as the program runs it: window, desk, core, the core attached.
  void Start() {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the core reads it. Binary mode keeps the CR LF line ends as written.
    std::ofstream(ini_path_, std::ios::binary)
        << "[Porty]\r\nCOM1=" << folder_.File("no-such-tty") << "\r\n";
    form_ = std::make_unique<TForm1>(asker_);
    // A confirmed close is only counted, so the test can go on and check it.
    form_->SetCloseConfirmedHandler([this] { ++closes_confirmed_; });
    desk_ = std::make_unique<QtDesk>(*form_);
    platform::UseDesk(desk_.get());
    core_ = std::make_unique<KalmiraCore>(
        SettingsFile{ini_path_, SettingsFile::Origin::CommandLine}, loop_, true);
    form_->Attach(*core_);
    // Boxes shown during the start-up are set aside here, so that asker_.boxes holds just what the
    // test's own actions bring up.
    startup_boxes_ = asker_.boxes;
    asker_.boxes.clear();
  }

  // Looks a control up by its object name and type. A name not found is reported as a failure and
  // returned as null.
  template <class Widget>
  Widget* Find(const char* name) {
    auto* widget = form_->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Searching for the base class lets one helper press push buttons and tool buttons alike. As
  // with a real click, a disabled button does nothing.
  void Click(const char* button) { Find<QAbstractButton>(button)->click(); }
  QTabWidget* Tabs() { return Find<QTabWidget>("PageControl1"); }
  // Reads the file from disk again at each call, so it shows what was really saved; a missing file
  // or key gives an empty string.
  std::string Saved(const char* key) {
    const auto ini = IniFile::ReadFrom(ini_path_);
    return ini ? ini->Value("Konfigurace", key).value_or("") : "";
  }

  platform_testing::TempFolder folder_;
  std::filesystem::path previous_directory_;
  std::string ini_path_;
  platform::MainLoop loop_;
  // Declared before the form, which is given a reference to it: members are destroyed in reverse
  // order, so the asker outlives the form.
  ScriptedAsker asker_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<QtDesk> desk_;
  std::unique_ptr<KalmiraCore> core_;
  std::vector<Box> startup_boxes_;
  int closes_confirmed_ = 0;
};

TEST_F(WindowTest, FirstStartShowsTheDefaultsInTheControls) {
  Start();
  const std::pair<const char*, QString> edits[] = {
      {"Adr1", "1"},
      {"Adr2", "0"},
      {"Adr4", "0"},
      {"Radku1", "2500"},
      {"MxSn1", "4"},
      {"MxVec1", "6"},
      {"InSoubor", "request.cfg"},
      {"OutSoubor", "output.txt"},
      {"Edit2", "50"},
      {"Edit3", "6700"},
      {"Path_data", QString::fromStdString(folder_.Path())}};
  for (const auto& [name, text] : edits) EXPECT_EQ(Find<QLineEdit>(name)->text(), text) << name;
  const std::pair<const char*, QString> lists[] = {{"Port1", "COM1"},
                                                   {"Port3", "COM1"},
                                                   {"K_Baud1", "19200"},
                                                   {"Rep_write", "1"},
                                                   {"Delay_add", "80"}};
  for (const auto& [name, text] : lists)
    EXPECT_EQ(Find<QComboBox>(name)->currentText(), text) << name;
  EXPECT_EQ(Find<QComboBox>("Port2")->count(), 32);
  // The list goes in steps of 4 from 0: entry 59 is 59 × 4 = 236, and the default 80 is entry 20.
  EXPECT_EQ(Find<QComboBox>("Delay_add")->itemText(59), "236");
  const std::pair<const char*, bool> checks[] = {
      {"Pripojen1", true},    {"Pripojen2", false},         {"Mark1", false},
      {"CCode1", true},       {"DT_use1", false},           {"Kredit1", true},
      {"Priority_set", true}, {"Write_error_repeat", true}, {"Write_bin_output", true}};
  for (const auto& [name, on] : checks) EXPECT_EQ(Find<QCheckBox>(name)->isChecked(), on) << name;
  // The 80 selected in Delay_add plus a fixed 40.
  EXPECT_EQ(MasterWaitMs, 120);
  EXPECT_EQ(form_->windowTitle(), "Kalmira - komunikační program pro terminál ORVANE");
  EXPECT_EQ(Tabs()->count(), 5);
  EXPECT_FALSE(Tabs()->isTabVisible(4));
  EXPECT_TRUE(Find<QRadioButton>("SelektT1")->isChecked());
}

TEST_F(WindowTest, NoPortOpenWarnsShowsTheWindowAndAWhiteLamp) {
  Start();
  ASSERT_EQ(startup_boxes_.size(), 1u);
  EXPECT_EQ(startup_boxes_[0].caption, "Pozor!");
  EXPECT_EQ(startup_boxes_[0].text,
            "Neni otevřen žádný COM port\nje nutno provést konfiguraci portu!");
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(desk_->LampState(0), tsPortClosed);
  // The other three terminals are not connected, so their lamps were never given a state and stay
  // hidden.
  for (int k = 1; k < 4; ++k) EXPECT_EQ(desk_->LampState(k), -1) << "T" << k + 1;
}

// The answer script is empty, so the restart question is answered No and no close may follow.
TEST_F(WindowTest, FirstSaveWritesTheDefaultRecordAndAsksForARestart) {
  Start();
  Click("BitBtn5");
  EXPECT_EQ(Saved("Cfg_binary"), kDefaultRecord);
  EXPECT_EQ(Saved("Test_binary"), "320000002C1A0000");
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_EQ(asker_.boxes[0].caption, "Varování");
  EXPECT_EQ(asker_.boxes[0].text,
            "Nastavená konfigurace bude použita až po restartu programu!\nProvést restart "
            "programu ihned?");
  EXPECT_EQ(closes_confirmed_, 0);  // No: the program runs on
}

TEST_F(WindowTest, EditedControlsAreStoredAsTheRecordHoldsThem) {
  struct Case {
    const char* edit;
    QString text;
    size_t offset;
    std::string stored;  // hex, from `offset`
  };
  // Each case shows how a value is fitted to its place. 300 is 0x12C and only its low byte 2C is
  // kept; 1000 is 0x3E8 and is stored low byte first as E8030000. A name of 17 letters is cut to
  // its first 12 and followed by zeros, and one of exactly 12 is kept whole.
  const Case cases[] = {
      {"Adr1", "300", 0, "2C"},
      {"Adr3", "15", 6, "0F"},
      {"Radku1", "1000", 16, "E8030000"},
      {"InSoubor", "abcdefghijklmnopq", 31, "6162636465666768696A6B6C000000"},
      {"InSoubor", "abcdefghijkl", 31, "6162636465666768696A6B6C000000"},
  };
  Start();
  for (const Case& c : cases) {
    Find<QLineEdit>(c.edit)->setText(c.text);
    Click("BitBtn8");
    // Offsets count bytes and the saved text has two digits to a byte: offset 16 starts at
    // character 32. Just the bytes of this case are compared, as edits of earlier cases stay in
    // the record.
    EXPECT_EQ(Saved("Cfg_binary").substr(2 * c.offset, c.stored.size()), c.stored)
        << c.edit << " = " << c.text.toStdString();
  }
}

// Every setting of the form's table has its control here, of its kind, and an edit of the
// control reaches the core's form.
TEST_F(WindowTest, EverySettingsControlWritesItsFieldOfTheForm) {
  Start();
  // A reference to the core's live form, not a copy, so each check below sees the edit just made.
  const SettingsForm& edited = core_->GetStation().Form;
  for (const SettingField& field : SettingFields()) {
    const std::string name(field.control);
    SettingValue expected;
    switch (field.kind) {
      case SettingKind::Edit: {
        auto* edit = Find<QLineEdit>(name.c_str());
        ASSERT_NE(edit, nullptr);
        // The text 12 works for number fields and for plain text fields alike.
        edit->setText(QStringLiteral("12"));
        expected = std::string("12");
        break;
      }
      case SettingKind::CheckBox: {
        auto* box = Find<QCheckBox>(name.c_str());
        ASSERT_NE(box, nullptr);
        // Toggling changes the box whatever its default is, so the change is signalled in any
        // case.
        box->setChecked(!box->isChecked());
        expected = box->isChecked();
        break;
      }
      case SettingKind::List: {
        auto* list = Find<QComboBox>(name.c_str());
        ASSERT_NE(list, nullptr);
        // Selecting the entry already selected would signal nothing, so entry 3 is taken where 2
        // is current.
        list->setCurrentIndex(list->currentIndex() == 2 ? 3 : 2);
        expected = list->currentIndex();
        break;
      }
    }
    EXPECT_EQ(field.Value(edited), expected) << name;
  }
}

// The whole file is compared before and after, so a save that wrote some keys before meeting the
// bad address would be noticed.
TEST_F(WindowTest, NonIntegerAddressStopsTheSaveAndLeavesTheFileAsItWas) {
  Start();
  const std::string before = ReadWholeFile(ini_path_);
  Find<QLineEdit>("Adr1")->setText("1x");
  Click("BitBtn5");
  EXPECT_EQ(ReadWholeFile(ini_path_), before);
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_FALSE(asker_.boxes[0].question);  // no restart prompt
  EXPECT_TRUE(asker_.boxes[0].text.contains("Adr1")) << asker_.boxes[0].text.toStdString();
}

TEST_F(WindowTest, DelayAddSetsTheMasterWait) {
  Start();
  // The wait is 4 × index + 40: index 0 gives 40, 59 gives 236 + 40 = 276, and 20 gives 80 + 40 =
  // 120.
  for (const auto& [index, wait] : {std::pair{0, 40}, {59, 276}, {20, 120}}) {
    Find<QComboBox>("Delay_add")->setCurrentIndex(index);
    EXPECT_EQ(MasterWaitMs, wait) << index;
  }
  EXPECT_TRUE(asker_.boxes.empty());
}

// setText() signals the change at once, so the working values follow each edit without any button
// being pressed. A text that is not a number brings up a box naming the edit and leaves the
// earlier value in force.
TEST_F(WindowTest, LineTimeEditsSetTheWorkingValuesOrSayWhyNot) {
  Start();
  Find<QLineEdit>("Edit2")->setText("70");
  EXPECT_EQ(TxLeadUs, 70);
  EXPECT_EQ(TxTailUs, 6700);
  EXPECT_TRUE(asker_.boxes.empty());

  Find<QLineEdit>("Edit2")->setText("abc");
  EXPECT_EQ(TxLeadUs, 70);
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_TRUE(asker_.boxes[0].text.contains("Edit2"));

  // A bad tail time: the lead time is taken, the tail time keeps its value.
  Find<QLineEdit>("Edit3")->setText("x");
  Find<QLineEdit>("Edit2")->setText("80");
  EXPECT_EQ(TxLeadUs, 80);
  EXPECT_EQ(TxTailUs, 6700);
  // Just the newest box is looked at, since the edit of Edit3 may have brought up one of its own.
  EXPECT_TRUE(asker_.boxes.back().text.contains("Edit3"));
}

TEST_F(WindowTest, ErrorViewShowsTheLogGoesBackAndEmptiesIt) {
  Start();
  Click("BitBtn7");
  EXPECT_TRUE(Tabs()->isTabVisible(4));
  EXPECT_EQ(Tabs()->currentIndex(), 4);
  const QString shown = Find<QPlainTextEdit>("Memo2")->toPlainText();
  EXPECT_TRUE(shown.contains("- Start programu\n")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("COM1 neotevřen")) << shown.toStdString();  // CP1250 in the file
  // The log's CR LF line ends must reach the view as plain line feeds.
  EXPECT_FALSE(shown.contains('\r'));

  Click("Navrat_error1");
  // Going back leads to page 2 and hides the error tab again.
  EXPECT_EQ(Tabs()->currentIndex(), 2);
  EXPECT_FALSE(Tabs()->isTabVisible(4));

  // A log of months: the view opens at its newest line, scrolled to the bottom.
  {
    std::ofstream log(folder_.File("errorlog.txt"), std::ios::app | std::ios::binary);
    for (int i = 0; i < 2000; ++i) log << "01/01/2026 10:00:00 - line " << i << "\r\n";
  }
  // The scroll range is known only after the window has been shown and laid out, so the events are
  // processed before the view is opened again.
  form_->show();
  QCoreApplication::processEvents();
  Click("BitBtn7");
  auto* memo = Find<QPlainTextEdit>("Memo2");
  // The log ends with a line break; the cursor has to stand on the last line with text, not on an
  // empty one after it.
  EXPECT_EQ(memo->textCursor().block().text(), "01/01/2026 10:00:00 - line 1999");
  // Without this the next check would also pass for a view too short to scroll, where both values
  // are 0.
  EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
  EXPECT_EQ(Find<QPushButton>("Delete_obsah1")->text(), "Vymazat error-log");

  Click("Delete_obsah1");
  // The log is emptied, not removed: file_size() would throw for a missing file.
  EXPECT_EQ(std::filesystem::file_size(folder_.File("errorlog.txt")), 0u);
  EXPECT_TRUE(Find<QPlainTextEdit>("Memo2")->toPlainText().isEmpty());
  EXPECT_EQ(Tabs()->currentIndex(), 4);
  EXPECT_TRUE(asker_.boxes.empty());
}

// Five tabs share the fixed 600 pixels once the error view is open: every title stays whole.
TEST_F(WindowTest, EveryTabTitleIsWholeWithAndWithoutTheErrorView) {
  Start();
  form_->show();
  // The order counts: the error view is opened in the second pass and stays open for the step
  // after the loop.
  for (bool error_view : {false, true}) {
    if (error_view) Click("BitBtn7");
    // The bar's size hint is its visible tabs at their whole titles.
    EXPECT_LE(Tabs()->tabBar()->sizeHint().width(), Tabs()->width())
        << (error_view ? "with" : "without") << " the error view";
  }
  Click("Navrat_error1");  // four tabs again, with their icons
  EXPECT_FALSE(Tabs()->tabIcon(0).isNull());
}

TEST_F(WindowTest, ErrorViewWithoutALogSaysSoAndStaysHidden) {
  Start();
  // Removed after the start, because the start-up itself writes to the log.
  std::filesystem::remove(folder_.File("errorlog.txt"));
  Click("BitBtn7");
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_TRUE(asker_.boxes[0].text.contains("errorlog.txt"));
  EXPECT_FALSE(Tabs()->isTabVisible(4));
}

TEST_F(WindowTest, QuickButtonOnATerminalNotConnectedLeavesTheStatusFileAlone) {
  Start();
  Find<QRadioButton>("SelektT2")->click();
  // Terminals are counted from 0 here, so T2 is 1.
  ASSERT_EQ(desk_->SelectedTerminal(), 1);
  Click("SpeedButton3");
  EXPECT_FALSE(std::filesystem::exists(folder_.File("mavlon.sta")));
}

TEST_F(WindowTest, SendWithAnEmptyCommandLineDetectsAgain) {
  Start();
  // The start-up already left this lamp at tsPortClosed; without a different state set first, the
  // check below would pass even if nothing were detected.
  desk_->ShowLamp(0, tsMaster);  // what an earlier detection might have left
  Click("BitBtn4");
  EXPECT_EQ(desk_->LampState(0), tsPortClosed);
  EXPECT_EQ(desk_->LampState(1), -1);  // not connected: stays hidden
  EXPECT_FALSE(std::filesystem::exists(folder_.File("mavlon.sta")));
}

TEST_F(WindowTest, TypingACommandMakesEnterSend) {
  Start();
  EXPECT_FALSE(Find<QPushButton>("BitBtn4")->isDefault());
  Find<QLineEdit>("Edit1")->setText("S");
  EXPECT_TRUE(Find<QPushButton>("BitBtn4")->isDefault());
  Find<QLineEdit>("Edit1")->clear();
  // Emptying the line does not take the default away, so Enter still presses the button.
  EXPECT_TRUE(Find<QPushButton>("BitBtn4")->isDefault());
}

// Three ways to close must lead to the same question. The script is empty, so each is answered No,
// and the window has to be still visible afterwards, even after its own close(). It is visible
// from the start because no port could be opened.
TEST_F(WindowTest, EveryCloseRequestAsksAndNoKeepsTheProgramRunning) {
  Start();
  QAction* konec = Find<QAction>("Konec");
  const std::pair<const char*, std::function<void()>> requests[] = {
      {"tray menu Konec", [&] { konec->trigger(); }},
      {"button Ukončení programu", [&] { Click("BitBtn3"); }},
      {"window close", [&] { form_->close(); }},
  };
  for (const auto& [how, request] : requests) {
    asker_.boxes.clear();
    request();
    ASSERT_EQ(asker_.boxes.size(), 1u) << how;
    EXPECT_EQ(asker_.boxes[0].caption, "Pozor!") << how;
    EXPECT_EQ(asker_.boxes[0].text, kExitQuestion) << how;
    EXPECT_EQ(closes_confirmed_, 0) << how;
    EXPECT_TRUE(form_->isVisible()) << how;
  }
  // A single Yes is enough: the handler runs once and the count goes from 0 to 1.
  asker_.answers = {true};
  konec->trigger();
  EXPECT_EQ(closes_confirmed_, 1);
}

// Answers are taken in the order of the boxes, so Yes goes to the restart and No to the exit
// question. Agreeing to a restart alone must not close the program.
TEST_F(WindowTest, RestartPromptYesLeadsToTheExitQuestion) {
  Start();
  asker_.answers = {true, false};  // restart: Yes; exit: No
  Click("BitBtn5");
  ASSERT_EQ(asker_.boxes.size(), 2u);
  EXPECT_EQ(asker_.boxes[1].text, kExitQuestion);
  EXPECT_EQ(closes_confirmed_, 0);
}

TEST_F(WindowTest, CommandFileDialogRunsTheFileAndRestoresTheWorkingDirectory) {
  Start();
  // Creates an empty file: it can be opened, but has no command to run.
  std::ofstream(folder_.File("empty.cfg")).close();
  asker_.file_to_pick = QString::fromStdString(folder_.File("empty.cfg"));
  Click("BitBtn1");
  ASSERT_EQ(asker_.file_dialogs.size(), 1u);
  EXPECT_EQ(asker_.file_dialogs[0], "Soubory příkazů do terminálu.|" +
                                        QString::fromStdString(folder_.Path()) +
                                        "|Konfigurační soubory (*.cfg);;Bat soubory (*.bat)");
  // The asker moved to the temporary directory while the dialog was open, so this holds only if
  // the window moved back.
  EXPECT_EQ(std::filesystem::current_path(), folder_.Path());
  EXPECT_EQ(ReadWholeFile(folder_.File("mavlon.sta")), "0,0\r\n");  // a file without lines
}

// The command file and a busy watcher: refused with a word before the dialog, and a file picked
// while the watcher took a request (the dialog runs the event loop) waits for it, not lost.
TEST_F(WindowTest, CommandFileAndABusyWatcher) {
  Start();
  std::ofstream(folder_.File("empty.cfg")).close();
  asker_.file_to_pick = QString::fromStdString(folder_.File("empty.cfg"));
  // Set before the click, so the request is refused before a dialog opens; the empty dialog list
  // shows it.
  WatcherBusy = true;
  Click("BitBtn1");
  EXPECT_TRUE(asker_.file_dialogs.empty());
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_EQ(asker_.boxes[0].text, "Právě se zpracovávají požadavky; zkuste to prosím znovu.");

  std::thread watcher;
  // The watcher turns busy only once the dialog is open, after the first check has passed, and is
  // free again 50 ms later from another thread. The click therefore has to wait for it before the
  // file can run.
  asker_.during_pick = [&] {
    WatcherBusy = true;
    watcher = std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      WatcherBusy = false;
    });
  };
  WatcherBusy = false;
  Click("BitBtn1");
  // A thread still joinable when it is destroyed ends the whole process, so it is joined before
  // the result is checked.
  watcher.join();
  EXPECT_EQ(ReadWholeFile(folder_.File("mavlon.sta")), "0,0\r\n");  // it ran
}

TEST_F(WindowTest, DirectoryPickerPutsTheChosenFolderIntoPathData) {
  Start();
  asker_.directory_to_pick = QStringLiteral("/srv/jídelna");
  // The handler is called directly, without a mouse event on the edit.
  form_->Form().Path_dataDblClick();
  EXPECT_EQ(Find<QLineEdit>("Path_data")->text(), "/srv/jídelna");
  // The letter í is the single byte ED in CP1250. The literal is split after it because a hex
  // escape takes in all hex digits that follow, and the d and e of "delna" would be read as part
  // of it.
  EXPECT_EQ(core_->GetStation().Form.Path_data,
            "/srv/j\xED"
            "delna");  // CP1250
}

}  // namespace
