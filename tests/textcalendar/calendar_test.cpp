// The calendar object: its settings and undo steps, its day events and day
// photos, copies and resolution, the icon collections, the day under the
// mouse, and photos dragged onto days.
#include "../pageobjects/pagetest.h"

#include "hookguards.h"
#include "udtpcalendar.h"
#include "ulocalresource.h"
#include "udragaction.h"

#include <QGraphicsSceneDragDropEvent>

#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QPainter>

namespace {

// A calendar whose last generated cell size a test sets, as generation does.
class ProbeCalendar : public TDtpCalendar
{
public:
    using TDtpCalendar::TDtpCalendar;
    // Writes the two size fields directly. The fixture's generation hook draws no month and so
    // measures no cell, yet the drop and pan code fit a day photo's crop to this size, in
    // millimetres. A test that drops or pans calls this first.
    void setCell(float w, float h)
    {
        FLastCasellaDocWidth = w;
        FLastCasellaDocHeight = h;
    }
    // Sets the field behind currentday() without going through a click, so OncurrentDayChange does
    // not fire and the calendar need not be selected.
    void setCurrentDay(int d) { fcurrentday = d; }
};

// The class-wide state of the calendars goes back after each test.
struct CalendarClassGuard
{
    // Read while the guard is being constructed, which must come before a test installs its own
    // hook; the destructor puts this one back.
    GenCalendarHook generator = TDtpCalendar::genCalendarHook();
    // The hooks are static and the tests' lambdas capture the fixture or locals, so one left in
    // place would be called with dead references by the next test. Icon collections and the
    // warning picture are static too: IconCollections counts exactly two collections and
    // ClassWidePictures expects a null warning picture at the start.
    ~CalendarClassGuard()
    {
        TDtpCalendar::setGenCalendarHook(generator);
        TDtpCalendar::Set_OnCannotLoadDraggedCalImage({});
        TDtpeventcal::Set_OnResUploaded({});
        TDtpCalendar::freeIcoColecs();
        TDtpCalendar::setbmwarning(QImage());
    }
};

// fill() writes the raw pixel value, which in a premultiplied format equals the ARGB colour only
// when alpha is FF. The callers pass opaque colours, so pixels can be compared with the same
// constant; a translucent one would have to be premultiplied first.
QImage filled(int w, int h, QRgb c)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(c);
    return bm;
}

// Base of all the tests here: a project with its picture folder, a folder of source photos outside
// it, one page, and a generation hook that counts instead of drawing. Tests read two records:
// events, the order of the undo callbacks, and generated, the number of months asked for.
class Calendar : public PageTest
{
protected:
    Calendar()
    {
        // The project gets its file name before GetDirImas is asked, because the picture folder
        // follows the project file. AnAbortedDropFiresNoChangeAndPutsTheDayBack uses the same link
        // to make a copy fail.
        session.s->currentproj->filename = session.env.home.path() + "/PROJECTS/P1.xml";
        dirImas = session.s->GetDirImas();
        QDir().mkpath(dirImas);
        photos = session.env.home.path() + "/photos/";
        QDir().mkpath(photos);
        // Calls that only check the texts are not counted, so generated stands for full
        // generations. The empty list and the untouched picture mean that cell sizes and the month
        // picture have to be supplied by a test that needs them.
        TDtpCalendar::setGenCalendarHook([this](TDtpCalendar &, bool onlychecktext) {
            if (!onlychecktext)
                ++generated;
            return QList<TDiaRenderInfo *>();
        });
    }

    // A calendar of February 2021 (starts on a Monday), 210 x 150 mm.
    ProbeCalendar *calendar()
    {
        // The model's data pointer is set before the shape is attached, so the page receives an
        // object already linked with its model.
        auto *c = new ProbeCalendar(page->GetLayout(), page);
        c->xmldata()->data = c;
        page->AttachShape(c, true);
        c->setdocbounds(10, 10, 210, 150, 0, false);
        // Month and year go straight into the model, since setMes and setAny would ask for a month
        // and open an undo step. February 2021 has 28 days and starts on a Monday; the grid puts a
        // row of January first, so day d lies in cell d + 6 counted from 0.
        c->GetCalendarXmlData()->fmes = 2;
        c->GetCalendarXmlData()->fany = 2021;
        return c;
    }

    // Writes a JPEG of one colour into the source folder and returns its full path. The size is
    // what tests recognise a photo by later, for example 400 x 200 for a dragged one against 100 x
    // 100 for the day's own.
    QString photo(const QString &name, int w = 400, int h = 200, QRgb c = 0xFF3366CCu)
    {
        const QString path = photos + name;
        EXPECT_TRUE(filled(w, h, c).save(path, "JPG"));
        return path;
    }

    // Logs the undo protocol in call order. The pre-change callback hands out the id "U1" and a
    // cancelled step must bring that id back, so an abandoned change reads "pre", "cancel:U1" and
    // a completed one "pre", "change".
    void record(TDtpShape *s)
    {
        s->OnPreChange = [this](TDtpShape *) {
            events << "pre";
            return QStringLiteral("U1");
        };
        s->OnChange = [this](TDtpShape *) { events << "change"; };
        s->OnCancelPreChange = [this](const QString &id) { events << "cancel:" + id; };
        s->OnSelected = [this](TDtpShape *) { events << "selected"; };
    }

    // GetLog needs a variable for its error flag; the tests look at the text alone, so the flag is
    // dropped.
    QString log()
    {
        bool error = false;
        return session.s->GetLog(error);
    }

    // Declaration order matters. The session is built first and destroyed last, and classGuard
    // saves the generation hook before the constructor body replaces it, then restores it while
    // the session still exists.
    ProductSession session;
    CalendarClassGuard classGuard;
    TDtpPage *page = newPage(426, 296);
    QString dirImas, photos;
    QStringList events;
    int generated = 0;
};

// ------------------------------------------------------------------ settings

TEST_F(Calendar, SettersStoreRegenerateAndMakeOneUndoStepOnlyForANewValue)
{
    ProbeCalendar *cal = calendar();
    record(cal);
    const TbaseCalendar *m = cal->GetCalendarXmlData();
    // A value that matches the calendar's current one would fire nothing and fail the first check,
    // so the rows use values that differ from it: month 2 becomes 7, year 2021 becomes 2030. New
    // rows must do the same.
    const struct
    {
        const char *name;
        std::function<void()> write;
        std::function<bool()> stored;
    } writers[] = {
        {"mes", [&] { cal->setMes(7); }, [&] { return m->fmes == 7; }},
        {"any", [&] { cal->setAny(2030); }, [&] { return m->fany == 2030; }},
        {"gridW", [&] { cal->setGridW(3); }, [&] { return m->fgridW == 3; }},
        {"showgridH", [&] { cal->setShowgridH(false); }, [&] { return !m->fshowgridH; }},
        {"showgridV", [&] { cal->setShowgridV(false); }, [&] { return !m->fshowgridV; }},
        {"showyear", [&] { cal->setShowyear(true); }, [&] { return m->fshowyear; }},
        {"showmes", [&] { cal->setShowmes(true); }, [&] { return m->fshowmes; }},
        {"showdays", [&] { cal->setShowdays(false); }, [&] { return !m->fshowdays; }},
        {"notesmode", [&] { cal->setNotesmode(true); }, [&] { return m->fnotesmode; }},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.name);
        events.clear();
        generated = 0;
        w.write();
        // The undo step has to open before the value changes, otherwise it would record the new
        // state.
        EXPECT_EQ(events, QStringList({"pre", "change"}));
        EXPECT_EQ(generated, 1);
        EXPECT_TRUE(w.stored());
        // The same value again: no undo step, no new month.
        events.clear();
        w.write();
        EXPECT_TRUE(events.isEmpty());
        EXPECT_EQ(generated, 1);
    }

    // Stored only.
    events.clear();
    // generated is not reset here: it still holds 1 from the last row of the table, so the 1
    // expected below means that no further month was asked for.
    cal->setDaystonotesenabled(false);
    EXPECT_FALSE(cal->daystonotesenabled());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(generated, 1);

    // The read-only ones show the model.
    TbaseCalendar *mm = cal->GetCalendarXmlData();
    // Written through the model because these settings have no setter exercised here; the
    // calendar's getters must read the model live rather than a copy taken at creation.
    mm->ffixedmode = mm->fnotexts = mm->fdisabletext = mm->fdisablefestivo = mm->fdisablesanto = true;
    mm->fgridcolor = 0xFF112233u;
    EXPECT_TRUE(cal->fixedmode() && cal->notexts() && cal->disabletexts() && cal->disablefestivo() &&
                cal->disablesanto());
    EXPECT_EQ(cal->Getgridcolor(), 0xFF112233u);
}

