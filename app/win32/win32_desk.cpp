/*
 * Turns the core's calls into window messages and shell calls on the controls and tray icon that
 * TForm1 holds. Texts arrive as CP1250 and are widened just before the wide call, while result
 * lines are also kept unconverted in the form. Lamp states, tray index, LED state and busy cursor
 * live in the form too, stored there before a repaint is asked for. An index out of range is
 * ignored by the setters; the readers answer it with an empty text or -1.
 */
#include "app/win32/win32_desk.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "app/win32/control_ids.h"
#include "app/win32/wide_text.h"

namespace id = control_id;

// The list box and memo1_lines_ are emptied together, so that an index means the same line in
// both.
void Win32Desk::ClearResults() {
  SendMessageW(form_.Control(id::Memo1), LB_RESETCONTENT, 0, 0);
  form_.memo1_lines_.clear();
}

void Win32Desk::AddResultLine(const std::string& line) {
  // The core's lines are kept as given: the result file is written from them.
  form_.memo1_lines_.push_back(line);
  const std::wstring text = wide_text::FromCp1250(line);
  SendMessageW(form_.Control(id::Memo1), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Win32Desk::SetResultsVisible(bool visible) {
  ShowWindow(form_.Control(id::Memo1), visible ? SW_SHOW : SW_HIDE);
}

std::vector<std::string> Win32Desk::ResultLines() const {
  return form_.memo1_lines_;
}

std::wstring Win32Desk::ResultLineShown(int index) const {
  const HWND memo = form_.Control(id::Memo1);
  const LRESULT length = SendMessageW(memo, LB_GETTEXTLEN, index, 0);
  // Tested before the cast below: LB_ERR is -1 and would become a huge size.
  if (length == LB_ERR) return {};
  // The length leaves out the closing zero, but LB_GETTEXT writes it: a line of 5 characters needs
  // 6, and the resize then drops the zero.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(memo, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

void Win32Desk::SetStatusPanel(int panel, const std::string& text) {
  if (panel < 0 || panel >= TForm1::kStatusPanels) return;
  const std::wstring wide = wide_text::FromCp1250(text);
  // The even panels are labels: no sunken border.
  const WPARAM where = static_cast<WPARAM>(panel) | (panel % 2 == 0 ? SBT_NOBORDERS : 0);
  // The low byte of `where` is the panel and the border flag lies above it: panel 2 goes as 2 with
  // SBT_NOBORDERS, panel 3 as plain 3.
  SendMessageW(form_.status_, SB_SETTEXTW, where, reinterpret_cast<LPARAM>(wide.c_str()));
  // The bar is repainted at once, as the batch runs on without returning to the event loop.
  UpdateWindow(form_.status_);
}

std::wstring Win32Desk::StatusPanelText(int panel) const {
  if (panel < 0 || panel >= TForm1::kStatusPanels) return {};
  // The low word is the text's length; the high word holds the drawing type, which is not 0 for
  // the borderless even panels.
  const LRESULT length = LOWORD(SendMessageW(form_.status_, SB_GETTEXTLENGTHW, panel, 0));
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(form_.status_, SB_GETTEXTW, panel, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

void Win32Desk::SetCursor(platform::Cursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  switch (cursor) {
    case platform::Cursor::Default:
      // Null stands for no busy cursor; the code below then shows the arrow.
      form_.busy_cursor_ = nullptr;
      break;
    case platform::Cursor::AppStart:
      form_.busy_cursor_ = LoadCursorW(nullptr, IDC_APPSTARTING);
      break;
    case platform::Cursor::HourGlass:
      form_.busy_cursor_ = LoadCursorW(nullptr, IDC_WAIT);
      break;
  }
  // At once where the mouse is over the window; elsewhere at its next move.
  POINT at;
  if (GetCursorPos(&at)) {
    const HWND under = WindowFromPoint(at);
    if (under == form_.window_ || IsChild(form_.window_, under)) {
      ::SetCursor(form_.busy_cursor_ != nullptr ? form_.busy_cursor_
                                                : LoadCursorW(nullptr, IDC_ARROW));
    }
  }
}

void Win32Desk::ShowMessage(const std::string& text) {
  form_.Form().Tell(text);
}

void Win32Desk::MessageBox(const std::string& caption, const std::string& text) {
  form_.Form().MessageBox(caption, text);
}

int Win32Desk::SelectedTerminal() const {
  for (int k = 0; k < 4; ++k) {
    // The ids of the four radio buttons must stay consecutive, as the button is found by adding k
    // to the first. With none checked the answer is terminal 0.
    if (SendMessageW(form_.Control(id::SelektT1 + k), BM_GETCHECK, 0, 0) == BST_CHECKED) return k;
  }
  return 0;
}

void Win32Desk::SelectTerminal(int index) {
  if (index < 0 || index >= 4) return;
  // Checks one button and clears the others from SelektT1 to SelektT4: index 2 checks SelektT1 +
  // 2.
  CheckRadioButton(form_.pages_[0], id::SelektT1, id::SelektT4, id::SelektT1 + index);
}

void Win32Desk::ShowLamp(int terminal, int state) {
  if (terminal < 0 || terminal >= 4) return;
  form_.lamp_states_[terminal] = state;
  const HWND lamp = form_.Control(id::StateLamp1 + terminal);
  // A lamp appears with its first state and is not hidden again here.
  ShowWindow(lamp, SW_SHOW);
  InvalidateRect(lamp, nullptr, TRUE);
}

int Win32Desk::LampState(int terminal) const {
  if (terminal < 0 || terminal >= 4) return -1;
  return form_.lamp_states_[terminal];
}

void Win32Desk::SetTrayIcon(int index) {
  if (index == form_.tray_index_ || index < 0 || index > 1) return;
  // Remembered even while there is no tray icon, so the form still knows which picture was asked
  // for last.
  form_.tray_index_ = index;
  if (!form_.tray_added_) return;
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = form_.window_;
  // The window and this number together name the icon to the shell, so both must match those it
  // was added with.
  icon.uID = 1;
  icon.uFlags = NIF_ICON;
  icon.hIcon = form_.tray_icons_[index];
  Shell_NotifyIconW(NIM_MODIFY, &icon);
}

void Win32Desk::ShowBalloon(const std::string& title, const std::string& text, int timeout_ms) {
  if (!form_.tray_added_) return;
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = form_.window_;
  icon.uID = 1;
  icon.uFlags = NIF_INFO;
  // Copies at most the field's size, closing zero included, so a longer title or text is cut
  // short.
  lstrcpynW(icon.szInfoTitle, wide_text::FromCp1250(title).c_str(), ARRAYSIZE(icon.szInfoTitle));
  lstrcpynW(icon.szInfo, wide_text::FromCp1250(text).c_str(), ARRAYSIZE(icon.szInfo));
  // The system keeps a balloon for at least its own minimum; the time asked for is passed on.
  icon.uTimeout = static_cast<UINT>(std::max(timeout_ms, 0));
  icon.dwInfoFlags = NIIF_INFO;
  Shell_NotifyIconW(NIM_MODIFY, &icon);
}

void Win32Desk::ShowMainWindow() {
  form_.ShowWindowNow();
}

void Win32Desk::HideMainWindow() {
  form_.HideWindow();
}

void Win32Desk::SetActivePage(int page) {
  if (page < 0 || page > 4) return;
  // Page 4 is the error view, which may be hidden: it is made visible before the switch to it.
  if (page == 4 && !form_.error_view_visible_) form_.SetErrorViewVisible(true);
  form_.ShowPage(page);
}

void Win32Desk::ShowWatchdog(int counter, bool watcher_busy) {
  // The counter is held within 0 to 100: 130 shows as 100, -5 as 0.
  SendMessageW(form_.Control(id::ProgressBar1), PBM_SETPOS, std::clamp(counter, 0, 100), 0);
  const bool active = !watcher_busy;
  // The LED is lit while the watcher is not busy, and is repainted only when that changes.
  if (active == form_.led_active_) return;
  form_.led_active_ = active;
  InvalidateRect(form_.Control(id::JvLED1), nullptr, TRUE);
}
