#pragma once

#include "exceptions.h"

#include <QByteArray>
#include <QImage>

#include <functional>

// JPEG decoding through libjpeg-turbo with its DCT scaling: the decoder
// writes straight into the rows of a premultiplied ARGB32 image.

// A picture that declares more pixels than MaxPicturePixels(): refused
// before anything is allocated for it. Readers that turn decoding failures
// into "no picture" pass this one on, so the user learns why.
class EPictureTooLarge : public Exception
{
public:
    using Exception::Exception;
    // Names the size refused and the limit.
    EPictureTooLarge(qint64 width, qint64 height, qint64 limit);
};

// Whether the bytes start like a JPEG stream (FF D8).
bool isJpegData(const QByteArray &bytes);

// Decodes a JPEG stream at 1/scaleDenom of its size (1, 2, 4 or 8; other
// values are taken as the nearest of these below). CMYK and YCCK pictures
// come out as RGB (inverted CMYK as Adobe writes it); for other pictures an
// embedded ICC profile is applied when applyProfile is set, converting to
// sRGB. The result is opaque Format_ARGB32_Premultiplied. Throws Exception
// with the decoder's message for data it cannot decode, and EPictureTooLarge
// "Picture too large: W x H pixels (the limit is N pixels)" for a picture
// that declares more pixels than MaxPicturePixels() (picturesettings.h),
// whatever the scale.
QImage decodeJpeg(const QByteArray &bytes, int scaleDenom = 1, bool applyProfile = true);

// The decoder's request for the bitmap it writes into, made once the output
// size is known: the decoder sets width and height, the callee hands back
// the rows. The decoder writes 4 bytes a pixel, in memory order blue,
// green, red, 255, or the C, M, Y, K bytes of a CMYK or YCCK picture, which
// the caller converts afterwards.
struct JpegMapIterator
{
    int width = 0;
    int height = 0;
    uchar *scanLine = nullptr; // the first row; left null: no target
    qsizetype scanStride = 0;  // bytes from one row to the next
    int cellStride = 0;        // bytes per pixel: 4
    int bitCount = 0;          // bits per pixel: 32
};
using JpegMapEvent = std::function<void(JpegMapIterator &)>;

// What the stream said of itself, for the conversions after a mapped decode.
struct JpegDecodeFacts
{
    bool cmyk = false;     // CMYK or YCCK: the pixels hold C, M, Y, K
    QByteArray iccProfile; // read only when asked for, and never for CMYK
};

// Decodes a JPEG stream at 1/scaleDenom of its size into the rows that
// OnCreateMap hands back; it is called once, unless the stream fails before
// its size is known. Throws Exception with the decoder's message for data it
// cannot decode, or when the target is missing or not 32 bits a pixel.
JpegDecodeFacts DecodeJpegMapped(const QByteArray &bytes, int scaleDenom, bool readProfile,
                                 const JpegMapEvent &OnCreateMap);

// Converts a decoded RGB picture from its embedded ICC profile to sRGB;
// nothing for an empty profile or one that needs no conversion.
void ApplyJpegProfile(QImage &image, const QByteArray &profile);

// The scale denominator 1, 2, 4 or 8 for a scale index 0 to 3.
inline int jpegScaleDenominator(int scale)
{
    return 1 << qBound(0, scale, 3);
}
