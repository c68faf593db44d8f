/*
 * Builds the program's main window from plain Win32 controls and turns window messages into calls
 * on form_, which is constructed with this window. The constructor makes the frame, the status
 * bar, the tab row and five empty pages; a page gets its controls when it is first shown, so
 * values handed over earlier are kept in members until then. Pages forward what their controls
 * report to the main window, where OnMessage and OnCommand sort it by control ID and notification
 * code. While code rather than the operator fills fields, the filling_ counter keeps those changes
 * from being reported as edits. Layout numbers are 96-dpi pixels and are scaled when a control is
 * made.
 */
#include "app/win32/tform1.h"

#include <commctrl.h>
#include <shellapi.h>

#include <stdexcept>

#include "app/win32/control_ids.h"
#include "app/win32/modal_loops.h"
#include "app/win32/resource_ids.h"
#include "app/win32/wide_text.h"
#include "station/settings_store.h"

namespace id = control_id;

namespace {

// The window tests find the program's window by this class name, so a rename has to be made there
// too.
constexpr wchar_t kWindowClass[] = L"KalmiraTForm1";
constexpr wchar_t kPageClass[] = L"KalmiraTabSheet";
// Together with the window handle this number identifies the tray icon, so adding and deleting it
// must use the same pair.
constexpr UINT kTrayIconId = 1;
// Sizes from here down are for 96 dpi and go through Scaled before use, except where the system
// dictates the size; at 120 dpi the 600 becomes 750.
constexpr int kClientWidth = 600;
constexpr int kClientHeight = 400;
constexpr int kTabImageSize = 24;
constexpr int kLampSize = 32;
constexpr int kMemoItemHeight = 14;

// The index is the page number. The first four become tabs in the constructor, the fifth only when
// SetErrorViewVisible opens the error view.
const wchar_t* const kTabCaptions[5] = {L"Ovládání terminálu", L"Konfigurace terminálů",
                                        L"Servisní nastavení", L"O programu", L"Chybová hlášení"};

// The range is half open: with count 4 it accepts first to first + 3. It relies on the IDs of a
// control row being consecutive, as the builders also do when they add k to the first ID.
bool IsIn(int value, int first, int count) {
  return value >= first && value < first + count;
}

// The icon is loaded without LR_SHARED, so the caller owns it and must call DestroyIcon.
HICON LoadIconSized(HINSTANCE instance, int resource, int size) {
  return static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(resource), IMAGE_ICON, size, size, 0));
}

