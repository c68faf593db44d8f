/*
 * Loads Qt's qtbase translation for Czech from Qt's own translations folder; the caller owns the
 * translator and must install it.
 */
#include "app/qt/czech_buttons.h"

#include <QLibraryInfo>
#include <QLocale>

std::unique_ptr<QTranslator> CzechQtTranslation() {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QLocale::Czech, QLocale::CzechRepublic), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;
  }
  return translator;
}
