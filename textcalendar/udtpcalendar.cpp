/*
 * Ties the day events of a calendar's model to live partners that hold the loaded photo, its
 * origin and its upload registration, and has the month drawn again when a setting changes. Model
 * event and live event point at each other; the calendar owns the live ones and makes them on
 * first access, so they must be freed before their model event or the model goes. Drawing runs
 * through one class-wide hook, which the model reaches by a closure bound to the calendar; a new
 * model therefore needs a new binding.
 */
#include "udtpcalendar.h"

#include "clock.h"
#include "exceptions.h"
#include "fileio.h"
#include "imagefileutils.h"
#include "imageloader.h"
#include "pagesession.h"
#include "picturesource.h"
#include "rounding.h"
#include "safepath.h"
#include "ubasefmxdtp.h"
#include "ubasepage.h"
#include "udiskutils.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "ulocalresource.h"
#include "usession.h"
#include "ustrutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QPainter>

#include <cmath>

// Qt counts weekdays from 1 (Monday) to 7 (Sunday), hence the minus 1: 1 September 2024, a Sunday,
// gives 6. An impossible month gives 0, the same as a Monday start, so only MonthDays tells the
// two apart.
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

// The icon stays owned by the collection, so the pointer is good only until clear() or the
// collection's end.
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

// The time of day is the fraction of the value, so 45000.75 becomes 45000.
TLlunadate::TLlunadate(TDateTime date) : d(std::floor(date)) {}

namespace {

struct CalendarClassValues
{
    TNotifyEvent resUploaded;
    GenCalendarHook generator;
};

// Being a local static, the store is built on first use, so a handler can be set even while other
// statics are still being initialised. All calendars share it.
CalendarClassValues &calendarClass()
{
    static CalendarClassValues values;
    return values;
}

} // namespace

void setFullFrame(Tbasecrop &c)
{
    c.angle = 0;
    c.x = 0;
    c.y = 0;
    c.w = 1;
    c.h = 1;
}

// ------------------------------------------------------------------ day events

TDtpeventcal::TDtpeventcal() : imainfo(std::make_unique<Timainfo>())
{
    imainfo->origin = ro_user;
}

// The job is looked up by the model event's id, so data must still be valid here or be null. The
// back pointer in the model event is not cleared here; whoever deletes a live event does that
// first.
TDtpeventcal::~TDtpeventcal()
{
    detachUploadJob();
}

// Jobs find their event by sender id, which is the model event's id. Blanking it cuts the report
// without cancelling the job here; without a session or an id there is nothing to cut.
void TDtpeventcal::detachUploadJob() const
{
    if (!data || data->id.isEmpty())
        return;
    if (TSession *s = sessionIfAny())
        if (LocalResourcePtr job = s->FindResourceBySenderId(data->id))
            job->setSenderid(QString());
}

void TDtpeventcal::Set_OnResUploaded(TNotifyEvent v)
{
    calendarClass().resUploaded = std::move(v);
}

const TNotifyEvent &TDtpeventcal::OnResUploaded()
{
    return calendarClass().resUploaded;
}

void TDtpeventcal::setIco(const TEventIco &v)
{
    data->ico->filename = v.filename;
    data->ico->colec = v.colec;
}

// The id is not copied, so upload jobs keep finding the event they were registered for. The day is
// copied: assigning from day 5 to an event of day 9 turns it into one of day 5.
void TDtpeventcal::assign(const TDtpeventcal &source)
{
    data->filename = source.data->filename;
    forigin = source.forigin;
    imainfo->assign(*source.imainfo);
    data->FCrop->assign(*source.data->FCrop);
    setIco(*source.data->ico);
    data->text = source.data->text;
    data->santo = source.data->santo;
    data->holiday = source.data->holiday;
    data->festivo = source.data->festivo;
    data->forcenotes = source.data->forcenotes;
    data->dia = source.data->dia;
    data->Lines = source.data->Lines;
}

