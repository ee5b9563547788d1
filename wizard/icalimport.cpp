/*
 * Copies calendar events into a location as yearly dates, ordered by start.
 */
#include "icalimport.h"

#include "uicalpackage.h"
#include "uwebcalendar.h"

#include <algorithm>

void addICalEvents(const TiCalPackage &package, TWebCalendarLocation &location)
{
    std::vector<const riCalItem *> events;
    events.reserve(package.iCalList().size());
    for (const auto &e : package.iCalList())
        events.push_back(e.get());
    // Sorts pointers, leaving the package's own order alone; stable, so events with the same start
    // keep the order they were read in.
    std::stable_sort(events.begin(), events.end(),
                     [](const riCalItem *a, const riCalItem *b) { return a->DTStartd < b->DTStartd; });
    for (const riCalItem *e : events)
    {
        TCalendarDate *date = location.adddate(iCalEventName(e->SUMMARY), e->DTStartd);
        date->allyears = true;
    }
}
