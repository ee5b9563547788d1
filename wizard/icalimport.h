#pragma once

class TiCalPackage;
class TWebCalendarLocation;

// Adds the events read into a personal list's location, sorted by start:
// each an every-year date on its start day, named as iCalEventName gives.
// No duplicate test: two events on one day give two dates.
void addICalEvents(const TiCalPackage &package, TWebCalendarLocation &location);
