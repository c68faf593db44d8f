/*
 * Puts the operator's questions as Qt's modal boxes and dialogs. Each call blocks its caller until
 * the operator answers, while exec() runs an event loop of its own, so other events are still
 * handled meanwhile.
 */
#include "app/window/asker.h"

#include <QFileDialog>
#include <QMessageBox>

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
  // Reached only by a value outside the enumeration; the box then has no icon.
  return QMessageBox::NoIcon;
}

}  // namespace

void BoxAsker::Inform(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon) {
  QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, owner);
  box.exec();
}

bool BoxAsker::AskYesNo(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon) {
  QMessageBox box(ToQt(icon), caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  // Only the Yes button gives true: closing the box without a choice counts as No.
  return box.exec() == QMessageBox::Yes;
}

QString BoxAsker::PickFile(QWidget* owner, const QString& title, const QString& directory,
                           const QString& filters) {
  return QFileDialog::getOpenFileName(owner, title, directory, filters);
}

QString BoxAsker::PickDirectory(QWidget* owner, const QString& start) {
  // The picker offers "create folder", so a folder typed there can be made on the spot.
  return QFileDialog::getExistingDirectory(owner, QString(), start, QFileDialog::ShowDirsOnly);
}
