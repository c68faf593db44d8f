// The window is Czech, and so are the standard buttons of its message boxes and dialogs ("Ano",
// "Ne", "Zrušit"): Qt's own Czech translation (package qt6-translations-l10n), whatever the
// user's locale, as the window's own texts are Czech whatever it is.
#pragma once

#include <QTranslator>
#include <memory>

// Qt's Czech translation, loaded; null when it is not installed (the buttons stay English).
std::unique_ptr<QTranslator> CzechQtTranslation();
