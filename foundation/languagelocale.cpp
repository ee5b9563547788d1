/*
 * Looks a trimmed, upper-cased language code up in a fixed table, then asks Qt, and falls back to
 * Spanish.
 */
#include "languagelocale.h"

QLocale languageLocale(const QString &code)
{
    const QString c = code.trimmed().toUpper();
    // The table fixes the country as well: from "en" alone Qt would choose the United States, and
    // from "pt" Brazil.
    static const struct
    {
        const char *code;
        QLocale::Language language;
        QLocale::Territory territory;
    } known[] = {
        {"ES", QLocale::Spanish, QLocale::Spain},       {"CA", QLocale::Catalan, QLocale::Spain},
        {"EU", QLocale::Basque, QLocale::Spain},        {"EN", QLocale::English, QLocale::UnitedKingdom},
        {"PT", QLocale::Portuguese, QLocale::Portugal}, {"FR", QLocale::French, QLocale::France},
        {"IT", QLocale::Italian, QLocale::Italy},       {"DE", QLocale::German, QLocale::Germany},
    };
    for (const auto &k : known)
        if (c == QLatin1String(k.code))
            return QLocale(k.language, k.territory);
    // Qt answers an unknown name with the C locale, which the test below rejects.
    const QLocale other(c.toLower());
    if (c.size() == 2 && other.language() != QLocale::C)
        return other;
    return QLocale(QLocale::Spanish, QLocale::Spain);
}
