#pragma once

#include <QString>

// Addresses of the catalogue's pictures on the laboratory's server. The
// server client answers its address builders with these, so the catalogue
// readers and the server client can never disagree on an address.

// baseurl + "/GetAcabadoIco?ICO=" + the percent-encoded file name.
QString acabadoIcoUrl(const QString &baseurl, const QString &ico);
// baseurl + "/GetAcabadoImage?IMAGE=" + the percent-encoded file name +
// "&ACCEPTJNG=" + "-1" or "0".
QString acabadoImageUrl(const QString &baseurl, const QString &image, bool acceptjng);
// baseurl + "/GetTemplateColecThumb?ICO=" + EncodeUrlParam of the file name.
QString templateColecThumbUrl(const QString &baseurl, const QString &ico);

// A text as a URL query value: its UTF-8 bytes, each byte other than A-Z,
// a-z, 0-9 and - . _ ~ ! $ ' ( ) , ; : @ / ? written as "%" and two
// upper-case hexadecimal digits. A blank, "&", "=", "+", "#" and "%" are
// always escaped, so a value can never end the parameter or start another.
QString EncodeUrlParam(const QString &text);
