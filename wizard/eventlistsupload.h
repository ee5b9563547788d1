#pragma once

class Twndscreencontroller;

// What became of sending the personal event lists to the laboratory.
enum class EventListsUpload
{
    stored,   // the server answered "ok"
    refused,  // another answer: the customer is told
    failed,   // the request failed: logged, the window goes offline
};

// Sends the session's personal event lists (TCalendarConfig::getxmlmycals)
// to the laboratory with the busy state on. A refusal shows "Error al
// actualizar la lista de eventos"; a failed request logs "SetCalendars:" and
// its message as an error and sets main offline. The lists stay in the
// session in every case.
EventListsUpload uploadEventLists(Twndscreencontroller *main);
