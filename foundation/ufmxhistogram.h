#pragma once

#include "tobject.h"

#include <QImage>
#include <QtGlobal>

#include <array>

// Automatic levels correction of photos: 256-bin histograms and the
// per-channel stretch derived from them. The histograms and the stretch
// work on the stored (premultiplied) values.

// The thirteen values of one levels stretch, with the field names, types,
// zero start and operations of the model's record, so that the model can
// alias it (using TValues = StretchValues) or convert field by field.
struct StretchValues
{
    qint32 OriginalRangeLeftred = 0;
    qint32 OriginalRangeLeftgreen = 0;
    qint32 OriginalRangeLeftblue = 0;
    double ScaleFactorRed = 0;
    double ScaleFactorGreen = 0;
    double ScaleFactorBlue = 0;
    double StretchFactor = 0;
    double TailPercentLeftred = 0;
    double TailPercentLeftGreen = 0;
    double TailPercentLeftBlue = 0;
    double TailPercentRightRed = 0;
    double TailPercentRightGreen = 0;
    double TailPercentRightBlue = 0;

    void assign(const StretchValues &source) { *this = source; }
    bool operator==(const StretchValues &) const = default;
};

using THistoArray = std::array<qint32, 256>;

class THistogram : public TObject
{
public:
    THistogram() { Clear(); }

    void Clear() { FHistogram.fill(0); }
    void Increment(quint8 index) { ++FHistogram[index]; }
    const THistoArray &Frequency() const { return FHistogram; }
    void SetFrequency(const THistoArray &frequency) { FHistogram = frequency; }
    // The sum of the bins, computed on each call.
    qint64 Count() const;

    // The first level at which the cumulative share of pixels reaches
    // percentile / 100; never above 254.
    quint8 GetPercentileLevel(double percentile) const;
    // Descriptive statistics over the levels from the lowest to the highest
    // used one. NaN where undefined (see the implementation).
    void GetStatistics(int &N, quint8 &Minimum, quint8 &Maximum, quint8 &Mode, quint8 &Median, double &Mean,
                       double &StandardDeviation, double &Skewness, double &Kurtosis) const;

    THistoArray FHistogram;
};

// Clears the histogram and counts one channel of every pixel: 0 red,
// 1 green, 2 blue, 3 max(r, g, b), 4 (r + g + b) div 3; any other value
// counts every pixel at level 0.
void BuildChannelHistogram(int channel, const QImage &bitmap, THistogram &histogram);

// Fills v from the bitmap's histograms: tails 1 % and 99 %, stretch factor
// 1. A channel whose two tail levels coincide keeps the identity (left 0,
// scale 1).
void ComputeStretchValues(const QImage &bitmap, StretchValues &v);
// A copy with every channel c mapped to clamp(round(scale x (c - left))),
// alpha kept.
QImage StretchedCopy(const QImage &bitmap, const StretchValues &v);
// Replaces the bitmap's content by StretchedCopy.
void ApplyStretchValues(QImage &bitmap, const StretchValues &v);
