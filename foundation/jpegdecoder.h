#pragma once

#include "exceptions.h"

#include <QByteArray>
#include <QImage>

// JPEG decoding through libjpeg-turbo with its DCT scaling: the decoder
// writes straight into the rows of a premultiplied ARGB32 image.

// A picture that declares more pixels than MaxPicturePixels(): refused
// before anything is allocated for it. Readers that turn decoding failures
// into "no picture" pass this one on, so the user learns why.
class EPictureTooLarge : public Exception
{
public:
    using Exception::Exception;
};

// Whether the bytes start like a JPEG stream (FF D8).
bool IsJpegData(const QByteArray &bytes);

// Decodes a JPEG stream at 1/scaleDenom of its size (1, 2, 4 or 8; other
// values are taken as the nearest of these below). CMYK and YCCK pictures
// come out as RGB (inverted CMYK as Adobe writes it); for other pictures an
// embedded ICC profile is applied when applyProfile is set, converting to
// sRGB. The result is opaque Format_ARGB32_Premultiplied. Throws Exception
// with the decoder's message for data it cannot decode, and EPictureTooLarge
// "Picture too large: W x H pixels (the limit is N pixels)" for a picture
// that declares more pixels than MaxPicturePixels() (picturesettings.h),
// whatever the scale.
QImage DecodeJpeg(const QByteArray &bytes, int scaleDenom = 1, bool applyProfile = true);

// The scale denominator 1, 2, 4 or 8 for a scale index 0 to 3.
inline int JpegScaleDenominator(int scale)
{
    return 1 << qBound(0, scale, 3);
}
