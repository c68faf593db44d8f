/*
 * Shows the handlers' questions as modal Qt boxes and dialogs and returns the answers. Box texts,
 * captions and filters pass through Text from CP1250, while paths are converted in the method that
 * handles them. Each call blocks until the user has answered.
 */
#include "app/qt/asker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/cp1250.h"

namespace {

QMessageBox::Icon ToQt(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QString Text(const std::string& cp1250) {
  return QString::fromStdString(platform::Cp1250ToUtf8(cp1250));
}

}  // namespace

// Two kinds give, for example, "Text (*.txt);;All (*)". The result is still CP1250; PickFile
// converts it.
std::string QtFileFilters(const std::vector<FileKind>& kinds) {
  std::string filters;
  for (const FileKind& kind : kinds) {
    if (!filters.empty()) filters += ";;";
    filters += kind.name + " (" + kind.pattern + ")";
  }
  return filters;
}

// Null, for other owners or before SetMainWindow, gives a box without a parent.
QWidget* BoxAsker::Owner(BoxOwner owner) const {
  return owner == BoxOwner::MainWindow ? main_window_ : nullptr;
}

void BoxAsker::Inform(BoxOwner owner, const std::string& caption, const std::string& text,
                      BoxIcon icon) {
  QMessageBox box(ToQt(icon), Text(caption), Text(text), QMessageBox::Ok, Owner(owner));
  box.exec();
}

bool BoxAsker::AskYesNo(BoxOwner owner, const std::string& caption, const std::string& text,
                        BoxIcon icon) {
  QMessageBox box(ToQt(icon), Text(caption), Text(text), QMessageBox::Yes | QMessageBox::No,
                  Owner(owner));
  // Anything but Yes counts as no.
  return box.exec() == QMessageBox::Yes;
}

std::string BoxAsker::PickFile(const std::string& title, const std::string& directory,
                               const std::vector<FileKind>& kinds) {
  // A cancelled dialog gives an empty path.
  const QString chosen = QFileDialog::getOpenFileName(
      main_window_, Text(title), QFile::decodeName(directory.c_str()), Text(QtFileFilters(kinds)));
  // A path is the file system's bytes, not CP1250 text.
  return QFile::encodeName(chosen).toStdString();
}

std::string BoxAsker::PickDirectory(const std::string& start) {
  // The picker offers "create folder", so a folder typed there can be made on the spot.
  const QString chosen = QFileDialog::getExistingDirectory(main_window_, QString(), Text(start),
                                                           QFileDialog::ShowDirsOnly);
  // The folder goes back as CP1250 text with native separators, unlike PickFile's file system
  // bytes.
  if (chosen.isEmpty()) return {};
  return platform::Utf8ToCp1250(QDir::toNativeSeparators(chosen).toStdString());
}
