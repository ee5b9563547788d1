// Photos dragged from a gallery onto calendar days, and the pan of a day's
// photo inside its cell.
#include "udtpcalendar.h"

#include "exceptions.h"
#include "imageloader.h"
#include "pagesession.h"
#include "picturesource.h"
#include "rounding.h"
#include "safepath.h"
#include "ubasepage.h"
#include "udiskutils.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "usession.h"
#include "ustrutils.h"

#include <QFileInfo>

namespace {

// Below this free space on the data folder's volume a failed drop is put
// down to a full disk.
constexpr qint64 dropFreeSpaceLimit = 104857600;

// The picture of a file through the project's image cache.
QImage previewPicture(const QString &file)
{
    QImage bm;
    LoadImageFromDirOrCache(file, bm, true);
    return bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TOnCannotLoadDraggedCalImageEvent &calendarCannotLoadDragged()
{
    static TOnCannotLoadDraggedCalImageEvent handler;
    return handler;
}

} // namespace

// ------------------------------------------------------------------ pan

void TDtpCalendar::Encuadra(float dx, float dy)
{
    if (FDragInfo || fcurrentday == -1)
        return;
    TDtpeventcal *e = FindEvent(fcurrentday);
    if (!e || e->filename().isEmpty())
        return;
    Tbasecrop c;
    c.assign(e->crop());
    double W = e->fbitmap.width();
    double H = e->fbitmap.height();
    if (c.angle != 0 && c.angle != 180)
        std::swap(W, H);
    const double a = FLastCasellaDocWidth;
    const double cc = FLastCasellaDocHeight;
    if (W <= 0 || H <= 0)
        return; // no picture to pan over
    if (a == 0 || cc == 0) {
        c.x = 0;
        c.y = 0;
        c.w = 1;
        c.h = 1;
    } else {
        c.w = 1;
        c.h = static_cast<float>((W / H) / (a / cc));
        if (c.h > 1) {
            c.h = 1;
            c.w = static_cast<float>((H / W) * (a / cc));
        }
    }
    if (c.x + c.w > 1)
        c.x = 1 - c.w;
    if (c.y + c.h > 1)
        c.y = 1 - c.h;
    const double dpi = docDpi();
    const double sx = 10.0 * roundHalfEven(a * 25.4 / dpi);
    const double sy = 10.0 * roundHalfEven(cc * 25.4 / dpi);
    // A cell too small to pan in (under about 1.2 mm): nothing moves.
    if (sx == 0 || sy == 0)
        return;
    c.x = static_cast<float>(c.x - dx / sx);
    if (c.x + c.w > 1)
        c.x = 1 - c.w;
    if (c.x < 0)
        c.x = 0;
    c.y = static_cast<float>(c.y - dy / sy);
    if (c.y + c.h > 1)
        c.y = 1 - c.h;
    if (c.y < 0)
        c.y = 0;
    e->Setcrop(c);
    Refresh();
}

// ------------------------------------------------------------------ drag and drop

void TDtpCalendar::Set_OnCannotLoadDraggedCalImage(TOnCannotLoadDraggedCalImageEvent v)
{
    calendarCannotLoadDragged() = std::move(v);
}

const TOnCannotLoadDraggedCalImageEvent &TDtpCalendar::OnCannotLoadDraggedCalImage()
{
    return calendarCannotLoadDragged();
}

bool TDtpCalendar::dragTakenUp(const QMimeData *Data, bool refuseMasksAndFrames) const
{
    TObject *source = TDragSourceMime::sourceOf(Data);
    const DragPayload *thumb = imagePayloadOf(source);
    if (!thumb)
        return false;
    if (refuseMasksAndFrames &&
        (thumb->kind() == DragPayloadKind::mask || thumb->kind() == DragPayloadKind::frame))
        return false;
    const TBasePage *pm = pare ? pare->xmldata() : nullptr;
    return FHitTest && (!pm || pm->modificable) && xmldata()->editable;
}

void TDtpCalendar::ControlDragEnter(TBaseFMXDtp *, const QMimeData *Data, const QPointF &)
{
    // A day that no leave put back goes first.
    if (FDragInfo)
        takeBackDragPreview();
    if (!imagePayloadOf(TDragSourceMime::sourceOf(Data)))
        return;
    FDragInfo = std::make_unique<TDragInfoCalendar>();
    if (!dragTakenUp(Data, false))
        return;
    // The drag's undo step is the page's: the scene may enter the calendar
    // before it leaves the object the pointer came from.
    if (pare)
        FDragInfo->undoid = pare->dragPreviewStarts(this, [this] { takeBackDragPreview(); }).undoid;
    showcasella = true;
}

void TDtpCalendar::loadPreview(TDtpeventcal *e, const QString &file)
{
    if (e->fbitmap.isNull())
        e->fbitmap = onePixel();
    e->fbitmap = previewPicture(file);
}

void TDtpCalendar::ControlDragOver(TBaseFMXDtp *Sender, const QMimeData *Data, const QPointF &Point,
                                   Qt::DropAction &Operation)
{
    Operation = Qt::IgnoreAction;
    if (!dragTakenUp(Data, true))
        return;
    Operation = Qt::CopyAction;
    const int d = DayAtPoint(static_cast<float>(Point.x()), static_cast<float>(Point.y()));
    if (d == -1 || d == fcurrentdayover)
        return;
    const DragPayload *thumb = imagePayloadOf(TDragSourceMime::sourceOf(Data));
    try {
        RestoreDragDay();
        if (!FDragInfo)
            FDragInfo = std::make_unique<TDragInfoCalendar>();
        TDtpeventcal *e = FindEvent(d);
        FDragInfo->dia = d;
        if (e) {
            FDragInfo->hasevent = true;
            FDragInfo->filename = e->filename();
            FDragInfo->ico->filename = e->ico().filename;
            FDragInfo->ico->colec = e->ico().colec;
            FDragInfo->crop->assign(e->crop());
            setFullFrame(*e->data->FCrop);
            e->setFilename(thumb->ffilename);
            e->setIco(TEventIco());
            loadPreview(e, thumb->ffilename);
        } else {
            FDragInfo->hasevent = false;
            e = Addevent(d, QString(), QString(), QString(), QString(), QString(), thumb->ffilename, false, false);
            e->fbitmap = onePixel();
            loadPreview(e, thumb->ffilename);
        }
        Tbasecrop &c = *e->data->FCrop;
        if (FLastCasellaDocWidth > 0 && FLastCasellaDocHeight > 0 && !e->fbitmap.isNull()) {
            float w = c.w, h = c.h, x = c.x, y = c.y;
            Tbasecrop::fix(c.w, c.h, c.x, c.y, static_cast<float>(c.angle), e->fbitmap.width(), e->fbitmap.height(),
                           FLastCasellaDocWidth / FLastCasellaDocHeight, true, w, h, x, y);
            c.w = w;
            c.h = h;
            c.x = x;
            c.y = y;
        }
    } catch (const std::exception &err) {
        pageObjectsLog(QStringLiteral("dragenter:") + exceptionMessage(err), false);
        ControlDragLeave(Sender);
        Operation = Qt::IgnoreAction;
    }
    fcurrentdayover = d;
    Refresh();
}

void TDtpCalendar::RestoreDragDay()
{
    if (!FDragInfo || FDragInfo->dia == -1)
        return;
    const int d = FDragInfo->dia;
    TDtpeventcal *e = FindEvent(d);
    if (e) {
        if (!FDragInfo->hasevent) {
            Removeevent(d);
            return;
        }
        e->setIco(*FDragInfo->ico);
        e->data->FCrop->assign(*FDragInfo->crop);
        e->setFilename(FDragInfo->filename);
        if (FDragInfo->filename.isEmpty()) {
            e->fbitmap = QImage();
            return;
        }
        const QString D = projectImageFolder();
        if (D.isEmpty()) {
            e->fbitmap = QImage();
            return;
        }
        // The day's own photo back, from the project's folder only; one that
        // cannot be had leaves the day without a picture but keeps its name.
        try {
            loadPreview(e, safeJoin(D, FDragInfo->filename));
        } catch (const std::exception &err) {
            pageObjectsLog(QStringLiteral("calendar day photo not restored: ") + exceptionMessage(err), true);
            e->fbitmap = QImage();
        }
    } else if (FDragInfo->hasevent) {
        e = Addevent(d, QString(), QString(), QString(), FDragInfo->ico->colec, FDragInfo->ico->filename,
                     FDragInfo->filename, false, false);
        e->data->FCrop->assign(*FDragInfo->crop);
    }
}

void TDtpCalendar::ControlDragLeave(TBaseFMXDtp *)
{
    takeBackDragPreview();
}

void TDtpCalendar::takeBackDragPreview()
{
    showcasella = false;
    fcurrentdayover = -1;
    if (!FDragInfo)
        return;
    // The page hears of it once the day is back: the restoring runs inside
    // the drag's step and so marks nothing modified.
    struct Ended
    {
        TDtpCalendar *self;
        ~Ended()
        {
            self->FDragInfo.reset();
            if (self->pare)
                self->pare->dragPreviewEnded(self);
        }
    } ended{this};
    RestoreDragDay();
    FDragInfo.reset();
    Refresh();
}

void TDtpCalendar::ControlDragDrop(TBaseFMXDtp *Sender, const QMimeData *Data, const QPointF &)
{
    // An aborted drop fires no change event: the day is put back, the undo
    // step dropped, the cause logged, and no error leaves the handler.
    bool stored = false;
    try {
        stored = dropPhoto(Data, Sender);
    } catch (const std::exception &err) {
        pageObjectsLog(QStringLiteral("dragdrop:") + exceptionMessage(err), true);
        ControlDragLeave(Sender);
    }
    if (!stored)
        return;
    // The undo switch as before the drag; the change event closes its step.
    if (pare)
        pare->dragDropped(this);
    if (OnChange)
        OnChange(this);
    if (OnSelected)
        OnSelected(this);
    if (OncurrentDayChange)
        OncurrentDayChange(this);
}

bool TDtpCalendar::dropPhoto(const QMimeData *Data, TBaseFMXDtp *Sender)
{
    DragPayload *thumb = imagePayloadOf(TDragSourceMime::sourceOf(Data));
    if (!thumb) {
        ControlDragLeave(Sender);
        return false;
    }
    const TOnCannotLoadDraggedCalImageEvent &told = OnCannotLoadDraggedCalImage();
    if (!QFileInfo::exists(thumb->ffilename)) {
        if (told)
            told(this, false);
        pageObjectsLog(QStringLiteral("dragdrop:FILEEXISTS=FALSE"), false);
        ControlDragLeave(Sender);
        return false;
    }
    if (fcurrentdayover == -1) {
        ControlDragLeave(Sender);
        return false;
    }
    TDtpeventcal *e = FindEvent(fcurrentdayover);
    if (!e)
        throw Exception(QStringLiteral("calendar.drop:e=nil in day ") + QString::number(fcurrentdayover));
    try {
        e->LoadImageFromFile(thumb->ffilename, true, true, TDtpeventcal::OnResUploaded(), thumb->fid,
                             !ExistsInProjectCache(thumb->ffilename), true);
    } catch (const EFileError &) {
        TSession *s = sessionIfAny();
        const bool diskFull = DiskFreeBytes(s ? s->AppDir() : TSession::GetAppDir()) < dropFreeSpaceLimit;
        if (told)
            told(this, diskFull);
        pageObjectsLog(QStringLiteral("dragdrop:EInOutError"), false);
        ControlDragLeave(Sender);
        return false;
    }
    e->setIco(TEventIco());
    if (TSession *s = sessionIfAny()) {
        int cont = 0;
        bool putted = false;
        // Counted by the dropped file: the day keeps only the name of its copy.
        s->FindResourceInstancesWithSenderid(thumb->ffilename, cont, putted, nullptr);
        thumb->Setused(cont);
    }
    fcurrentday = fcurrentdayover;
    FDragInfo.reset();
    Refresh();
    return true;
}
