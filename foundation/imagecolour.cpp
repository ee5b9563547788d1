/*
 * Decides when a decoded picture needs conversion to sRGB and turns four-channel JPEG pixels into
 * opaque BGRA within the same buffer. Both conversions read all four bytes of a pixel before
 * writing any, since the output overwrites the input.
 */
#include "imagecolour.h"

#include <algorithm>

bool wantsSrgbConversion(const QColorSpace &space)
{
    return space.isValid() && space.primaries() != QColorSpace::Primaries::SRgb;
}

void InvertCmykToBgr(QImage &data)
{
    for (int y = 0; y < data.height(); ++y) {
        uchar *p = data.scanLine(y);
        for (int x = 0; x < data.width(); ++x, p += 4) {
            const int s0 = p[0], s1 = p[1], s2 = p[2], s3 = p[3];
            // In inverted form 255 means no ink, so a channel is 255 less its ink and less the
            // black, floored at 0: 200 with K 155 gives 100. Yellow lies third but governs blue,
            // hence the swapped order.
            p[0] = uchar(std::max(0, s2 + s3 - 255));
            p[1] = uchar(std::max(0, s1 + s3 - 255));
            p[2] = uchar(std::max(0, s0 + s3 - 255));
            p[3] = 255;
        }
    }
}

void TransformYcckToBgr(QImage &data)
{
    // The decoder's own fixed-point YCC transform (16 fraction bits), so the
    // result equals decoding the file to CMYK and inverting that.
    constexpr int scaleBits = 16;
    constexpr qint32 half = qint32(1) << (scaleBits - 1);
    auto fix = [](double x) { return qint32(x * (1 << scaleBits) + 0.5); };
    static const struct Tables
    {
        int crR[256], cbB[256];
        qint32 crG[256], cbG[256];
    } t = [&] {
        Tables tab{};
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            tab.crR[i] = int((fix(1.40200) * x + half) >> scaleBits);
            tab.cbB[i] = int((fix(1.77200) * x + half) >> scaleBits);
            tab.crG[i] = -fix(0.71414) * x;
            // The rounding half sits in this table alone, as the two green terms are added before
            // one shift.
            tab.cbG[i] = -fix(0.34414) * x + half;
        }
        return tab;
    }();
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    for (int y = 0; y < data.height(); ++y) {
        uchar *p = data.scanLine(y);
        for (int x = 0; x < data.width(); ++x, p += 4) {
            const int luma = p[0], cb = p[1], cr = p[2], k = p[3];
            // Clamped to a byte before K is added: Y 0 and Cr 0 give 434, held to 255, so with K
            // 55 red becomes 55, not 234.
            const int c = clamp(255 - (luma + t.crR[cr]));
            const int m = clamp(255 - (luma + int((t.cbG[cb] + t.crG[cr]) >> scaleBits)));
            const int yellow = clamp(255 - (luma + t.cbB[cb]));
            p[0] = uchar(std::max(0, yellow + k - 255));
            p[1] = uchar(std::max(0, m + k - 255));
            p[2] = uchar(std::max(0, c + k - 255));
            p[3] = 255;
        }
    }
}
