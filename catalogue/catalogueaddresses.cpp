/*
 * Joins a base address, a fixed path and escaped values into picture addresses, escaping each
 * value on its own so that the separators stay literal.
 */
#include "catalogueaddresses.h"

#include "ustrutils.h"

QString acabadoIcoUrl(const QString &baseurl, const QString &ico)
{
    return baseurl + QStringLiteral("/GetAcabadoIco?ICO=") + PercentEncode(ico);
}

QString acabadoImageUrl(const QString &baseurl, const QString &image, bool acceptjng)
{
    return baseurl + QStringLiteral("/GetAcabadoImage?IMAGE=") + PercentEncode(image) + QStringLiteral("&ACCEPTJNG=") +
           BoolToStr(acceptjng);
}

QString templateColecThumbUrl(const QString &baseurl, const QString &ico)
{
    return baseurl + QStringLiteral("/GetTemplateColecThumb?ICO=") + EncodeUrlParam(ico);
}

QString EncodeUrlParam(const QString &text)
{
    // Escaping works on bytes, so one letter may give several escapes: "é" becomes "%C3%A9".
    return PercentEncodeBytes(text.toUtf8(), QByteArrayLiteral("!$'(),;:@/?"));
}
