#include "app/win32/win32_asker.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>

#include "app/win32/modal_loops.h"
#include "app/win32/wide_text.h"
#include "config/texts.h"

namespace {

// The common dialogs and COM are loaded when the operator first opens a dialog, from the system
// folder only: loaded with the program they would lengthen every start-up (comdlg32 brings the
// printing libraries with it, ole32 the RPC ones) for dialogs that are seldom opened.
template <typename Function>
Function* SystemFunction(const wchar_t* library, const char* name) {
  const HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  // Through void (*)(): the one function type GCC lets any other be cast to without a warning.
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The shell's folder picker (its new style) needs OLE on this thread: started once, for the
// rest of the program's life.
bool OleStarted() {
  static const bool started = [] {
    auto* start = SystemFunction<HRESULT WINAPI(LPVOID)>(L"ole32.dll", "OleInitialize");
    return start != nullptr && SUCCEEDED(start(nullptr));
  }();
  return started;
}

UINT IconFlag(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information:
      return MB_ICONINFORMATION;
    case BoxIcon::Warning:
      return MB_ICONWARNING;
    case BoxIcon::Error:
      return MB_ICONERROR;
    case BoxIcon::Question:
      return MB_ICONQUESTION;
  }
  return 0;
}

// The folder picker's state between its callbacks.
struct FolderPick {
  Win32Asker* asker;
  std::wstring start;
  std::wstring selected;  // the folder selected in the tree
  std::wstring created;   // a folder typed, confirmed and made
};

bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 2 && path[1] == L':') || (path.size() >= 2 && path[0] == L'\\');
}

int CALLBACK OnFolderPicker(HWND dialog, UINT message, LPARAM lparam, LPARAM data) {
  auto* pick = reinterpret_cast<FolderPick*>(data);
  switch (message) {
    case BFFM_INITIALIZED:
      if (!pick->start.empty()) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                     reinterpret_cast<LPARAM>(pick->start.c_str()));
      }
      break;
    case BFFM_SELCHANGED: {
      wchar_t path[MAX_PATH] = L"";
      if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lparam), path)) {
        pick->selected = path;
      }
      break;
    }
    case BFFM_VALIDATEFAILEDW: {
      // A folder typed that does not exist: made after a question, relative to the folder
      // selected when the name is not a full path.
      std::wstring typed = reinterpret_cast<const wchar_t*>(lparam);
      if (typed.empty()) return 1;
      if (!IsAbsolute(typed) && !pick->selected.empty()) {
        typed = pick->selected + (pick->selected.back() == L'\\' ? L"" : L"\\") + typed;
      }
      const std::string shown = wide_text::ToCp1250(typed);
      char question[1024];
      std::snprintf(question, sizeof question, CzechText(TextId::CreateFolderQuestion).c_str(),
                    shown.c_str());
      const std::wstring text = wide_text::FromCp1250(question);
      const std::wstring caption = wide_text::FromCp1250(CzechText(TextId::CaptionPotvrzeni));
      if (MessageBoxW(dialog, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return 1;  // the picker stays open
      }
      const int made = SHCreateDirectoryExW(dialog, typed.c_str(), nullptr);
      if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return 1;
      pick->created = typed;
      return 0;  // the picker closes with the new folder
    }
    default:
      break;
  }
  return 0;
}

}  // namespace

std::wstring Win32FileFilter(const std::vector<FileKind>& kinds) {
  std::wstring filter;
  for (const FileKind& kind : kinds) {
    filter += wide_text::FromCp1250(kind.name);
    filter.push_back(L'\0');
    filter += wide_text::FromCp1250(kind.pattern);
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  return filter;
}

int Win32Asker::Box(BoxOwner owner, const std::string& caption, const std::string& text,
                    UINT type) {
  const std::wstring wide_caption = wide_text::FromCp1250(caption);
  const std::wstring body = wide_text::FromCp1250(text);
  // A box of its own comes to the front: it may be the only thing the operator sees of a
  // program hidden in the tray.
  const HWND parent = owner == BoxOwner::MainWindow ? main_window_ : nullptr;
  if (parent == nullptr) type |= MB_SETFOREGROUND;
  modal_loops::Scope modal;
  return MessageBoxW(parent, body.c_str(), wide_caption.c_str(), type);
}

void Win32Asker::Inform(BoxOwner owner, const std::string& caption, const std::string& text,
                        BoxIcon icon) {
  Box(owner, caption, text, MB_OK | IconFlag(icon));
}

bool Win32Asker::AskYesNo(BoxOwner owner, const std::string& caption, const std::string& text,
                          BoxIcon icon) {
  return Box(owner, caption, text, MB_YESNO | IconFlag(icon)) == IDYES;
}

std::string Win32Asker::PickFile(const std::string& title, const std::string& directory,
                                 const std::vector<FileKind>& kinds) {
  const std::wstring wide_title = wide_text::FromCp1250(title);
  const std::wstring folder = wide_text::FromPath(directory);
  const std::wstring filter = Win32FileFilter(kinds);
  wchar_t file[MAX_PATH * 4] = L"";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = main_window_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof file / sizeof file[0];
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = wide_title.c_str();
  dialog.lpstrDefExt = L"cfg";
  // The working directory stays where it is: the error view reads errorlog.txt from there.
  dialog.Flags =
      OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  static auto* const open_dialog =
      SystemFunction<BOOL WINAPI(OPENFILENAMEW*)>(L"comdlg32.dll", "GetOpenFileNameW");
  if (open_dialog == nullptr) return {};
  modal_loops::Scope modal;
  if (!open_dialog(&dialog)) return {};
  return wide_text::ToPath(file);
}

std::string Win32Asker::PickDirectory(const std::string& start) {
  static auto* const free_memory =
      SystemFunction<void WINAPI(LPVOID)>(L"ole32.dll", "CoTaskMemFree");
  if (!OleStarted() || free_memory == nullptr) return {};
  FolderPick pick{this, wide_text::FromCp1250(start), {}, {}};
  wchar_t display[MAX_PATH] = L"";
  BROWSEINFOW browse{};
  browse.hwndOwner = main_window_;
  browse.pszDisplayName = display;
  // The new style has an edit line where a folder can be typed, and a button that makes one.
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_VALIDATE;
  browse.lpfn = OnFolderPicker;
  browse.lParam = reinterpret_cast<LPARAM>(&pick);
  modal_loops::Scope modal;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  std::wstring folder;
  if (chosen != nullptr) {
    wchar_t path[MAX_PATH] = L"";
    if (SHGetPathFromIDListW(chosen, path)) folder = path;
    free_memory(chosen);
  }
  if (folder.empty()) folder = pick.created;
  return wide_text::ToCp1250(folder);
}
