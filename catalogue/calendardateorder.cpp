/*
 * Compares two calendar dates and sorts lists of them by one shared rule, compareKeys, so both
 * entry points agree. Each date is first turned into a key holding its address and its month and
 * day. The sort moves the keys and then writes the addresses back over the list, so the entries
 * themselves are neither copied nor changed.
 */
#include "calendardateorder.h"

#include "datetime.h"
#include "uwebcalendar.h"

#include <QDate>

#include <algorithm>
#include <vector>

namespace {

template<class T>
int compare3(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

struct CalendarDateKey
{
    TCalendarDate *date;
    int monthDay;
};

CalendarDateKey calendarDateKey(const TCalendarDate &e)
{
    const QDate q = daysToDate(e.d);
    // A day never reaches 100, so the number keeps calendar order: 29 February gives 229 and 1
    // March gives 301.
    return {const_cast<TCalendarDate *>(&e), q.month() * 100 + q.day()};
}

// An every-year date moves into the other's year (a 29 February into its
// leap year), which leaves the month and the day to weigh.
int compareKeys(const CalendarDateKey &a, const CalendarDateKey &b)
{
    if (!a.date->allyears && !b.date->allyears)
        return compare3(a.date->d, b.date->d);
    return compare3(a.monthDay, b.monthDay);
}

} // namespace

int compareCalendarDates(const TCalendarDate &a, const TCalendarDate &b)
{
    return compareKeys(calendarDateKey(a), calendarDateKey(b));
}

void sortCalendarDates(QList<TCalendarDate *> &dates)
{
    std::vector<CalendarDateKey> keys;
    keys.reserve(size_t(dates.size()));
    for (TCalendarDate *e : std::as_const(dates))
        keys.push_back(calendarDateKey(*e));
    std::stable_sort(keys.begin(), keys.end(),
                     [](const CalendarDateKey &a, const CalendarDateKey &b) { return compareKeys(a, b) < 0; });
    for (size_t i = 0; i < keys.size(); ++i)
        dates[qsizetype(i)] = keys[i].date;
}
