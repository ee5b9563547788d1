#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

class TbaseCalendar;
class TCalendarDate;
class TWebCalendar;

// What a document's calendars showed the customer at one moment (their days
// filled or the project opened, or their events last saved back): by
// calendar object (its id, year and month; objects of one key in document
// order), the text of each day, indexed 1..31.
struct SavedBackShown
{
    QHash<QString, QList<QVector<QString>>> days;
};

SavedBackShown savedBackShownOf(const QList<const TbaseCalendar *> &calendars);

// The entries that a personal list's first location holds once the day
// texts of a calendar document are saved back into it. calendars: the
// document's calendar objects (each one month, fany and fmes, with its days'
// texts; a month may show more than once); filledFrom: the personal list as
// it filled those days, or null; target: the list written, filledFrom itself
// (the same id, maybe a later copy of it) or another one; shown: what the
// calendars showed when the customer last had nothing new, or null for
// "the days as filledFrom alone fills them".
//
// Each calendar object is weighed against what it showed: a day whose text
// differs was changed there (typed over or cleared). A calendar object that
// shown does not hold (pasted, added since) changes no day by a blank or by
// a text that the list or another calendar showed there: only a new text
// typed into it counts. Every calendar of a month is read: where they were
// changed differently on a day, the first text typed there is taken, and a
// day counts as cleared only where no text was typed on it. An entry lands on a day where filling its list puts
// it, also under a later entry of that day (an every-year 29 February lands
// on the 28th of a common year while the 28th has no entry of its own). A
// day counts for an entry when it showed that entry's text: an entry under a
// later one of its day was never in sight, and no change takes it away. An entry leaves only when a day that counts for it was
// changed and no such day was left as it was; any other entry keeps its
// place, its date and its kind, so a list saved back with nothing changed
// is the list as it was, duplicates, twins, order and entries the document
// never showed included. A text typed on a day is one new entry, unless the
// list as saved already shows it there: every-year, unless the same day of
// another shown year keeps another text, then dated to its year; an
// every-year one goes before the dated entries of its month and day, which
// still show in their years.
//
// Saved into filledFrom itself, the other entries of target's first
// location stay where they are, shown or not, and its other locations are
// left as they are. Saved into another list, only the entries of filledFrom
// that land on a shown day the customer left go along, then the typed
// texts. Without filledFrom every text shown is typed. The caller owns the
// entries returned.
QList<TCalendarDate *> savedBackDates(const QList<const TbaseCalendar *> &calendars, const TWebCalendar *filledFrom,
                                      const TWebCalendar &target, const SavedBackShown *shown = nullptr);