// Emptying the list first keeps a second filling from doubling the entries. It also drops the
// selection, so the caller selects again afterwards.
void Fill(HWND list, const std::vector<std::string>& entries) {
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& entry : entries) {
    const std::wstring text = wide_text::FromCp1250(entry);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

// An index the list cannot select leaves it without a selection.
void SelectIndex(HWND list, int index) {
  const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  // With five entries, index 4 is selected while 5 or -1 sends -1, which clears the selection.
  SendMessageW(list, CB_SETCURSEL, index >= 0 && index < count ? index : -1, 0);
}

// BM_SETCHECK does not raise BN_CLICKED, so a tick set here is not reported as an operator's
// click.
void Check(HWND box, bool on) {
  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Checked(HWND box) {
  return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace

// The order of the steps matters: the resolution and fonts come before any control, since Make
// uses both; the tooltip comes before the first page, whose controls register hints with it; and
// the status bar comes before the tab control, which takes the height left over.
TForm1::TForm1(Asker& asker) : form_(asker, *this), instance_(GetModuleHandleW(nullptr)) {
  // The tab, status bar, tooltip and progress bar classes must be registered before a window of
  // those classes can be created.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES |
                                                     ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // BuildErrorTab divides by dpi_, and Scaled would shrink everything to nothing with a zero, so a
  // useless answer falls back to 96.
  if (dpi_ <= 0) dpi_ = 96;

  // The window was laid out for an 8-point font; "MS Shell Dlg 2" is the system's dialog face
  // of that size. The result lists are fixed-pitch, Central European.
  const int eight_points = -MulDiv(8, dpi_, 72);
  // A negative height asks for the height of the characters without the internal leading. At 96
  // dpi, 8 points give 8 * 96 / 72 = 10.67, rounded to -11.
  font_ = CreateFontW(eight_points, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, L"MS Shell Dlg 2");
  bold_ = CreateFontW(eight_points, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, L"MS Shell Dlg 2");
  fixed_ = CreateFontW(eight_points, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, EASTEUROPE_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       FIXED_PITCH | FF_MODERN, L"Courier New");

  app_icon_ = LoadIconSized(instance_, KALMIRA_ICON_APP, GetSystemMetrics(SM_CXICON));
  app_icon_small_ = LoadIconSized(instance_, KALMIRA_ICON_APP, GetSystemMetrics(SM_CXSMICON));
  for (int k = 0; k < 2; ++k) {
    tray_icons_[k] =
        LoadIconSized(instance_, KALMIRA_ICON_TRAY0 + k, GetSystemMetrics(SM_CXSMICON));
  }
  lamps_.emplace(instance_, dpi_);
  // LR_CREATEDIBSECTION keeps the bitmap's own pixel format instead of converting it to the
  // screen's, so the alpha channel is still there when OnDrawItem blends the picture.
  about_picture_ = static_cast<HBITMAP>(LoadImageW(
      instance_, MAKEINTRESOURCEW(KALMIRA_BITMAP_ABOUT), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance_;
  window_class.hIcon = app_icon_;
  window_class.hIconSm = app_icon_small_;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Windows takes a system colour index plus one here, so that index 0 is not mistaken for no
  // brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);  // already there for a second window (the tests)
  // Pages share everything with the main class except the procedure, the icons and the name.
  WNDCLASSEXW page_class = window_class;
  page_class.lpfnWndProc = PageProc;
  page_class.hIcon = nullptr;
  page_class.hIconSm = nullptr;
  page_class.lpszClassName = kPageClass;
  RegisterClassExW(&page_class);

  // A fixed dialog frame: no resizing and no maximise button. Centred in the work area.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  // This style lets IsDialogMessageW step with Tab into child windows; the pages carry it too, or
  // their controls would be skipped.
  const DWORD ex_style = WS_EX_CONTROLPARENT;
  // The constants give the client area. AdjustWindowRectEx adds the frame and caption, so it must
  // get the same styles as the window itself.
  RECT frame{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Starting with the whole screen means the window is still centred if the work area cannot be
  // read.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The last argument reaches WindowProc in WM_NCCREATE. Messages already go to OnMessage during
  // this call, before the tab control, the status bar and the pages exist, so handlers must cope
  // with that.
  window_ =
      CreateWindowExW(ex_style, kWindowClass, L"Kalmira - komunikační program pro terminál ORVANE",
                      style, work.left + (work.right - work.left - width) / 2,
                      work.top + (work.bottom - work.top - height) / 2, width, height, nullptr,
                      nullptr, instance_, this);
  if (window_ == nullptr) throw std::runtime_error("the main window cannot be created");
  // The system assigns this number at run time, so it cannot be a case label and is compared in
  // the default branch of OnMessage.
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");

  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
  // Setting a maximum width is what makes a long hint wrap instead of running on in one line.
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scaled(400));

  BuildStatusBar();
  RECT client;
  GetClientRect(window_, &client);
  RECT bar;
  GetWindowRect(status_, &bar);
  tab_ = Make(-1, WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 0, id::PageControl1,
              font_);
  // These are real pixels measured from the window, so the control is moved directly; passing them
  // to Make would scale them a second time.
  MoveWindow(tab_, 0, 0, client.right, client.bottom - (bar.bottom - bar.top), FALSE);
  tab_images_ =
      ImageList_Create(Scaled(kTabImageSize), Scaled(kTabImageSize), ILC_COLOR32 | ILC_MASK, 5, 0);
  for (int page = 0; page < 5; ++page) {
    const HICON icon = LoadIconSized(instance_, KALMIRA_ICON_TAB0 + page, Scaled(kTabImageSize));
    // The image list keeps its own copy of the picture, so the icon can be destroyed straight
    // away.
    ImageList_AddIcon(tab_images_, icon);
    DestroyIcon(icon);
  }
  TabCtrl_SetImageList(tab_, tab_images_);
  // Tight padding: the five titles of an open error view share the 600 pixels without arrows.
  TabCtrl_SetPadding(tab_, Scaled(4), Scaled(4));
  for (int page = 0; page < 4; ++page) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<wchar_t*>(kTabCaptions[page]);
    item.iImage = page;
    TabCtrl_InsertItem(tab_, page, &item);
  }
  RECT display;
  GetClientRect(tab_, &display);
  // This cuts the tab row off the rectangle and leaves the area for the pages. The row's height
  // depends on the titles, pictures and padding, so those have to be set beforehand.
  TabCtrl_AdjustRect(tab_, FALSE, &display);
  for (int page = 0; page < 5; ++page) {
    // Pages are children of the main window, not of the tab control, so GetParent in PageProc
    // finds the window that holds the form pointer. Their IDs run on from TabSheet1, which Control
    // relies on. They start hidden and ShowPage reveals one.
    pages_[page] = CreateWindowExW(
        WS_EX_CONTROLPARENT, kPageClass, kTabCaptions[page], WS_CHILD | WS_CLIPSIBLINGS,
        display.left, display.top, display.right - display.left, display.bottom - display.top,
        window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id::TabSheet1 + page)), instance_,
        nullptr);
  }
  // The first page is built at once because it is the one shown at the start; it also holds the
  // send button that MakeSendTheDefaultButton needs.
  BuildPage(0);
  BuildTrayMenu();
  // The pages lie on the tab control, not under it.
  SetWindowPos(tab_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowPage(0);
}

TForm1::~TForm1() {
  // The shell knows the icon by the window handle, so it is removed while that handle is still
  // valid.
  if (tray_added_) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window_;
    icon.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &icon);
  }
  if (window_ != nullptr) {
    // DestroyWindow sends messages before it returns. With the pointer cleared, WindowProc passes
    // them to the default procedure instead of to an object being torn down.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  // The menu is not attached to a window, so destroying the window does not free it.
  if (PopupMenu1 != nullptr) DestroyMenu(PopupMenu1);
  // The tab control does not own its image list, and the controls used the fonts until they were
  // destroyed, so these are released only after the window is gone.
  if (tab_images_ != nullptr) ImageList_Destroy(tab_images_);
  for (HICON icon : tray_icons_) DestroyIcon(icon);
  DestroyIcon(app_icon_);
  DestroyIcon(app_icon_small_);
  DeleteObject(about_picture_);
  DeleteObject(font_);
  DeleteObject(bold_);
  DeleteObject(fixed_);
}

// At 96 dpi a value comes back unchanged; at 144 dpi 600 becomes 900. MulDiv rounds to the nearest
// pixel.
int TForm1::Scaled(int pixels) const {
  return MulDiv(pixels, dpi_, 96);
}

// A page of -1 puts the control directly on the main window. Position and size are in 96-dpi
// pixels, and a null font means the ordinary one. Controls are made visible, and the Tab key
// visits them in the order they are created, so moving a call changes the keyboard order.
HWND TForm1::Make(int page, const wchar_t* window_class, const wchar_t* text, DWORD style, int x,
                  int y, int width, int height, int control, HFONT font, DWORD ex_style) {
  const HWND parent = page < 0 ? window_ : pages_[page];
  const HWND made =
      CreateWindowExW(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, Scaled(x),
                      Scaled(y), Scaled(width), Scaled(height), parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(control)), instance_, nullptr);
  SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font : font_), FALSE);
  return made;
}

