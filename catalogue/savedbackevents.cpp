#include "savedbackevents.h"

#include "datetime.h"
#include "holidayfill.h"
#include "ubasecalendar.h"
#include "uwebcalendar.h"

#include <QDate>
#include <QSet>
#include <QVector>

namespace {

// One month the document shows, once however many calendars show it.
struct SavedBackMonth
{
    int year = 0;
    int month = 0;
    int days = 0;
    bool taken28th = false;  // the weighed list has an entry of its own on 28 February
    QVector<QString> filled; // by day: the text filling filledFrom alone leaves
    QVector<QString> wanted; // by day: the text the customer left
    QVector<bool> changed;   // by day: some showing differs from filled
};

QList<const TCalendarDate *> savedBackEntries(const TWebCalendar *list)
{
    QList<const TCalendarDate *> out;
    if (list)
        for (const TWebCalendarLocation *loc : list->LLocs)
            for (const TCalendarDate *e : loc->LDates)
                out.append(e);
    return out;
}

// The day of month an entry lands on in month of year, 0 when none: an
// every-year 29 February lands on the 28th of a common year while that 28th
// has no entry of its own (as the filler puts it there).
int savedBackLandingDay(const TCalendarDate &e, int year, int month, bool taken28th)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(e.d, y, m, d);
    if (!e.enabled || m != month || (!e.allyears && y != year))
        return 0;
    if (m == 2 && d == 29 && !QDate::isLeapYear(year))
        return taken28th ? 0 : 28;
    return d;
}

// Whether the entries give 28 February of year a text of its own, which
// keeps an every-year 29 February off it in a common year.
bool savedBackTaken28th(const QList<const TCalendarDate *> &entries, int year)
{
    QString text;
    for (const TCalendarDate *e : entries)
        if (savedBackLandingDay(*e, year, 2, true) == 28)
            text = e->nom;
    return !text.isEmpty();
}

TCalendarDate *savedBackCopy(const TCalendarDate &e)
{
    auto *copy = new TCalendarDate(e.d);
    copy->assign(e);
    return copy;
}

// Whether a text typed on day of shown.month can recur every year: every
// shown year of that month wants the same text there (for a 29 February, a
// common year's 28th must keep a text that hides it or want the same).
bool savedBackEveryYear(const QList<SavedBackMonth> &shown, int month, int day, const QString &text)
{
    for (const SavedBackMonth &other : shown) {
        if (other.month != month)
            continue;
        if (month == 2 && day == 29 && !QDate::isLeapYear(other.year)) {
            if (other.wanted[28].isEmpty())
                return false;
        } else if (other.wanted[day] != text) {
            return false;
        }
    }
    return true;
}

} // namespace

QList<TCalendarDate *> savedBackDates(const QList<const TbaseCalendar *> &calendars, const TWebCalendar *filledFrom,
                                      const TWebCalendar &target)
{
    const bool sameList = filledFrom && filledFrom->id == target.id;
    const TWebCalendarLocation *first = target.LLocs.value(0);
    // The entries weighed, and the list they fill with.
    const QList<const TCalendarDate *> context = savedBackEntries(sameList ? &target : filledFrom);
    QList<const TCalendarDate *> weighed;
    if (!sameList)
        weighed = context;
    else if (first)
        for (const TCalendarDate *e : first->LDates)
            weighed.append(e);

    QList<SavedBackMonth> shown;
    const auto monthOf = [&shown](int year, int month) -> SavedBackMonth * {
        for (SavedBackMonth &m : shown)
            if (m.year == year && m.month == month)
                return &m;
        return nullptr;
    };
    const QList<HolidayCalendar> alone =
        filledFrom ? QList<HolidayCalendar>{holidayCalendarOf(*filledFrom)} : QList<HolidayCalendar>();
    for (const TbaseCalendar *c : calendars) {
        const QDate firstDay(c->fany, c->fmes, 1);
        if (!firstDay.isValid() || monthOf(c->fany, c->fmes))
            continue;
        SavedBackMonth m;
        m.year = c->fany;
        m.month = c->fmes;
        m.days = firstDay.daysInMonth();
        m.taken28th = m.month == 2 && savedBackTaken28th(context, m.year);
        m.filled.resize(32);
        m.changed.fill(false, 32);
        TbaseCalendar filled;
        filled.fany = m.year;
        filled.fmes = m.month;
        FillCalendarHolidays(filled, alone, false);
        for (const TEventCal *ev : filled.LEvents)
            if (ev->dia >= 1 && ev->dia <= m.days)
                m.filled[ev->dia] = ev->text;
        m.wanted = m.filled;
        shown.append(m);
    }
    // What each showing of a month has; the first that differs wins.
    for (const TbaseCalendar *c : calendars) {
        SavedBackMonth *m = monthOf(c->fany, c->fmes);
        if (!m)
            continue;
        QVector<QString> texts(32);
        for (int d = 1; d <= m->days; ++d)
            if (const TEventCal *ev = c->findevent(d))
                texts[d] = ev->text;
        for (int d = 1; d <= m->days; ++d)
            if (!m->changed[d] && texts[d] != m->filled[d]) {
                m->wanted[d] = texts[d];
                m->changed[d] = true;
            }
    }

    QList<TCalendarDate *> out;
    for (const TCalendarDate *e : weighed) {
        bool lands = false, left = false;
        for (const SavedBackMonth &m : shown)
            if (const int d = savedBackLandingDay(*e, m.year, m.month, m.taken28th)) {
                lands = true;
                left = left || !m.changed[d];
            }
        // In the list itself an entry stays unless every day it lands on
        // was changed; into another list go the entries of days left as
        // they were.
        if (left || (sameList && !lands))
            out.append(savedBackCopy(*e));
    }
    QSet<QString> added;
    for (const SavedBackMonth &m : shown) {
        for (int d = 1; d <= m.days; ++d) {
            const QString &text = m.wanted[d];
            if (!m.changed[d] || text.isEmpty())
                continue;
            const bool everyYear = savedBackEveryYear(shown, m.month, d, text);
            const QString key = (everyYear ? QString() : QString::number(m.year)) + QLatin1Char('/') +
                                QString::number(m.month) + QLatin1Char('/') + QString::number(d) +
                                QLatin1Char('/') + text;
            if (added.contains(key))
                continue;
            added.insert(key);
            auto *entry = new TCalendarDate(dateToDays(QDate(m.year, m.month, d)));
            entry->nom = text;
            entry->allyears = everyYear;
            out.append(entry);
        }
    }
    return out;
}
