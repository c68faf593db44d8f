// The real boxes and dialogs behind the handlers' Asker, native on Windows: MessageBoxW, the
// common file dialog and the shell's folder picker. CP1250 texts become UTF-16 here, paths the
// bytes of the program's narrow file functions. Each runs as a modal loop during which the main
// loop goes on (modal_loops.h).
#pragma once

#include <windows.h>

#include "app/form/asker.h"

class Win32Asker : public Asker {
 public:
  // The window that owns the boxes of BoxOwner::MainWindow; none until it exists.
  void SetMainWindow(HWND window) { main_window_ = window; }

  void Inform(BoxOwner owner, const std::string& caption, const std::string& text,
              BoxIcon icon) override;
  bool AskYesNo(BoxOwner owner, const std::string& caption, const std::string& text,
                BoxIcon icon) override;
  std::string PickFile(const std::string& title, const std::string& directory,
                       const std::vector<FileKind>& kinds) override;
  std::string PickDirectory(const std::string& start) override;

 private:
  int Box(BoxOwner owner, const std::string& caption, const std::string& text, UINT type);

  HWND main_window_ = nullptr;
};

// The file dialog's filter: name and pattern of each kind, each ended by a zero, and a closing
// zero ("Bat soubory\0*.bat\0\0").
std::wstring Win32FileFilter(const std::vector<FileKind>& kinds);
