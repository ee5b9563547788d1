#include "datetime.h"

#include "rounding.h"

#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
} // namespace

TDateTime dateToDays(const QDate &date) { return static_cast<double>(kEpoch.daysTo(date)); }

TDateTime dateTimeToDays(const QDateTime &dateTime)
{
    const double days = dateToDays(dateTime.date());
    const double frac = static_cast<double>(dateTime.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the time of day still counts forward from midnight.
    return days >= 0 ? days + frac : days - frac;
}

QDate daysToDate(TDateTime days)
{
    return kEpoch.addDays(static_cast<qint64>(std::trunc(days)));
}

QDateTime daysToDateTime(TDateTime days)
{
    const double whole = std::trunc(days);
    qint64 ms = roundHalfEven(std::fabs(days - whole) * kMsPerDay);
    QDate date = kEpoch.addDays(static_cast<qint64>(whole));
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
