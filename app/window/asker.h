// Everything the window asks of the operator in a modal box or dialog goes through one Asker,
// so that the tests can answer in place of a person and no box ever blocks a test run.
#pragma once

#include <QString>

class QWidget;

enum class BoxIcon { Information, Warning, Error, Question };

class Asker {
 public:
  virtual ~Asker() = default;
  // A box with an OK button. `owner` may be null: a box without an owner window.
  virtual void Inform(QWidget* owner, const QString& caption, const QString& text,
                      BoxIcon icon) = 0;
  // A box with Yes and No; true for Yes.
  virtual bool AskYesNo(QWidget* owner, const QString& caption, const QString& text,
                        BoxIcon icon) = 0;
  // The command-file dialog; empty when cancelled.
  virtual QString PickFile(QWidget* owner, const QString& title, const QString& directory,
                           const QString& filters) = 0;
  // The directory picker; empty when cancelled.
  virtual QString PickDirectory(QWidget* owner, const QString& start) = 0;
};

// The real boxes and dialogs.
class BoxAsker : public Asker {
 public:
  void Inform(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon) override;
  bool AskYesNo(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon) override;
  QString PickFile(QWidget* owner, const QString& title, const QString& directory,
                   const QString& filters) override;
  QString PickDirectory(QWidget* owner, const QString& start) override;
};
