// The real boxes and dialogs behind the handlers' Asker, on Qt: CP1250 texts become UTF-8 here,
// paths the file system's bytes.
#pragma once

#include "app/form/asker.h"

class QWidget;

class BoxAsker : public Asker {
 public:
  // The window that owns the boxes of BoxOwner::MainWindow; none until it exists.
  void SetMainWindow(QWidget* window) { main_window_ = window; }

  void Inform(BoxOwner owner, const std::string& caption, const std::string& text,
              BoxIcon icon) override;
  bool AskYesNo(BoxOwner owner, const std::string& caption, const std::string& text,
                BoxIcon icon) override;
  std::string PickFile(const std::string& title, const std::string& directory,
                       const std::vector<FileKind>& kinds) override;
  std::string PickDirectory(const std::string& start) override;

 private:
  QWidget* Owner(BoxOwner owner) const;

  QWidget* main_window_ = nullptr;
};

// A dialog's filter list as Qt reads it: "name (pattern)" joined by ";;".
std::string QtFileFilters(const std::vector<FileKind>& kinds);
