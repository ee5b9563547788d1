#include "ansicodepage.h"

#include "plain/ansitable.h"

QByteArray toAnsi(const QString &text)
{
    QByteArray out;
    out.resize(text.size());
    char *d = out.data();
    // One byte per UTF-16 unit: a surrogate half has no byte and becomes "?".
    for (QChar c : text)
        *d++ = c.isSurrogate() ? '?' : ansiFromUnicode(c.unicode());
    return out;
}

QString fromAnsi(const QByteArray &bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *d = out.data();
    for (char ch : bytes)
        *d++ = QChar(ansiToUnicode(static_cast<unsigned char>(ch)));
    return out;
}
