/*
 * Builds script fragments as plain strings. Only text() escapes; call() and assign() join their
 * parts as they are, so values must go through text(), number() or flag() first.
 */
#include "jsexport.h"

#include "ustrutils.h"

namespace jsexport {

QString text(const QString &value)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    // Room for the two quotes; escapes may still make the string grow.
    out.reserve(value.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        switch (c) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'' || c == 0x2028 || c == 0x2029) {
                out += QLatin1String("\\u");
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += QLatin1Char(hex[(c >> shift) & 0xF]);
            } else {
                out += ch;
            }
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString number(float value)
{
    return FloatToStrDot(value);
}

QString flag(bool value)
{
    return BoolToLowerStr(value);
}

QString call(const QString &name, const QStringList &args)
{
    return name + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1String(");");
}

QString assign(const QString &target, const QString &value)
{
    return target + QLatin1Char('=') + value + QLatin1Char(';');
}

} // namespace jsexport
