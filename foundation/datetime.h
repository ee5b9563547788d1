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
// Day counts no date has (NaN, infinite or beyond the 64-bit range) give an
// invalid date.
QDate daysToDate(TDateTime days);
QDateTime daysToDateTime(TDateTime days); // local time; milliseconds rounded

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime days, int &year, int &month, int &day);
// The date part (whole days) of a date-time.
inline TDateTime DateOf(TDateTime d) { return std::trunc(d); }
