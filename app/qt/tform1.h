// The operator's main window on Qt: five tabs over a status bar of eleven panels and the tray
// icon with its menu. It draws and forwards: every event goes to the handlers of its MainForm
// (app/form), which decide what happens, and what they have it show comes back through the
// desk and the FormView. The settings controls are those of the form's table
// (app/form/settings_fields.h), named as it names them.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/form/asker.h"
#include "app/form/form_view.h"
#include "app/form/main_form.h"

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

class TForm1 : public QMainWindow, private FormView {
  Q_OBJECT
  friend class QtDesk;

 public:
  static constexpr int kStatusPanels = 11;

  explicit TForm1(Asker& asker, QWidget* parent = nullptr);
  ~TForm1() override;

  // The core after its construction: its settings into the controls, the handlers live.
  void Attach(KalmiraCore& core);
  // Before the core goes: the handlers do nothing from here on.
  void Detach() { form_.Detach(); }

  // The handlers behind the controls, under the names of the events they serve.
  MainForm& Form() { return form_; }

  // What a confirmed close does (the program entry quits the event loop).
  void SetCloseConfirmedHandler(std::function<void()> handler) {
    form_.SetCloseConfirmedHandler(std::move(handler));
  }
  // SIGTERM: the window closes without the question.
  void CloseWithoutQuestion() { form_.CloseWithoutQuestion(); }
  bool CloseConfirmed() const { return form_.CloseConfirmed(); }

  void ShowTrayIcon();
  QSystemTrayIcon* Tray() const { return StatusIcon1; }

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
  // Every settings control forwards its edits to the form (after the core's values are shown).
  void BindControlsToForm();
  // The settings control of `field`, found by its object name.
  template <typename Control>
  Control* SettingControl(const SettingField& field) const;
  // Visible, normal size, in front: the tray's "Zobrazit program" and the core's start-up.
  void ShowWindowNow();

  // FormView.
  void ShowSettings(const SettingsForm& form, const SettingsLists& lists) override;
  void ShowPathData(const std::string& text) override;
  void ShowBuildDate(const std::string& text) override;
  void MakeSendTheDefaultButton() override;
  void ShowErrorLog(const std::vector<std::string>& lines) override;
  void SetErrorViewVisible(bool visible) override;
  bool TrayAvailable() const override;
  void MinimiseWindow() override;

  MainForm form_;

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
