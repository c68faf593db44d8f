// The native window built for real (no core): every control where a test expects it, with its
// caption, and the wiring that does not need terminals: the desk's CP1250 edge, Enter on the
// command line, the close question, the tray, the error view, and the main loop served by
// window messages, also inside a modal loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/control_ids.h"
#include "app/win32/modal_loops.h"
#include "app/win32/tform1.h"
#include "app/win32/win32_asker.h"
#include "app/win32/win32_desk.h"
#include "config/texts.h"
#include "platform/desk.h"
#include "platform/main_loop.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace id = control_id;

struct Box {
  std::string caption;
  std::string text;
  // Tells a yes/no question (AskYesNo) from a plain notice (Inform).
  bool question;
};

// Takes the place of the real boxes: each call is recorded in `boxes` and returns at once, so no
// test waits for a click. Yes/no questions are answered from the front of `answers`.
class ScriptedAsker : public Asker {
 public:
  void Inform(BoxOwner, const std::string& caption, const std::string& text, BoxIcon) override {
    boxes.push_back({caption, text, false});
  }
  bool AskYesNo(BoxOwner, const std::string& caption, const std::string& text, BoxIcon) override {
    boxes.push_back({caption, text, true});
    // With nothing queued the answer is No, so a test has to queue a true for each question it
    // wants confirmed.
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::string PickFile(const std::string&, const std::string&,
                       const std::vector<FileKind>&) override {
    return {};
  }
  std::string PickDirectory(const std::string&) override { return {}; }

  std::vector<Box> boxes;
  std::deque<bool> answers;
};

// Pumps what the window has queued.
void Pump() {
  MSG message;
  // The null window handle takes in all windows of this thread; PeekMessageW returns at once when
  // the queue is empty, where GetMessageW would block.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Wine makes windows only with a display: without one (DISPLAY unset; Xvfb serves) these tests
// are skipped, not failed.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    try {
      window_ = std::make_unique<TForm1>(asker_);
    } catch (const std::exception& error) {
      // Leaves SetUp here: the test body does not run, but TearDown still does, with desk_ null.
      GTEST_SKIP() << error.what() << " (no display?)";
    }
    desk_ = std::make_unique<Win32Desk>(*window_);
    // UseDesk hands back the desk used before. TearDown restores it while desk_ still exists, so
    // the platform is not left with a pointer to a destroyed desk.
    previous_ = platform::UseDesk(desk_.get());
  }
  void TearDown() override {
    if (desk_) platform::UseDesk(previous_);
  }

  // A control of a page that was not shown yet is built first, as showing the page would.
  HWND Find(int control) const {
    // Page 0 stands for a control placed directly on the window. GetDlgItem searches direct
    // children only, so a control on a page has to be looked up through that page.
    const int page = id::PageOf(control);
    // BuildPage counts pages from 0, so TabSheet1 gives 0 and TabSheet3 gives 2, which needs
    // consecutive page ids. Tests call Find repeatedly for one page, so building a page twice has
    // to be harmless.
    if (page != 0) window_->BuildPage(page - id::TabSheet1);
    const HWND parent = page == 0 ? window_->Handle() : GetDlgItem(window_->Handle(), page);
    return GetDlgItem(parent, control);
  }
  std::wstring Caption(int control) const {
    // Longer texts are cut to 255 characters and the terminator. The array starts out empty, so a
    // failed read gives an empty caption.
    wchar_t text[256] = L"";
    GetWindowTextW(Find(control), text, 256);
    return text;
  }
  int TabCount() const {
    return static_cast<int>(SendMessageW(Find(id::PageControl1), TCM_GETITEMCOUNT, 0, 0));
  }

  // The order of these members matters: the window is built on the asker and the desk on the
  // window, and destruction runs the other way round.
  ScriptedAsker asker_;
  std::unique_ptr<TForm1> window_;
  std::unique_ptr<Win32Desk> desk_;
  platform::Desk* previous_ = nullptr;
};

