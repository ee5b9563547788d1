#include "TWebWord.h"

namespace {
QString asciiUpper(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    return out;
}
} // namespace

QString TWebWord::GetWord(const QList<TWebWord> &list, const QString &lang)
{
    if (list.isEmpty())
        return {};
    QString result = list.first().value;
    const QString wanted = asciiUpper(lang);
    for (const TWebWord &w : list) {
        if (asciiUpper(w.lang) == wanted) {
            if (!w.value.isEmpty())
                result = w.value;
            break;
        }
    }
    return result;
}
