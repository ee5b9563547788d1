#pragma once

#include <QLocale>
#include <QString>

// The locale of one of the program's language codes ("ES", "CA", "EU", "EN",
// "PT", "FR", "IT", "DE", or another two-letter code), in which dates and
// times are shown to the customer; Spanish, the program's own language, for
// a code no locale answers to.
QLocale languageLocale(const QString &code);
