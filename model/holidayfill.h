#pragma once

#include "datetime.h"
#include "ubasecalendar.h"

#include <QList>
#include <QString>

// Filling a calendar month with the holidays, saints' days and notes of
// holiday calendars. The calendars themselves are catalogue records, which
// live above the model: the filler takes plain copies of what it reads
// (holidayCalendarsOf makes them from the catalogue's records).

// A feast placed relative to Easter Sunday.
struct HolidayFeast
{
    bool active = false;
    QString text; // the holiday's name
};

// A dated entry of a holiday calendar.
struct HolidayDate
{
    TDateTime d = 0;
    bool enabled = true;
    QString nom;
    bool allyears = false; // repeats on its month and day every year
    bool holiday = false;
};

struct HolidayCalendar
{
    bool ispublic = false;            // false: the user's notes, which fill the day's text
    bool santoral = false;            // with ispublic: saints' names, else holiday names
    bool tagbool = false;             // chosen by the user
    HolidayFeast juevessanto;        // 3 days before Easter Sunday
    HolidayFeast viernessanto;       // 2 days before
    HolidayFeast lunespascua;        // 1 day after
    HolidayFeast segundapascua;      // 50 days after
    QList<QList<HolidayDate>> LLocs; // the dated entries of each location
};

// Rebuilds the events of the calendar's month (fmes of fany) from the
// calendars, in list order; with onlyselected, only those whose tagbool is
// set. Events added by hand are removed.
void FillCalendarHolidays(TbaseCalendar &calendar, const QList<HolidayCalendar> &calendars, bool onlyselected);

// The filler's copy of a catalogue calendar: any record with the fields esp
// (juevessanto, viernessanto, lunespascua, segundapascua, each with active
// and text), ispublic, santoral, tagbool and LLocs (a list of locations,
// each with LDates: a list of entries with d, enabled, nom, allyears and
// holiday), lists holding pointers.
template<class Calendar>
HolidayCalendar holidayCalendarOf(const Calendar &c)
{
    const auto feast = [](const auto &f) { return HolidayFeast{f.active, f.text}; };
    HolidayCalendar h;
    h.ispublic = c.ispublic;
    h.santoral = c.santoral;
    h.tagbool = c.tagbool;
    h.juevessanto = feast(c.esp.juevessanto);
    h.viernessanto = feast(c.esp.viernessanto);
    h.lunespascua = feast(c.esp.lunespascua);
    h.segundapascua = feast(c.esp.segundapascua);
    for (const auto *loc : c.LLocs) {
        QList<HolidayDate> dates;
        for (const auto *d : loc->LDates)
            dates.append(HolidayDate{d->d, d->enabled, d->nom, d->allyears, d->holiday});
        h.LLocs.append(dates);
    }
    return h;
}

// The same for a list of pointers to catalogue calendars.
template<class List>
QList<HolidayCalendar> holidayCalendarsOf(const List &calendars)
{
    QList<HolidayCalendar> out;
    for (const auto *c : calendars)
        out.append(holidayCalendarOf(*c));
    return out;
}