TEST_F(Calendar, CreationOnPagesThatTakeNoNewObjects)
{
    // A new calendar takes its month and year from the clock, so the clock is held at 20 May 2027
    // to make the expected 5 and 2027 independent of the day the test runs.
    NowHookGuard now([] { return QDateTime(QDate(2027, 5, 20), QTime(9, 0)); });
    // On an ordinary page a new calendar allows the crop movement. Either condition alone, a page
    // that is not modifiable or one that takes no new objects, leaves the set of allowed movements
    // empty.
    const struct
    {
        bool modificable, nonewobjects;
        TAllowMovement allowed;
    } table[] = {
        {true, false, TAllowMovement(am_crop)},
        {false, false, TAllowMovement()},
        {true, true, TAllowMovement()},
    };
    for (const auto &row : table) {
        TDtpPage *p = newPage(300, 200);
        p->xmldata()->modificable = row.modificable;
        p->xmldata()->nonewobjects = row.nonewobjects;
        auto *cal = addShape<TDtpCalendar>(p, "TbaseCalendar", 0, 0, 100, 80);
        EXPECT_EQ(cal->AllowMovement(), row.allowed) << row.modificable << row.nonewobjects;
        EXPECT_EQ(cal->mes(), 5);
        EXPECT_EQ(cal->any(), 2027);
        EXPECT_EQ(cal->currentday(), 0);
        // Its texts and grid are visible, as a calendar read from a file.
        EXPECT_EQ(cal->GetCalendarXmlData()->fdayscolor, 0xFF000000u);
        EXPECT_EQ(cal->Getgridcolor(), 0xFFDDDDDDu);
        EXPECT_EQ(cal->GetCalendarXmlData()->fholidayscolor, 0xFFFF0000u);
        // The model generates through this object.
        generated = 0;
        // Checked before the call, since an unbound function cannot be called. The argument false
        // asks for a full generation, the kind the fixture's hook counts.
        ASSERT_TRUE(cal->GetCalendarXmlData()->gencalendar());
        cal->GetCalendarXmlData()->gencalendar()(false);
        EXPECT_EQ(generated, 1);
    }
}

// ------------------------------------------------------------------ day events