void TForm1::Hint(HWND control, const wchar_t* text) {
  TTTOOLINFOW tool{};
  // The structure size without its last field, which older common control libraries accept as
  // well.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // The tool is the control's own window, and TTF_SUBCLASS lets the tooltip watch its mouse
  // messages without the event loop relaying them. A static control needs SS_NOTIFY for this, as
  // it otherwise lets the mouse through to its parent.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(text);
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// PageOf gives 0 for a control that lies on the main window, otherwise the ID of its page. On a
// page that is not built yet the result is null.
HWND TForm1::Control(int control) const {
  const int page = id::PageOf(control);
  return page == 0 ? GetDlgItem(window_, control)
                   : GetDlgItem(pages_[page - id::TabSheet1], control);
}

std::string TForm1::EditText(int control) const {
  const HWND edit = Control(control);
  const int length = GetWindowTextLengthW(edit);
  // The extra character is room for the terminator GetWindowTextW writes; resize then cuts it off.
  // An empty field gives an empty string, and a character that has no CP1250 byte comes out as a
  // question mark.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return wide_text::ToCp1250(text);
}

// Setting the text of a single-line field raises EN_CHANGE just as typing does, so a caller whose
// text must not count as an edit raises filling_ first.
void TForm1::SetEditText(int control, const std::string& cp1250) {
  SetWindowTextW(Control(control), wide_text::FromCp1250(cp1250).c_str());
}

// Panels: an etched frame under the controls that lie in them.
void TForm1::BuildControlTab() {
  Make(0, WC_STATICW, L"", SS_ETCHEDFRAME, 1, 3, 218, 103, id::Terminaly1);
  Make(0, WC_BUTTONW, L"Terminál", BS_GROUPBOX, 3, 3, 214, 40, id::Selekt, bold_);
  // WS_GROUP on T1 opens the radio group, and the group ends at the next control with that style,
  // the command line Edit1. Without either mark, choosing one terminal would not reliably release
  // the others.
  for (int k = 0; k < 4; ++k) {
    const wchar_t* names[4] = {L"T1", L"T2", L"T3", L"T4"};
    Make(0, WC_BUTTONW, names[k], BS_AUTORADIOBUTTON | WS_TABSTOP | (k == 0 ? WS_GROUP : 0),
         12 + 50 * k, 19, 44, 18, id::SelektT1 + k, bold_);
  }
  CheckRadioButton(pages_[0], id::SelektT1, id::SelektT4, id::SelektT1);
  for (int k = 0; k < 4; ++k) {
    // Hidden until the terminal's first state.
    const HWND lamp = Make(0, WC_STATICW, L"", SS_OWNERDRAW | SS_NOTIFY, 11 + 55 * k, 46, kLampSize,
                           kLampSize, id::StateLamp1 + k);
    // Make creates controls visible, so hiding one is a separate step. SS_NOTIFY above is what
    // makes a click on the lamp arrive as STN_CLICKED.
    ShowWindow(lamp, SW_HIDE);
  }

  // The panel's corner; the controls inside it are placed relative to px and py, so the whole
  // group moves by changing these two.
  const int px = 225, py = 3;  // Panel6
  Make(0, WC_STATICW, L"", SS_ETCHEDFRAME, px, py, 368, 139, id::Panel6);
  Make(0, WC_STATICW, L"Příkazový řádek:", SS_LEFT, px + 10, py + 15, 150, 16, id::Label29, bold_);
  Make(0, WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, px + 10, py + 34, 183, 21,
       id::Edit1, nullptr, WS_EX_CLIENTEDGE);
  Make(0, WC_BUTTONW, L"    Odeslat příkaz", BS_PUSHBUTTON | WS_TABSTOP, px + 10, py + 61, 150, 38,
       id::BitBtn4, bold_);
  Make(0, WC_BUTTONW, L"Příkazy ze souboru", BS_PUSHBUTTON | WS_TABSTOP, px + 199, py + 13, 150, 38,
       id::BitBtn1, bold_);
  Make(0, WC_BUTTONW, L"Schovat program", BS_PUSHBUTTON | WS_TABSTOP, px + 199, py + 57, 150, 38,
       id::BitBtn2, bold_);
  Make(0, WC_BUTTONW, L"Ukončení programu", BS_PUSHBUTTON | WS_TABSTOP, px + 200, py + 97, 150, 38,
       id::BitBtn3, bold_);
  // The order is tied to the IDs: OnCommand passes on the position counted from 1, so S, the
  // third, is SpeedButton3 and reports 3.
  static const wchar_t* const kQuick[4][2] = {
      {L"00", L"příkaz O00"}, {L"11", L"Příkaz O11"}, {L"S", L"Příkaz S"}, {L"Y", L"Příkaz Y"}};
  static const int kQuickLeft[4] = {10, 49, 86, 123};
  for (int b = 0; b < 4; ++b) {
    // Owner-drawn: blue bold captions.
    const HWND quick = Make(0, WC_BUTTONW, kQuick[b][0], BS_OWNERDRAW | WS_TABSTOP,
                            px + kQuickLeft[b], py + 104, 23, 22, id::SpeedButton1 + b, bold_);
    Hint(quick, kQuick[b][1]);
  }
  const HWND bar = Make(0, PROGRESS_CLASSW, L"", PBS_VERTICAL | PBS_SMOOTH, px + 164, py + 61, 17,
                        49, id::ProgressBar1);
  SendMessageW(bar, PBM_SETRANGE32, 0, 100);
  SendMessageW(bar, PBM_SETPOS, 0, 0);
  Hint(bar, L"WDT thread");
  Hint(Make(0, WC_STATICW, L"", SS_OWNERDRAW | SS_NOTIFY, px + 164, py + 113, 17, 17, id::JvLED1),
       L"Pracuji!!!");

  Make(0, WC_STATICW, L"Výsledek operace s navoleným terminálem:", SS_LEFTNOWORDWRAP, 2, 128, 300,
       16, id::Label17);
  // Despite its name this is a list box, one item per result line, and the window tests read it
  // with list box messages. LBS_NOINTEGRALHEIGHT keeps the given height instead of trimming it to
  // whole lines.
  const HWND memo =
      Make(0, WC_LISTBOXW, L"", WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP, 0, 145,
           592, 188, id::Memo1, fixed_, WS_EX_CLIENTEDGE);
  SendMessageW(memo, LB_SETITEMHEIGHT, 0, Scaled(kMemoItemHeight));
  // A list box does not measure its lines, so the width to scroll over has to be stated; the
  // horizontal bar appears because 1200 is wider than the 592 of the list.
  SendMessageW(memo, LB_SETHORIZONTALEXTENT, Scaled(1200), 0);
}

void TForm1::BuildTerminalConfigTab() {
  Make(1, WC_STATICW, L"", SS_ETCHEDFRAME, 4, 2, 566, 192, id::Panel8);
  for (int k = 0; k < 4; ++k) {
    // Rows are 46 apart, so the four boxes start at 6, 52, 98 and 144, and the last ends at 188,
    // inside the panel that reaches to 194.
    const int gx = 12, gy = 6 + 46 * k;
    // The longest caption is ten characters and a terminator, which fits the 16.
    wchar_t caption[16];
    wsprintfW(caption, L"Terminál %d", k + 1);
    Make(1, WC_BUTTONW, caption, BS_GROUPBOX, gx, gy, 550, 44, id::GroupBox1 + k);
    // Plain labels get ID 0 because nothing looks them up again.
    Make(1, WC_STATICW, L"Adresa", SS_LEFT, gx + 12, gy + 20, 40, 16, 0);
    Make(1, WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, gx + 56, gy + 16, 33, 21,
         id::Adr1 + k, nullptr, WS_EX_CLIENTEDGE);
    Make(1, WC_STATICW, L"Port", SS_LEFT, gx + 112, gy + 20, 28, 16, 0);
    // For a drop-down list the height covers the opened list, not the closed field.
    Make(1, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, gx + 142, gy + 16, 75,
         240, id::Port1 + k);
    Make(1, WC_BUTTONW, L"Připojen", BS_AUTOCHECKBOX | WS_TABSTOP, gx + 250, gy + 18, 120, 18,
         id::Pripojen1 + k);
  }
  Hint(Control(id::Adr1), L"Fyzická adresa terminálu (např. 1,2,15...)");
  Hint(Control(id::Port1), L"Komunikační port RS232 na počítači (COM1, COM2...)");
  Hint(Control(id::Pripojen1),
       L"Povolení komunikace s tímto terminálem, pokud není zatržen, tak nebude komunikovat.");

  const int y = 198;  // Panel1
  Make(1, WC_STATICW, L"", SS_ETCHEDFRAME, 4, y, 566, 121, id::Panel1);
  const wchar_t* const labels[4] = {L"Rychlost BAUD", L"Kapacita", L"Max. p. snidaní",
                                    L"Max. p. večeří"};
  for (int row = 0; row < 4; ++row) {
    Make(1, WC_STATICW, labels[row], SS_LEFT, 14, y + 12 + 26 * row, 100, 16, 0);
  }
  Hint(Make(1, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 120, y + 8,
            75, 200, id::K_Baud1),
       L"Rychlost komunikace");
  Hint(Make(1, WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP, 120, y + 34, 75, 21, id::Radku1, nullptr,
            WS_EX_CLIENTEDGE),
       L"Maximální počet lidí pro tento terminál");
  Make(1, WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP, 120, y + 60, 75, 21, id::MxSn1, nullptr,
       WS_EX_CLIENTEDGE);
  Make(1, WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP, 120, y + 86, 75, 21, id::MxVec1, nullptr,
       WS_EX_CLIENTEDGE);
  const wchar_t* const checks[4] = {L"Parita MARK", L"Kódování", L"Používat DT", L"Kredit"};
  // The captions must stay in the order of the IDs that follow Mark1, because the setting is found
  // from the ID, not from the text.
  for (int row = 0; row < 4; ++row) {
    Make(1, WC_BUTTONW, checks[row], BS_AUTOCHECKBOX | WS_TABSTOP, 230, y + 10 + 26 * row, 140, 18,
         id::Mark1 + row);
  }
  // This button and BitBtn8 on the service tab lead to the same handler in OnCommand.
  Make(1, WC_BUTTONW, L"Uložit CFG", BS_PUSHBUTTON | WS_TABSTOP, 404, y + 10, 150, 38, id::BitBtn5,
       bold_);
}

void TForm1::BuildServiceTab() {
  Make(2, WC_STATICW, L"", SS_ETCHEDFRAME, 4, 2, 566, 54, id::Panel3);
  Make(2, WC_STATICW, L"Max. počet pokusů pro zápis dat do terminálu:", SS_LEFTNOWORDWRAP, 12, 10,
       290, 16, 0);
  Make(2, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 306, 6, 45, 220,
       id::Rep_write);
  // The tick set here stays unless a settings field names this control and FillSettings puts its
  // value over it.
  Check(Make(2, WC_BUTTONW, L"Při neúspěšném opakování ukončit úlohu", BS_AUTOCHECKBOX | WS_TABSTOP,
             12, 32, 320, 18, id::Write_error_repeat),
        true);

  Make(2, WC_STATICW, L"", SS_ETCHEDFRAME, 4, 60, 566, 32, id::Panel5);
  Make(2, WC_STATICW, L"Prodloužení testu MASTER o (ms)", SS_LEFTNOWORDWRAP, 12, 68, 200, 16, 0);
  Make(2, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 216, 64, 55,
       220, id::Delay_add);
  Check(Make(2, WC_BUTTONW, L"Priorita komunikace HIGH_PRIORITY", BS_AUTOCHECKBOX | WS_TABSTOP, 300,
             67, 260, 18, id::Priority_set),
        true);

  Make(2, WC_STATICW, L"", SS_ETCHEDFRAME, 4, 96, 566, 108, id::Panel2);
  const wchar_t* const labels[3] = {L"Jméno souboru požadavků na terminál:",
                                    L"Jméno souboru výstupu z terminálu:",
                                    L"Cesta (PATH) pro souborové operace:"};
  const int edits[3] = {id::InSoubor, id::OutSoubor, id::Path_data};
  for (int row = 0; row < 3; ++row) {
    Make(2, WC_STATICW, labels[row], SS_LEFTNOWORDWRAP, 12, 106 + 26 * row, 240, 16, 0);
    Make(2, WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP | (row == 0 ? WS_GROUP : 0), 256,
         102 + 26 * row, 306, 21, edits[row], nullptr, WS_EX_CLIENTEDGE);
  }
  // The double click on Path_data opens the folder picker.
  SetWindowSubclass(Control(id::Path_data), PathDataProc, 0, reinterpret_cast<DWORD_PTR>(this));
  Check(Make(2, WC_BUTTONW, L"Vytvářet výstupní soubor binarni.bin", BS_AUTOCHECKBOX | WS_TABSTOP,
             12, 182, 320, 18, id::Write_bin_output),
        true);

  Make(2, WC_STATICW, L"", SS_ETCHEDFRAME, 4, 208, 566, 32, id::Panel7);
  Make(2, WC_STATICW, L"Konstanty pro vysílání a příjem", SS_LEFTNOWORDWRAP, 12, 216, 200, 16, 0);
  Make(2, WC_EDITW, L"50", ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, 216, 213, 60, 21, id::Edit2,
       nullptr, WS_EX_CLIENTEDGE);
  Make(2, WC_EDITW, L"6700", ES_AUTOHSCROLL | WS_TABSTOP, 282, 213, 60, 21, id::Edit3, nullptr,
       WS_EX_CLIENTEDGE);

  Make(2, WC_BUTTONW, L"Nastavit čas", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 12, 250, 150, 38,
       id::BitBtn6, bold_);
  Make(2, WC_BUTTONW, L"Výpis error-log", BS_PUSHBUTTON | WS_TABSTOP, 170, 250, 150, 38,
       id::BitBtn7, bold_);
  Make(2, WC_BUTTONW, L"Uložit CFG", BS_PUSHBUTTON | WS_TABSTOP, 328, 250, 150, 38, id::BitBtn8,
       bold_);
}

void TForm1::BuildAboutTab() {
  Make(3, WC_STATICW,
       L"Program KALMIRA 2015\n"
       L"\n"
       L"Program Kalmira je určen pro počítače s operačním systémem\n"
       L"®Windows XP,\n"
       L"®Windows 7,\n"
       L"®Windows 8,\n"
       L"®Windows 10",
       SS_LEFT | SS_NOPREFIX, 21, 30, 400, 110, id::Label30);
  // Made empty; BuildPage writes the build date into it right after this tab is built, and
  // OnMessage colours it grey.
  Make(3, WC_STATICW, L"", SS_CENTER | SS_NOPREFIX, 15, 295, 400, 16, id::Label26);
  Make(3, WC_STATICW, L"", SS_OWNERDRAW, 430, 12, 145, 311, id::Image2);
}

void TForm1::BuildErrorTab() {
  RECT page;
  GetClientRect(pages_[4], &page);
  // The page is measured in real pixels and converted back to 96-dpi units, because Make scales
  // again. At 144 dpi a page 900 wide gives 600, the field gets 592 and is created 888 wide.
  const int width = MulDiv(page.right, 96, dpi_);
  const int height = MulDiv(page.bottom, 96, dpi_);
  const HWND memo = Make(4, WC_EDITW, L"",
                         ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN |
                             WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
                         4, 4, width - 8, height - 46, id::Memo2, fixed_, WS_EX_CLIENTEDGE);
  SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);  // the log may be long
  Make(4, WC_BUTTONW, L"Zpět", BS_PUSHBUTTON | WS_TABSTOP, 4, height - 36, 100, 30,
       id::Navrat_error1);
  // Captioned for the operator by what it does (the control's own name said nothing to them).
  Make(4, WC_BUTTONW, L"Vymazat error-log", BS_PUSHBUTTON | WS_TABSTOP, 110, height - 36, 120, 30,
       id::Delete_obsah1);
}

