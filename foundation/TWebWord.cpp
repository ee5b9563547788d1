#include "TWebWord.h"

#include "ustrutils.h"

QString TWebWord::GetWord(const QList<TWebWord> &list, const QString &lang)
{
    if (list.isEmpty())
        return {};
    QString result = list.first().value;
    const QString wanted = AsciiUpperCase(lang);
    for (const TWebWord &w : list) {
        if (AsciiUpperCase(w.lang) == wanted) {
            if (!w.value.isEmpty())
                result = w.value;
            break;
        }
    }
    return result;
}