void TDtpeventcal::LoadImageFromFile(const QString &filename, bool addresource, bool uploadresource,
                                     TNotifyEvent OnUploaded, const QString &resid, bool thumb, bool loadresources)
{
    // Read and registered before the event changes, so that a failure
    // leaves the day as it was.
    const QImage picture = loadresources ? LoadPagePicture(filename, thumb) : QImage();
    QString registered = filename;
    if (TSession *s = sessionIfAny()) {
        // The old job has to be cut off before the new one is registered, since both go by the
        // same data->id and a later search could hit the new one.
        detachUploadJob();
        QFile st(filename);
        openFileForReading(st);
        registered = s->AddLocalResource(&st, filename, addresource, uploadresource, false, std::move(OnUploaded),
                                         resid, imainfo.get(), data->id);
    }
    // The event keeps the name the session answered with, which need not be the one passed in, and
    // without its folder.
    data->filename = ExtractFileName(registered);
    forigin = thumb ? fo_localmini : fo_locallow;
    if (loadresources) {
        fbitmap = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        loadedPicture = fbitmap.cacheKey();
        loadedThumb = thumb;
    }
}

void TDtpeventcal::Setcrop(const Tbasecrop &value)
{
    if (pare)
        pare->firePreChangeFor();
    data->FCrop->assign(value);
    if (pare)
        pare->fireChangeFor();
}

// The pre-change event comes before the first write, so that the undo step can still record the
// old photo and crop.
void TDtpeventcal::clearima()
{
    if (pare)
        pare->firePreChangeFor();
    detachUploadJob();
    data->filename.clear();
    setFullFrame(*data->FCrop);
    fbitmap = QImage();
    if (pare)
        pare->fireChangeFor();
}

TDragInfoCalendar::TDragInfoCalendar() : ico(std::make_unique<TEventIco>()), crop(std::make_unique<Tbasecrop>()) {}

// ------------------------------------------------------------------ the calendar