void TForm1::BuildStatusBar() {
  status_ = Make(-1, STATUSCLASSNAMEW, L"", 0, 0, 0, 0, 0, id::StatusBar1);
  // A null entry marks a panel for a value, which stands right after its label. The empty text at
  // the end is a label without words that takes up the rest of the bar.
  static const wchar_t* const kLabels[kStatusPanels] = {
      L"Status:", nullptr,    L"Načteno:", nullptr, L"Opakování Tx:", nullptr, L"Opakování Rx:",
      nullptr,    L"Příkazy", nullptr,     L""};
  // The labels as wide as their texts, the values 44 pixels, the last panel the rest.
  int edges[kStatusPanels];
  const HDC dc = GetDC(status_);
  // The texts must be measured in the font the bar draws with. The previous font goes back before
  // the context is released.
  const HGDIOBJ old = SelectObject(dc, font_);
  int right = 0;
  for (int panel = 0; panel < kStatusPanels; ++panel) {
    int width = Scaled(44);
    if (kLabels[panel] != nullptr) {
      SIZE size{};
      GetTextExtentPoint32W(dc, kLabels[panel], lstrlenW(kLabels[panel]), &size);
      width = size.cx + Scaled(10);
    }
    right += width;
    // SB_SETPARTS takes right edges, not widths, so the widths are summed; -1 stretches the last
    // panel to the end of the bar.
    edges[panel] = panel == kStatusPanels - 1 ? -1 : right;
  }
  SelectObject(dc, old);
  ReleaseDC(status_, dc);
  SendMessageW(status_, SB_SETPARTS, kStatusPanels, reinterpret_cast<LPARAM>(edges));
  for (int panel = 0; panel < kStatusPanels; ++panel) {
    if (kLabels[panel] == nullptr) continue;
    // Labels are drawn without a border, which sets them apart from the value panels.
    SendMessageW(status_, SB_SETTEXTW, panel | SBT_NOBORDERS,
                 reinterpret_cast<LPARAM>(kLabels[panel]));
  }
  // Panel 9 is the value behind the label "Příkazy".
  SendMessageW(status_, SB_SETTEXTW, 9, reinterpret_cast<LPARAM>(L"0/0"));
  SendMessageW(status_, WM_SIZE, 0, 0);  // along the bottom of the window
}

