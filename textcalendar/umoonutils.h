#pragma once

#include "datetime.h"

// New and full moons for the calendar's moon marks, by the mean-lunation
// method with the periodic corrections for the Sun's and Moon's anomalies
// and the Moon's argument of latitude. No time zone and no dynamical-time
// correction: a few minutes off, far finer than a day grid.

// The new moon of the lunation near `date` and the full moon half a lunation
// after it. The lunation comes from a year fraction, so the new moon lies
// between about 14 days before and 18 days after `date`.
void GetMoonPhases(TDateTime date, TDateTime &fullMoon, TDateTime &newMoon);

// The lunation number that GetMoonPhases takes for `date`.
double moonLunationNear(TDateTime date);

// The date-time of the phase with lunation number k counted from the new
// moon of January 1900 (whole k: new moon; k + 0.5: full moon). T is k in
// Julian centuries from 1900 (k / 1236.85).
TDateTime CalcMoonPhase(double T, double k);

// x reduced into [0, 360); Floor, not truncation, so negative angles wrap.
double NormalizeAngle(double x);

// The calendar year of a date-time.
int YearOfDate(TDateTime date);