TEST_F(WindowTest, HasEveryControlWithItsCaption) {
  struct Expected {
    int control;
    const wchar_t* caption;  // nullptr: not checked
  } const expected[] = {
      {id::PageControl1, nullptr},
      {id::StatusBar1, nullptr},
      {id::TabSheet1, L"Ovládání terminálu"},
      {id::TabSheet2, L"Konfigurace terminálů"},
      {id::TabSheet3, L"Servisní nastavení"},
      {id::TabSheet4, L"O programu"},
      {id::TabSheet5, L"Chybová hlášení"},
      {id::Terminaly1, nullptr},
      {id::Selekt, L"Terminál"},
      {id::SelektT1, L"T1"},
      {id::SelektT4, L"T4"},
      {id::StateLamp1, nullptr},
      {id::StateLamp4, nullptr},
      {id::Panel6, nullptr},
      {id::Label29, L"Příkazový řádek:"},
      {id::Edit1, L""},
      {id::BitBtn4, L"    Odeslat příkaz"},
      {id::BitBtn1, L"Příkazy ze souboru"},
      {id::BitBtn2, L"Schovat program"},
      {id::BitBtn3, L"Ukončení programu"},
      {id::SpeedButton1, L"00"},
      {id::SpeedButton2, L"11"},
      {id::SpeedButton3, L"S"},
      {id::SpeedButton4, L"Y"},
      {id::ProgressBar1, nullptr},
      {id::JvLED1, nullptr},
      {id::Label17, L"Výsledek operace s navoleným terminálem:"},
      {id::Memo1, nullptr},
      {id::Panel8, nullptr},
      {id::GroupBox1, L"Terminál 1"},
      {id::GroupBox4, L"Terminál 4"},
      {id::Adr1, nullptr},
      {id::Adr4, nullptr},
      {id::Port1, nullptr},
      {id::Port4, nullptr},
      {id::Pripojen1, L"Připojen"},
      {id::Pripojen4, L"Připojen"},
      {id::Panel1, nullptr},
      {id::K_Baud1, nullptr},
      {id::Mark1, L"Parita MARK"},
      {id::CCode1, L"Kódování"},
      {id::DT_use1, L"Používat DT"},
      {id::Kredit1, L"Kredit"},
      {id::Radku1, nullptr},
      {id::MxSn1, nullptr},
      {id::MxVec1, nullptr},
      {id::BitBtn5, L"Uložit CFG"},
      {id::Panel3, nullptr},
      {id::Rep_write, nullptr},
      {id::Write_error_repeat, L"Při neúspěšném opakování ukončit úlohu"},
      {id::Panel5, nullptr},
      {id::Priority_set, L"Priorita komunikace HIGH_PRIORITY"},
      {id::Delay_add, nullptr},
      {id::Panel2, nullptr},
      {id::InSoubor, nullptr},
      {id::OutSoubor, nullptr},
      {id::Path_data, nullptr},
      {id::Write_bin_output, L"Vytvářet výstupní soubor binarni.bin"},
      {id::Panel7, nullptr},
      {id::Edit2, L"50"},
      {id::Edit3, L"6700"},
      {id::BitBtn6, L"Nastavit čas"},
      {id::BitBtn7, L"Výpis error-log"},
      {id::BitBtn8, L"Uložit CFG"},
      {id::Label30, nullptr},
      {id::Label26, nullptr},
      {id::Image2, nullptr},
      {id::Memo2, nullptr},
      {id::Navrat_error1, L"Zpět"},
      {id::Delete_obsah1, L"Vymazat error-log"},
  };
  for (const Expected& e : expected) {
    // A missing control ends the test here, since its caption could not be read; a wrong caption
    // is only noted, and the loop goes on to the next control.
    ASSERT_NE(Find(e.control), nullptr) << "control " << e.control;
    if (e.caption != nullptr) {
      EXPECT_EQ(Caption(e.control), e.caption) << "control " << e.control;
    }
  }
}

