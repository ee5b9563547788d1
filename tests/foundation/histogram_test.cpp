/*
 * Checks the level histogram and the stretch built on it, with counts and pictures small enough to
 * work out by hand. The histogram tests write counts straight into FHistogram or fill it from an
 * image, then read back percentiles and statistics. The stretch tests follow two steps in order:
 * ComputeStretchValues derives an offset and a factor per channel, then ApplyStretchValues or
 * StretchedCopy maps the pixels with them. Hand-set values are used where clamping and rounding
 * are the point.
 */
#include "ufmxhistogram.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pixels with the given red levels, green and blue fixed.
QImage redLevels(const QList<int> &levels, int alpha = 255)
{
    QImage image(int(levels.size()), 1, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < levels.size(); ++i)
        image.setPixel(i, 0, qRgba(levels[i], 40, 240, alpha));
    return image;
}

} // namespace

TEST(Histogram, PercentileLevels)
{
    THistogram h;
    h.FHistogram[0] = 100;
    EXPECT_EQ(h.GetPercentileLevel(1), 0);
    EXPECT_EQ(h.GetPercentileLevel(99), 0);
    h.Clear();
    h.FHistogram[255] = 100;
    EXPECT_EQ(h.GetPercentileLevel(1), 254) << "never above 254";
    h.Clear();
    for (int l = 10; l <= 19; ++l)
        h.FHistogram[l] = 10; // 10 % per level
    EXPECT_EQ(h.Count(), 100);
    EXPECT_EQ(h.GetPercentileLevel(10), 10) << "reached exactly at the first level";
    // The running count is 10 at level 10 and 20 at level 11, so 10.5 % is first reached at 11. At
    // level 18 it is 90, so 99 % needs level 19.
    EXPECT_EQ(h.GetPercentileLevel(10.5), 11);
    EXPECT_EQ(h.GetPercentileLevel(99), 19);
}

TEST(Histogram, ChannelSelectors)
{
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgb(10, 20, 90));
    image.setPixel(1, 0, qRgb(200, 100, 3));
    const struct
    {
        // Selectors 0 to 2 take red, green and blue, 3 the largest of the three and 4 their mean:
        // (10 + 20 + 90) / 3 = 40 and (200 + 100 + 3) / 3 = 101. The unknown selector 7 counts
        // both pixels at level 0.
        int channel;
        int levels[2];
    } cases[] = {{0, {10, 200}}, {1, {20, 100}}, {2, {90, 3}}, {3, {90, 200}}, {4, {40, 101}}, {7, {0, 0}}};
    for (const auto &c : cases) {
        THistogram h;
        // This earlier count must be gone after the build; merely adding to the histogram would
        // give 3 instead of 2.
        h.Increment(77);
        BuildChannelHistogram(c.channel, image, h);
        EXPECT_EQ(h.Count(), 2) << c.channel;
        EXPECT_EQ(h.FHistogram[c.levels[0]] + (c.levels[0] == c.levels[1] ? 0 : h.FHistogram[c.levels[1]]), 2)
            << c.channel;
    }
}

TEST(Histogram, Statistics)
{
    THistogram h;
    int n;
    quint8 minimum, maximum, mode, median;
    double mean, sd, skew, kurt;
    h.GetStatistics(n, minimum, maximum, mode, median, mean, sd, skew, kurt);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(minimum, 255);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(mode, 255);
    EXPECT_EQ(median, 255);
    EXPECT_TRUE(std::isnan(mean));
    EXPECT_TRUE(std::isnan(sd));

    h.FHistogram[2] = 1;
    h.FHistogram[4] = 2;
    h.FHistogram[6] = 2;
    h.FHistogram[10] = 1;
    h.GetStatistics(n, minimum, maximum, mode, median, mean, sd, skew, kurt);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 10);
    EXPECT_EQ(mode, 4) << "ties go to the lower level";
    // The running count reaches half of the 6 values at level 4 (1 + 2 = 3), and that level is
    // taken without averaging it with 6.
    EXPECT_EQ(median, 4);
    EXPECT_DOUBLE_EQ(mean, 32.0 / 6);
    // The sum of squares less n times the squared mean, divided by n - 1 = 5: the sample
    // deviation.
    EXPECT_NEAR(sd, std::sqrt((4 + 32 + 72 + 100 - 6 * (32.0 / 6) * (32.0 / 6)) / 5), 1e-12);
    EXPECT_GT(skew, 0);

    h.Clear();
    h.FHistogram[9] = 5; // no spread
    h.GetStatistics(n, minimum, maximum, mode, median, mean, sd, skew, kurt);
    EXPECT_EQ(sd, 0);
    EXPECT_TRUE(std::isnan(skew));
    EXPECT_EQ(kurt, 0);
}

