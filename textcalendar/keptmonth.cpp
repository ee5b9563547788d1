#include "keptmonth.h"

#include "keptpictures.h"
#include "safepath.h"
#include "udtpcalendar.h"
#include "ubasememo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

KeptMonth::~KeptMonth()
{
    qDeleteAll(days);
}

namespace {

// The model as a file holds it. Saving a live calendar lays its day texts
// out through the generator; the key takes the values alone.
QByteArray calendarModelBytes(TbaseCalendar &m)
{
    struct Generator
    {
        TbaseCalendar &m;
        TGenCalendarEvent held = m.gencalendar();
        Generator(TbaseCalendar &m) : m(m) { m.setgencalendar({}); }
        ~Generator() { m.setgencalendar(std::move(held)); }
    } unset{m};
    return PictureKey("").addModel(m).bytes();
}

// What a day's photo shows: its file (named in the model) as read, at
// working size or as the thumbnail, whenever it was read; none (a one-pixel
// stand-in); or another picture the day holds (a drag's preview).
void addDayPhoto(PictureKey &k, const CalendarGenInput &in, const TDtpeventcal &live)
{
    const TEventCal &e = *live.data;
    if (e.filename.isEmpty())
        return;
    k.add(qint64(e.dia));
    const QImage &photo = live.fbitmap;
    if (photo.isNull()) {
        k.add(QStringLiteral("unread"));
    } else if (photo.width() * qint64(photo.height()) <= 1) {
        k.add(QStringLiteral("none"));
    } else if (photo.cacheKey() == live.loadedPicture) {
        const QFileInfo f(safeJoin(QDir::cleanPath(in.photoFolder), e.filename));
        k.add(live.loadedThumb ? QStringLiteral("thumb") : QStringLiteral("file"));
        k.add(f.size()).add(f.lastModified().toMSecsSinceEpoch());
    } else {
        k.addPicture(photo);
    }
}

void copyLinea(TDiaRenderLineaInfo &to, const TDiaRenderLineaInfo &from)
{
    to.realfontsize = from.realfontsize;
    to.zeromargin = from.zeromargin;
    for (const TColumn *c : from.L) {
        auto *col = new TColumn;
        col->cheight = c->cheight;
        col->dummyval = c->dummyval;
        for (const TRow *r : c->L)
            col->L.append(new TRow(*r));
        to.L.append(col);
    }
}

} // namespace

QByteArray keptMonthKey(TDtpCalendar &cal, const CalendarGenInput &in, bool onlychecktext)
{
    PictureKey k(onlychecktext ? "month-measured" : "month");
    k.add(calendarModelBytes(*cal.GetCalendarXmlData()));
    k.add(double(in.docWidth)).add(double(in.docHeight)).add(double(in.pageHeight));
    k.add(in.previewMode).add(in.thumbRender).add(in.selected).add(in.showcasella);
    k.add(in.currentday).add(in.currentdayover);
    k.add(in.photoFolder).add(in.appDir);
    for (int i = 0; i < 12; ++i)
        k.add(in.monthName ? in.monthName(i, QString()) : QString());
    for (int i = 0; i < 7; ++i)
        k.add(in.dayName ? in.dayName(i, QString()) : QString());
    if (in.icocolecs)
        for (const TDtpicocolec *c : *in.icocolecs) {
            k.add(c->colec).add(qint64(c->L.size()));
            for (const TDtpico *i : c->L)
                k.add(i->filename);
        }
    k.addPicture(in.warning ? *in.warning : QImage());
    if (!onlychecktext)
        for (int i = 0; i < cal.Numevents(); ++i)
            addDayPhoto(k, in, *cal.getevent(i));
    return k.bytes();
}

QList<TDiaRenderInfo *> copyDayLayouts(const QList<TDiaRenderInfo *> &days)
{
    QList<TDiaRenderInfo *> L;
    for (const TDiaRenderInfo *d : days) {
        auto *c = new TDiaRenderInfo(d->dia);
        copyLinea(*c->text, *d->text);
        copyLinea(*c->santo, *d->santo);
        copyLinea(*c->festivo, *d->festivo);
        L.append(c);
    }
    return L;
}
