#pragma once

// A photo-like picture of any size: smooth gradients with fine detail, so
// that scaling and JPEG coding do real work.
#include <QImage>

inline QImage gradientPhoto(int w, int h)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(bm.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba((x * 7) & 0xFF, (y * 3) & 0xFF, ((x + y) >> 4) & 0xFF, 255);
    }
    return bm;
}
