#pragma once

#include <QList>

class TCalendarDate;

// The order of a list's dates (TCalendarDate::sort): two dated entries by
// their date and time; where one recurs every year, both by month and day
// alone. Negative, zero or positive as a goes before, beside or after b.
int compareCalendarDates(const TCalendarDate &a, const TCalendarDate &b);

// dates in that order, stably, each date decoded once: a list of thousands
// of events sorts in the time of its own size.
void sortCalendarDates(QList<TCalendarDate *> &dates);
