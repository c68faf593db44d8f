// Drives the running program's window from outside, the way the operator would, for the
// pictures of the Windows build (tools/screenshots-wine.sh). Each call does one step and ends:
//
//   window_driver wait SECONDS   waits until the main window exists
//   window_driver show           the tray icon's double click: the window comes up
//   window_driver tab N          clicks tab N (1..5)
//   window_driver errorlog       presses "Výpis error-log" on tab 3: the error view opens
//   window_driver tray-menu      the tray icon's right click: the tray menu opens
//   window_driver close-menu     closes an open menu
//   window_driver rect [menu]    prints the window's (or the open menu's) place on the screen as
//                                WxH+X+Y, ready for a crop
//
// Ends with 0 when the step was done, 1 when the window (or menu) is not there, 2 on a wrong
// call. Built with the same MinGW-w64 compiler as the program.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/win32/control_ids.h"

namespace {

constexpr wchar_t kWindowClass[] = L"KalmiraTForm1";
constexpr wchar_t kMenuClass[] = L"#32768";  // the class of every popup menu
constexpr UINT kTrayMessage = WM_APP + 1;    // the tray icon's callback message
constexpr DWORD kSendTimeoutMs = 5000;

HWND MainWindow() {
  return FindWindowW(kWindowClass, nullptr);
}

// Asks and waits, but never hangs on a window that has a box open.
bool Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, kSendTimeoutMs,
                             &result) != 0;
}

HWND Control(HWND main, int id) {
  const int page = control_id::PageOf(id);
  return page == 0 ? GetDlgItem(main, id) : GetDlgItem(GetDlgItem(main, page), id);
}

// A click on the tab, as the operator's: the tab control selects it and tells the window with
// its TCN_SELCHANGE, which the window answers by showing the tab's page. (A TCN_SELCHANGE sent
// from here would carry a pointer into this process, which Wine does not carry across.) The
// tab's place is asked into the program's own memory, where the control writes it.
bool SelectTab(HWND main, int tab) {
  const HWND tabs = GetDlgItem(main, control_id::PageControl1);
  if (tabs == nullptr) return false;
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  if (tab < 0 || tab >= count) {
    std::fprintf(stderr, "window_driver: the window has %d tabs\n", count);
    return false;
  }
  DWORD process_id = 0;
  GetWindowThreadProcessId(main, &process_id);
  const HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, process_id);
  if (process == nullptr) {
    std::fprintf(stderr, "window_driver: the program's memory is out of reach (%lu)\n",
                 GetLastError());
    return false;
  }
  RECT rect{};
  bool placed = false;
  void* remote = VirtualAllocEx(process, nullptr, sizeof rect, MEM_COMMIT, PAGE_READWRITE);
  if (remote != nullptr) {
    placed = Send(tabs, TCM_GETITEMRECT, tab, reinterpret_cast<LPARAM>(remote)) &&
             ReadProcessMemory(process, remote, &rect, sizeof rect, nullptr);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  if (!placed) {
    std::fprintf(stderr, "window_driver: the place of tab %d is unknown\n", tab + 1);
    return false;
  }
  const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  Send(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  Send(tabs, WM_LBUTTONUP, 0, at);
  if (SendMessageW(tabs, TCM_GETCURSEL, 0, 0) != tab) {
    std::fprintf(stderr, "window_driver: tab %d not selected\n", tab + 1);
    return false;
  }
  return true;
}

bool PrintRect(HWND window) {
  RECT rect;
  if (window == nullptr || !GetWindowRect(window, &rect)) return false;
  std::printf("%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left,
              rect.top);
  return true;
}

int Usage() {
  std::fputs(
      "usage: window_driver wait SECONDS | show | tab N | errorlog | tray-menu | close-menu |"
      " rect [menu]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const char* step = argv[1];
  if (std::strcmp(step, "wait") == 0) {
    if (argc != 3) return Usage();
    for (int tries = std::atoi(argv[2]) * 10; tries > 0; --tries) {
      if (MainWindow() != nullptr) return 0;
      Sleep(100);
    }
    return 1;
  }
  const HWND main = MainWindow();
  if (main == nullptr) {
    std::fputs("window_driver: the program's window is not there\n", stderr);
    return 1;
  }
  if (std::strcmp(step, "show") == 0) {
    return Send(main, kTrayMessage, 0, WM_LBUTTONDBLCLK) ? 0 : 1;
  }
  if (std::strcmp(step, "tab") == 0) {
    if (argc != 3) return Usage();
    return SelectTab(main, std::atoi(argv[2]) - 1) ? 0 : 1;
  }
  if (std::strcmp(step, "errorlog") == 0) {
    const HWND button = Control(main, control_id::BitBtn7);
    return button != nullptr && Send(button, BM_CLICK, 0, 0) ? 0 : 1;
  }
  if (std::strcmp(step, "tray-menu") == 0) {
    // The menu opens at the mouse: put it on the window, as the pictures show only the window.
    RECT rect;
    GetWindowRect(main, &rect);
    SetCursorPos(rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 3);
    // Posted: the menu's own loop runs inside the handler until the menu closes.
    if (!PostMessageW(main, kTrayMessage, 0, WM_RBUTTONUP)) return 1;
    for (int tries = 50; tries > 0; --tries) {
      const HWND menu = FindWindowW(kMenuClass, nullptr);
      if (menu != nullptr && IsWindowVisible(menu)) return 0;
      Sleep(100);
    }
    return 1;
  }
  if (std::strcmp(step, "close-menu") == 0) {
    return PostMessageW(main, WM_CANCELMODE, 0, 0) ? 0 : 1;
  }
  if (std::strcmp(step, "rect") == 0) {
    if (argc == 3 && std::strcmp(argv[2], "menu") == 0) {
      return PrintRect(FindWindowW(kMenuClass, nullptr)) ? 0 : 1;
    }
    return argc == 2 && PrintRect(main) ? 0 : 1;
  }
  return Usage();
}
