#pragma once

#include <QColorSpace>
#include <QImage>

// Colour handling of decoded pixels, shared by the JPEG decoder and the
// other image readers.

// Whether a picture in this colour space is converted to sRGB when decoded:
// valid spaces whose primaries differ from sRGB's (a wide-gamut camera or
// display profile). A tone curve that differs alone, such as a PNG's plain
// gamma value, is left as stored.
bool wantsSrgbConversion(const QColorSpace &space);

// In-place conversions of decoded JPEG pixels held in a 32-bit image, four
// bytes per pixel in memory order. InvertCmykToBgr takes inverted CMYK (as
// Adobe writes it, K last); TransformYcckToBgr takes raw Y, Cb, Cr, K.
// Both leave opaque BGRA, that is ARGB32.
void InvertCmykToBgr(QImage &data);
void TransformYcckToBgr(QImage &data);
