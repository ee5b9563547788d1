#pragma once

#include <QtGlobal>

// The values of one automatic levels stretch. A new record is all zero.
struct TValues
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

    void assign(const TValues &source) { *this = source; }
    bool operator==(const TValues &) const = default;
};

using PValues = TValues *;
