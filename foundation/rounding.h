#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

// Rounds to the nearest integer with halves going to the even neighbour
// (banker's rounding). Every whole-number conversion of the program uses it,
// independently of the floating-point unit's rounding mode. Values beyond the
// 64-bit range (a size of 1e30 in a picture's header) give the nearest limit
// and NaN gives 0: converting them as they are is undefined.
inline qint64 roundHalfEven(double v)
{
    if (std::isnan(v))
        return 0;
    // 2^63 is exact as a double; every double below it converts (doubles that
    // large are whole numbers, so rounding cannot step past it).
    constexpr double limit = 9223372036854775808.0;
    if (v >= limit)
        return std::numeric_limits<qint64>::max();
    if (v < -limit)
        return std::numeric_limits<qint64>::min();
    double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0))
        f += 1.0;
    return static_cast<qint64>(f);
}

inline int roundHalfEvenInt(double v) { return static_cast<int>(roundHalfEven(v)); }

// An amount of money in whole cents, as the customer reads it and is
// charged: an exact half cent goes away from zero (75.625 gives 7563), as
// "##0.00" and ordinary commerce round it; the nearest cent otherwise.
// Every amount the program shows or charges in cents is made by it; other
// roundings stay half to even.
inline qint64 moneyCents(double amount)
{
    const double v = amount * 100;
    if (std::isnan(v))
        return 0;
    const double whole = std::floor(std::fabs(v));
    const double away = std::fabs(v) - whole >= 0.5 ? whole + 1 : whole;
    return roundHalfEven(v < 0 ? -away : away);
}