// The commands arrive as WM_COMMAND at the main window. The default item does the same as a double
// click on the tray icon.
void TForm1::BuildTrayMenu() {
  PopupMenu1 = CreatePopupMenu();
  AppendMenuW(PopupMenu1, MF_STRING, id::Show_window, L"Zobrazit program");
  AppendMenuW(PopupMenu1, MF_STRING, id::Hide_window, L"Schovat program");
  AppendMenuW(PopupMenu1, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(PopupMenu1, MF_STRING, id::Konec, L"Konec");
  SetMenuDefaultItem(PopupMenu1, id::Show_window, FALSE);  // shown bold
}

void TForm1::AddTrayIcon() {
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window_;
  icon.uID = kTrayIconId;
  icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  icon.uCallbackMessage = kTrayMessage;
  icon.hIcon = tray_icons_[tray_index_];
  lstrcpynW(icon.szTip, L"Kalmira 2015", ARRAYSIZE(icon.szTip));
  // Adding can fail, for instance while the shell has no taskbar yet. The flag then stays false
  // and ShowTrayIcon tries again on its next call.
  tray_added_ = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
}

bool TForm1::ShowTrayIcon() {
  if (!tray_added_) AddTrayIcon();
  return tray_added_;
}

// The menu opens at the mouse pointer and belongs to the main window whichever window asked for
// it, so the argument is not used.
void TForm1::ShowTrayMenu(HWND) {
  POINT at;
  GetCursorPos(&at);
  // The menu closes when the operator clicks elsewhere only if the window is in front.
  SetForegroundWindow(window_);
  {
    // TrackPopupMenuEx runs a message loop of its own until the menu closes, and the scope covers
    // just that call.
    modal_loops::Scope modal;
    TrackPopupMenuEx(PopupMenu1, TPM_RIGHTBUTTON, at.x, at.y, window_, nullptr);
  }
  // An empty message makes the window leave the menu properly; without it the next menu may vanish
  // as soon as it opens.
  PostMessageW(window_, WM_NULL, 0, 0);
}

void TForm1::Attach(KalmiraCore& core) {
  form_.Attach(core);
}

// IsDialogMessageW provides Tab, the arrow keys and Enter. When it returns true it has already
// dispatched the message, so the event loop must not translate or dispatch it again.
bool TForm1::PreTranslate(MSG& message) {
  return window_ != nullptr && IsDialogMessageW(window_, &message) != FALSE;
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* form = static_cast<TForm1*>(create->lpCreateParams);
    // CreateWindowExW has not returned yet, but OnMessage already needs window_ for the default
    // procedure. Messages that come before WM_NCCREATE find no form pointer and take the default
    // path.
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return form->OnMessage(message, wparam, lparam);
}

// A page hands what its controls report to the main window, which serves them all.
LRESULT CALLBACK TForm1::PageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND main = GetParent(page);
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(main, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
      // The answer has to go back to the sender: for WM_CTLCOLORSTATIC it is the brush the control
      // paints its background with.
      return SendMessageW(main, message, wparam, lparam);
    case WM_CONTEXTMENU:
      // The two settings tabs carry the tray menu as their context menu.
      if (form != nullptr && (page == form->pages_[1] || page == form->pages_[2])) {
        form->ShowTrayMenu(page);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(page, message, wparam, lparam);
}

LRESULT CALLBACK TForm1::PathDataProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR, DWORD_PTR data) {
  // The double click is swallowed, so the field does not also select a word.
  if (message == WM_LBUTTONDBLCLK) {
    reinterpret_cast<TForm1*>(data)->form_.Path_dataDblClick();
    return 0;
  }
  // A subclass must be taken off before its window is gone; this is the last message the window
  // receives.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, PathDataProc, 0);
  return DefSubclassProc(edit, message, wparam, lparam);
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // modal_loops sees each message first, and one it handles goes no further.
  if (modal_loops::Handle(message, wparam)) return 0;
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // Only a tab change made by the operator sends TCN_SELCHANGE. TabCtrl_SetCurSel does not, so
      // ShowPage cannot call itself through here.
      if (header->hwndFrom == tab_ && header->code == TCN_SELCHANGE) OnTabChanged();
      return 0;
    }
    case WM_DRAWITEM:
      return OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)) ? TRUE : FALSE;
    case WM_CTLCOLORSTATIC:
      // Until the about tab is built Control returns null, which matches no sender. The brush
      // returned is the system's own and must not be deleted.
      if (reinterpret_cast<HWND>(lparam) == Control(id::Label26)) {
        const HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, RGB(0x80, 0x80, 0x80));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    // IsDialogMessageW asks this when Enter is pressed; 0 means the window names no default
    // button.
    case DM_GETDEFID:
      // Enter presses "Odeslat příkaz" once the command line has been typed into.
      return form_.EnterSends() ? MAKELRESULT(id::BitBtn4, DC_HASDEFID) : 0;
    case WM_SETCURSOR:
      // Child windows offer this message to their parent first, so returning TRUE keeps the busy
      // cursor over the controls as well.
      if (busy_cursor_ != nullptr) {
        SetCursor(busy_cursor_);
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        form_.FormDeactivate();
      } else if (HIWORD(wparam) == 0) {  // not while minimised
        form_.FormActivate();
      }
      break;
    // Dragging the window or opening its menu runs a message loop inside the default procedure.
    // Each Enter here must be matched by the Leave below.
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
      modal_loops::Enter();
      return 0;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
      modal_loops::Leave();
      return 0;
    case WM_CLOSE:
      // Every close request asks first; a confirmed close ends the event loop.
      if (!form_.CloseConfirmed()) form_.FormClose();
      return 0;
    // The session may end without a question. The work is done in WM_ENDSESSION, where a false
    // wparam means that the shutdown was called off.
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wparam != FALSE && session_end_) session_end_();
      return 0;
    case kTrayMessage:
      // The tray icon reports the mouse message in lparam, not in the message number.
      switch (LOWORD(lparam)) {
        case WM_LBUTTONDBLCLK:
          form_.Show_windowClick();
          break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          ShowTrayMenu(window_);
          break;
        default:
          break;
      }
      return 0;
    default:
      // The check for 0 matters: before registration, or if it failed, the number could be 0, and
      // the WM_NULL posted by ShowTrayMenu would then pass for a new taskbar.
      if (message == taskbar_created_ && taskbar_created_ != 0) {
        // Explorer started again: the icon is put back.
        tray_added_ = false;
        AddTrayIcon();
        return 0;
      }
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void TForm1::OnCommand(int control, int code) {
  switch (control) {
    case id::Show_window:
      form_.Show_windowClick();
      return;
    case id::Hide_window:
    case id::BitBtn2:
      // A menu choice counts whatever its code, while the button sends other notifications too and
      // must act only on a click.
      if (control == id::Hide_window || code == BN_CLICKED) form_.Hide_windowClick();
      return;
    case id::Konec:
      form_.KonecClick();
      return;
    default:
      break;
  }
  if (code == BN_CLICKED) {
    switch (control) {
      case id::BitBtn4:
        form_.Button1Click(EditText(id::Edit1));
        return;
      case id::BitBtn1:
        form_.Button33Click();
        return;
      case id::BitBtn3:
        form_.BitBtn3Click();
        return;
      case id::BitBtn5:
      case id::BitBtn8:
        form_.BitBtn1Click();
        return;
      case id::BitBtn6:
        form_.Button4Click();
        return;
      case id::BitBtn7:
        form_.Button2Click();
        return;
      case id::Navrat_error1:
        form_.Navrat_error1Click();
        return;
      case id::Delete_obsah1:
        form_.Delete_obsah1Click();
        return;
      default:
        break;
    }
    if (IsIn(control, id::SpeedButton1, 4)) {
      // Quick buttons are reported counting from 1, but the lamps below from 0.
      form_.SpeedButtonClick(control - id::SpeedButton1 + 1);
      return;
    }
  }
  if (code == STN_CLICKED && IsIn(control, id::StateLamp1, 4)) {
    form_.TerminalIconClick(control - id::StateLamp1);
    return;
  }
  // From here on come changes that code can cause as well. Button and lamp clicks were served
  // above, so they work even while fields are being filled.
  if (filling_ > 0) return;
  if (control == id::Edit1 && code == EN_CHANGE) {
    form_.Edit1Change();
    return;
  }
  SettingEdited(control, code);
}

