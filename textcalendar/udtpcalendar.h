#pragma once

#include "datetime.h"
#include "ubasecalendar.h"
#include "udtpshape.h"
#include "utextutils.h"

#include "ubasefmxdtp.h"
#include "ubaseimage.h"
#include "udtptypes.h"
#include "udragaction.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPointF>

#include <memory>

// Weekday of the 1st of that month, 0 Monday to 6 Sunday; 0 for a month
// no calendar has (outside 1 to 12, or a year QDate cannot hold).
int MonthFirstWeekday(int year, int month);
// Days of that month; 0 for a month no calendar has.
int MonthDays(int year, int month);

// Angle 0 and the whole picture; flip and flop stay.
void setFullFrame(Tbasecrop &c);

// One icon of a loaded calendar icon collection.
class TDtpico : public TObject
{
public:
    QString filename;
    QImage bm; // null until a month that shows it is generated
};

// A loaded calendar icon collection.
class TDtpicocolec : public TObject
{
public:
    TDtpicocolec() = default;
    ~TDtpicocolec() override { clear(); }
    TDtpicocolec(const TDtpicocolec &) = delete;
    TDtpicocolec &operator=(const TDtpicocolec &) = delete;

    // The first icon of that file name (exact), or null.
    TDtpico *findico(const QString &filename) const;
    void clear();

    QString colec;
    QList<TDtpico *> L; // owned
};

// A day with a moon mark, as generation lists them.
class TLlunadate : public TObject
{
public:
    explicit TLlunadate(TDateTime date);
    TDateTime d = 0; // the whole day of the date-time it was made with
};

// One cell date of a month grid.
class TDia : public TObject
{
public:
    TDia(int d, int m, int a) : d(d), m(m), a(a) {}
    int d = 0;
    int m = 0;
    int a = 0;
};

class TDtpCalendar;

// The live side of one day event of a calendar: the day's photo as loaded,
// its origin and its upload registration. Texts, icon, photo name and crop
// stay in the model's event (data), whose data field points back here.
class TDtpeventcal : public TObject
{
public:
    TDtpeventcal();
    ~TDtpeventcal() override;
    TDtpeventcal(const TDtpeventcal &) = delete;
    TDtpeventcal &operator=(const TDtpeventcal &) = delete;

    // Copies the model values, origin and picture record of source; not the bitmap.
    void assign(const TDtpeventcal &source);
    // Registers filename as a picture of the project (upload queued when
    // uploadresource) and, when loadresources, loads it: a 256-pixel
    // thumbnail with thumb, else a reduced copy through the project's cache.
    // Errors go to the caller; nothing of the event changes then.
    void LoadImageFromFile(const QString &filename, bool addresource, bool uploadresource, TNotifyEvent OnUploaded,
                           const QString &id, bool thumb, bool loadresources);
    // Drops the photo (name, crop position and size, bitmap, upload report);
    // texts, icon and mirror flags stay. One undo step.
    void clearima();
    // The crop writer: one undo step.
    void Setcrop(const Tbasecrop &value);

    // --- properties (the model event's values) ---------------------------
    int dia() const { return data->dia; }
    void setDia(int v) { data->dia = v; }
    QString text() const { return data->text; }
    void setText(const QString &v) { data->text = v; }
    QString santo() const { return data->santo; }
    void setSanto(const QString &v) { data->santo = v; }
    QString festivo() const { return data->festivo; }
    void setFestivo(const QString &v) { data->festivo = v; }
    QString filename() const { return data->filename; }
    void setFilename(const QString &v) { data->filename = v; }
    bool holiday() const { return data->holiday; }
    void setHoliday(bool v) { data->holiday = v; }
    bool forcenotes() const { return data->forcenotes; }
    void setForcenotes(bool v) { data->forcenotes = v; }
    const Tbasecrop &crop() const { return *data->FCrop; }
    const TEventIco &ico() const { return *data->ico; }
    void setIco(const TEventIco &v);
    const QStringList &Lines() const { return data->Lines; }
    QString id() const { return data->id; }

    // The upload-finished handler of every photo dropped on a day (the
    // photo gallery refreshes its upload marks with it).
    static void Set_OnResUploaded(TNotifyEvent v);
    static const TNotifyEvent &OnResUploaded();

    TDtpCalendar *pare = nullptr; // the owning calendar
    TFileOrigin forigin = fo_none;
    std::unique_ptr<Timainfo> imainfo; // origin ro_user
    QImage fbitmap;          // the photo as loaded; null when absent
    // The identity of the picture LoadImageFromFile put into fbitmap (0:
    // none) and whether that was the thumbnail: while fbitmap holds it, the
    // day shows its file, whenever it was read.
    qint64 loadedPicture = 0;
    bool loadedThumb = false;
    TEventCal *data = nullptr; // the model's event; not owned

private:
    // An upload job that reports to this event reports no more.
    void detachUploadJob() const;
};

