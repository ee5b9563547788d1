#pragma once

// A large photo-like JPEG for the benchmarks that read photos: smooth
// gradients with fine noise, so it compresses and decodes like a real photo;
// seed varies it. Made with the tests' JPEG writer (tests/foundation).
#include "picturefixtures.h"

#include <QByteArray>

inline QByteArray largePhotoJpeg(int width, int height, int seed)
{
    QByteArray samples(qsizetype(width) * height * 3, Qt::Uninitialized);
    quint32 noise = quint32(seed) * 2654435761u + 1;
    uchar *p = reinterpret_cast<uchar *>(samples.data());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 3) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 28);
            p[0] = uchar((x * 255 / width + n + seed * 20) & 255);
            p[1] = uchar((y * 255 / height + n) & 255);
            p[2] = uchar(((x + y) * 255 / (width + height) + n) & 255);
        }
    return fixtures::encodeJpegSamples(width, height, samples, {fixtures::JpegKind::Rgb, false, 90, {}, {}});
}
