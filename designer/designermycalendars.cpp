// The personal calendars dialog, opened for the calendar panel: OK uploads
// the customer's calendars as a save does.

#include "uwndmaquetador.h"

#include "designerpanels.h"

void TWNDMaquetador::ShowMyCalendars(TObject *)
{
    ShowDialogPanel(
        wndmycalendars, nullptr, [this](TObject *s) { MyCalendarsAccepted(s); },
        [this](TObject *s) { MyCalendarsCancelled(s); }, nullptr, true);
}

void TWNDMaquetador::MyCalendarsAccepted(TObject *)
{
    UploadMyCalendars();
    HideDialogPanel(wndmycalendars);
}

void TWNDMaquetador::MyCalendarsCancelled(TObject *)
{
    HideDialogPanel(wndmycalendars);
}