// What a photo drag previewed in one day, to be put back when it leaves.
class TDragInfoCalendar : public TObject
{
public:
    TDragInfoCalendar();
    int dia = -1; // no day previewed yet
    bool hasevent = false;
    QString filename;
    std::unique_ptr<TEventIco> ico;
    std::unique_ptr<Tbasecrop> crop;
    QString undoid; // the undo step taken when the drag entered
};

// Told when a photo dropped on a calendar day cannot be taken.
using TOnCannotLoadDraggedCalImageEvent = std::function<void(TObject *sender, bool freediscspacecause)>;

// Generates (and, unless onlychecktext, draws) a calendar's month: the
// calendar rendering sets it once; unset, no month is drawn.
using GenCalendarHook = std::function<QList<TDiaRenderInfo *>(TDtpCalendar &cal, bool onlychecktext)>;

// The editable calendar grid of one month. Its settings live in its model
// (TbaseCalendar); the writers go through the change events. It owns the
// live events of its model's day events.
class TDtpCalendar : public TDtpShape
{
public:
    MODEL_CLASS_NAME(TDtpCalendar)
    TDtpCalendar(QGraphicsItem *canvasl, TDtpPage *pare);
    ~TDtpCalendar() override;

    ShapeFamily family() const override { return ShapeFamily::calendar; }
    TbaseCalendar *GetCalendarXmlData() const { return static_cast<TbaseCalendar *>(xmldata()); }

    // --- virtual operations -------------------------------------------------
    TBaseFMXDtp *Getcontrol() override;
    void Encuadra(float dx, float dy) override;
    void Assign(TDtpShape *s, bool assignbounds, bool onlymainprop) override;
    void highres(bool sync) override;
    void lowres() override;
    void setdocbounds(float x, float y, float w, float h, float a, bool generateChangeEvent) override;
    void Refresh() override;
    void Initfromxmldata(std::unique_ptr<TBaseshape> x, bool lowres, bool loadresources,
                         const QString &overridedir) override;
    // The last generation had to cut a text.
    bool HasWarning() const override { return lastrendertrimmed; }
    QList<ShapeUserPhoto> userPhotos() const override;

    // --- day events -----------------------------------------------------------
    int Numevents() const { return GetCalendarXmlData()->Numevents(); }
    // The live event of the model's i-th event, made on first access;
    // "List index out of bounds (i)" outside the list.
    TDtpeventcal *getevent(int i);
    // The live event of day dia, made on first access; null without event.
    TDtpeventcal *FindEvent(int dia);
    TDtpeventcal *Addevent(int dia, const QString &text, const QString &santo, const QString &festivo,
                           const QString &icocolec, const QString &icofilename, const QString &filename,
                           bool holiday, bool forcenotes);
    void Removeevent(int dia);
    // Generates and draws the month again.
    void Regenerate();
    // The calendar's change events, for the changes of its day events.
    QString firePreChangeFor();
    void fireChangeFor();
    static void setGenCalendarHook(GenCalendarHook hook);
    static const GenCalendarHook &genCalendarHook();

    // --- icons and class-wide pictures ------------------------------------------
    // (Re)builds collection colec from the PNG files of dir; a collection
    // loaded before keeps its place.
    static void LoadIcos(const QString &dir, const QString &colec);
    // The folder of collection colec: "CALICOS" under the data folder, the
    // name, a trailing separator. Empty, and logged, for a name that is not
    // a bare name ("../x", an absolute path).
    static QString IcoColecDir(const QString &colec);
    // The file of one icon of collection colec; empty, and logged, when
    // either name is not a bare name.
    static QString IcoFile(const QString &colec, const QString &filename);
    // The loaded collection of exactly that name, or null.
    static TDtpicocolec *FindIcoColec(const QString &colec);
    // Frees the pictures of every loaded icon collection.
    static void ClearIcoBitmaps();
    // The loaded icon collections (the list owns none; freeIcoColecs frees them).
    static QList<TDtpicocolec *> &icocolecs();
    static void freeIcoColecs();
    static void setbmwarning(const QImage &bm);
    // Null until setbmwarning.
    static const QImage &bmwarning();
    // New-moon and full-moon marks, 10 x 10 pixels.
    static const QImage &bmmoonring();
    static const QImage &bmmoondisc();
    static const Tbasecrop &defaultcrop();

