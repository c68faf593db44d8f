// Everything a window asks of the operator in a modal box or dialog goes through one Asker, so
// that the handlers stay free of any toolkit, the tests answer in place of a person, and no box
// ever blocks a test run. Texts cross it as CP1250, paths as the file system's bytes; each
// window converts at its own edge.
#pragma once

#include <string>
#include <vector>

enum class BoxIcon { Information, Warning, Error, Question };

// A box belongs to the main window, or stands on its own: the exit question must come also
// while the window is hidden in the tray.
enum class BoxOwner { MainWindow, None };

// One kind of file the command-file dialog offers: "Bat soubory", "*.bat".
struct FileKind {
  std::string name;
  std::string pattern;
};

class Asker {
 public:
  virtual ~Asker() = default;
  // A box with an OK button.
  virtual void Inform(BoxOwner owner, const std::string& caption, const std::string& text,
                      BoxIcon icon) = 0;
  // A box with Yes and No; true for Yes.
  virtual bool AskYesNo(BoxOwner owner, const std::string& caption, const std::string& text,
                        BoxIcon icon) = 0;
  // The command-file dialog opened in `directory`: the file picked, empty when cancelled.
  virtual std::string PickFile(const std::string& title, const std::string& directory,
                               const std::vector<FileKind>& kinds) = 0;
  // The directory picker on the text of the Path_data edit: the folder as that edit would show
  // it (CP1250), empty when cancelled.
  virtual std::string PickDirectory(const std::string& start) = 0;
};
