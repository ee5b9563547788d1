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