TEST(LevelsStretch, RangeMapsOntoFullScale)
{
    // Red from 10 to 200 (half the pixels each); green and blue flat.
    QList<int> levels;
    for (int i = 0; i < 50; ++i)
        levels << 10 << 200;
    QImage image = redLevels(levels);
    StretchValues v;
    v.StretchFactor = 7;
    ComputeStretchValues(image, v);
    EXPECT_EQ(v.OriginalRangeLeftred, 10);
    // The 1 % and 99 % levels are 10 and 200, so a red value v becomes (v - 10) * 255 / 190.
    EXPECT_DOUBLE_EQ(v.ScaleFactorRed, 255.0 / 190);
    EXPECT_EQ(v.StretchFactor, 1);
    EXPECT_EQ(v.TailPercentLeftred, 1);
    EXPECT_EQ(v.TailPercentRightBlue, 99);
    // Flat channels keep the identity.
    EXPECT_EQ(v.OriginalRangeLeftgreen, 0);
    EXPECT_EQ(v.ScaleFactorGreen, 1);
    EXPECT_EQ(v.OriginalRangeLeftblue, 0);
    EXPECT_EQ(v.ScaleFactorBlue, 1);

    ApplyStretchValues(image, v);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 40, 240));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 40, 240));
}

TEST(LevelsStretch, PureWhiteAndTransparentPixelsKeepTheirValues)
{
    QImage white(4, 4, QImage::Format_ARGB32_Premultiplied);
    white.fill(qRgba(255, 255, 255, 255));
    StretchValues v;
    ComputeStretchValues(white, v);
    // Both percentiles stop at 254, which leaves an empty range and therefore the identity.
    EXPECT_EQ(v.ScaleFactorRed, 1);
    EXPECT_EQ(v.OriginalRangeLeftred, 0);
    ApplyStretchValues(white, v);
    EXPECT_EQ(white.pixel(2, 2), qRgba(255, 255, 255, 255));

    // Stored (premultiplied) values are stretched; alpha stays.
    QImage half = redLevels({10, 200}, 255);
    half.setPixel(0, 0, qRgba(10, 10, 10, 128));
    StretchValues manual;
    manual.OriginalRangeLeftred = 10;
    manual.ScaleFactorRed = 2.5;
    manual.OriginalRangeLeftgreen = 20;
    manual.ScaleFactorGreen = 1;
    const QImage out = StretchedCopy(half, manual);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 128);
    EXPECT_EQ(qRed(out.pixel(0, 0)), 0);
    EXPECT_EQ(qGreen(out.pixel(0, 0)), 0) << "clamped at 0";
    // (200 - 10) * 2.5 = 475 before the clamp.
    EXPECT_EQ(qRed(out.pixel(1, 0)), 255) << "clamped at 255";
    EXPECT_EQ(out.size(), half.size());
}

TEST(LevelsStretch, RoundingIsHalfToEven)
{
    StretchValues v;
    v.ScaleFactorRed = 0.5;
    v.ScaleFactorGreen = 0.5;
    v.ScaleFactorBlue = 0.5;
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgb(5, 7, 1)); // 2.5, 3.5, 0.5
    ApplyStretchValues(image, v);
    // Rounding halves up would give 3, 4 and 1.
    EXPECT_EQ(image.pixel(0, 0), qRgb(2, 4, 0));
}
