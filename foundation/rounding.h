#pragma once

#include <QtGlobal>

#include <cmath>

// Rounds to the nearest integer with halves going to the even neighbour
// (banker's rounding). Every whole-number conversion of the program uses it,
// independently of the floating-point unit's rounding mode.
inline qint64 roundHalfEven(double v)
{
    double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0))
        f += 1.0;
    return static_cast<qint64>(f);
}

inline int roundHalfEvenInt(double v) { return static_cast<int>(roundHalfEven(v)); }
