/*
 * Counts pixel levels into 256 bins and derives from them a linear stretch per colour channel. For
 * a correction, one histogram per channel yields two tail levels, these give an offset and a
 * scale, and lookup tables then apply both to the pixels. Computing and applying are separate
 * steps joined only by the StretchValues record, so stored values can be applied again without the
 * histograms.
 */
#include "ufmxhistogram.h"

#include "imagecodecs.h"
#include "rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

qint64 THistogram::Count() const
{
    // The bins are 32-bit, so their sum is kept in 64 bits.
    qint64 n = 0;
    for (qint32 c : FHistogram)
        n += c;
    return n;
}

quint8 THistogram::GetPercentileLevel(double percentile) const
{
    const double total = double(Count());
    double sum = 0;
    int level = 0;
    for (;;) {
        sum += FHistogram[level];
        // With 200 pixels, percentile 1 stops at the level where the running sum reaches 2. An
        // empty histogram makes 0 / 0, a NaN whose comparison is false, so the answer is 0.
        if (percentile / 100.0 > sum / total && level < 254)
            ++level;
        else
            break;
    }
    return quint8(level);
}

void THistogram::GetStatistics(int &N, quint8 &Minimum, quint8 &Maximum, quint8 &Mode, quint8 &Median, double &Mean,
                               double &StandardDeviation, double &Skewness, double &Kurtosis) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto &h = FHistogram;
    // With every bin empty, lo ends at 255 and hi at 0; the loops over lo to hi then do not run,
    // and n stays 0.
    int lo = 0;
    while (lo < 255 && h[lo] == 0)
        ++lo;
    int hi = 255;
    while (hi > 0 && h[hi] == 0)
        --hi;
    Minimum = quint8(lo);
    Maximum = quint8(hi);

    int mode = lo;
    qint64 n = 0;
    double sum = 0, sum2 = 0;
    for (int l = lo; l <= hi; ++l) {
        // The strict comparison lets the lowest level win a tie.
        if (h[l] > h[mode])
            mode = l;
        n += h[l];
        sum += double(l) * h[l];
        sum2 += double(l) * l * h[l];
    }
    Mode = quint8(mode);
    N = int(n);
    Mean = n == 0 ? nan : sum / double(n);

    if (n > 1) {
        StandardDeviation = std::sqrt((sum2 - double(n) * Mean * Mean) / double(n - 1));
        // Turns the sample variance (divisor n - 1) into the population variance (divisor n) that
        // the two moments below are scaled by. One pixel each at levels 0 and 2 gives a sample
        // variance of 2 and b = 1.
        const double b = StandardDeviation * StandardDeviation * double(n - 1) / double(n);
        double m3 = 0, m4 = 0;
        for (int l = lo; l <= hi; ++l) {
            const double d = l - Mean;
            m3 += h[l] * d * d * d;
            m4 += h[l] * d * d * d * d;
        }
        // Happens when all pixels share one level; the divisions below would then be by zero.
        if (b == 0) {
            Skewness = nan;
            Kurtosis = 0;
        } else {
            Skewness = (m3 / double(n)) / std::pow(b, 1.5);
            Kurtosis = (m4 / double(n)) / (b * b);
        }
    } else {
        StandardDeviation = nan;
        Skewness = 0;
        Kurtosis = 0;
    }

    int level = lo;
    qint64 running = 0;
    for (;;) {
        running += h[level];
        if (running < n / 2 && level < 255)
            ++level;
        else
            break;
    }
    Median = quint8(level);
}

void BuildChannelHistogram(int channel, const QImage &bitmap, THistogram &histogram)
{
    histogram.Clear();
    // The rows are read as QRgb, so the pixels must first be in the 32-bit form.
    const QImage image = toBitmapFormat(bitmap);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            int level = 0;
            switch (channel) {
            case 0:
                level = r;
                break;
            case 1:
                level = g;
                break;
            case 2:
                level = b;
                break;
            case 3:
                level = std::max({r, g, b});
                break;
            case 4:
                level = (r + g + b) / 3;
                break;
            default:
                break;
            }
            histogram.Increment(quint8(level));
        }
    }
}

void ComputeStretchValues(const QImage &bitmap, StretchValues &v)
{
    // The tails must be set before the array below is built, because left and right are copied
    // into it.
    v.TailPercentLeftred = v.TailPercentLeftGreen = v.TailPercentLeftBlue = 1;
    v.TailPercentRightRed = v.TailPercentRightGreen = v.TailPercentRightBlue = 99;
    v.StretchFactor = 1;
    struct Channel
    {
        double left, right;
        // References into v: writing through the array fills the caller's record.
        qint32 &rangeLeft;
        double &scale;
    } channels[3] = {{v.TailPercentLeftred, v.TailPercentRightRed, v.OriginalRangeLeftred, v.ScaleFactorRed},
                     {v.TailPercentLeftGreen, v.TailPercentRightGreen, v.OriginalRangeLeftgreen, v.ScaleFactorGreen},
                     {v.TailPercentLeftBlue, v.TailPercentRightBlue, v.OriginalRangeLeftblue, v.ScaleFactorBlue}};
    THistogram histogram;
    for (int c = 0; c < 3; ++c) {
        BuildChannelHistogram(c, bitmap, histogram);
        const int left = histogram.GetPercentileLevel(channels[c].left);
        const int right = histogram.GetPercentileLevel(channels[c].right);
        const int range = right - left;
        // GetPercentileLevel stops at 254, so a pure white channel has both tails there and also
        // ends up here.
        if (range == 0) {
            // Nothing to stretch: a flat or pure white channel stays as it is.
            channels[c].rangeLeft = 0;
            channels[c].scale = 1;
            continue;
        }
        channels[c].rangeLeft = left;
        // Tails at 20 and 220 give a range of 200, widened by 55 to 255, so the scale is 1.275.
        const double stretched = range + double(roundHalfEven(v.StretchFactor * (255 - range)));
        channels[c].scale = stretched / range;
    }
}

// A record still at its zero start has scale 0 and would turn every colour to 0, so v must be
// filled first.
QImage StretchedCopy(const QImage &bitmap, const StretchValues &v)
{
    const QImage source = toBitmapFormat(bitmap);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    // One table per channel: 256 entries instead of a rounding per pixel.
    quint8 table[3][256];
    const double scales[3] = {v.ScaleFactorRed, v.ScaleFactorGreen, v.ScaleFactorBlue};
    const int lefts[3] = {v.OriginalRangeLeftred, v.OriginalRangeLeftgreen, v.OriginalRangeLeftblue};
    for (int c = 0; c < 3; ++c) {
        // With left 20 and scale 1.275, level 10 comes to about -13 and is clamped to 0, while
        // level 240 passes 255 and is clamped to it.
        for (int l = 0; l < 256; ++l)
            table[c][l] = quint8(std::clamp<qint64>(roundHalfEven(scales[c] * (l - lefts[c])), 0, 255));
    }
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = src[x];
            dst[x] = qRgba(table[0][qRed(p)], table[1][qGreen(p)], table[2][qBlue(p)], qAlpha(p));
        }
    }
    return out;
}

void ApplyStretchValues(QImage &bitmap, const StretchValues &v)
{
    // The copy is finished before it replaces the old image, and the bitmap ends up as
    // Format_ARGB32_Premultiplied whatever its format was.
    bitmap = StretchedCopy(bitmap, v);
}