TEST_F(WindowTest, StartsAsTheFormIsDesigned) {
  RECT client;
  GetClientRect(window_->Handle(), &client);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // The form is designed as 600 by 400 at 96 DPI; at 120 DPI the client area has to be 750 by 500.
  EXPECT_EQ(client.right, MulDiv(600, dpi, 96));
  EXPECT_EQ(client.bottom, MulDiv(400, dpi, 96));
  const LONG_PTR style = GetWindowLongPtrW(window_->Handle(), GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
  EXPECT_FALSE(IsWindowVisible(window_->Handle()));  // the tray shows it

  EXPECT_EQ(TabCount(), 4);  // the error view only when opened
  EXPECT_EQ(desk_->SelectedTerminal(), 0);
  EXPECT_EQ(SendMessageW(Find(id::Write_error_repeat), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(Find(id::Priority_set), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(Find(id::Write_bin_output), BM_GETCHECK, 0, 0), BST_CHECKED);
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(IsWindowVisible(Find(id::StateLamp1 + k)));

  // With no room given for the edges, SB_GETPARTS just returns the number of panels.
  EXPECT_EQ(SendMessageW(Find(id::StatusBar1), SB_GETPARTS, 0, 0), TForm1::kStatusPanels);
  EXPECT_EQ(desk_->StatusPanelText(0), L"Status:");
  EXPECT_EQ(desk_->StatusPanelText(2), L"Načteno:");
  EXPECT_EQ(desk_->StatusPanelText(8), L"Příkazy");
  EXPECT_EQ(desk_->StatusPanelText(9), L"0/0");

  // The menu exists as soon as the window is built; this test shows no tray icon.
  const HMENU menu = window_->TrayMenu();
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  // FALSE asks for the default item's command id instead of its position.
  EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), static_cast<UINT>(id::Show_window));
  // The third entry carries no command: its id is 0 and its text is not compared.
  const int items[4] = {id::Show_window, id::Hide_window, 0, id::Konec};
  const wchar_t* const texts[4] = {L"Zobrazit program", L"Schovat program", nullptr, L"Konec"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(GetMenuItemID(menu, k), static_cast<UINT>(items[k]));
    if (texts[k] == nullptr) continue;
    wchar_t text[64] = L"";
    GetMenuStringW(menu, k, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, texts[k]);
  }
}

TEST_F(WindowTest, DeskShowsCp1250AsTheOperatorReadsIt) {
  desk_->SetStatusPanel(1, "3,\x9A\xE8\xF8");  // "3,ščř"
  EXPECT_EQ(desk_->StatusPanelText(1), L"3,\x0161\x010D\x0159");
  desk_->AddResultLine(
      "P\xF8\xED"
      "kaz \x80");
  // The desk takes CP1250 bytes and the control shows UTF-16: F8 becomes U+0159, and 80 becomes
  // the euro sign U+20AC, which a Latin-1 conversion would miss. ResultLines below has to return
  // the original bytes unchanged.
  EXPECT_EQ(desk_->ResultLineShown(0), L"P\x0159\x00EDkaz \x20AC");
  EXPECT_EQ(desk_->ResultLines(), std::vector<std::string>{"P\xF8\xED"
                                                           "kaz \x80"});
  desk_->ClearResults();
  EXPECT_TRUE(desk_->ResultLines().empty());
  // Memo1 is a list box, and its own count is asked as well, so that the desk's record and what is
  // on screen are both known to be empty.
  EXPECT_EQ(SendMessageW(Find(id::Memo1), LB_GETCOUNT, 0, 0), 0);

  desk_->SelectTerminal(2);
  EXPECT_EQ(desk_->SelectedTerminal(), 2);
  // The desk counts lamps from 0, so lamp 1 is the control StateLamp2; the second argument is the
  // state.
  desk_->ShowLamp(1, 2);
  EXPECT_EQ(desk_->LampState(1), 2);
  EXPECT_TRUE(IsWindowVisible(Find(id::StateLamp2)) || !IsWindowVisible(window_->Handle()));
  // IsWindowVisible is false as long as a parent is hidden, as the main window is here. The lamp's
  // own WS_VISIBLE bit shows whether ShowLamp turned it on.
  EXPECT_TRUE(GetWindowLongPtrW(Find(id::StateLamp2), GWL_STYLE) & WS_VISIBLE);
  // A value beyond the bar's range stops at its end: 250 reads back as 100.
  desk_->ShowWatchdog(250, false);
  EXPECT_EQ(SendMessageW(Find(id::ProgressBar1), PBM_GETPOS, 0, 0), 100);
}

TEST_F(WindowTest, EnterSendsOnlyOnceTheCommandLineWasTypedInto) {
  // The dialog code sends DM_GETDEFID when Enter is pressed; 0 means there is no default button,
  // so Enter on an untouched form sends nothing to the line.
  EXPECT_EQ(SendMessageW(window_->Handle(), DM_GETDEFID, 0, 0), 0);
  // Setting the text stands in for typing: the change alone has to make BitBtn4 the default
  // button, in the answer to DM_GETDEFID and in its style.
  SetWindowTextW(Find(id::Edit1), L"S");
  EXPECT_EQ(SendMessageW(window_->Handle(), DM_GETDEFID, 0, 0),
            MAKELRESULT(id::BitBtn4, DC_HASDEFID));
  EXPECT_TRUE(GetWindowLongPtrW(Find(id::BitBtn4), GWL_STYLE) & BS_DEFPUSHBUTTON);
}

TEST_F(WindowTest, EveryCloseRequestAsksAndOnlyYesCloses) {
  int closed = 0;
  window_->SetCloseConfirmedHandler([&] { ++closed; });
  const std::string question = CzechText(TextId::ExitQuestion);
  // The close button, then "Konec" in the tray menu, then "Ukončení programu".
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  SendMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(id::Konec, 0), 0);
  // The first two requests found no queued answer and so were refused. Only this third one is
  // confirmed, which is why `closed` ends at 1 with three boxes recorded.
  asker_.answers = {true};
  // A button notifies its parent, here the page and not the main window, so this also checks that
  // the page passes the click on to the form.
  SendMessageW(Find(id::TabSheet1), WM_COMMAND, MAKEWPARAM(id::BitBtn3, BN_CLICKED),
               reinterpret_cast<LPARAM>(Find(id::BitBtn3)));
  ASSERT_EQ(asker_.boxes.size(), 3u);
  for (const Box& box : asker_.boxes) {
    EXPECT_TRUE(box.question);
    EXPECT_EQ(box.caption, CzechText(TextId::CaptionPozor));
    EXPECT_EQ(box.text, question);
  }
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(IsWindow(window_->Handle()));  // the program entry ends, not the window itself
}