void TForm1::SettingEdited(int control, int code) {
  // The setting is found through the control's name. Controls without a settings field are
  // ignored, and so are notifications other than the one that means a change for that kind.
  const SettingField* field = SettingFieldNamed(id::NameOf(control));
  if (field == nullptr) return;
  switch (field->kind) {
    case SettingKind::Edit:
      if (code == EN_CHANGE) form_.SettingEdited(*field, EditText(control));
      break;
    case SettingKind::CheckBox:
      // An automatic check box switches before it reports the click, so this already reads the new
      // state.
      if (code == BN_CLICKED) form_.SettingEdited(*field, Checked(Control(control)));
      break;
    case SettingKind::List:
      if (code == CBN_SELCHANGE) {
        const auto index = static_cast<int>(SendMessageW(Control(control), CB_GETCURSEL, 0, 0));
        form_.SettingEdited(*field, index);
      }
      break;
  }
}

bool TForm1::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const HDC dc = item.hDC;
  const RECT& box = item.rcItem;
  const int control = static_cast<int>(item.CtlID);
  if (IsIn(control, id::StateLamp1, 4)) {
    lamps_->PaintStateLamp(dc, box, lamp_states_[control - id::StateLamp1]);
    return true;
  }
  if (control == id::JvLED1) {
    LampPainter::PaintLed(dc, box, led_active_);
    return true;
  }
  if (IsIn(control, id::SpeedButton1, 4)) {
    RECT face = box;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    wchar_t caption[8] = L"";
    GetWindowTextW(item.hwndItem, caption, ARRAYSIZE(caption));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x00, 0x00, 0xFF));
    const HGDIOBJ old_font = SelectObject(dc, bold_);
    // Moving the caption by one pixel makes it sink together with the pressed button.
    if (pushed) OffsetRect(&face, 1, 1);
    DrawTextW(dc, caption, -1, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old_font);
    if ((item.itemState & ODS_FOCUS) != 0) {
      RECT focus = box;
      InflateRect(&focus, -3, -3);
      DrawFocusRect(dc, &focus);
    }
    return true;
  }
  if (control == id::Image2) {
    // The background comes first because the picture is blended over it. Without a picture the box
    // is left plain and still counts as drawn.
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    BITMAP picture{};
    if (about_picture_ == nullptr || GetObjectW(about_picture_, sizeof picture, &picture) == 0) {
      return true;
    }
    const HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(source, about_picture_);
    // The 255 leaves the overall strength unchanged, so only the alpha of each pixel decides;
    // AC_SRC_ALPHA expects colours already multiplied by it.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, source, 0, 0,
                  picture.bmWidth, picture.bmHeight, blend);
    // A bitmap still selected into a context cannot be deleted, so the old one goes back before
    // the context is destroyed.
    SelectObject(source, old);
    DeleteDC(source);
    return true;
  }
  return false;
}

