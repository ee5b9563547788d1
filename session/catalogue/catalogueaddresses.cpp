/*
 * Builds picture addresses by joining the base address, a fixed route and an escaped file name,
 * adding no slash of its own beyond the route's.
 */
#include "catalogueaddresses.h"

#include "ustrutils.h"

QString AcabadoIcoUrl(const QString &baseurl, const QString &ico)
{
    return baseurl + QStringLiteral("/GetAcabadoIco?ICO=") + PercentEncode(ico);
}

QString AcabadoImageUrl(const QString &baseurl, const QString &image, bool acceptjng)
{
    return baseurl + QStringLiteral("/GetAcabadoImage?IMAGE=") + PercentEncode(image) + QStringLiteral("&ACCEPTJNG=") +
           BoolToStr(acceptjng);
}

QString TemplateColecThumbUrl(const QString &baseurl, const QString &ico)
{
    return baseurl + QStringLiteral("/GetTemplateColecThumb?ICO=") + EncodeUrlParam(ico);
}

QString EncodeUrlParam(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    // Leaves out &, =, +, # and %, which would change how the query is read.
    static const QByteArray kept = QByteArrayLiteral("-._~!$'(),;:@/?");
    QString out;
    for (const char ch : text.toUtf8()) {
        // Unsigned, so that bytes above 127 give valid indexes into hex: é is C3 A9 in UTF-8 and
        // becomes %C3%A9.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || kept.contains(ch)) {
            out += QLatin1Char(ch);
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}
