#pragma once

#include <QList>

class TbaseCalendar;
class TCalendarDate;
class TWebCalendar;

// The entries that a personal list's first location holds once the day
// texts of a calendar document are saved back into it. calendars: the
// document's calendar objects (each one month, fany and fmes, with its days'
// texts); filledFrom: the personal list whose entries filled those days, or
// null; target: the list written, filledFrom itself or another one.
//
// A day text left as the list showed it keeps the entry it came from (an
// every-year 29 February that a common year shows on the 28th stays the
// 29th; a dated entry stays dated); a text shown on several calendars, or
// in several years, is saved once; any other text is a new every-year entry
// on the day it shows. Saved into filledFrom itself, the entries of its
// first location that no calendar of the document could show (other months,
// disabled ones, a 29 February under the 28th's own entry) stay as they are,
// and those of its other locations are left where they are. The caller owns
// the entries returned.
QList<TCalendarDate *> savedBackDates(const QList<const TbaseCalendar *> &calendars, const TWebCalendar *filledFrom,
                                      const TWebCalendar &target);