void TForm1::BuildPage(int page) {
  if (page < 0 || page > 4 || built_[page]) return;
  // This is set before the building because ShowErrorLog, called below for the error page, does
  // nothing while the page counts as unbuilt.
  built_[page] = true;
  // A counter rather than a flag: FillSettings raises it to 2 and lowers it to 1, and edits stay
  // muted until this method is done.
  ++filling_;  // what is set here is no operator's edit
  switch (page) {
    case 0:
      BuildControlTab();
      break;
    case 1:
      BuildTerminalConfigTab();
      FillSettings(1);
      break;
    case 2:
      BuildServiceTab();
      FillSettings(2);
      break;
    case 3:
      BuildAboutTab();
      SetEditText(id::Label26, build_date_);
      break;
    default:
      BuildErrorTab();
      ShowErrorLog(error_log_);
      break;
  }
  --filling_;
}

int TForm1::TabOfPage(int page) const {
  return page;  // the error view is the last tab: the others keep their places
}

void TForm1::ShowPage(int page) {
  // TabCtrl_GetCurSel gives -1 when no tab is selected, and that is dropped here.
  if (page < 0 || page > 4) return;
  BuildPage(page);
  active_page_ = page;
  TabCtrl_SetCurSel(tab_, TabOfPage(page));
  for (int k = 0; k < 5; ++k) ShowWindow(pages_[k], k == page ? SW_SHOW : SW_HIDE);
}

