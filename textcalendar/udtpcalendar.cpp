#include "udtpcalendar.h"

#include "clock.h"
#include "ubasefmxdtp.h"
#include "ubasepage.h"
#include "udtpdocument.h"
#include "udtppage.h"

int MonthFirstWeekday(int year, int month)
{
    const QDate first(year, month, 1);
    return first.isValid() ? first.dayOfWeek() - 1 : 0;
}

int MonthDays(int year, int month)
{
    const QDate first(year, month, 1);
    return first.isValid() ? first.daysInMonth() : 0;
}

TDtpico *TDtpicocolec::findico(const QString &name) const
{
    for (TDtpico *i : L)
        if (i->filename == name)
            return i;
    return nullptr;
}

void TDtpicocolec::clear()
{
    qDeleteAll(L);
    L.clear();
}

TDtpCalendar::TDtpCalendar(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpShape(canvasl, pare, std::make_unique<TbaseCalendar>())
{
    FPaintBoxBm = onePixel();
    Fminwidth = 20.0f;
    FMinHeight = 10.0f;
    const QDate today = Clock::now().date();
    GetCalendarXmlData()->fmes = today.month();
    GetCalendarXmlData()->fany = today.year();
    FAllowMovement &= ~TAllowMovement(am_move | am_rotate | am_resize | am_transfer);
    if (const TBasePage *pm = pare ? pare->xmldata() : nullptr; pm && (!pm->modificable || pm->nonewobjects))
        FAllowMovement = {};
}

QList<TDtpicocolec *> &TDtpCalendar::icocolecs()
{
    static QList<TDtpicocolec *> colecs;
    return colecs;
}

void TDtpCalendar::ClearIcoBitmaps()
{
    for (TDtpicocolec *c : icocolecs())
        for (TDtpico *i : c->L)
            i->bm = QImage();
}

TBaseFMXDtp *TDtpCalendar::newControl()
{
    return new TCalendarFMXDtp;
}

void TDtpCalendar::lowres()
{
    TDtpShape::lowres();
    releaseScreenResources();
}

void TDtpCalendar::setdocbounds(float x, float y, float w, float h, float a, bool generateChangeEvent)
{
    TDtpShape::setdocbounds(x, y, w, h, a, generateChangeEvent);
    Regenerate();
    repaintUnlessLoading();
}

void TDtpCalendar::Refresh()
{
    Regenerate();
    TDtpShape::Refresh();
}

void TDtpCalendar::setMes(int v)
{
    writeSetting(GetCalendarXmlData()->fmes, v);
}

void TDtpCalendar::setAny(int v)
{
    writeSetting(GetCalendarXmlData()->fany, v);
}

void TDtpCalendar::setGridW(int v)
{
    writeSetting(GetCalendarXmlData()->fgridW, v);
}

void TDtpCalendar::setShowgridH(bool v)
{
    writeSetting(GetCalendarXmlData()->fshowgridH, v);
}

void TDtpCalendar::setShowgridV(bool v)
{
    writeSetting(GetCalendarXmlData()->fshowgridV, v);
}

void TDtpCalendar::setShowyear(bool v)
{
    writeSetting(GetCalendarXmlData()->fshowyear, v);
}

void TDtpCalendar::setShowmes(bool v)
{
    writeSetting(GetCalendarXmlData()->fshowmes, v);
}

void TDtpCalendar::setShowdays(bool v)
{
    writeSetting(GetCalendarXmlData()->fshowdays, v);
}

void TDtpCalendar::setNotesmode(bool v)
{
    writeSetting(GetCalendarXmlData()->fnotesmode, v);
}
