#pragma once

#include <QString>

// Addresses of the catalogue's pictures on the laboratory's server. The
// server client answers its address builders with these, so the catalogue
// readers and the server client can never disagree on an address.

// baseurl + "/GetAcabadoIco?ICO=" + the percent-encoded file name.
QString AcabadoIcoUrl(const QString &baseurl, const QString &ico);
// baseurl + "/GetAcabadoImage?IMAGE=" + the percent-encoded file name +
// "&ACCEPTJNG=" + "-1" or "0".
QString AcabadoImageUrl(const QString &baseurl, const QString &image, bool acceptjng);
