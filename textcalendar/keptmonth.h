#pragma once

// A calendar's generated month kept with everything it was generated from
// (keptpictures.h): an undo step, a return to the page or another refresh
// of an unchanged calendar takes the kept picture and day layouts instead of
// generating the month again at print resolution.

#include "ucalendargen.h"

#include <QByteArray>
#include <QList>

#include <memory>

class TDiaRenderInfo;
class TDtpCalendar;

// What generation worked out besides the picture.
struct KeptMonth
{
    KeptMonth() = default;
    KeptMonth(const KeptMonth &) = delete;
    KeptMonth &operator=(const KeptMonth &) = delete;
    ~KeptMonth();

    QList<TDiaRenderInfo *> days; // owned copies
    bool trimmed = false;
    float cellDocWidth = 0;
    float cellDocHeight = 0;
};

// The key of cal's month generated from in (drawn, or only measured): the
// calendar's model, the input's sizes and switches, each day photo's state,
// the dictionary's names, the folders and the icon collections.
QByteArray keptMonthKey(TDtpCalendar &cal, const CalendarGenInput &in, bool onlychecktext);

// Copies of day layouts; the caller owns them.
QList<TDiaRenderInfo *> copyDayLayouts(const QList<TDiaRenderInfo *> &days);
