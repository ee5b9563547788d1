#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

// A date and time as days since 1899-12-30 with the time of day as the
// fraction, the form the stored files and the server use.
using TDateTime = double;

TDateTime dateToDays(const QDate &date);
TDateTime dateTimeToDays(const QDateTime &dateTime); // local time, no zone shift
// A date and a time of day as a day count. Before the epoch the count is
// negative and the time is taken off it, so that its whole part is still the
// date and daysToDate gives that date back.
TDateTime dateTimeToDays(const QDate &date, const QTime &time);
// The moment a fraction of a day (>= 0) after days, in the same form.
TDateTime addDayFraction(TDateTime days, double fraction);
// Day counts no date has (NaN, infinite or beyond the 64-bit range) give an
// invalid date.
QDate daysToDate(TDateTime days);
QDateTime daysToDateTime(TDateTime days); // local time; milliseconds rounded

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime days, int &year, int &month, int &day);
// The date part (whole days) of a date-time.
inline TDateTime DateOf(TDateTime d) { return std::trunc(d); }
