/*
 * Checks that a Yes/No message box built under the Czech Qt translator shows Ano and Ne on its
 * buttons.
 */
#include "app/qt/czech_buttons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

TEST(CzechButtonsTest, MessageBoxesAnswerAnoAndNe) {
  const std::unique_ptr<QTranslator> czech = CzechQtTranslation();
  ASSERT_NE(czech, nullptr) << "qt6-translations-l10n is not installed";
  QApplication::installTranslator(czech.get());
  // The translator must be installed by now, as the button texts are looked up when the box is
  // built.
  QMessageBox box(QMessageBox::Question, "Varování", "?", QMessageBox::Yes | QMessageBox::No);
  const QString yes = box.button(QMessageBox::Yes)->text();
  const QString no = box.button(QMessageBox::No)->text();
  QApplication::removeTranslator(czech.get());
  EXPECT_EQ(yes.toStdString(), "&Ano");
  EXPECT_EQ(no.toStdString(), "&Ne");
}

}  // namespace
