#pragma once

#include <QList>

class TbaseCalendar;
class TCalendarDate;
class TWebCalendar;

// The entries that a personal list's first location holds once the day
// texts of a calendar document are saved back into it. calendars: the
// document's calendar objects (each one month, fany and fmes, with its days'
// texts; a month may show more than once); filledFrom: the personal list as
// it filled those days, or null; target: the list written, filledFrom itself
// (the same id, maybe a later copy of it) or another one.
//
// A day reads as the customer left it when each of its showings has the
// text that filledFrom alone puts there; a day with another text was
// changed (typed over or cleared). An entry lands on a day where filling
// its list puts it, also under a later entry of that day (an every-year 29
// February lands on the 28th of a common year while the 28th has no entry
// of its own). An entry leaves only when every shown day it lands on was
// changed; any other entry keeps its place, its date and its kind, so a
// list saved back with nothing changed is the list as it was, duplicates,
// twins and order included. A text typed on a day is one new entry at the
// end: every-year, unless the same day of another shown year keeps another
// text, then dated to its year. (A day cleared in one year whose every-year
// entry another shown year keeps untouched keeps that entry.)
//
// Saved into filledFrom itself, the other entries of target's first
// location stay where they are, shown or not, and its other locations are
// left as they are. Saved into another list, only the entries of filledFrom
// that land on a shown day the customer left go along, then the typed
// texts. The caller owns the entries returned.
QList<TCalendarDate *> savedBackDates(const QList<const TbaseCalendar *> &calendars, const TWebCalendar *filledFrom,
                                      const TWebCalendar &target);
