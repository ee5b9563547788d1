#include "datetime.h"

#include "rounding.h"

#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// Whole days as an integer; false for NaN, infinities and counts beyond the
// 64-bit range (a stored date of 1e75), whose conversion is undefined.
bool wholeDays(double whole, qint64 &out)
{
    constexpr double limit = 9223372036854775808.0; // 2^63, exact as a double
    if (!(whole > -limit && whole < limit))
        return false;
    out = static_cast<qint64>(whole);
    return true;
}
} // namespace

TDateTime dateToDays(const QDate &date) { return static_cast<double>(kEpoch.daysTo(date)); }

TDateTime dateTimeToDays(const QDateTime &dateTime) { return dateTimeToDays(dateTime.date(), dateTime.time()); }

TDateTime dateTimeToDays(const QDate &date, const QTime &time)
{
    const double days = dateToDays(date);
    const double frac = time.isValid() ? static_cast<double>(time.msecsSinceStartOfDay()) / kMsPerDay : 0.0;
    // Before the epoch the time of day still counts forward from midnight.
    return days >= 0 ? days + frac : days - frac;
}

TDateTime addDayFraction(TDateTime days, double fraction)
{
    // On a line where time runs forward everywhere: the date plus the time.
    const double whole = std::trunc(days);
    const double moment = whole + std::fabs(days - whole) + fraction;
    const double date = std::floor(moment);
    const double time = moment - date;
    return date >= 0 ? date + time : date - time;
}

QDate daysToDate(TDateTime days)
{
    qint64 whole;
    return wholeDays(std::trunc(days), whole) ? kEpoch.addDays(whole) : QDate();
}

QDateTime daysToDateTime(TDateTime days)
{
    const double whole = std::trunc(days);
    qint64 wholeInt;
    if (!wholeDays(whole, wholeInt))
        return QDateTime();
    qint64 ms = roundHalfEven(std::fabs(days - whole) * kMsPerDay);
    QDate date = kEpoch.addDays(wholeInt);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

TDateTime EncodeDate(int year, int month, int day) { return dateToDays(QDate(year, month, day)); }

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
}

void DecodeDate(TDateTime days, int &year, int &month, int &day)
{
    const QDate d = daysToDate(days);
    year = d.year();
    month = d.month();
    day = d.day();
}