TEST_F(Calendar, LiveEventsAreFoundOnceAndOwnedByTheCalendar)
{
    ProbeCalendar *cal = calendar();
    TbaseCalendar *m = cal->GetCalendarXmlData();
    // Argument order, the same for the calendar's Addevent: day, text, santo, festivo, icon
    // collection, icon file, photo file, holiday, forcenotes. The six strings are easy to swap, as
    // the compiler cannot tell them apart.
    m->addevent(5, "Cumple", "", "", "", "", "", false, false);
    m->addevent(9, "", "San Blas", "", "", "", "", false, false);

    // The events were added to the model, not through the calendar, and still count: the calendar
    // works on the model's list and keeps the live object of a day in that entry's data pointer.
    EXPECT_EQ(cal->Numevents(), 2);
    EXPECT_EQ(cal->FindEvent(6), nullptr);
    TDtpeventcal *five = cal->FindEvent(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(cal->FindEvent(5), five);
    // getevent takes a position in the list, FindEvent a day of the month: position 0 is day 5 and
    // position 1 is day 9.
    EXPECT_EQ(cal->getevent(0), five);
    EXPECT_EQ(five->pare, cal);
    EXPECT_EQ(m->findevent(5)->data, five);
    EXPECT_EQ(five->text(), "Cumple");
    EXPECT_EQ(five->imainfo->origin, ro_user);
    EXPECT_EQ(cal->getevent(1)->santo(), "San Blas");
    // With two events the valid positions are 0 and 1, so 2 is the first one past the end and
    // raises an error that names the index.
    EXPECT_EQ(errorOf([&] { cal->getevent(2); }), "List index out of bounds (2)");

    // Adding on a day with a live event binds a fresh one; the old one goes.
    TDtpeventcal *again = cal->Addevent(5, "Fiesta", "", "Carnaval", "ICOS", "a.png", "", true, true);
    // Still two: a second event for day 5 takes the place of the first in the model instead of
    // adding an entry. The pointer five must not be used from here on.
    EXPECT_EQ(m->Numevents(), 2);
    EXPECT_EQ(m->findevent(5)->data, again);
    EXPECT_EQ(cal->FindEvent(5), again);
    EXPECT_EQ(again->festivo(), "Carnaval");
    EXPECT_EQ(again->ico().colec, "ICOS");
    EXPECT_TRUE(again->holiday() && again->forcenotes());

    TDtpeventcal *added = cal->Addevent(20, "", "", "", "", "", "x.jpg", false, false);
    EXPECT_EQ(cal->Numevents(), 3);
    EXPECT_EQ(added->filename(), "x.jpg");
    // Removing the day ends its live object, so added is not touched after this line.
    cal->Removeevent(20);
    EXPECT_EQ(cal->FindEvent(20), nullptr);
    EXPECT_EQ(cal->Numevents(), 2);
    cal->Removeevent(21); // no event: nothing

    // The page gets the day photos for its uploads.
    cal->FindEvent(9)->setFilename("nueve.jpg");
    // One entry for two days: day 5 has an icon but no photo file, and icons are not the user's
    // photos. The sender id is the event's id in the model, which lets an upload be matched with
    // its day.
    const QList<ShapeUserPhoto> L = cal->userPhotos();
    ASSERT_EQ(L.size(), 1);
    EXPECT_EQ(L[0].filename, "nueve.jpg");
    EXPECT_EQ(L[0].senderid, m->findevent(9)->id);
}

TEST_F(Calendar, DayPhotoLoadCropAndClear)
{
    ProbeCalendar *cal = calendar();
    record(cal);
    TDtpeventcal *e = cal->Addevent(3, "Texto", "Santo", "", "ICOS", "sol.png", "", false, false);
    // Both mirror flags are set so that the check after clearima can show that they outlive the
    // photo, while the frame and the angle do not.
    Tbasecrop mirrored = cropOf(0.1f, 0.2f, 0.5f, 0.5f, 90, true, true);
    e->Setcrop(mirrored);
    // events has not been cleared since record(), so a single pair also shows that Addevent opened
    // no undo step; only Setcrop did.
    EXPECT_EQ(events, QStringList({"pre", "change"}));
    EXPECT_FLOAT_EQ(e->crop().x, 0.1f);

    const QString file = photo("dia.jpg", 600, 300);
    e->LoadImageFromFile(file, true, true, {}, "T1", true, true);
    EXPECT_TRUE(e->filename().endsWith(".jpg"));
    EXPECT_TRUE(QFileInfo::exists(dirImas + e->filename())); // copied into the project
    EXPECT_EQ(e->forigin, fo_localmini);
    // The source is 600 x 300. Its shorter side, 300, is brought down to 256, which is why the
    // height is the one checked.
    EXPECT_EQ(e->fbitmap.height(), 256); // a JPEG thumbnail's shorter side
    // The test accepts that no job is queued at this moment; if there is one, it has to carry the
    // event's id, because that id is how its result finds the day.
    if (LocalResourcePtr job = session.s->FindResourceBySenderId(e->id())) {
        EXPECT_EQ(job->senderid(), e->id());
    }

    // A second photo takes the upload report over from the first.
    e->LoadImageFromFile(photo("otro.jpg"), true, true, {}, "T2", false, true);
    // This load passes false where the first one passed true in the sixth argument, and the day
    // ends with the fo_locallow origin and the whole 400 x 200 picture instead of a thumbnail.
    EXPECT_EQ(e->forigin, fo_locallow);
    EXPECT_TRUE(QFileInfo::exists(dirImas + e->filename()));
    EXPECT_EQ(e->fbitmap.size(), QSize(400, 200));

    events.clear();
    // Clearing is one undo step that takes away the file name, the bitmap and the pending upload,
    // and sets the crop to the whole frame, 0, 0, 1, 1 with angle 0. Texts, icon and mirror flags
    // stay.
    e->clearima();
    EXPECT_EQ(events, QStringList({"pre", "change"}));
    EXPECT_TRUE(e->filename().isEmpty());
    EXPECT_TRUE(e->fbitmap.isNull());
    EXPECT_EQ(e->text(), "Texto");
    EXPECT_EQ(e->santo(), "Santo");
    EXPECT_EQ(e->ico().filename, "sol.png");
    const Tbasecrop &c = e->crop();
    EXPECT_EQ(c.angle, 0);
    EXPECT_TRUE(c.x == 0 && c.y == 0 && c.w == 1 && c.h == 1);
    EXPECT_TRUE(c.flip && c.flop);
    // The job goes together with the photo; a job left behind would still report to a day that no
    // longer shows the picture.
    EXPECT_EQ(session.s->FindResourceBySenderId(e->id()), nullptr);

    // A file that cannot be read changes nothing.
    EXPECT_FALSE(errorOf([&] { e->LoadImageFromFile(photos + "missing.jpg", true, true, {}, "", true, true); })
                     .isEmpty());
    EXPECT_TRUE(e->filename().isEmpty());
}

TEST_F(Calendar, AssignCopiesMonthLanguageAndDays)
{
    ProbeCalendar *from = calendar();
    from->setMes(9);
    from->setAny(2024);
    from->GetCalendarXmlData()->fdiclang = "CA";
    // Turned on in the source alone, so that the check on the copy can tell a setting that is not
    // copied from one that is.
    from->GetCalendarXmlData()->fnotesmode = true;
    // The fields get recognisable values that differ from one another, so two strings swapped by
    // the copy would show up in the checks below.
    TDtpeventcal *e = from->Addevent(12, "Nota", "Santo", "Fiesta", "ICOS", "luna.png", "foto.jpg", true, false);
    e->Setcrop(cropOf(0.2f, 0.1f, 0.6f, 0.7f, 180, true, false));
    e->forigin = fo_locallow;
    e->imainfo->name = "foto";
    // A real bitmap in the source gives the null check at the end its meaning: the copy leaves it
    // out on purpose and would have to load its own.
    e->fbitmap = filled(8, 8, 0xFF000000u);
    e->data->Lines = QStringList({"a", "b"});

    // With onlymainprop the copy takes month, year and language and leaves the days out; without
    // it the one event comes along.
    const struct
    {
        bool onlymainprop;
        int events;
    } table[] = {{true, 0}, {false, 1}};
    for (const auto &row : table) {
        ProbeCalendar *to = calendar();
        to->Assign(from, true, row.onlymainprop);
        EXPECT_EQ(to->mes(), 9);
        EXPECT_EQ(to->any(), 2024);
        EXPECT_EQ(to->GetCalendarXmlData()->fdiclang, "CA");
        EXPECT_FALSE(to->notesmode()); // other settings stay
        EXPECT_FLOAT_EQ(to->DocWidth(), from->DocWidth());
        ASSERT_EQ(to->Numevents(), row.events);
        if (!row.events)
            continue;
        TDtpeventcal *c = to->FindEvent(12);
        ASSERT_TRUE(c);
        // The copy has an object of its own, so changing or removing a day in one calendar does
        // not reach the other.
        EXPECT_NE(c, e);
        EXPECT_EQ(c->text(), "Nota");
        EXPECT_EQ(c->festivo(), "Fiesta");
        EXPECT_EQ(c->ico().filename, "luna.png");
        EXPECT_EQ(c->filename(), "foto.jpg");
        EXPECT_EQ(c->forigin, fo_locallow);
        EXPECT_EQ(c->imainfo->name, "foto");
        EXPECT_EQ(c->crop().angle, 180);
        EXPECT_TRUE(c->crop().flip);
        EXPECT_EQ(c->Lines(), QStringList({"a", "b"}));
        EXPECT_TRUE(c->fbitmap.isNull()); // not the bitmap
    }
}

TEST_F(Calendar, BindingLoadsDayPhotosAndRefusesNamesOutsideTheProject)
{
    const QString own = photo("propia.jpg");
    // Events hold names relative to the project's picture folder, so the photo must lie there
    // under the very name the model uses.
    QFile::copy(own, dirImas + "propia.jpg");
    // Four days for four cases: a photo in the project, a name that climbs out of the picture
    // folder, a name whose file does not exist, and a day without a photo name.
    auto model = std::make_unique<TbaseCalendar>();
    model->addevent(2, "", "", "", "", "", "propia.jpg", false, false);
    model->addevent(3, "", "", "", "", "", "../../fuera.jpg", false, false);
    model->addevent(4, "", "", "", "", "", "perdida.jpg", false, false);
    model->addevent(5, "Solo texto", "", "", "", "", "", false, false);

    ProbeCalendar *cal = calendar();
    // The calendar takes the model over; the local pointer is null after the move, and the tests
    // reach the model through the calendar from here on.
    cal->Initfromxmldata(std::move(model), true, true, QString());
    EXPECT_EQ(cal->Numevents(), 4);
    TDtpeventcal *two = cal->FindEvent(2);
    EXPECT_EQ(two->forigin, fo_localmini);
    EXPECT_GT(two->fbitmap.width(), 1);
    // Refused and missing names: the day keeps its name, shows no photo.
    for (int d : {3, 4}) {
        // A 1 x 1 bitmap marks a photo that was named but could not be shown. It differs from the
        // null bitmap of day 5 below, which has no photo name at all.
        TDtpeventcal *e = cal->FindEvent(d);
        EXPECT_EQ(e->forigin, fo_none) << d;
        EXPECT_EQ(e->fbitmap.size(), QSize(1, 1)) << d;
    }
    EXPECT_EQ(cal->FindEvent(3)->filename(), "../../fuera.jpg");
    EXPECT_TRUE(cal->FindEvent(5)->fbitmap.isNull());
    const QString l = log();
    EXPECT_TRUE(l.contains("picture name refused: ../../fuera.jpg"));
    EXPECT_TRUE(l.contains("calendar day photo not loaded: perdida.jpg"));
    // The model generates through this object again.
    generated = 0;
    // Binding replaced the model, and the hook that leads from a model to its calendar belongs to
    // the model, so the new one needs its own.
    cal->GetCalendarXmlData()->gencalendar()(false);
    EXPECT_EQ(generated, 1);
}

TEST_F(Calendar, ResolutionAndTheWiderControl)
{
    ProbeCalendar *cal = calendar();
    TDtpeventcal *e = cal->Addevent(8, "", "", "", "", "", "x.jpg", false, false);

    // Without a control, high resolution reloads nothing.
    cal->lowres();
    // A bitmap set by hand serves as a marker: as long as it is there, nothing has thrown it away
    // or loaded the photo again.
    e->fbitmap = filled(4, 4, 0xFF000000u);
    generated = 0;
    cal->highres(true);
    EXPECT_FALSE(e->fbitmap.isNull());
    EXPECT_EQ(generated, 0);

    // Asking for the control creates it; lowres() had left the calendar without one. HasControl()
    // asks without creating.
    auto *c = dynamic_cast<TCalendarFMXDtp *>(cal->control());
    ASSERT_TRUE(c);
    EXPECT_TRUE(cal->HasControl());
    cal->highres(true);
    // With a control in place, highres drops the marker and asks for one month, the two things it
    // left alone a moment ago.
    EXPECT_TRUE(e->fbitmap.isNull());
    EXPECT_EQ(generated, 1);

    // The picture spans the object's width plus 10 %.
    EXPECT_GE(c->boundingRect().width(), c->Width() * 1.1 - 1e-6);

    e->fbitmap = filled(4, 4, 0xFF000000u);
    cal->lowres();
    EXPECT_FALSE(cal->HasControl());
    EXPECT_TRUE(e->fbitmap.isNull());
    // Low resolution gives up the month picture as well as the control and the day bitmaps; a 1 x
    // 1 image takes its place.
    EXPECT_EQ(cal->PaintBoxBm().size(), QSize(1, 1));
}

TEST_F(Calendar, TheControlPaintsThePictureTenPercentWider)
{
    // A month picture as generation leaves it: the grid, then a transparent
    // strip of a tenth of the object's width at the right.
    TDtpCalendar::setGenCalendarHook([](TDtpCalendar &cal, bool) {
        // 200 pixels of grid plus a tenth of that, 20 pixels, make the width of 220. The hook
        // captures nothing, and classGuard removes it after the test.
        QImage bm(220, 100, QImage::Format_ARGB32_Premultiplied);
        bm.fill(Qt::transparent);
        QPainter p(&bm);
        p.fillRect(0, 0, 200, 100, QColor(40, 90, 200));
        p.fillRect(0, 0, 200, 15, QColor(200, 40, 40));
        const_cast<QImage &>(cal.PaintBoxBm()) = bm;
        return QList<TDiaRenderInfo *>();
    });
    // At this resolution the object of 200 x 100 mm is 200 x 100 view pixels, and its picture of
    // 220 x 100 is drawn without scaling, so the offsets checked below are picture pixels.
    doc->setDocDpi(25.4f); // one pixel a millimetre
    TDtpPage *p = newPage(300, 200);
    doc->setCurrentpage(p);
    auto *cal = addShape<TDtpCalendar>(p, "TbaseCalendar", 20, 20, 200, 100);
    cal->control();
    // The picture appears when the hook runs, so the calendar is refreshed after its control
    // exists and before the scene is rendered.
    cal->Refresh();
    const QRectF area = scene.itemsBoundingRect();
    QImage shot(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    {
        QPainter painter(&shot);
        scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    }
    // Kept for a person to look at; no check depends on whether the file could be written.
    const QString shots = QString::fromUtf8(PHOTOBOOK_BUILD_DIR "/screenshots");
    QDir().mkpath(shots);
    shot.save(shots + "/Calendar.TheControlPaintsThePictureTenPercentWider.png");
    // The rendering starts at the corner of the scene's bounding rectangle, so the control's
    // origin is shifted by it; at() then takes offsets from the calendar's own corner.
    const QPointF o = cal->control()->mapToScene(QPointF(0, 0)) - area.topLeft();
    const auto at = [&](qreal x, qreal y) { return QColor(shot.pixel(int(o.x() + x), int(o.y() + y))); };
    EXPECT_EQ(at(100, 50), QColor(40, 90, 200));
    EXPECT_EQ(at(100, 5), QColor(200, 40, 40));
    // The grid of 200 picture pixels covers 200 x 220 / 220 view pixels;
    // the transparent strip shows the page behind.
    EXPECT_EQ(at(197, 50), QColor(40, 90, 200));
    // Had the picture been squeezed into the object's 200 pixels, the grid would end at 200 x 200
    // / 220 = 181.8 and the point at 197 would already show the page. At true size the grid
    // reaches 200, so 197 is blue and 205 falls in the strip.
    EXPECT_NE(at(205, 50), QColor(40, 90, 200));
}

// ------------------------------------------------------------------ icons and pictures

TEST_F(Calendar, IconCollections)
{
    QTemporaryDir a, b;
    // Opening for writing is enough to create the files, which stay empty: loading a collection
    // lists names and decodes no picture. The upper-case extension must be accepted and the text
    // file left out.
    for (const char *n : {"sol.png", "LUNA.PNG", "nota.txt"})
        QFile(a.filePath(n)).open(QIODevice::WriteOnly);
    QFile(b.filePath("estrella.png")).open(QIODevice::WriteOnly);

    TDtpCalendar::LoadIcos(a.path() + "/", "FIESTAS");
    TDtpCalendar::LoadIcos(b.path() + "/", "OTRAS");
    // Exactly two, because the guard frees the collections after each test of this file; leftovers
    // would be counted here.
    ASSERT_EQ(TDtpCalendar::icocolecs().size(), 2);
    TDtpicocolec *fiestas = TDtpCalendar::FindIcoColec("FIESTAS");
    ASSERT_TRUE(fiestas);
    QStringList names;
    for (TDtpico *i : fiestas->L)
        names << i->filename;
    // Sorted because the order in which a folder is listed is not what is being tested. Capitals
    // sort before small letters, hence LUNA.PNG first.
    names.sort();
    EXPECT_EQ(names, QStringList({"LUNA.PNG", "sol.png"}));
    EXPECT_EQ(TDtpCalendar::FindIcoColec("fiestas"), nullptr); // names are case-sensitive
    EXPECT_EQ(TDtpCalendar::FindIcoColec("NINGUNA"), nullptr);

    // Reloaded from another folder: same place, new icons.
    fiestas->findico("sol.png")->bm = filled(4, 4, 0xFF000000u);
    // The collection is looked up again by name after this, since reloading replaces its icons.
    // Index 0 shows that it kept its place instead of moving behind OTRAS.
    TDtpCalendar::LoadIcos(b.path() + "/", "FIESTAS");
    EXPECT_EQ(TDtpCalendar::icocolecs().indexOf(TDtpCalendar::FindIcoColec("FIESTAS")), 0);
    ASSERT_EQ(TDtpCalendar::FindIcoColec("FIESTAS")->L.size(), 1);
    EXPECT_TRUE(TDtpCalendar::FindIcoColec("FIESTAS")->L[0]->bm.isNull());

    // A missing folder leaves the collection empty.
    TDtpCalendar::LoadIcos(a.path() + "/nada/", "OTRAS");
    EXPECT_TRUE(TDtpCalendar::FindIcoColec("OTRAS")->L.isEmpty());

    TDtpCalendar::FindIcoColec("FIESTAS")->L[0]->bm = filled(4, 4, 0xFF000000u);
    // Drops the decoded pictures and keeps the entries, so names stay listed and a picture can be
    // loaded again when needed.
    TDtpCalendar::ClearIcoBitmaps();
    EXPECT_TRUE(TDtpCalendar::FindIcoColec("FIESTAS")->L[0]->bm.isNull());
    EXPECT_EQ(TDtpCalendar::FindIcoColec("FIESTAS")->L[0]->filename, "estrella.png");

    // Collection and icon names from a project stay inside "CALICOS".
    const QString root = session.s->AppDir() + "CALICOS/";
    EXPECT_EQ(TDtpCalendar::IcoColecDir("FIESTAS"), root + "FIESTAS/");
    EXPECT_EQ(TDtpCalendar::IcoFile("FIESTAS", "sol.png"), root + "FIESTAS/sol.png");
    // Five ways to leave the folder: a parent step or an absolute path in the collection, the same
    // two in the file name, and an empty collection, which would point at the root itself. An
    // empty path is the answer to each.
    for (const auto &[colec, file] : {std::pair<QString, QString>{"../DATA", "x.png"}, {"/etc", "x.png"},
                                      {"FIESTAS", "../../config.txt"}, {"FIESTAS", "/etc/passwd"}, {"", "x.png"}})
        EXPECT_TRUE(TDtpCalendar::IcoFile(colec, file).isEmpty()) << colec.toStdString() << file.toStdString();
    EXPECT_TRUE(log().contains("calendar icon name refused: ../DATA"));
}

TEST_F(Calendar, ClassWidePictures)
{
    const QImage &ring = TDtpCalendar::bmmoonring();
    const QImage &disc = TDtpCalendar::bmmoondisc();
    ASSERT_EQ(ring.size(), QSize(10, 10));
    ASSERT_EQ(disc.size(), QSize(10, 10));
    // Corners transparent; the ring white inside with a black line, the disc black.
    EXPECT_EQ(qAlpha(ring.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(disc.pixel(9, 9)), 0);
    EXPECT_EQ(ring.pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(disc.pixel(5, 5), 0xFF000000u);
    // The point halfway down the left edge lies on the ring's line. It is checked by thresholds,
    // dark and more than half opaque, because the exact shade of a curved edge depends on how it
    // is drawn.
    EXPECT_LT(qGray(ring.pixel(0, 5)), 128);
    EXPECT_GT(qAlpha(ring.pixel(0, 5)), 128);

    EXPECT_TRUE(TDtpCalendar::bmwarning().isNull());
    TDtpCalendar::setbmwarning(filled(6, 5, 0xFFFFCC00u));
    EXPECT_EQ(TDtpCalendar::bmwarning().size(), QSize(6, 5));
    EXPECT_EQ(TDtpCalendar::bmwarning().pixel(2, 2), 0xFFFFCC00u);

    const Tbasecrop &c = TDtpCalendar::defaultcrop();
    EXPECT_TRUE(c.x == 0 && c.y == 0 && c.w == 1 && c.h == 1 && c.angle == 0);
}

// ------------------------------------------------------------------ day selection

TEST_F(Calendar, DayAtPoint)
{
    // 210 x 150 mm at 60 dpi: 496 x 354 pixels. Week column 24.8 px; with
    // the weekday row (15 %) the grid starts at 53.1 px; cells 67.31 x 50.15.
    ProbeCalendar *cal = calendar();
    TbaseCalendar *m = cal->GetCalendarXmlData();
    // The week column is 5 % of the width, 0.05 x 496 = 24.8, and the weekday row 15 % of the
    // height, 0.15 x 354 = 53.1. What is left is shared by 7 columns and 6 rows.
    const float cw = (496 - 24.8f) / 7, rh = (354 - 53.1f) / 6;
    // Aims at the middle of a cell, far from the borders, so rounding cannot move the point into a
    // neighbour. Cell (0, 1) gives x = 24.8 + 33.7 = 58.5 and y = 53.1 + 75.2 = 128.3.
    const auto cell = [&](int col, int row) {
        return cal->DayAtPoint(24.8f + cw * (col + 0.5f), 53.1f + rh * (row + 0.5f));
    };
    // February 2021 starts on a Monday: its first row is January's.
    EXPECT_EQ(cell(0, 0), -1);
    EXPECT_EQ(cell(0, 1), 1);
    // Row 1 holds days 1 to 7, so row 4 holds 22 to 28 and its last column the 28th.
    EXPECT_EQ(cell(6, 4), 28);
    EXPECT_EQ(cell(0, 5), -1); // March
    EXPECT_EQ(cal->DayAtPoint(10, 200), -1);  // week numbers
    EXPECT_EQ(cal->DayAtPoint(200, 30), -1);  // weekday row
    // Sunday-first weeks: the 1st moves one column right.
    m->fanglosax = true;
    // With Sunday first, 31 January takes column 0 and the 1st comes right after it in row 0, so
    // the full row of January days disappears.
    EXPECT_EQ(cell(1, 0), 1);
    EXPECT_EQ(cell(0, 0), -1);
    // Without week numbers and weekday names, with a header.
    m->fanglosax = false;
    m->fnoweeksvisible = true;
    m->fshowdays = false;
    m->fshowmes = true;
    // Without week numbers the columns share the whole width, 496 / 7 = 70.9. The header takes the
    // same 15 % that the weekday row gave up, so the rows keep their height.
    const float cw2 = 496.0f / 7, rh2 = (354 - 53.1f) / 6;
    EXPECT_EQ(cal->DayAtPoint(cw2 * 0.5f, 53.1f + rh2 * 1.5f), 1);
    EXPECT_EQ(cal->DayAtPoint(5, 40), -1); // header
    // August 2021 starts on a Sunday.
    m->fmes = 8;
    EXPECT_EQ(cal->DayAtPoint(cw2 * 6.5f, 53.1f + rh2 * 0.5f), 1);
    // A month no calendar has: no day anywhere.
    m->fmes = 13;
    // The point lies in the middle of the grid, where a valid month would have a day, so the -1
    // comes from the month alone.
    EXPECT_EQ(cal->DayAtPoint(cw2 * 3.5f, 53.1f + rh2 * 2.5f), -1);
}

TEST_F(Calendar, MouseHandlersPickAndFollowDays)
{
    ProbeCalendar *cal = calendar();
    auto *c = static_cast<TCalendarFMXDtp *>(cal->control());
    int dayChanges = 0;
    // The counter runs through the whole test; the numbers expected further down are totals, not
    // changes per click.
    cal->OncurrentDayChange = [&](TObject *s) {
        EXPECT_EQ(s, cal);
        ++dayChanges;
    };
    const float cw = (496 - 24.8f) / 7, rh = (354 - 53.1f) / 6;
    const auto cx = [&](int col) { return 24.8f + cw * (col + 0.5f); };
    const auto cy = [&](int row) { return 53.1f + rh * (row + 0.5f); };

    c->OnMouseEnter(c);
    EXPECT_TRUE(cal->casellaShown());
    // Not selected: a move picks no day.
    doc->setCurrentpage(page);
    c->OnMouseMove(c, Qt::NoButton, Qt::NoButton, {}, cx(2), cy(1));
    // 0 is the value before the pointer has picked anything; -1, seen later, means that the
    // pointer is over no day or has left.
    EXPECT_EQ(cal->currentdayover(), 0);

    // The first press selects the calendar (the shape's handler) and then
    // picks the day.
    c->OnMouseDown(c, Qt::LeftButton, Qt::LeftButton, {}, cx(2), cy(1));
    // On release the second argument, the buttons still held, is empty, as it is when the left
    // button was the only one down.
    c->OnMouseUp(c, Qt::LeftButton, Qt::NoButton, {}, cx(2), cy(1));
    EXPECT_EQ(page->CurrentShape(), cal);
    EXPECT_EQ(cal->currentday(), 3);
    EXPECT_EQ(dayChanges, 1);
    // The rows depend on their order: changes is the running total after the click, and a click
    // that gives the same day, or -1 after -1, adds nothing. Cell (3, 2) is number 2 x 7 + 3 = 17,
    // so day 17 - 6 = 11.
    const struct
    {
        float x, y;
        int day;
        int changes;
    } clicks[] = {
        {cx(2), cy(1), 3, 1},
        {cx(2), cy(1), 3, 1}, // the same day again
        {cx(3), cy(2), 11, 2},
        {10, cy(2), -1, 3},    // week number column
        {cx(1), 20, -1, 3},    // header: already none
        {cx(0), cy(0), -1, 3}, // January's day
        {cx(6), cy(4), 28, 4},
    };
    for (const auto &k : clicks) {
        // The move comes before the press so that the day under the mouse is checked apart from
        // the day chosen. Both take -1 outside the month's days.
        c->OnMouseMove(c, Qt::NoButton, Qt::NoButton, {}, k.x, k.y);
        EXPECT_EQ(cal->currentdayover(), k.day);
        c->OnMouseDown(c, Qt::LeftButton, Qt::LeftButton, {}, k.x, k.y);
        c->OnMouseUp(c, Qt::LeftButton, Qt::NoButton, {}, k.x, k.y);
        EXPECT_EQ(cal->currentday(), k.day) << k.x << "," << k.y;
        EXPECT_EQ(dayChanges, k.changes) << k.x << "," << k.y;
    }
    c->OnMouseLeave(c);
    // Leaving resets the day under the mouse but not the chosen one, which is still 28 in the
    // preview checks below.
    EXPECT_EQ(cal->currentdayover(), -1);
    EXPECT_FALSE(cal->casellaShown());

    // Preview: nothing changes and nothing is drawn again.
    doc->setPreviewMode(true);
    // Reset before the events so that the 0 expected afterwards covers enter, move and press
    // together. The press is aimed at day 3, so a current day of 28 shows that it was ignored.
    generated = 0;
    c->OnMouseEnter(c);
    c->OnMouseMove(c, Qt::NoButton, Qt::NoButton, {}, cx(2), cy(1));
    c->OnMouseDown(c, Qt::LeftButton, Qt::LeftButton, {}, cx(2), cy(1));
    EXPECT_FALSE(cal->casellaShown());
    EXPECT_EQ(cal->currentday(), 28);
    EXPECT_EQ(cal->currentdayover(), -1);
    EXPECT_EQ(generated, 0);
    doc->setPreviewMode(false);
}

// ------------------------------------------------------------------ drag and drop

class CalendarDrag : public Calendar
{
protected:
    // Sets the scene for the drags: a 2:1 photo to drag, cells of 5:4 so that the crop has to be
    // refitted, and days 3 and 5 with content that a preview must give back. events is emptied
    // last, so a test sees just the steps of its own drag.
    CalendarDrag()
    {
        cal = calendar();
        cal->setCell(25, 20); // cells 25 x 20 mm
        control = static_cast<TCalendarFMXDtp *>(cal->control());
        record(cal);
        thumb.ffilename = photo("arrastrada.jpg", 400, 200);
        thumb.fid = "THUMB1";
        // Day 3 with texts, an icon and its own photo; day 4 without event.
        QFile::copy(photo("tres.jpg", 100, 100), dirImas + "tres.jpg");
        // This photo is 100 x 100 and the dragged one 400 x 200, so the size of the day's bitmap
        // tells which of the two it shows.
        TDtpeventcal *three = cal->Addevent(3, "Cumple", "San Blas", "", "ICOS", "sol.png", "tres.jpg", false, false);
        // Assigned straight into the model's crop, without the undo step that Setcrop opens. The
        // uneven frame shows later whether the day's own crop came back.
        three->data->FCrop->assign(cropOf(0.1f, 0.2f, 0.5f, 0.4f));
        cal->Addevent(5, "Nota", "", "", "ICOS", "luna.png", "", false, false);
        events.clear();
    }

    // The centre of day d of February 2021 (Monday-first, 7 leading cells).
    QPointF dayPoint(int d) const
    {
        const float cw = (496 - 24.8f) / 7, rh = (354 - 53.1f) / 6;
        // Day 1 is cell 7, the start of row 1. Day 20 is cell 26, so column 26 % 7 = 5 and row 26
        // / 7 = 3.
        const int cell = d + 6;
        return QPointF(24.8f + cw * (cell % 7 + 0.5f), 53.1f + rh * (cell / 7 + 0.5f));
    }

    // The control's drag events as the scene sends them.
    bool enter(int d, const QMimeData &data)
    {
        // A new event counts as accepted until a handler ignores it, so a false result means that
        // the control refused the drag. The event borrows the mime data, which must outlive the
        // call.
        QGraphicsSceneDragDropEvent e(QEvent::GraphicsSceneDragEnter);
        e.setMimeData(&data);
        e.setPos(dayPoint(d));
        control->OnDragEnter(&e);
        return e.isAccepted();
    }
    Qt::DropAction over(int d, const QMimeData &data) { return overPoint(dayPoint(d), data); }
    Qt::DropAction overPoint(const QPointF &p, const QMimeData &data)
    {
        QGraphicsSceneDragDropEvent e(QEvent::GraphicsSceneDragMove);
        e.setMimeData(&data);
        e.setPos(p);
        // The proposed action is a move, so a copy in the result can only have been set by the
        // control. An event that was not accepted is reported as IgnoreAction whatever action it
        // carries.
        e.setDropAction(Qt::MoveAction);
        control->OnDragOver(&e);
        return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }
    void leave()
    {
        QGraphicsSceneDragDropEvent e(QEvent::GraphicsSceneDragLeave);
        control->OnDragLeave(&e);
    }
    void drop(int d, const QMimeData &data)
    {
        QGraphicsSceneDragDropEvent e(QEvent::GraphicsSceneDrop);
        e.setMimeData(&data);
        e.setPos(dayPoint(d));
        control->OnDragDrop(&e);
    }

    ProbeCalendar *cal = nullptr;
    TCalendarFMXDtp *control = nullptr;
    // The mime objects point at this payload, so a test may change its file name or its used count
    // between drags without building the mime data again.
    DragPayload thumb{DragPayloadKind::photo};
};

TEST_F(CalendarDrag, WhatADragTakesUp)
{
    DragPayload mask(DragPayloadKind::mask);
    DragPayload frame(DragPayloadKind::frame);
    DragPayload clipart(DragPayloadKind::clipart);
    DragPayload background(DragPayloadKind::background);
    // All kinds carry the same readable photo, so a refused row is refused for its kind and not
    // for a missing file.
    for (DragPayload *t : std::initializer_list<DragPayload *>{&mask, &frame, &clipart, &background})
        t->ffilename = thumb.ffilename;
    TObject notAThumb;
    const TDragSourceMime photoDrag(&thumb), clipartDrag(&clipart), backgroundDrag(&background), maskDrag(&mask),
        frameDrag(&frame), otherDrag(&notAThumb);
    QMimeData plain;
    plain.setText("texto");
    const struct
    {
        const char *name;
        // References, so the mime objects above must live as long as the table.
        const QMimeData &data;
        bool editable;
        Qt::DropAction op;
    } table[] = {
        {"photo", photoDrag, true, Qt::CopyAction},
        {"clipart", clipartDrag, true, Qt::CopyAction},
        {"background", backgroundDrag, true, Qt::CopyAction},
        {"mask", maskDrag, true, Qt::IgnoreAction},
        {"frame", frameDrag, true, Qt::IgnoreAction},
        {"not from a gallery", plain, true, Qt::IgnoreAction},
        {"not a thumbnail", otherDrag, true, Qt::IgnoreAction},
        {"calendar not editable", photoDrag, false, Qt::IgnoreAction},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // Set anew for each row, so the last one, which locks the calendar, does not depend on its
        // place in the table.
        cal->xmldata()->editable = row.editable;
        enter(10, row.data);
        EXPECT_EQ(over(10, row.data), row.op);
        leave();
        // Day 10 has no event at the start, so one found here would be a preview that leaving did
        // not remove. The refused rows must not create one either.
        EXPECT_EQ(cal->FindEvent(10), nullptr);
        EXPECT_EQ(cal->DragInfo(), nullptr);
    }
}

TEST_F(CalendarDrag, LeavingPutsEveryPreviewedDayBackAndDropsTheUndoStep)
{
    const TDragSourceMime data(&thumb);
    EXPECT_TRUE(enter(3, data));
    EXPECT_TRUE(cal->casellaShown());
    // The undo step opens on entering, before the first preview touches a day. Its id is kept in
    // DragInfo, because whether the step is completed or cancelled is not known until the drop or
    // the leave.
    EXPECT_EQ(events, QStringList({"pre"}));
    ASSERT_TRUE(cal->DragInfo());
    EXPECT_EQ(cal->DragInfo()->undoid, "U1");

    // Day 3: previewed with the dragged photo, full frame refit to the cell.
    EXPECT_EQ(over(3, data), Qt::CopyAction);
    TDtpeventcal *three = cal->FindEvent(3);
    EXPECT_EQ(three->filename(), thumb.ffilename);
    // While the photo is previewed the day's icon gives way to it, as it would after a drop.
    EXPECT_TRUE(three->ico().filename.isEmpty());
    EXPECT_EQ(three->fbitmap.size(), QSize(400, 200));
    EXPECT_EQ(cal->currentdayover(), 3);
    // Day 4 (no event), then day 5 (texts and icon, no photo).
    over(4, data);
    // Going on to another day first restores the one before, so one day at a time shows the
    // preview. Day 4 had no event; the one made for its preview is removed again when day 5 takes
    // over.
    EXPECT_EQ(three->filename(), "tres.jpg");
    ASSERT_TRUE(cal->FindEvent(4));
    EXPECT_EQ(cal->FindEvent(4)->filename(), thumb.ffilename);
    over(5, data);
    EXPECT_EQ(cal->FindEvent(4), nullptr);
    EXPECT_EQ(cal->FindEvent(5)->filename(), thumb.ffilename);
    // Over the week column: nothing moves.
    EXPECT_EQ(overPoint(QPointF(5, 200), data), Qt::CopyAction);
    EXPECT_EQ(cal->currentdayover(), 5);

    leave();
    // One step for the whole drag, although three days were previewed, and its cancellation
    // carries the id handed out on entering.
    EXPECT_EQ(events, QStringList({"pre", "cancel:U1"}));
    EXPECT_FALSE(cal->casellaShown());
    EXPECT_EQ(cal->currentdayover(), -1);
    EXPECT_EQ(cal->DragInfo(), nullptr);
    // Looked up again instead of using the earlier pointer, so the checks read the event that the
    // calendar holds after the restoration.
    three = cal->FindEvent(3);
    EXPECT_EQ(three->filename(), "tres.jpg");
    EXPECT_EQ(three->ico().filename, "sol.png");
    EXPECT_EQ(three->ico().colec, "ICOS");
    EXPECT_FLOAT_EQ(three->crop().x, 0.1f);
    EXPECT_FLOAT_EQ(three->crop().h, 0.4f);
    EXPECT_EQ(three->fbitmap.size(), QSize(100, 100)); // its own photo again
    EXPECT_EQ(cal->FindEvent(4), nullptr);
    TDtpeventcal *five = cal->FindEvent(5);
    EXPECT_TRUE(five->filename().isEmpty());
    EXPECT_TRUE(five->fbitmap.isNull());
    EXPECT_EQ(five->ico().filename, "luna.png");
    EXPECT_EQ(cal->Numevents(), 2);
}

TEST_F(CalendarDrag, ADropKeepsTheTextsAndMakesTheDayCurrent)
{
    const TDragSourceMime data(&thumb);
    int dayChanges = 0;
    cal->OncurrentDayChange = [&](TObject *) { ++dayChanges; };
    // With a count of -1 beforehand, adding one for the drop would give 0. The 1 expected below
    // therefore shows that the uses in the project are counted afresh.
    thumb.Setused(-1);
    enter(3, data);
    over(3, data);
    drop(3, data);

    // The step opened by the enter is completed, not cancelled, and the calendar is selected after
    // the change.
    EXPECT_EQ(events, QStringList({"pre", "change", "selected"}));
    EXPECT_EQ(dayChanges, 1);
    EXPECT_EQ(cal->currentday(), 3);
    EXPECT_EQ(cal->DragInfo(), nullptr);
    TDtpeventcal *three = cal->FindEvent(3);
    EXPECT_EQ(three->text(), "Cumple");
    EXPECT_EQ(three->santo(), "San Blas");
    EXPECT_TRUE(three->ico().filename.isEmpty() && three->ico().colec.isEmpty());
    // The day stores the name of the copy in the project's folder, not the path of the source. The
    // second drop below must end with this same name, so dropping a photo again makes no second
    // copy.
    const QString copy = three->filename();
    EXPECT_TRUE(QFileInfo::exists(dirImas + copy)); // the project's copy
    // The preview put the photo into the project's cache: the drop takes
    // the cached reduced copy.
    EXPECT_EQ(three->forigin, fo_locallow);
    EXPECT_EQ(three->fbitmap.size(), QSize(400, 200));
    // A 2:1 photo in a 25 x 20 cell: the largest centred frame of 5:4.
    const Tbasecrop &c = three->crop();
    // The photo is 400 x 200 and the cell 25 / 20 = 1.25. At the full height of 200 the frame is
    // 250 wide, 250 / 400 = 0.625, and centring leaves (1 - 0.625) / 2 = 0.1875 at each side.
    EXPECT_NEAR(c.h, 1.0, 1e-4);
    EXPECT_NEAR(c.w, 0.625, 1e-4);
    EXPECT_NEAR(c.x, 0.1875, 1e-4);
    EXPECT_NEAR(c.y, 0.0, 1e-4);
    // The gallery's badge: one day of the project shows the photo.
    EXPECT_EQ(thumb.used(), 1);

    // On a day without event: an event holding only the photo.
    events.clear();
    enter(20, data);
    over(20, data);
    drop(20, data);
    EXPECT_EQ(events, QStringList({"pre", "change", "selected"}));
    ASSERT_TRUE(cal->FindEvent(20));
    EXPECT_EQ(cal->FindEvent(20)->filename(), copy);
    EXPECT_TRUE(cal->FindEvent(20)->text().isEmpty());
    EXPECT_EQ(cal->currentday(), 20);
    EXPECT_EQ(thumb.used(), 2); // two days show it now
}

TEST_F(CalendarDrag, AnAbortedDropFiresNoChangeAndPutsTheDayBack)
{
    // Both flags start at the opposite of what is expected, so a callback that does not come
    // cannot pass for a right answer.
    bool told = false, diskCause = true;
    TDtpCalendar::Set_OnCannotLoadDraggedCalImage([&](TObject *s, bool freediscspacecause) {
        EXPECT_EQ(s, cal);
        told = true;
        diskCause = freediscspacecause;
    });
    int dayChanges = 0;
    cal->OncurrentDayChange = [&](TObject *) { ++dayChanges; };
    const TDragSourceMime data(&thumb);

    // The file went away during the drag.
    enter(3, data);
    over(3, data);
    // Removed after the move, so that the preview has loaded and it is the drop that finds the
    // file missing.
    QFile::remove(thumb.ffilename);
    drop(3, data);
    EXPECT_TRUE(told);
    EXPECT_FALSE(diskCause);
    EXPECT_EQ(events, QStringList({"pre", "cancel:U1"}));
    EXPECT_EQ(dayChanges, 0);
    EXPECT_EQ(cal->FindEvent(3)->filename(), "tres.jpg");
    EXPECT_EQ(cal->FindEvent(3)->ico().filename, "sol.png");
    EXPECT_TRUE(log().contains("dragdrop:FILEEXISTS=FALSE"));

    // The copy into the project cannot be written; the disk is nearly
    // full, then not.
    const QString projectFile = session.s->currentproj->filename;
    // The same write error is blamed on the disk or not according to the free space: 1000 bytes
    // count as the cause, 104857600 bytes, which is 100 x 1024 x 1024, do not.
    const struct
    {
        qint64 freeBytes;
        bool cause;
    } disks[] = {{1000, true}, {104857600, false}};
    for (const auto &d : disks) {
        told = false;
        diskCause = !d.cause;
        events.clear();
        // Cleared so that the message looked for at the end of the loop comes from this pass and
        // not from the one before.
        session.s->ClearLog();
        DiskFreeBytesHookGuard disk([&](const QString &) { return d.freeBytes; });
        thumb.ffilename = photo("lleno.jpg");
        enter(3, data);
        over(3, data);
        // An ordinary file is put where the project's folder should be. No folder can exist below
        // a file, so the copy fails on any system, whatever the user's rights. The path is
        // switched after the preview, which still needs the real project.
        QFile blocker(session.env.home.path() + "/blocker");
        blocker.open(QIODevice::WriteOnly);
        session.s->currentproj->filename = blocker.fileName() + "/P1.xml";
        drop(3, data);
        session.s->currentproj->filename = projectFile;
        EXPECT_TRUE(told);
        EXPECT_EQ(diskCause, d.cause);
        EXPECT_EQ(events, QStringList({"pre", "cancel:U1"}));
        EXPECT_EQ(cal->FindEvent(3)->filename(), "tres.jpg");
        EXPECT_TRUE(log().contains("dragdrop:EInOutError"));
    }

    // The previewed day's event vanished before the drop: logged, put back.
    events.clear();
    thumb.ffilename = photo("otra.jpg");
    enter(12, data);
    over(12, data);
    // Taken away between the preview and the drop, so that the drop finds no event for the day it
    // was previewing. It must log this and cancel the step instead of using a null event.
    cal->Removeevent(12);
    drop(12, data);
    EXPECT_EQ(events, QStringList({"pre", "cancel:U1"}));
    EXPECT_TRUE(log().contains("calendar.drop:e=nil in day 12"));
    EXPECT_EQ(dayChanges, 0);
    EXPECT_EQ(cal->DragInfo(), nullptr);
}

TEST_F(CalendarDrag, APreviewThatCannotBeLoadedEndsTheDrag)
{
    QFile broken(photos + "rota.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The file exists and has a photo's name, but its content is not a picture, so the check for
    // existence passes and the decoding fails.
    broken.write("no es una foto");
    broken.close();
    thumb.ffilename = broken.fileName();
    const TDragSourceMime data(&thumb);
    enter(3, data);
    EXPECT_EQ(over(3, data), Qt::IgnoreAction);
    // The step is cancelled by the move itself, with no leave event sent; the drag information is
    // gone at once and the day has its own photo and icon back.
    EXPECT_EQ(events, QStringList({"pre", "cancel:U1"}));
    EXPECT_EQ(cal->DragInfo(), nullptr);
    EXPECT_EQ(cal->currentdayover(), 3);
    EXPECT_TRUE(log().contains("dragenter:"));
    TDtpeventcal *three = cal->FindEvent(3);
    EXPECT_EQ(three->filename(), "tres.jpg");
    EXPECT_EQ(three->ico().filename, "sol.png");
}

TEST_F(CalendarDrag, PanningADayPhotoRefitsThenClamps)
{
    // A 2:1 photo in 25 x 20 mm cells at 60 dpi: sx = 10 x round(10.58) = 110,
    // sy = 10 x round(8.47) = 80.
    TDtpeventcal *e = cal->Addevent(7, "", "", "", "", "", "p.jpg", false, false);
    // The bitmap is set by hand because there is no p.jpg; panning needs the photo's proportions
    // to refit the crop.
    e->fbitmap = filled(400, 200, 0xFF000000u);
    // A whole-width frame does not suit a 5:4 cell and, starting at 0.2, it runs past the right
    // edge; the first pan has to refit it before moving.
    e->data->FCrop->assign(cropOf(0.2f, 0.0f, 1.0f, 1.0f));
    cal->setCurrentDay(7);
    // The rows build on each other. The first moves x by 11 / 110 = 0.1, from 0.2 to 0.3: dragging
    // the photo left moves the frame right. The second would go far beyond and stops at 1 - 0.625
    // = 0.375, the third comes back to 0.
    const struct
    {
        float dx, dy;
        float x, y;
    } moves[] = {
        {-11, 0, 0.3f, 0},          // refit to w 0.625, then 0.1 to the right
        {-1000, 0, 0.375f, 0},      // stops at 1 - w
        {1000, 0, 0, 0},            // stops at 0
        {0, -50, 0, 0},             // the height is whole: no room
    };
    for (const auto &m : moves) {
        events.clear();
        cal->Encuadra(m.dx, m.dy);
        EXPECT_NEAR(e->crop().w, 0.625, 1e-5);
        EXPECT_NEAR(e->crop().h, 1.0, 1e-5);
        EXPECT_NEAR(e->crop().x, m.x, 1e-5) << m.dx;
        EXPECT_NEAR(e->crop().y, m.y, 1e-5) << m.dy;
        // A pan that ends where it began, such as the last row, makes its undo step all the same.
        EXPECT_EQ(events, QStringList({"pre", "change"}));
    }

    // No pan: no day, a day without photo, a cell under about 1.2 mm.
    const Tbasecrop before = [&] {
        // A copy of the values, since crop() gives a reference that would follow a change and make
        // the comparison below meaningless.
        Tbasecrop c;
        c.assign(e->crop());
        return c;
    }();
    // 60 dpi is 2.36 pixels a millimetre, and 1 / 2.36 = 0.42 rounds to 0, which leaves nothing to
    // divide the movement by. The limit is 0.5 x 2.36, about 1.18 mm.
    cal->setCell(1.0f, 1.0f);
    events.clear();
    cal->Encuadra(-50, -50);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FLOAT_EQ(e->crop().x, before.x);
    // The cell is made usable again, so that the next two calls are stopped by the day and not by
    // the size.
    cal->setCell(25, 20);
    cal->setCurrentDay(-1);
    cal->Encuadra(-50, 0);
    cal->setCurrentDay(8);
    cal->Encuadra(-50, 0);
    // events was last emptied before the small cell was tried, so this covers the pan with no
    // current day and the one on day 8, which has no event.
    EXPECT_TRUE(events.isEmpty());
}

} // namespace
