#include "savedbackevents.h"

#include "datetime.h"
#include "holidayfill.h"
#include "ubasecalendar.h"
#include "uwebcalendar.h"

#include <QDate>
#include <QSet>

#include <algorithm>

namespace {

// One calendar object's showing of its month.
struct SavedBackShowing
{
    QVector<QString> now;    // by day: what it shows
    QVector<QString> before; // by day: what it showed (or, not held, what the list fills)
    bool held = true;        // what it showed is known
};

// One month the document shows, once however many calendars show it.
struct SavedBackMonth
{
    int year = 0;
    int month = 0;
    int days = 0;
    bool taken28th = false;  // the weighed list has an entry of its own on 28 February
    QVector<QString> filled; // by day: the text the weighed list alone fills
    QList<SavedBackShowing> showings;
    QVector<QString> wanted; // by day: the text the customer left
    QVector<bool> changed;   // by day: some showing was changed
};

QString savedBackKey(const TbaseCalendar &c)
{
    return c.id + QLatin1Char('/') + QString::number(c.fany) + QLatin1Char('/') + QString::number(c.fmes);
}

QVector<QString> savedBackDayTexts(const TbaseCalendar &c)
{
    QVector<QString> out(32);
    for (int d = 1; d <= 31; ++d)
        if (const TEventCal *ev = c.findevent(d))
            out[d] = ev->text;
    return out;
}

QVector<QString> savedBackFilled(const QList<HolidayCalendar> &lists, int year, int month)
{
    TbaseCalendar filled;
    filled.fany = year;
    filled.fmes = month;
    FillCalendarHolidays(filled, lists, false);
    return savedBackDayTexts(filled);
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

// Whether a showing counts day d as changed. One not held counts only a
// new text: a blank, or a text the list or a held showing showed there,
// may come from a copy or a calendar added since.
bool savedBackChangedIn(const SavedBackMonth &m, const SavedBackShowing &s, int d)
{
    if (s.now[d] == s.before[d])
        return false;
    if (s.held)
        return true;
    if (s.now[d].isEmpty() || s.now[d] == m.filled[d])
        return false;
    for (const SavedBackShowing &o : m.showings)
        if (o.held && o.before[d] == s.now[d])
            return false;
    return true;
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

// The filler's copy of target with entries in its first location.
HolidayCalendar savedBackAfter(const TWebCalendar &target, const QList<TCalendarDate *> &entries)
{
    HolidayCalendar h;
    QList<HolidayDate> first;
    for (const TCalendarDate *e : entries)
        first.append(HolidayDate{e->d, e->enabled, e->nom, e->allyears, e->holiday});
    h.LLocs.append(first);
    for (qsizetype i = 1; i < target.LLocs.size(); ++i) {
        QList<HolidayDate> dates;
        for (const TCalendarDate *e : target.LLocs[i]->LDates)
            dates.append(HolidayDate{e->d, e->enabled, e->nom, e->allyears, e->holiday});
        h.LLocs.append(dates);
    }
    return h;
}

} // namespace

SavedBackShown savedBackShownOf(const QList<const TbaseCalendar *> &calendars)
{
    SavedBackShown out;
    for (const TbaseCalendar *c : calendars)
        out.days[savedBackKey(*c)].append(savedBackDayTexts(*c));
    return out;
}

QList<TCalendarDate *> savedBackDates(const QList<const TbaseCalendar *> &calendars, const TWebCalendar *filledFrom,
                                      const TWebCalendar &target, const SavedBackShown *shown)
{
    const bool sameList = filledFrom && filledFrom->id == target.id;
    const TWebCalendarLocation *first = target.LLocs.value(0);
    // The entries weighed, and the list they fill with.
    const TWebCalendar *context = sameList ? &target : filledFrom;
    const QList<const TCalendarDate *> contextEntries = savedBackEntries(context);
    QList<const TCalendarDate *> weighed;
    if (!sameList)
        weighed = contextEntries;
    else if (first)
        for (const TCalendarDate *e : first->LDates)
            weighed.append(e);
    // Without the list that filled the days, every text is typed.
    if (!filledFrom)
        shown = nullptr;

    QList<SavedBackMonth> months;
    const auto monthOf = [&months](int year, int month) -> SavedBackMonth * {
        for (SavedBackMonth &m : months)
            if (m.year == year && m.month == month)
                return &m;
        return nullptr;
    };
    const QList<HolidayCalendar> contextLists =
        context ? QList<HolidayCalendar>{holidayCalendarOf(*context)} : QList<HolidayCalendar>();
    const QList<HolidayCalendar> filledLists =
        filledFrom ? QList<HolidayCalendar>{holidayCalendarOf(*filledFrom)} : QList<HolidayCalendar>();
    QHash<QString, qsizetype> taken; // by key: the showings of shown used so far
    for (const TbaseCalendar *c : calendars) {
        const QDate firstDay(c->fany, c->fmes, 1);
        if (!firstDay.isValid())
            continue;
        SavedBackMonth *m = monthOf(c->fany, c->fmes);
        if (!m) {
            SavedBackMonth month;
            month.year = c->fany;
            month.month = c->fmes;
            month.days = firstDay.daysInMonth();
            month.taken28th = month.month == 2 && savedBackTaken28th(contextEntries, month.year);
            month.filled = savedBackFilled(contextLists, month.year, month.month);
            month.changed.fill(false, 32);
            months.append(month);
            m = &months.last();
        }
        SavedBackShowing s;
        s.now = savedBackDayTexts(*c);
        if (!shown) {
            s.before = savedBackFilled(filledLists, m->year, m->month);
        } else {
            const QString key = savedBackKey(*c);
            const QList<QVector<QString>> held = shown->days.value(key);
            qsizetype &used = taken[key];
            if (used < held.size()) {
                s.before = held[used++];
            } else {
                s.before = m->filled;
                s.held = false;
            }
        }
        m->showings.append(s);
    }
    // What the customer left on each day, read from every showing: the
    // first text typed there wins; a day only cleared is left blank.
    for (SavedBackMonth &m : months) {
        m.wanted = m.showings.first().now;
        for (int d = 1; d <= m.days; ++d)
            for (const SavedBackShowing &s : m.showings)
                if (savedBackChangedIn(m, s, d) && (!m.changed[d] || m.wanted[d].isEmpty())) {
                    m.wanted[d] = s.now[d];
                    m.changed[d] = true;
                }
    }

    QList<TCalendarDate *> out;
    for (const TCalendarDate *e : weighed) {
        int kept = 0, changed = 0;
        for (const SavedBackMonth &m : months) {
            int d = savedBackLandingDay(*e, m.year, m.month, m.taken28th);
            // A 29 February that the 28th's own entry now keeps off that day
            // still counts where the day showed its text.
            if (!d && m.taken28th && savedBackLandingDay(*e, m.year, m.month, false) == 28)
                d = 28;
            if (!d)
                continue;
            for (const SavedBackShowing &s : m.showings) {
                // A change replaces what the day showed: an entry under a
                // later one of its day was never in sight and stays.
                const bool counts = s.before[d] == e->nom;
                if (savedBackChangedIn(m, s, d)) {
                    if (s.held && counts)
                        ++changed;
                } else if (s.now[d] == e->nom) {
                    ++kept;
                }
            }
        }
        // In the list itself an entry stays unless a day that showed it was
        // changed and none was left; into another list go the entries of
        // days left as they were.
        if (sameList ? (kept > 0 || changed == 0) : kept > 0)
            out.append(savedBackCopy(*e));
    }
    qsizetype keptCount = out.size();
    const auto isShown = [&months](int year, int month) {
        return std::any_of(months.cbegin(), months.cend(),
                           [&](const SavedBackMonth &m) { return m.year == year && m.month == month; });
    };
    QSet<QString> added;
    for (const SavedBackMonth &m : months) {
        for (int d = 1; d <= m.days; ++d) {
            const QString &text = m.wanted[d];
            if (!m.changed[d] || text.isEmpty())
                continue;
            bool everyYear = savedBackEveryYear(months, m.month, d, text);
            // The filler lets the later entry of a day win: an every-year
            // text goes after the entries of its day that show in the years
            // shown and before the dated ones of the other years, which keep
            // showing there; where no place is both, it is dated to its year.
            qsizetype at = out.size();
            if (everyYear) {
                qsizetype after = 0;
                for (qsizetype i = 0; i < keptCount; ++i) {
                    int y = 0, mo = 0, dd = 0;
                    DecodeDate(out[i]->d, y, mo, dd);
                    if (mo == m.month && dd == d && (out[i]->allyears || isShown(y, mo)))
                        after = i + 1;
                }
                for (qsizetype i = 0; i < keptCount; ++i) {
                    int y = 0, mo = 0, dd = 0;
                    DecodeDate(out[i]->d, y, mo, dd);
                    if (!out[i]->allyears && mo == m.month && dd == d && !isShown(y, mo)) {
                        if (i < after)
                            everyYear = false;
                        else
                            at = i;
                        break;
                    }
                }
                if (!everyYear)
                    at = out.size();
            }
            const QString key = (everyYear ? QString() : QString::number(m.year)) + QLatin1Char('/') +
                                QString::number(m.month) + QLatin1Char('/') + QString::number(d) +
                                QLatin1Char('/') + text;
            if (added.contains(key))
                continue;
            added.insert(key);
            if (savedBackFilled({savedBackAfter(target, out)}, m.year, m.month)[d] == text)
                continue;
            auto *entry = new TCalendarDate(dateToDays(QDate(m.year, m.month, d)));
            entry->nom = text;
            entry->allyears = everyYear;
            out.insert(at, entry);
            if (at < keptCount)
                ++keptCount;
        }
    }
    return out;
}
