/*
 * Passes the core's display calls on to the controls of the TForm1 it refers to. Result lines go
 * two ways, to the list on screen and to memo1_lines_, and the two are filled and cleared together
 * so that they stay in step. Panel, terminal and page numbers are checked here, and one out of
 * range is ignored. The cursor and the tray index last set are remembered, so that repeating a
 * value does nothing.
 */
#include "app/qt/qt_desk.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <algorithm>

#include "app/qt/lamps.h"
#include "app/qt/pictures.h"
#include "platform/cp1250.h"

namespace {

QString Text(const std::string& cp1250) {
  return QString::fromStdString(platform::Cp1250ToUtf8(cp1250));
}

constexpr int kItemHeight = 14;

}  // namespace

void QtDesk::ClearResults() {
  form_.Memo1->clear();
  form_.memo1_lines_.clear();
}

void QtDesk::AddResultLine(const std::string& line) {
  // The core's lines are kept as given: the result file is written from them, and a round
  // trip through the widget's text is not needed to get them back.
  form_.memo1_lines_.push_back(line);
  auto* item = new QListWidgetItem(Text(line));
  item->setSizeHint(QSize(0, kItemHeight));
  form_.Memo1->addItem(item);
}

void QtDesk::SetResultsVisible(bool visible) {
  form_.Memo1->setVisible(visible);
}

std::vector<std::string> QtDesk::ResultLines() const {
  return form_.memo1_lines_;
}

void QtDesk::SetStatusPanel(int panel, const std::string& text) {
  if (panel < 0 || panel >= TForm1::kStatusPanels) return;
  form_.StatusPanels[panel]->setText(Text(text));
  // The bar is repainted at once, as the batch runs on without returning to the event loop.
  form_.StatusPanels[panel]->repaint();
}

QString QtDesk::StatusPanelText(int panel) const {
  if (panel < 0 || panel >= TForm1::kStatusPanels) return {};
  return form_.StatusPanels[panel]->text();
}

// Qt stacks override cursors, so the stack is emptied before one is pushed; at most one is then in
// force, and Default leaves none.
void QtDesk::SetCursor(platform::Cursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  switch (cursor) {
    case platform::Cursor::Default:
      break;
    case platform::Cursor::AppStart:
      QApplication::setOverrideCursor(Qt::BusyCursor);
      break;
    case platform::Cursor::HourGlass:
      QApplication::setOverrideCursor(Qt::WaitCursor);
      break;
  }
}

void QtDesk::ShowMessage(const std::string& text) {
  form_.Form().Tell(text);
}

void QtDesk::MessageBox(const std::string& caption, const std::string& text) {
  form_.Form().MessageBox(caption, text);
}

// checkedId() is -1 while no button is checked; that counts as terminal 0.
int QtDesk::SelectedTerminal() const {
  return std::max(0, form_.Selekt->checkedId());
}

void QtDesk::SelectTerminal(int index) {
  if (index >= 0 && index < 4) form_.SelektItems[index]->setChecked(true);
}

void QtDesk::ShowLamp(int terminal, int state) {
  if (terminal >= 0 && terminal < 4) form_.StateLamps[terminal]->SetState(state);
}

// isHidden() is true only for a lamp hidden itself, so a shown lamp reports its state even while
// the whole window is hidden.
int QtDesk::LampState(int terminal) const {
  if (terminal < 0 || terminal >= 4 || form_.StateLamps[terminal]->isHidden()) return -1;
  return form_.StateLamps[terminal]->State();
}

// tray_index_ starts at 0, so a first call with 0 leaves the icon as it is.
void QtDesk::SetTrayIcon(int index) {
  if (index == tray_index_) return;
  tray_index_ = index;
  form_.StatusIcon1->setIcon(pictures::TrayIcon(index));
}

void QtDesk::ShowBalloon(const std::string& title, const std::string& text, int timeout_ms) {
  form_.StatusIcon1->showMessage(Text(title), Text(text), QSystemTrayIcon::Information, timeout_ms);
}

void QtDesk::ShowMainWindow() {
  form_.ShowWindowNow();
}

void QtDesk::HideMainWindow() {
  form_.hide();
}

void QtDesk::SetActivePage(int page) {
  if (page < 0 || page >= form_.PageControl1->count()) return;
  // A page whose tab is hidden, as the error view's can be, is made visible before it is selected.
  if (!form_.PageControl1->isTabVisible(page)) form_.SetErrorViewVisible(true);
  form_.PageControl1->setCurrentIndex(page);
}

void QtDesk::ShowWatchdog(int counter, bool watcher_busy) {
  // A counter outside 0..100 is held at the nearer end: 130 becomes 100, -5 becomes 0.
  form_.ProgressBar1->setValue(std::clamp(counter, 0, 100));
  form_.JvLED1->SetActive(!watcher_busy);
}
