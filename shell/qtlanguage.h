#pragma once

#include <QString>

// Qt's own dialogs and standard buttons (the file chooser's "Look in",
// "Open", "Cancel", …) speak the program's language: code is the session's
// language ("ES", "CA", "EN", "DE", …). Qt's translation for it replaces the
// one loaded before; a language Qt has no translation for is logged and
// leaves Qt's own English.
void followLanguageInQtDialogs(const QString &code);
