#pragma once

// Makes the text boxes, the spine text and the calendar known to the page
// objects' factory, and lets every change of the current page clear the
// calendars' icon pictures and the text measurement cache. The program calls it once at start-up; calling
// it again does nothing.
void registerTextCalendarKinds();
