/*
 * Works out a calendar's months and page counts, gathers its personal dates and scales its
 * preview. Months travel as year and month pairs, the month from 1 to 12, and the page arithmetic
 * goes through addCalendarMonths, with one page to a month. Personal dates are collected by
 * following the links between calendars first and filtering by year afterwards. Nothing is kept
 * between calls.
 */
#include "calendaroptions.h"

#include "calendardateorder.h"
#include "uwebcalendar.h"

#include <algorithm>

// From September on the next year is proposed: 31 August 2024 gives 2024, 1 September 2024 gives
// 2025.
int defaultCalendarYear(const QDate &today) { return today.month() >= 9 ? today.year() + 1 : today.year(); }

QString calendarLanguageCode(int index)
{
    static const char *const codes[] = {"ES", "CA", "EU", "EN", "PT", "FR", "IT", "DE"};
    if (index < 0 || index >= int(std::size(codes)))
        return QString();
    return QString::fromLatin1(codes[index]);
}

CalendarMonth addCalendarMonths(CalendarMonth start, int count)
{
    // Counting months from zero lets the year carry: November 2024 plus 3 is 24301, which is year
    // 2025 and month 2.
    const int index = start.first * 12 + (start.second - 1) + count;
    // Integer division truncates towards zero, so a negative index is rounded down by hand;
    // otherwise the month would leave 1 to 12. Index -1 gives year -1, month 12.
    const int year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    return {year, index - year * 12 + 1};
}

QList<CalendarMonth> pageCalendarMonths(int objects, CalendarMonth start)
{
    QList<CalendarMonth> months;
    // Three objects show the month before and after around start; any other count begins at start
    // itself.
    if (objects == 3)
        return {addCalendarMonths(start, -1), start, addCalendarMonths(start, 1)};
    for (int i = 0; i < objects; ++i)
        months << addCalendarMonths(start, i);
    return months;
}

CalendarMonth calendarEndFromPages(CalendarMonth start, int pages) { return addCalendarMonths(start, pages - 1); }

int calendarPagesBetween(CalendarMonth start, CalendarMonth end)
{
    // Both end months count, so January to December of one year is 12 pages, the inverse of
    // calendarEndFromPages.
    return (end.first * 12 + end.second) - (start.first * 12 + start.second) + 1;
}

int calendarInitialPages(int initialnumpages, int minpag, int maxpag)
{
    if (initialnumpages < minpag || initialnumpages > maxpag)
        return minpag;
    return initialnumpages;
}

QString calendarEndRefusal(CalendarMonth start, CalendarMonth end, int minpag, int maxpag)
{
    // Tested first, because a reversed range would otherwise be refused with the page limits
    // message.
    if (QDate(start.first, start.second, 1) > QDate(end.first, end.second, 1))
        return QStringLiteral("El fecha final no puede ser menor a la inicial");
    const int pages = calendarPagesBetween(start, end);
    if (pages < minpag || pages > maxpag)
        return QStringLiteral("La fecha final debe dar entre %1 y %2 páginas").arg(minpag).arg(maxpag);
    return QString();
}

QString calendarYearText(int firstYear, int lastYear)
{
    if (firstYear == lastYear)
        return QString::number(firstYear);
    return QString::number(firstYear) + QStringLiteral(" - ") + QString::number(lastYear);
}

QList<TWebCalendar *> withLinkedCalendars(const QList<TWebCalendar *> &chosen, const QList<TWebCalendar *> &all)
{
    QList<TWebCalendar *> out = chosen;
    const auto find = [&all](const QString &id) -> TWebCalendar * {
        for (TWebCalendar *c : all)
            if (c->id == id)
                return c;
        return nullptr;
    };
    for (TWebCalendar *c : chosen)
    {
        TWebCalendar *at = c;
        // A chain that comes back to a calendar already collected ends there.
        while (at->linked)
        {
            TWebCalendar *next = find(at->linkedto);
            // Stopping at a collected calendar loses nothing: its own links are followed in its
            // own turn or already were.
            if (!next || out.contains(next))
                break;
            out << next;
            at = next;
        }
    }
    return out;
}

QList<TCalendarDate *> personalDatesForYear(TWebCalendar *personal, const QList<TWebCalendar *> &all, int year)
{
    QList<TCalendarDate *> dates;
    if (!personal)
        return dates;
    for (TWebCalendar *c : withLinkedCalendars({personal}, all))
        for (TWebCalendarLocation *loc : c->LLocs)
            for (TCalendarDate *d : loc->LDates)
            {
                int y = 0, m = 0, day = 0;
                DecodeDate(d->d, y, m, day);
                // The result holds the calendars' own date pointers, not copies.
                if (d->allyears || y == year)
                    dates << d;
            }
    if (dates.size() > 1)
        sortCalendarDates(dates);
    return dates;
}

double calendarPreviewDpi(double w, double h, double docWidth, double docHeight, double spine)
{
    // The division by 10 and the 2.54 turn millimetres into inches, after 100 pixels of margin: w
    // 900 over 254 mm gives 80.
    double horizontal = docWidth + spine > 0 ? (w - 100) * 2.54 / ((docWidth + spine) / 10) : 0;
    if (horizontal <= 0)
        horizontal = 16;
    double vertical = docHeight > 0 ? (h - 50) * 2.54 / (docHeight / 10) : 0;
    if (vertical <= 0)
        vertical = 16;
    // The smaller scale makes both directions fit.
    return std::min(horizontal, vertical);
}
