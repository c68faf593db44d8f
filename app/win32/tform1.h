// The operator's main window, native on Windows: five tabs over a status bar of eleven panels,
// the tray icon with its menu. Like the Qt window it draws and forwards: every event goes to
// the handlers of its MainForm (app/form), which decide what happens, and what they have it
// show comes back through the desk (Win32Desk) and the FormView. The settings controls are
// those of the form's table (app/form/settings_fields.h). The controls carry the identifiers of
// control_ids.h, named as that table and the Qt window name them. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/form/asker.h"
#include "app/form/form_view.h"
#include "app/form/main_form.h"

// After the program's headers: windows.h defines names (NOPARITY, MessageBox, ...) that they use.
#include <windows.h>

#include <commctrl.h>

#include "app/win32/lamps.h"

class KalmiraCore;

class TForm1 : private FormView {
  friend class Win32Desk;

 public:
  static constexpr int kStatusPanels = 11;
  // The tray icon's callback message: lParam carries the mouse message (WM_LBUTTONDBLCLK ...).
  static constexpr UINT kTrayMessage = WM_APP + 1;

  // Builds the window, hidden, with the first page's controls, and the tray menu; the tray icon
  // comes with ShowTrayIcon. The other pages' controls (and their tooltips) are built when the
  // page is first shown: the window starts hidden in the tray, and a start-up that makes only
  // the first page is as quick as a bare window's. Throws std::runtime_error when the system
  // refuses the window.
  explicit TForm1(Asker& asker);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return window_; }
  HMENU TrayMenu() const { return PopupMenu1; }

  // The core after its construction: its settings into the controls, the handlers live.
  void Attach(KalmiraCore& core);
  // Before the core goes: the handlers do nothing from here on.
  void Detach() { form_.Detach(); }

  MainForm& Form() { return form_; }

  void SetCloseConfirmedHandler(std::function<void()> handler) {
    form_.SetCloseConfirmedHandler(std::move(handler));
  }
  void CloseWithoutQuestion() { form_.CloseWithoutQuestion(); }
  bool CloseConfirmed() const { return form_.CloseConfirmed(); }
  // The session ends (log-off, shutdown): the program entry ends in order, without the
  // question, before the window procedure returns (the system ends the process after it).
  void SetSessionEndHandler(std::function<void()> handler) { session_end_ = std::move(handler); }

  // The icon in the notification area; false when there is none (no shell).
  bool ShowTrayIcon();
  bool TrayShown() const { return tray_added_; }

  // Visible, normal size, in front: the tray's "Zobrazit program" and the core's start-up.
  void ShowWindowNow();
  void HideWindow();

  // Builds page 1..4's controls now (they are otherwise built when the page is first shown),
  // with what the window was told for them meanwhile.
  void BuildPage(int page);

  // Every window message of the thread goes through here: the keyboard's dialog navigation
  // (Tab, Enter on the default button), then the window procedures.
  bool PreTranslate(MSG& message);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PathDataProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR id, DWORD_PTR data);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnCommand(int id, int code);
  bool OnDrawItem(const DRAWITEMSTRUCT& item);
  void OnTabChanged();
  void ShowTrayMenu(HWND owner);
  void AddTrayIcon();

  void BuildControlTab();
  void BuildTerminalConfigTab();
  void BuildServiceTab();
  void BuildAboutTab();
  void BuildErrorTab();
  void BuildStatusBar();
  void BuildTrayMenu();
  // The settings controls of page 1 or 2 show what the window was last told.
  void FillSettings(int page);

  // A control on `page` (0..4) or the main window (-1); coordinates in 96-DPI pixels.
  HWND Make(int page, const wchar_t* window_class, const wchar_t* text, DWORD style, int x, int y,
            int width, int height, int id, HFONT font = nullptr, DWORD ex_style = 0);
  void Hint(HWND control, const wchar_t* text);
  int Scaled(int pixels) const;
  HWND Control(int id) const;
  std::string EditText(int id) const;
  void SetEditText(int id, const std::string& cp1250);
  void ShowPage(int page);
  int TabOfPage(int page) const;
  // A settings control reported a change: its field gets the control's value.
  void SettingEdited(int id, int code);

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
  std::function<void()> session_end_;

  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  HWND tab_ = nullptr;
  HWND status_ = nullptr;
  HWND tooltip_ = nullptr;
  std::array<HWND, 5> pages_{};
  HMENU PopupMenu1 = nullptr;
  int dpi_ = 96;
  HFONT font_ = nullptr, bold_ = nullptr, fixed_ = nullptr;
  HIMAGELIST tab_images_ = nullptr;
  std::array<HICON, 2> tray_icons_{};
  HICON app_icon_ = nullptr, app_icon_small_ = nullptr;
  HBITMAP about_picture_ = nullptr;
  std::optional<LampPainter> lamps_;

  // What the window was told for the pages not built yet, shown when they are.
  std::array<bool, 5> built_{};
  bool settings_shown_ = false;
  SettingsForm shown_form_;
  SettingsLists shown_lists_;
  std::string build_date_;
  std::vector<std::string> error_log_;

  int active_page_ = 0;
  bool error_view_visible_ = false;
  std::array<int, 4> lamp_states_{{-1, -1, -1, -1}};  // -1: hidden
  bool led_active_ = true;
  std::vector<std::string> memo1_lines_;  // CP1250, as the core gave them
  int filling_ = 0;                       // the window sets controls itself: no handlers
  bool tray_added_ = false;
  int tray_index_ = 0;
  UINT taskbar_created_ = 0;
  HCURSOR busy_cursor_ = nullptr;  // the desk's cursor while not the default
};
