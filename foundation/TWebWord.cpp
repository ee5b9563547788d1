/*
 * Picks a text by language from a list, with the first entry as the fallback.
 */
#include "TWebWord.h"

#include "ustrutils.h"

QString TWebWord::GetWord(const QList<TWebWord> &list, const QString &lang)
{
    if (list.isEmpty())
        return {};
    QString result = list.first().value;
    const QString wanted = asciiUpperCase(lang);
    for (const TWebWord &w : list) {
        if (asciiUpperCase(w.lang) == wanted) {
            if (!w.value.isEmpty())
                result = w.value;
            // The first match ends the search even when its text is empty.
            break;
        }
    }
    return result;
}
