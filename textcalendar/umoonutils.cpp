/*
 * Turns a date into a lunation number and that number into the date-times of a new and a full
 * moon. GetMoonPhases rounds the date to a whole k, then runs the same series at k and at k + 0.5,
 * each time with T rebuilt from that k. Nothing is kept between calls.
 */
#include "umoonutils.h"

#include <cmath>

namespace {
constexpr double kDegToRad = 0.017453292519943295;

// Signed fractional part: negative for negative x.
double moonFrac(double x) { return x - std::trunc(x); }

double moonRadians(double degrees) { return NormalizeAngle(degrees) * kDegToRad; }
} // namespace

double NormalizeAngle(double x) { return x - 360.0 * std::floor(x / 360.0); }

int YearOfDate(TDateTime date) { return daysToDate(date).year(); }

TDateTime CalcMoonPhase(double T, double k)
{
    const double T2 = T * T;
    // Whole turns are dropped before the factor 360, so a large k costs the angle no precision. A
    // negative k leaves a negative fraction, which NormalizeAngle wraps.
    const double m = moonRadians(360.0 * moonFrac(k / 12.36886) + 359.2242 - (0.0000333 + 0.00000347 * T) * T2);
    const double mp = moonRadians(360.0 * moonFrac(k / 0.9330851) + 306.0253 + (0.0107306 + 0.00001236 * T) * T2);
    const double f = moonRadians(360.0 * moonFrac(k / 0.9214926) + 21.2964 - (0.0016528 + 0.00000239 * T) * T2);

    double c = (0.1734 - 0.000393 * T) * std::sin(m);
    c += 0.0021 * std::sin(2 * m);
    c -= 0.4068 * std::sin(mp);
    c += 0.0161 * std::sin(2 * mp);
    c -= 0.0004 * std::sin(3 * mp);
    c += 0.0104 * std::sin(2 * f);
    c -= 0.0051 * std::sin(m + mp);
    c -= 0.0074 * std::sin(m - mp);
    c += 0.0004 * std::sin(2 * f + m);
    c -= 0.0004 * std::sin(2 * f - m);
    c -= 0.0006 * std::sin(2 * f + mp);
    c += 0.0010 * std::sin(2 * f - mp);
    c += 0.0005 * std::sin(m + 2 * mp);

    // The large whole number of days goes in last so the fraction keeps its
    // precision; 0.75933 and the final 1.5 move the Julian-day epoch of
    // 1900 onto the date-time count.
    const double whole = std::trunc(29.53 * k);
    const double fraction = 0.75933 + 0.00058868 * k + (0.0001178 - 0.000000155 * T) * T2
                            + 0.00033 * std::sin((166.56 + (132.87 - 0.009173 * T) * T) * kDegToRad) + c
                            + (29.53 * k - whole);
    return whole + fraction + 1.5;
}

double moonLunationNear(TDateTime date)
{
    const int year = YearOfDate(date);
    const double dayOfYear = date - EncodeDate(year, 1, 1) + 1;
    // Adding 0.5 before the floor rounds to the nearest lunation, below zero too. Midnight of 1
    // January 2000 is day 1: 100.00274 * 12.3685 = 1236.88, which gives 1237.
    return std::floor((year + dayOfYear / 365.0 - 1900.0) * 12.3685 + 0.5);
}

void GetMoonPhases(TDateTime date, TDateTime &fullMoon, TDateTime &newMoon)
{
    const double k = moonLunationNear(date);
    newMoon = CalcMoonPhase(k / 1236.85, k);
    fullMoon = CalcMoonPhase((k + 0.5) / 1236.85, k + 0.5);
}
