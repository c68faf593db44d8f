// The operator's main window: five tabs over a status bar of eleven panels, the tray icon with
// its menu, and the handlers that connect the controls to the core. The window owns no
// program state: the core (KalmiraCore, attached after the start-up has run) holds it, and
// the settings controls write straight into its SettingsForm as the operator edits them.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/window/asker.h"

class KalmiraCore;
class LedLamp;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;
class StateLamp;
struct Station;

class TForm1 : public QMainWindow {
  Q_OBJECT
  friend class QtDesk;

 public:
  static constexpr int kStatusPanels = 11;

  explicit TForm1(Asker& asker, QWidget* parent = nullptr);
  ~TForm1() override;

  // The core after its construction: its settings into the controls, the handlers live.
  void Attach(KalmiraCore& core);
  // Before the core goes: the handlers do nothing from here on.
  void Detach();

  // What a confirmed close does (the program entry quits the event loop).
  void SetCloseConfirmedHandler(std::function<void()> handler) {
    on_close_confirmed_ = std::move(handler);
  }
  // SIGTERM: the window closes without the question.
  void CloseWithoutQuestion();
  // Shows or hides the error view's tab (the fifth).
  void SetErrorViewVisible(bool visible);
  bool CloseConfirmed() const { return close_confirmed_; }

  void ShowTrayIcon();
  QSystemTrayIcon* Tray() const { return StatusIcon1; }

  // Handlers, named after the events they serve.
  void FormClose();
  void FormActivate();
  void Show_windowClick();
  void Hide_windowClick();
  void KonecClick() { FormClose(); }
  void BitBtn3Click() { FormClose(); }
  void Edit1Change();
  void Button1Click();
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
  void TerminalIconClick(int terminal);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControlTab(QWidget* page);
  void BuildTerminalConfigTab(QWidget* page);
  void BuildServiceTab(QWidget* page);
  void BuildAboutTab(QWidget* page);
  void BuildErrorTab(QWidget* page);
  void BuildStatusBar();
  void BuildTray();
  void ShowFormInControls();
  void BindControlsToForm();
  // Runs `action` now, or, while an exchange holds the line, once the line is free: an
  // operator's action never starts a second exchange inside a running one.
  void WhenLineFree(std::function<void()> action);
  // An exception in a handler is shown and the program runs on.
  void Guarded(const std::function<void()>& action);
  void Tell(const std::string& cp1250_text);
  Station* CurrentStation() const;

  Asker& asker_;
  KalmiraCore* core_ = nullptr;
  std::function<void()> on_close_confirmed_;
  bool close_confirmed_ = false;
  bool asking_close_ = false;
  bool enter_sends_ = false;

  QTabWidget* PageControl1 = nullptr;
  std::array<QWidget*, 5> TabSheets{};
  // Tab 1.
  QButtonGroup* Selekt = nullptr;
  std::array<QRadioButton*, 4> SelektItems{};
  std::array<StateLamp*, 4> StateLamps{};
  QLineEdit* Edit1 = nullptr;
  QPushButton* BitBtn4 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  LedLamp* JvLED1 = nullptr;
  QListWidget* Memo1 = nullptr;
  std::vector<std::string> memo1_lines_;  // CP1250, as the core gave them
  // Tab 2.
  std::array<QLineEdit*, 4> Adr{};
  std::array<QComboBox*, 4> Port{};
  std::array<QCheckBox*, 4> Pripojen{};
  QComboBox* K_Baud1 = nullptr;
  QCheckBox *Mark1 = nullptr, *CCode1 = nullptr, *DT_use1 = nullptr, *Kredit1 = nullptr;
  QLineEdit *Radku1 = nullptr, *MxSn1 = nullptr, *MxVec1 = nullptr;
  // Tab 3.
  QComboBox* Rep_write = nullptr;
  QCheckBox* Write_error_repeat = nullptr;
  QCheckBox* Priority_set = nullptr;
  QComboBox* Delay_add = nullptr;
  QLineEdit *InSoubor = nullptr, *OutSoubor = nullptr, *Path_data = nullptr;
  QCheckBox* Write_bin_output = nullptr;
  QLineEdit *Edit2 = nullptr, *Edit3 = nullptr;
  // Tab 4 and 5.
  QLabel* Label26 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  // Status bar, tray.
  std::array<QLabel*, kStatusPanels> StatusPanels{};
  QSystemTrayIcon* StatusIcon1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
};
