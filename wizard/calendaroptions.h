#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <utility>

class TCalendarDate;
class TWebCalendar;

// The calendar options step's rules, apart from its window: the defaults of
// the start, the months the calendar objects of a page show, the end that
// the page count gives, the year text, the chain of linked calendars and
// the personal dates listed for a start year.

// The start (and end) year offered on a day: the next year from September.
int defaultCalendarYear(const QDate &today);

// The language code of the language list's index ("ES" ... "DE"); empty
// outside the list.
QString calendarLanguageCode(int index);

// A year and a month (1 to 12).
using CalendarMonth = std::pair<int, int>;

// The month count months after (year, month); count may be negative.
CalendarMonth addCalendarMonths(CalendarMonth start, int count);

// The months of a page's calendar objects, in their order: three objects
// show the month before the start, the start and the month after; any other
// count shows consecutive months from the start.
QList<CalendarMonth> pageCalendarMonths(int objects, CalendarMonth start);

// The end of a calendar of pages pages from start: one month a page.
CalendarMonth calendarEndFromPages(CalendarMonth start, int pages);
// The pages from start to end, both months included.
int calendarPagesBetween(CalendarMonth start, CalendarMonth end);

// The product's page count for a calendar: initialnumpages within minpag
// and maxpag (minpag when it is outside them).
int calendarInitialPages(int initialnumpages, int minpag, int maxpag);

// Why an end is refused, empty when it is accepted: a start after the end,
// or a page count outside the product's range.
QString calendarEndRefusal(CalendarMonth start, CalendarMonth end, int minpag, int maxpag);

// "2025", or "2025 - 2026" when the years differ.
QString calendarYearText(int firstYear, int lastYear);

// The chosen calendars followed by the calendars they are linked to, down
// each chain until a calendar is not linked, its link names no calendar of
// all, or it names a calendar already collected.
QList<TWebCalendar *> withLinkedCalendars(const QList<TWebCalendar *> &chosen, const QList<TWebCalendar *> &all);

// The dates of the personal calendar and its linked chain that the step
// lists for the start year: every-year dates, and dated ones of that year,
// in the order of calendar dates.
QList<TCalendarDate *> personalDatesForYear(TWebCalendar *personal, const QList<TWebCalendar *> &all, int year);

// The preview's dots per inch for a panel of w x h pixels and a page of
// docWidth x docHeight millimetres with a spine of spine millimetres; each
// direction falls back to 16 when its room is not positive.
double calendarPreviewDpi(double w, double h, double docWidth, double docHeight, double spine);