TEST_F(WindowTest, TrayDoubleClickShowsAndTheMenuHides) {
  // Sent as the shell reports a tray event: the icon's id in wParam, the mouse message in lParam.
  SendMessageW(window_->Handle(), TForm1::kTrayMessage, 1, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(IsWindowVisible(window_->Handle()));
  SendMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(id::Hide_window, 0), 0);
  // Hidden to the tray where there is one, else minimised.
  EXPECT_TRUE(!IsWindowVisible(window_->Handle()) || IsIconic(window_->Handle()));
}

TEST_F(WindowTest, ErrorViewTabComesAndGoes) {
  // Pages count from 0, so 4 is the fifth page, the error view; selecting it is what adds its tab.
  desk_->SetActivePage(4);
  EXPECT_EQ(TabCount(), 5);
  EXPECT_EQ(desk_->ActivePage(), 4);
  // The desk's idea of the active page and the tab control's own selection are checked separately,
  // as the two have to agree.
  EXPECT_EQ(SendMessageW(Find(id::PageControl1), TCM_GETCURSEL, 0, 0), 4);
  SendMessageW(Find(id::TabSheet5), WM_COMMAND, MAKEWPARAM(id::Navrat_error1, BN_CLICKED),
               reinterpret_cast<LPARAM>(Find(id::Navrat_error1)));
  EXPECT_EQ(TabCount(), 4);
  // The way back leads to page 2, the service settings, although that page was not shown before in
  // this test.
  EXPECT_EQ(desk_->ActivePage(), 2);
  EXPECT_EQ(SendMessageW(Find(id::PageControl1), TCM_GETCURSEL, 0, 0), 2);
}

// Every setting of the form's table has its control, of its kind, on its page.
TEST_F(WindowTest, EverySettingHasItsControlOfItsKind) {
  for (const SettingField& field : SettingFields()) {
    // Named turns the control's name in the table into its id; 0 means that no control has that
    // name.
    const int control = id::Named(field.control);
    ASSERT_NE(control, 0) << field.control;
    const HWND window = Find(control);
    ASSERT_NE(window, nullptr) << field.control;
    wchar_t window_class[32] = L"";
    GetClassNameW(window, window_class, 32);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    switch (field.kind) {
      case SettingKind::Edit:
        EXPECT_STREQ(window_class, WC_EDITW) << field.control;
        break;
      case SettingKind::CheckBox:
        EXPECT_STREQ(window_class, WC_BUTTONW) << field.control;
        // The button type is a number in the low bits, not a set of flags: BS_CHECKBOX is 2 and
        // BS_AUTOCHECKBOX 3. It has to be masked out and compared whole.
        EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX) << field.control;
        break;
      case SettingKind::List:
        EXPECT_STREQ(window_class, WC_COMBOBOXW) << field.control;
        break;
    }
  }
}