    // --- day selection --------------------------------------------------------
    // The day of the month under a point of the control (pixels), or -1.
    int DayAtPoint(float x, float y) const;
    void ControlMouseEnter(TBaseFMXDtp *Sender);
    void ControlMouseLeave(TBaseFMXDtp *Sender);
    void ControlMouseDown(TBaseFMXDtp *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void ControlMouseMove(TBaseFMXDtp *Sender, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, float X,
                          float Y);

    // --- day photo drag and drop --------------------------------------------------
    void ControlDragEnter(TBaseFMXDtp *Sender, const QMimeData *Data, const QPointF &Point);
    void ControlDragOver(TBaseFMXDtp *Sender, const QMimeData *Data, const QPointF &Point,
                         Qt::DropAction &Operation);
    void ControlDragLeave(TBaseFMXDtp *Sender);
    void ControlDragDrop(TBaseFMXDtp *Sender, const QMimeData *Data, const QPointF &Point);
    // Puts back the day the current drag previewed.
    void RestoreDragDay();
    // Puts the previewed day back and frees the drag's data; the page then
    // knows the calendar shows no preview any more.
    void takeBackDragPreview();
    static void Set_OnCannotLoadDraggedCalImage(TOnCannotLoadDraggedCalImageEvent v);
    static const TOnCannotLoadDraggedCalImageEvent &OnCannotLoadDraggedCalImage();

    // --- properties (the model's values) -----------------------------------------
    int mes() const { return GetCalendarXmlData()->fmes; }
    void setMes(int v);
    int any() const { return GetCalendarXmlData()->fany; }
    void setAny(int v);
    int gridW() const { return GetCalendarXmlData()->fgridW; }
    void setGridW(int v);
    bool showgridH() const { return GetCalendarXmlData()->fshowgridH; }
    void setShowgridH(bool v);
    bool showgridV() const { return GetCalendarXmlData()->fshowgridV; }
    void setShowgridV(bool v);
    bool showyear() const { return GetCalendarXmlData()->fshowyear; }
    void setShowyear(bool v);
    bool showmes() const { return GetCalendarXmlData()->fshowmes; }
    void setShowmes(bool v);
    bool showdays() const { return GetCalendarXmlData()->fshowdays; }
    void setShowdays(bool v);
    bool notesmode() const { return GetCalendarXmlData()->fnotesmode; }
    void setNotesmode(bool v);
    // Stored only: no event, no new month.
    bool daystonotesenabled() const { return GetCalendarXmlData()->fdaystonotesenabled; }
    void setDaystonotesenabled(bool v) { GetCalendarXmlData()->fdaystonotesenabled = v; }
    bool fixedmode() const { return GetCalendarXmlData()->ffixedmode; }
    bool notexts() const { return GetCalendarXmlData()->fnotexts; }
    bool disabletexts() const { return GetCalendarXmlData()->fdisabletext; }
    bool disablefestivo() const { return GetCalendarXmlData()->fdisablefestivo; }
    bool disablesanto() const { return GetCalendarXmlData()->fdisablesanto; }
    quint32 Getgridcolor() const { return GetCalendarXmlData()->fgridcolor; }
    int currentday() const { return fcurrentday; }
    int currentdayover() const { return fcurrentdayover; }
    bool casellaShown() const { return showcasella; }
    const TDragInfoCalendar *DragInfo() const { return FDragInfo.get(); }
    TNotifyEvent OncurrentDayChange;

    // --- month generation (ucalendargen.cpp) ----------------------------------
    // Draws the month into the picture (onlychecktext false) or only lays
    // the day texts out; answers the layouts of the days with texts, which
    // the caller frees. Never throws: bad input is logged and left out.
    QList<TDiaRenderInfo *> GenCalendar(bool onlychecktext);
    // What each day's cell shows once laid out: by day, the lines of its
    // text blank-joined (days without text left out).
    QMap<int, QString> drawnDayTexts();
    const TextLayout &textLayout() const { return Layout; }
    float lastCasellaDocWidth() const { return FLastCasellaDocWidth; }
    float lastCasellaDocHeight() const { return FLastCasellaDocHeight; }

protected:
    TBaseFMXDtp *newControl() override;
    // The standard writing: events around a store and a new month; an
    // unchanged value changes nothing and opens no undo step.
    template<class T>
    void writeSetting(T &field, const T &v)
    {
        if (field == v)
            return;
        firePreChange();
        field = v;
        Regenerate();
        repaintUnlessLoading();
        fireChange();
    }

    float FLastCasellaDocWidth = 0;
    float FLastCasellaDocHeight = 0;
    std::unique_ptr<TDragInfoCalendar> FDragInfo;
    int fcurrentday = 0;
    int fcurrentdayover = 0;
    bool showcasella = false;
    bool lastrendertrimmed = false;
    TextLayout Layout; // of the rendered picture

private:
    // Binds a live event to model event e (the calendar owns it).
    TDtpeventcal *bindEvent(TEventCal *e);
    // Frees the live event of e, when it has one.
    void freeEvent(TEventCal *e);
    void freeAllEvents();
    void bindGenerator();
    bool dragTakenUp(const QMimeData *Data, bool refuseMasksAndFrames) const;
    bool isSelected() const;
    bool inPreview() const;
    void loadPreview(TDtpeventcal *e, const QString &file);
    // Stores a dropped photo in the previewed day; false when the drop was
    // given up (the day is put back then).
    bool dropPhoto(const QMimeData *Data, TBaseFMXDtp *Sender);

    QList<TDtpeventcal *> fliveevents; // owned
    // The shape's own handlers, which the calendar's run in turn.
    ControlMouseEvent fshapeMouseDown;
    ControlMouseEvent fshapeMouseMove;
    ControlNotifyEvent fshapeMouseEnter;
    ControlNotifyEvent fshapeMouseLeave;
};