TDtpCalendar::TDtpCalendar(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpShape(canvasl, pare, std::make_unique<TbaseCalendar>())
{
    FPaintBoxBm = onePixel();
    bindGenerator();
    Fminwidth = 20.0f;
    FMinHeight = 10.0f;
    const QDate today = Clock::now().date();
    // Month and year go straight into the fields, not through setMes and setAny, so building a
    // calendar fires no change event and draws nothing.
    GetCalendarXmlData()->fmes = today.month();
    GetCalendarXmlData()->fany = today.year();
    // The model's stored defaults carry no alpha (a file always gives FF),
    // so a calendar made here would draw its texts and grid invisibly.
    for (quint32 *c : {&GetCalendarXmlData()->fdaynamescolor, &GetCalendarXmlData()->fweeknumberscolor,
                       &GetCalendarXmlData()->fgridcolor, &GetCalendarXmlData()->fdayscolor,
                       &GetCalendarXmlData()->fholidayscolor, &GetCalendarXmlData()->fheadercolor_month,
                       &GetCalendarXmlData()->fheadercolor_year})
        *c |= 0xFF000000u;
    // Only these four flags are taken away; a page that is not modifiable or takes no new objects
    // then loses the remaining ones too.
    FAllowMovement &= ~TAllowMovement(am_move | am_rotate | am_resize | am_transfer);
    if (const TBasePage *pm = pare ? pare->xmldata() : nullptr; pm && (!pm->modificable || pm->nonewobjects))
        FAllowMovement = {};
}

TDtpCalendar::~TDtpCalendar()
{
    // Events go first, while the model they point into still exists. The generator is then emptied
    // because its closure holds this calendar's address; the model is null when it was given away.
    freeAllEvents();
    if (TbaseCalendar *m = GetCalendarXmlData())
        m->setgencalendar({});
}

void TDtpCalendar::bindGenerator()
{
    // The hook is looked up at each call, not captured, so setting it later also reaches calendars
    // that already exist.
    GetCalendarXmlData()->setgencalendar([this](bool onlychecktext) {
        const GenCalendarHook &g = genCalendarHook();
        return g ? g(*this, onlychecktext) : QList<TDiaRenderInfo *>();
    });
}

void TDtpCalendar::setGenCalendarHook(GenCalendarHook hook)
{
    calendarClass().generator = std::move(hook);
}

const GenCalendarHook &TDtpCalendar::genCalendarHook()
{
    return calendarClass().generator;
}

void TDtpCalendar::Regenerate()
{
    // A month that cannot be drawn (a broken picture, an absurd date) must
    // never fail inside a setter, a paint or a mouse handler.
    try {
        const TGenCalendarEvent &g = GetCalendarXmlData()->gencalendar();
        // The call draws into the calendar's picture; the layouts it returns belong to the caller
        // and are not needed here, so they are deleted at once.
        if (g)
            qDeleteAll(g(false));
    } catch (const std::exception &e) {
        pageObjectsLog(QStringLiteral("calendar generation: ") + exceptionMessage(e), true);
    }
}

QString TDtpCalendar::firePreChangeFor()
{
    return firePreChange();
}

void TDtpCalendar::fireChangeFor()
{
    fireChange();
}

// ------------------------------------------------------------------ live events

TDtpeventcal *TDtpCalendar::bindEvent(TEventCal *e)
{
    // Freeing first keeps one live event per model event. Pointers handed out earlier for e are
    // dead after this.
    freeEvent(e);
    auto *live = new TDtpeventcal;
    live->pare = this;
    live->data = e;
    e->data = live;
    fliveevents.append(live);
    return live;
}

void TDtpCalendar::freeEvent(TEventCal *e)
{
    auto *live = dynamic_cast<TDtpeventcal *>(e->data);
    if (!live)
        return;
    // The model lets go before the delete, so it never points at a dead object. live->data stays
    // set, because the destructor needs the id to cut off the upload job.
    e->data = nullptr;
    fliveevents.removeOne(live);
    delete live;
}

void TDtpCalendar::freeAllEvents()
{
    // The list is emptied before the deletes, so fliveevents holds no freed pointer while they
    // run.
    const QList<TDtpeventcal *> L = std::exchange(fliveevents, {});
    TbaseCalendar *m = GetCalendarXmlData();
    for (TDtpeventcal *live : L) {
        if (m) {
            // Its upload job stops reporting while its model event stands.
            live->data->data = nullptr;
        } else {
            live->data = nullptr; // the model was given away: not ours to touch
        }
        delete live;
    }
}

TDtpeventcal *TDtpCalendar::getevent(int i)
{
    if (i < 0 || i >= Numevents())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
    TEventCal *e = GetCalendarXmlData()->getevent(i);
    if (auto *live = dynamic_cast<TDtpeventcal *>(e->data))
        return live;
    return bindEvent(e);
}

// A live event made here has no photo yet: fbitmap stays null until a load or the generation fills
// it.
TDtpeventcal *TDtpCalendar::FindEvent(int dia)
{
    TEventCal *e = GetCalendarXmlData()->findevent(dia);
    if (!e)
        return nullptr;
    if (auto *live = dynamic_cast<TDtpeventcal *>(e->data))
        return live;
    return bindEvent(e);
}

TDtpeventcal *TDtpCalendar::Addevent(int dia, const QString &text, const QString &santo, const QString &festivo,
                                     const QString &icocolec, const QString &icofilename, const QString &filename,
                                     bool holiday, bool forcenotes)
{
    TEventCal *e = GetCalendarXmlData()->addevent(dia, text, santo, festivo, icocolec, icofilename, filename, holiday,
                                                 forcenotes);
    return bindEvent(e); // a live event bound before is freed, not left behind
}

void TDtpCalendar::Removeevent(int dia)
{
    // The live event is reached through the model event, so it has to go before removeevent drops
    // that one.
    if (TEventCal *e = GetCalendarXmlData()->findevent(dia))
        freeEvent(e);
    GetCalendarXmlData()->removeevent(dia);
}

QList<ShapeUserPhoto> TDtpCalendar::userPhotos() const
{
    QList<ShapeUserPhoto> L;
    TbaseCalendar *m = GetCalendarXmlData();
    for (int i = 0; i < m->Numevents(); ++i) {
        // Asking for an event may create its live side, hence the const_cast. The picture records
        // handed out belong to the live events and last only as long as they do.
        TDtpeventcal *e = const_cast<TDtpCalendar *>(this)->getevent(i);
        if (!e->filename().isEmpty())
            L.append({e->id(), e->filename(), e->imainfo.get()});
    }
    return L;
}

// ------------------------------------------------------------------ virtual operations

TBaseFMXDtp *TDtpCalendar::newControl()
{
    return new TCalendarFMXDtp;
}

void TDtpCalendar::lowres()
{
    TDtpShape::lowres();
    releaseScreenResources();
    // A null bitmap is what tells the generation to load the photo again; the names stay in the
    // model, so nothing is lost.
    for (TDtpeventcal *e : std::as_const(fliveevents))
        e->fbitmap = QImage();
}

void TDtpCalendar::highres(bool sync)
{
    TDtpShape::highres(sync);
    // Without a control, or while hidden, the photos are kept and no month is drawn.
    if (!fcontrol || !fvisible)
        return;
    // Generation loads the day photos again at its resolution.
    for (TDtpeventcal *e : std::as_const(fliveevents))
        e->fbitmap = QImage();
    Regenerate();
    fcontrol->Repaint();
}

void TDtpCalendar::setdocbounds(float x, float y, float w, float h, float a, bool generateChangeEvent)
{
    // The base stores the new size first, since the month is laid out to it.
    TDtpShape::setdocbounds(x, y, w, h, a, generateChangeEvent);
    Regenerate();
    repaintUnlessLoading();
}

void TDtpCalendar::Refresh()
{
    Regenerate();
    TDtpShape::Refresh();
}

void TDtpCalendar::Initfromxmldata(std::unique_ptr<TBaseshape> x, bool lowres, bool loadresources,
                                   const QString &overridedir)
{
    // Tested before x is moved away. A null x keeps the present model, and with it the live
    // events.
    if (x)
        freeAllEvents(); // they belong to the model that goes
    TDtpShape::Initfromxmldata(std::move(x), lowres, loadresources, overridedir);
    // The closure is kept in the model, so a newly taken model has none until this call.
    bindGenerator();
    TSession *s = sessionIfAny();
    const QString D = projectImageFolder();
    TbaseCalendar *m = GetCalendarXmlData();
    for (int i = 0; i < m->Numevents(); ++i) {
        TDtpeventcal *e = getevent(i);
        const QString name = e->filename();
        if (name.isEmpty())
            continue;
        if (e->fbitmap.isNull())
            e->fbitmap = onePixel();
        if (D.isEmpty() || !acceptedPictureName(name))
            continue;
        // A day photo that cannot be had leaves the day without it; the
        // name stays in the project.
        try {
            // The path comes from the project's image folder; overridedir only decides whether the
            // file is added as a resource. A photo the session already knows as uploaded is not
            // queued again.
            e->LoadImageFromFile(safeJoin(D, name), !overridedir.isEmpty(), !(s && s->EstaPujada(name)), {},
                                 QString(), lowres, loadresources);
        } catch (const std::exception &err) {
            pageObjectsLog(QStringLiteral("calendar day photo not loaded: ") + name + QLatin1Char(':') +
                               exceptionMessage(err),
                           true);
        }
    }
}

void TDtpCalendar::Assign(TDtpShape *s, bool assignbounds, bool onlymainprop)
{
    TDtpShape::Assign(s, assignbounds, onlymainprop);
    auto *source = dynamic_cast<TDtpCalendar *>(s);
    if (!source)
        return;
    // Each setter that changes a value fires its own events and draws the month, so going from
    // 5/2024 to 7/2025 draws twice. The language below is stored without either.
    setMes(source->mes());
    setAny(source->any());
    GetCalendarXmlData()->fdiclang = source->GetCalendarXmlData()->fdiclang;
    if (onlymainprop)
        return;
    for (int i = 0; i < source->Numevents(); ++i) {
        TDtpeventcal *from = source->getevent(i);
        TDtpeventcal *to = Addevent(from->dia(), from->text(), from->santo(), from->festivo(), from->ico().colec,
                                    from->ico().filename, from->filename(), from->holiday(), from->forcenotes());
        // Brings over what Addevent has no parameter for: origin, picture record, crop and Lines.
        // The bitmap is not copied.
        to->assign(*from);
    }
}

TBaseFMXDtp *TDtpCalendar::Getcontrol()
{
    // The wrapping below must happen once per control. A second pass would save the calendar's own
    // handlers as the shape's, and they would end up calling themselves.
    if (fcontrol)
        return fcontrol;
    TBaseFMXDtp *c = TDtpShape::Getcontrol();
    c->setAcceptDrops(true);
    c->OnDragEnter = [this, c](QGraphicsSceneDragDropEvent *e) {
        ControlDragEnter(c, e->mimeData(), e->pos());
        // The drag is accepted only if ControlDragEnter left drag data behind.
        e->setAccepted(FDragInfo != nullptr);
    };
    c->OnDragOver = [this, c](QGraphicsSceneDragDropEvent *e) {
        // Starts as refused, so a day that cannot take the photo needs no action from
        // ControlDragOver.
        Qt::DropAction op = Qt::IgnoreAction;
        ControlDragOver(c, e->mimeData(), e->pos(), op);
        e->setDropAction(op);
        e->setAccepted(op != Qt::IgnoreAction);
    };
    c->OnDragLeave = [this, c](QGraphicsSceneDragDropEvent *) { ControlDragLeave(c); };
    c->OnDragDrop = [this, c](QGraphicsSceneDragDropEvent *e) {
        ControlDragDrop(c, e->mimeData(), e->pos());
        e->setDropAction(Qt::CopyAction);
        e->accept();
    };
    // The day selection runs around the shape's own handlers.
    fshapeMouseDown = c->OnMouseDown;
    fshapeMouseMove = c->OnMouseMove;
    fshapeMouseEnter = c->OnMouseEnter;
    fshapeMouseLeave = c->OnMouseLeave;
    c->OnMouseDown = [this](TBaseFMXDtp *sender, Qt::MouseButton b, Qt::MouseButtons, Qt::KeyboardModifiers m,
                            float x, float y) { ControlMouseDown(sender, b, m, x, y); };
    c->OnMouseMove = [this](TBaseFMXDtp *sender, Qt::MouseButton, Qt::MouseButtons bs, Qt::KeyboardModifiers m,
                            float x, float y) { ControlMouseMove(sender, bs, m, x, y); };
    c->OnMouseEnter = [this](TBaseFMXDtp *sender) { ControlMouseEnter(sender); };
    c->OnMouseLeave = [this](TBaseFMXDtp *sender) { ControlMouseLeave(sender); };
    return c;
}

// ------------------------------------------------------------------ properties

void TDtpCalendar::setMes(int v)
{
    // The number is not checked: 13 would be stored, and MonthDays gives 0 days for it.
    writeSetting(GetCalendarXmlData()->fmes, v);
}

void TDtpCalendar::setAny(int v)
{
    writeSetting(GetCalendarXmlData()->fany, v);
}

void TDtpCalendar::setGridW(int v)
{
    // writeSetting deduces one type from both arguments, so the model field and the parameter must
    // have exactly the same type.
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
    // Unlike setDaystonotesenabled, which only stores, a change here opens an undo step and draws
    // the month again.
    writeSetting(GetCalendarXmlData()->fnotesmode, v);
}
