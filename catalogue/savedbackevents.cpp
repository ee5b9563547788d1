#include "savedbackevents.h"

#include "datetime.h"
#include "holidayfill.h"
#include "ubasecalendar.h"
#include "uwebcalendar.h"

#include <QDate>
#include <QSet>

namespace {

// The day of month an entry shows on in month of year, 0 when it does not
// show there; an every-year 29 February shows on the 28th of a common year.
int savedBackLandingDay(const TCalendarDate &e, int year, int month)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(e.d, y, m, d);
    if (!e.enabled || m != month || (!e.allyears && y != year))
        return 0;
    if (m == 2 && d == 29 && !QDate::isLeapYear(year))
        return 28;
    return d;
}

QList<const TCalendarDate *> savedBackEntries(const TWebCalendar *list)
{
    QList<const TCalendarDate *> out;
    if (list)
        for (const TWebCalendarLocation *loc : list->LLocs)
            for (const TCalendarDate *e : loc->LDates)
                out.append(e);
    return out;
}

TCalendarDate *savedBackCopy(const TCalendarDate &e)
{
    auto *copy = new TCalendarDate(e.d);
    copy->assign(e);
    return copy;
}

} // namespace

QList<TCalendarDate *> savedBackDates(const QList<const TbaseCalendar *> &calendars, const TWebCalendar *filledFrom,
                                      const TWebCalendar &target)
{
    const QList<const TCalendarDate *> stored = savedBackEntries(filledFrom);
    const bool sameList = filledFrom == &target;
    const TWebCalendarLocation *first = target.LLocs.value(0);

    // The entries some month of the document shows: the list alone filled
    // into that month leaves the entry's text on its day. (One hidden under
    // another entry of its day never showed.)
    QSet<const TCalendarDate *> shown;
    QSet<QPair<int, int>> months;
    for (const TbaseCalendar *c : calendars)
        months.insert({c->fany, c->fmes});
    if (filledFrom) {
        const QList<HolidayCalendar> alone{holidayCalendarOf(*filledFrom)};
        for (const QPair<int, int> &month : months) {
            TbaseCalendar filled;
            filled.fany = month.first;
            filled.fmes = month.second;
            FillCalendarHolidays(filled, alone, false);
            for (const TCalendarDate *e : stored) {
                const int day = savedBackLandingDay(*e, month.first, month.second);
                if (const TEventCal *ev = day ? filled.findevent(day) : nullptr; ev && ev->text == e->nom)
                    shown.insert(e);
            }
        }
    }

    QList<TCalendarDate *> out;
    QSet<const TCalendarDate *> kept;
    QSet<QString> added;
    for (const TbaseCalendar *c : calendars) {
        for (const TEventCal *ev : c->LEvents) {
            if (ev->text.isEmpty())
                continue;
            const TCalendarDate *from = nullptr;
            for (const TCalendarDate *e : stored)
                if (e->nom == ev->text && savedBackLandingDay(*e, c->fany, c->fmes) == ev->dia) {
                    from = e;
                    break;
                }
            if (from) {
                // An entry of the list's other locations stays there.
                if (kept.contains(from) || (sameList && !(first && first->LDates.contains(from))))
                    continue;
                kept.insert(from);
                out.append(savedBackCopy(*from));
                continue;
            }
            const QDate day(c->fany, c->fmes, ev->dia);
            const QString key = QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day()) +
                                QLatin1Char('/') + ev->text;
            if (!day.isValid() || added.contains(key))
                continue;
            added.insert(key);
            auto *entry = new TCalendarDate(dateToDays(day));
            entry->nom = ev->text;
            entry->allyears = true;
            out.append(entry);
        }
    }
    if (sameList && first)
        for (const TCalendarDate *e : first->LDates)
            if (!shown.contains(e) && !kept.contains(e))
                out.append(savedBackCopy(*e));
    return out;
}