// The window starts with its first page alone; another page is built when first shown, with
// what the window was told for it meanwhile (here the error view's lines).
TEST_F(WindowTest, APageIsBuiltWhenFirstShownWithWhatItWasToldMeanwhile) {
  // Looks the control up without Find, which would build the page and so spoil the check.
  const auto built = [this](int page, int control) {
    return GetDlgItem(GetDlgItem(window_->Handle(), page), control) != nullptr;
  };
  EXPECT_TRUE(built(id::TabSheet1, id::Memo1));
  EXPECT_FALSE(built(id::TabSheet2, id::K_Baud1));
  EXPECT_FALSE(built(id::TabSheet3, id::Rep_write));
  EXPECT_FALSE(built(id::TabSheet4, id::Label26));
  EXPECT_FALSE(built(id::TabSheet5, id::Memo2));

  platform_testing::TempFolder folder;
  // The stream is a temporary, closed at the end of this statement, so the log is complete on disk
  // before the form reads it. Binary mode keeps the line end as the two bytes given.
  std::ofstream(folder.File("errorlog.txt"), std::ios::binary)
      << "15/12/2026 10:00:00 - Start programu\r\n";
  const std::filesystem::path previous = std::filesystem::current_path();
  // The form finds the log in the current folder, so the test moves there for the one call and
  // back again before the temporary folder is removed.
  std::filesystem::current_path(folder.Path());
  window_->Form().Button2Click();  // the log's lines first, then its page is shown
  std::filesystem::current_path(previous);
  EXPECT_EQ(desk_->ActivePage(), 4);
  EXPECT_TRUE(built(id::TabSheet5, id::Memo2));
  // Caption goes through Find and would build the page itself, so it may come only after the check
  // that Button2Click has built it.
  EXPECT_NE(Caption(id::Memo2).find(L"Start programu"), std::wstring::npos);
  EXPECT_FALSE(built(id::TabSheet2, id::K_Baud1));
}

TEST(WindowMessages, EndTheLoopsWaitOnlyWhileWatched) {
  platform::MainLoop loop;
  // A message-only window is never shown; it just gives the posted message a target in this
  // thread's queue.
  const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_USER, 0, 0);
  // The message is already queued, yet the wait runs its full 30 milliseconds because window
  // messages are not watched yet.
  EXPECT_EQ(loop.Wait(-1, platform::Readiness::Input, 30), platform::WaitEnd::TimedOut);
  loop.WatchWindowMessages(true);
  // Seen already by no one: MWMO_INPUTAVAILABLE ends the wait for it all the same.
  EXPECT_EQ(loop.Wait(-1, platform::Readiness::Input, 5000), platform::WaitEnd::Events);
  // Empties the queue; a message left in it would end the next wait at once instead of letting it
  // time out.
  Pump();
  EXPECT_EQ(loop.Wait(-1, platform::Readiness::Input, 30), platform::WaitEnd::TimedOut);
  loop.WatchWindowMessages(false);
  DestroyWindow(window);
}

// A watcher's hand-over while a box is open: the box's loop knows window messages only.
TEST_F(WindowTest, HandOverIsServedInsideAModalLoop) {
  platform::MainLoop loop;
  modal_loops::Attach(window_->Handle(), &loop);
  // Sets the wake hook, so that work handed to the loop from another thread posts a message to the
  // window.
  modal_loops::Enter();
  bool ran = false;
  // The path under test: the thread's hand-over calls the hook, the posted message reaches the
  // window procedure through DispatchMessageW, and modal_loops::Handle has the loop run the
  // function on this thread.
  std::thread watcher([&] { loop.RunOnMainThread([&] { ran = true; }); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  MSG message;
  // What a modal loop does: wait for window messages, dispatch them; nothing of the main
  // loop's own. (Peek, not GetMessage: a test that fails must not block.)
  while (!ran && std::chrono::steady_clock::now() < give_up) {
    // The 100-millisecond limit lets the loop look at `give_up` again even if no message ever
    // comes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  // Leave comes before the detaching: Attach sets the depth to 0, after which Leave would return
  // early and a running window timer would not be stopped. Detaching also has to happen before the
  // local loop is destroyed.
  modal_loops::Leave();
  modal_loops::Attach(nullptr, nullptr);
  if (!ran) loop.Stop();  // frees the thread
  watcher.join();
  EXPECT_TRUE(ran);
}

TEST(FileFilter, ListsNameAndPatternOfEachKind) {
  const std::wstring filter = Win32FileFilter({{CzechText(TextId::CommandFileKindCfg), "*.cfg"},
                                               {CzechText(TextId::CommandFileKindBat), "*.bat"}});
  // The length is given because the text contains nulls, at which a plain conversion would stop.
  // It counts 20 + 1 + 5 + 1 for the first kind, 11 + 1 + 5 + 1 for the second and 1 for the null
  // that ends the list: 46.
  EXPECT_EQ(filter, std::wstring(L"Konfigurační soubory\0*.cfg\0Bat soubory\0*.bat\0\0", 46));
}

}  // namespace
