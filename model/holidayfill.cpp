/*
 * Rebuilds a month's events from holiday calendars. The Easter feasts are dated once for the year;
 * then each calendar applies its feasts, followed by its dated entries. Entries for the same day
 * share one event, so a later calendar replaces the text an earlier one put in the same field,
 * while the holiday mark is only ever switched on.
 */
#include "holidayfill.h"

#include "usettingsfiles.h"

#include <QDate>

namespace {

struct FeastDay
{
    // A member pointer, so that one table serves every calendar.
    const HolidayFeast HolidayCalendar::*feast;
    int offsetDays;
};

// In the order they are applied.
const FeastDay kFeasts[] = {
    {&HolidayCalendar::juevessanto, -3},
    {&HolidayCalendar::viernessanto, -2},
    {&HolidayCalendar::lunespascua, 1},
    {&HolidayCalendar::segundapascua, 50},
};

// The day text that a calendar's dated entries fill.
QString TEventCal::*filledText(const HolidayCalendar &c)
{
    if (!c.ispublic)
        return &TEventCal::text;
    return c.santoral ? &TEventCal::santo : &TEventCal::festivo;
}

} // namespace

void FillCalendarHolidays(TbaseCalendar &calendar, const QList<HolidayCalendar> &calendars, bool onlyselected)
{
    const int mes = calendar.fmes;
    const int any = calendar.fany;
    const TDateTime easter = EasterSunday(any);
    struct FeastDate
    {
        int year, month, day;
    } feastDates[std::size(kFeasts)];
    // A feast can fall outside Easter's month: with Easter on 31 March 2024, offset -3 gives 28
    // March and offset 1 gives 1 April.
    for (size_t i = 0; i < std::size(kFeasts); ++i)
        DecodeDate(easter + kFeasts[i].offsetDays, feastDates[i].year, feastDates[i].month, feastDates[i].day);

    calendar.ClearEvents();
    for (const HolidayCalendar &c : calendars) {
        if (onlyselected && !c.tagbool)
            continue;

        for (size_t i = 0; i < std::size(kFeasts); ++i) {
            const HolidayFeast &feast = c.*kFeasts[i].feast;
            if (!feast.active || feastDates[i].month != mes)
                continue;
            const int day = feastDates[i].day;
            if (TEventCal *ev = calendar.findevent(day)) {
                ev->festivo = feast.text;
                ev->holiday = true;
            } else {
                calendar.addevent(day, QString(), QString(), feast.text, QString(), QString(), QString(), true, false);
            }
        }

        QString TEventCal::*field = filledText(c);
        // Replaces only the field this calendar fills; the day's other texts stay.
        const auto place = [&](const HolidayDate &date, int d) {
            if (TEventCal *ev = calendar.findevent(d)) {
                ev->*field = date.nom;
                if (date.holiday)
                    ev->holiday = true;
            } else {
                QString text, santo, festivo;
                (field == &TEventCal::text ? text : field == &TEventCal::santo ? santo : festivo) = date.nom;
                calendar.addevent(d, text, santo, festivo, QString(), QString(), QString(), date.holiday, false);
            }
        };
        // Every-year entries of 29 February show on the 28th in the other
        // years, unless the 28th has an entry of its own.
        QList<const HolidayDate *> leapDays;
        const bool leapYear = QDate::isLeapYear(any);
        for (const QList<HolidayDate> &location : c.LLocs) {
            for (const HolidayDate &date : location) {
                if (!date.enabled)
                    continue;
                int y, m, d;
                DecodeDate(date.d, y, m, d);
                if (m != mes || (!date.allyears && y != any))
                    continue;
                // Only every-year entries get here, as a dated 29 February has a leap year and
                // fails the year test above.
                if (m == 2 && d == 29 && !leapYear)
                    leapDays.append(&date);
                else
                    place(date, d);
            }
        }
        for (const HolidayDate *date : leapDays) {
            // Checked after all locations, so their order does not matter. Text from an earlier
            // calendar in the same field also counts, and of several waiting entries the first
            // with a name wins.
            const TEventCal *ev = calendar.findevent(28);
            if (!ev || (ev->*field).isEmpty())
                place(*date, 28);
        }
    }
}