void TForm1::OnTabChanged() {
  ShowPage(TabCtrl_GetCurSel(tab_));
}

void TForm1::ShowSettings(const SettingsForm& form, const SettingsLists& lists) {
  // Copies are kept because a settings page may not exist yet. BuildPage fills it from them when
  // it is first opened, while pages already built are refreshed at once.
  shown_form_ = form;
  shown_lists_ = lists;
  settings_shown_ = true;
  for (int page : {1, 2}) {
    if (built_[page]) FillSettings(page);
  }
}

void TForm1::FillSettings(int page) {
  if (!settings_shown_) return;
  ++filling_;  // what is set here is no operator's edit
  for (const SettingField& field : SettingFields()) {
    const int control = id::Named(field.control);
    // The fields of both settings pages are in one list, so those of the other page, whose
    // controls may not exist yet, are skipped.
    if (id::PageOf(control) != id::TabSheet1 + page) continue;
    const HWND window = Control(control);
    switch (field.kind) {
      case SettingKind::Edit:
        SetEditText(control, field.text.In(shown_form_));
        break;
      case SettingKind::CheckBox:
        Check(window, field.check.In(shown_form_));
        break;
      case SettingKind::List:
        // The entries must be in place before SelectIndex, which checks the index against their
        // count. The lists are thus filled only when settings have been shown and the page is
        // built, which the window tests wait for.
        Fill(window, shown_lists_.*field.entries);
        SelectIndex(window, field.selection.In(shown_form_));
        break;
    }
  }
  --filling_;
}

void TForm1::ShowPathData(const std::string& text) {
  // Stored as well as shown, so that building the page later, or filling it again, does not bring
  // back the previous path.
  shown_form_.Path_data = text;
  if (built_[2]) SetEditText(id::Path_data, text);
}

void TForm1::ShowBuildDate(const std::string& text) {
  build_date_ = text;
  if (built_[3]) SetEditText(id::Label26, text);
}

void TForm1::MakeSendTheDefaultButton() {
  // Only the look changes here, to the thick border of a default button. What Enter does is
  // decided by the answer to DM_GETDEFID.
  SendMessageW(Control(id::BitBtn4), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void TForm1::ShowErrorLog(const std::vector<std::string>& lines) {
  // BuildPage passes the stored lines themselves, and copying them onto themselves would be
  // needless. Lines that arrive before the page is built are kept for it.
  if (&lines != &error_log_) error_log_ = lines;
  if (!built_[4]) return;
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    // An edit control breaks lines only at this pair. It goes between the lines and not after the
    // last, so the final line in the view is the newest entry and not an empty one.
    if (i > 0) joined += "\r\n";
    joined += lines[i];
  }
  SetEditText(id::Memo2, joined);
  // The log grows for months: the view opens at its newest line.
  const HWND memo = Control(id::Memo2);
  // Even an empty field counts one line, so the index is never below 0; -1 would mean the line
  // with the caret.
  const LRESULT last_line = SendMessageW(memo, EM_LINEINDEX,
                                         SendMessageW(memo, EM_GETLINECOUNT, 0, 0) - 1, 0);
  SendMessageW(memo, EM_SETSEL, last_line, last_line);
  // Moving the caret does not scroll the view, so this is sent as well.
  SendMessageW(memo, WM_VSCROLL, SB_BOTTOM, 0);
}

// Five titles beside their pictures do not fit the fixed 600 pixels, so with the error view
// open the tabs carry their titles alone.
void TForm1::SetErrorViewVisible(bool visible) {
  // Without this, a second call to open the view would insert its tab twice.
  if (visible == error_view_visible_) return;
  error_view_visible_ = visible;
  if (visible) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<wchar_t*>(kTabCaptions[4]);
    item.iImage = -1;
    TabCtrl_InsertItem(tab_, 4, &item);
  } else {
    // The page is left before its tab disappears. The service tab takes its place, the one with
    // the button that lists the log.
    if (active_page_ == 4) ShowPage(2);
    TabCtrl_DeleteItem(tab_, 4);
  }
  // Without the image list the tabs keep no room for a picture.
  TabCtrl_SetImageList(tab_, visible ? nullptr : tab_images_);
  // Inserting or deleting a tab can leave the selection off the page on view, so it is set again.
  TabCtrl_SetCurSel(tab_, TabOfPage(active_page_));
}

bool TForm1::TrayAvailable() const {
  return tray_added_;
}

void TForm1::MinimiseWindow() {
  // The window is minimised without activating it, so this does not take the focus from another
  // program.
  ShowWindow(window_, SW_SHOWMINNOACTIVE);
}

void TForm1::ShowWindowNow() {
  // SW_SHOW would leave a minimised window minimised, so that case needs SW_RESTORE.
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window_);
}

void TForm1::HideWindow() {
  // A hidden window has no taskbar button either, so the operator's way back is the tray icon;
  // TrayAvailable tells whether it was added.
  ShowWindow(window_, SW_HIDE);
}
