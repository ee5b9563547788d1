// The calendar options step over the main window as the customer uses it:
// its defaults, the preview's months and holidays, the options reaching every
// calendar object, the personal events of the start year, the event lists
// dialog shown inside the step with its list offered afterwards, the end of
// a calendar of a variable page count, and what Next stores.
#include "designertest.h"

#include "datetime.h"
#include "designerviewport.h"
#include "designerfiles.h"
#include "errorof.h"
#include "hookguards.h"
#include "ubitmapspeedbutton.h"
#include "ucalendarconfig.h"
#include "uhttputil.h"
#include "udtpcalendar.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "ufrmdate.h"
#include "uprojdata.h"
#include "uwebcalendar.h"
#include "uwebconstant.h"
#include "uwebfont.h"
#include "uwndmycalendars.h"
#include "uwndscreencontroller.h"
#include "uwndselcal.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QComboBox>
#include <QDir>
#include <QGraphicsView>
#include <QRegularExpression>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWindow>

namespace {

using designertest::PageSpec;
using designertest::ShapeSpec;

// A date before September, so the step's start year defaults to 2025 throughout the fixture's
// tests.
QDateTime calStepNow() { return QDateTime(QDate(2025, 3, 10), QTime(12, 0)); }

// The month given here belongs to the template. The preview replaces it with one reckoned from the
// start month, so tests compare against the start month and not against this value.
ShapeSpec calendarShape(int month, float x, float y = 20)
{
    ShapeSpec c;
    c.kind = ShapeSpec::calendar;
    c.x = x;
    c.y = y;
    c.w = 90;
    c.h = 70;
    c.month = month;
    return c;
}

// One page of three calendars (a month before, the month, a month after).
QList<PageSpec> threeMonthPage()
{
    PageSpec p;
    p.w = 300;
    p.h = 200;
    p.shapes = {calendarShape(2, 10), calendarShape(3, 105), calendarShape(4, 200)};
    return {p};
}

QList<PageSpec> twelveMonthPage()
{
    PageSpec p;
    p.w = 400;
    p.h = 300;
    // Four columns and three rows: month 6 lands in column 1, row 1, at x 103 and y 100. The steps
    // of 98 and 95 exceed the shape's 90 by 70, so the calendars do not overlap.
    for (int m = 1; m <= 12; ++m)
        p.shapes << calendarShape(m, 5 + ((m - 1) % 4) * 98, 5 + ((m - 1) / 4) * 95);
    return {p};
}

// Holds a session with a fixed clock and one registered step. A test first sets up the product,
// the template and the calendars, then calls enter(), works the controls and reads the result back
// from the preview's shapes. What is set up before enter() is what the step finds when it
// initialises.
class CalendarStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSession *s = env.session();
        TWebproduct *prod = env.product(2);
        // Equal limits make a product of fixed page count, for which the step hides the end date.
        // Tests of other counts overwrite both before they enter.
        prod->minpag = prod->maxpag = 12;
        env.theme();
        env.useNewProject(QStringLiteral("cal1"), QStringLiteral("Mi calendario"));
        s->LFontsPredef = QList<TWebFont *>{};
        s->Calendar = std::make_unique<TCalendarConfig>();
        // The list must exist even while empty, since calendar() appends to it without asking.
        s->Calendar->LCalendars.emplace();
        step = new TWNDSelCal;
        setProgramWindow(QStringLiteral("TWNDSelCal"), step);
        step->LoadRes(wndscreencontroller()->resourceFolder());
    }
    void TearDown() override
    {
        // The calendars made by calendar() are plain pointers in the session's list. They are
        // deleted while the list can still be reached, and the configuration that holds the list
        // goes afterwards; the fonts follow the same order.
        TSession *s = env.session();
        if (s->Calendar && s->Calendar->LCalendars)
            qDeleteAll(*s->Calendar->LCalendars);
        s->Calendar.reset();
        if (s->LFontsPredef)
            qDeleteAll(*s->LFontsPredef);
        s->LFontsPredef.reset();
    }

    // Has to come before enter(), because Init throws when there is no template. Tests that change
    // the template's own shapes do so between the two calls.
    void useTemplate(const QList<PageSpec> &pages)
    {
        env.chooseInner(designertest::makeTemplate(QStringLiteral("Cal"), QStringLiteral("2025-01-01"), pages),
                        nullptr);
    }

    // One event as a test writes it. With allyears left off it belongs to its own year only.
    struct Day
    {
        int y, m, d;
        const char *nom;
        bool allyears = false;
    };
    // The two flags decide which box offers the calendar: public ones go to CBCals, public ones
    // with santoral to CBSant, and the rest to CBMyCals as the customer's own lists.
    TWebCalendar *calendar(const QString &name, bool ispublic, bool santoral, const QList<Day> &days)
    {
        auto *c = new TWebCalendar;
        c->name = name;
        c->ispublic = ispublic;
        c->santoral = santoral;
        TWebCalendarLocation *loc = c->addlocation(QStringLiteral("MAIN"));
        // The flag is written for both values, so the one adddate starts with has no influence on
        // the tests.
        for (const Day &d : days)
            loc->adddate(QString::fromUtf8(d.nom), EncodeDate(d.y, d.m, d.d))->allyears = d.allyears;
        env.session()->Calendar->LCalendars->append(c);
        return c;
    }

    // Events are processed before the answer is given, so that queued work of the change is done
    // when the test looks. False means that the step did not become the current form, hence the
    // ASSERT_TRUE around the calls.
    bool enter()
    {
        ChangeStep(wndscreencontroller()->currentform, step);
        QCoreApplication::processEvents();
        return wndscreencontroller()->currentform == step;
    }

    // The preview's calendar objects of page i, ordered by their month.
    QList<TbaseCalendar *> calendars(int page = 0)
    {
        QList<TBaseshape *> shapes;
        // The search is by exact type, which is what makes the static_cast below valid.
        step->doc->GetPage(page)->xmldata()->findshapesbytype(typeid(TbaseCalendar), shapes);
        QList<TbaseCalendar *> out;
        for (TBaseshape *s : shapes)
            out << static_cast<TbaseCalendar *>(s);
        // Months are compared as one running number: December 2024 is 24300 and January 2025 is
        // 24301, so the order holds across a year's end. In the three-month page, index 1 is
        // therefore the start month.
        std::stable_sort(out.begin(), out.end(), [](const TbaseCalendar *a, const TbaseCalendar *b) {
            return a->fany * 12 + a->fmes < b->fany * 12 + b->fmes;
        });
        return out;
    }
    static QString monthOf(const TbaseCalendar *c) { return QStringLiteral("%1-%2").arg(c->fany).arg(c->fmes); }
    QStringList months(int page = 0)
    {
        QStringList out;
        for (const TbaseCalendar *c : calendars(page))
            out << monthOf(c);
        return out;
    }
    // "day:text" of every event the calendar's month shows.
    static QStringList events(const TbaseCalendar *c)
    {
        // A day may give several entries, one for each text that is not empty, in the order text,
        // santo, festivo. Thus a saint comes before a holiday of the same day. The days keep the
        // order of LEvents and are not sorted.
        QStringList out;
        for (const TEventCal *e : c->LEvents)
            for (const QString &t : {e->text, e->santo, e->festivo})
                if (!t.isEmpty())
                    out << QStringLiteral("%1:%2").arg(e->dia).arg(t);
        return out;
    }
    void choose(QComboBox *cb, const QString &item)
    {
        const int i = cb->findText(item);
        // A missing item ends only this helper, not the test that called it; the failure is
        // recorded and the test goes on with the former choice.
        ASSERT_GE(i, 0) << item.toStdString();
        cb->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    QStringList items(const QComboBox *cb)
    {
        QStringList out;
        for (int i = 0; i < cb->count(); ++i)
            out << cb->itemText(i);
        return out;
    }
    // The event lines beside the preview, as "date|text", in the order the step shows them.
    QStringList lines()
    {
        QStringList out;
        for (const Tfrmdate *l : step->LButDates)
            out << l->LDate()->text() + QLatin1Char('|') + l->EText()->text();
        return out;
    }
    // A hidden label counts as no message, whatever text it still holds, so an empty result means
    // that the customer sees none.
    QString shownMessage() const
    {
        auto *label = wndscreencontroller()->findChild<QLabel *>(QStringLiteral("LMessage"));
        return label && label->isVisible() ? label->text() : QString();
    }
    // The text is cleared as well as hidden, so that a later check cannot read the message of the
    // case before it.
    void hideMessage() const
    {
        if (auto *label = wndscreencontroller()->findChild<QLabel *>(QStringLiteral("LMessage")))
            label->setText(QString());
        wndscreencontroller()->hidemessage();
    }
    // The test server logs its requests with the body in base64. Only the latest request of the
    // action counts, and an empty result means none was made.
    QByteArray lastBody(const QString &action)
    {
        const QJsonArray r = env.server().requests(action);
        return r.isEmpty() ? QByteArray()
                           : QByteArray::fromBase64(r.last().toObject().value(QStringLiteral("body")).toString().toLatin1());
    }
    void clickDialog(const char *name)
    {
        // Searched below the dialog's own root, so a widget of the same name in the step itself is
        // not taken. It must also be visible, since a customer could not click it otherwise.
        QWidget *w = WindowTestEnvironment::find<QWidget>(step->wndmycalendars->rootLayout(), QString::fromLatin1(name));
        ASSERT_TRUE(w && w->isVisible()) << name;
        WindowTestEnvironment::clickOver(w);
        QCoreApplication::processEvents();
    }
    // A new list made in the dialog as the customer makes it.
    void newListInDialog(const QString &name)
    {
        // This button brings up the panel with the name field, so it has to come before the
        // typing. BListNameOk closes the naming only; the dialog stays open until Bok or BCancel.
        clickDialog("BNewCal");
        step->wndmycalendars->EListName()->setText(name);
        clickDialog("BListNameOk");
    }

    // Declared before env, so the fixed clock is in place while the environment is built and is
    // removed only after the environment has gone.
    NowHookGuard now{calStepNow};
    // The answer "ok" lets the upload of the event lists succeed. The test of a refused upload
    // replaces this file.
    DesignerEnvironment env{{QStringLiteral("SetCalendars.txt"), QByteArray("ok")}};
    TWNDSelCal *step = nullptr;
};

TEST(CalendarStepDefaults, StartAndEndYearFollowTheClockFromSeptember)
{
    // No fixture here: the defaults are taken when a step is constructed, so each case needs a new
    // step under its own clock, and one environment serves them all.
    DesignerEnvironment env;
    const struct
    {
        QDate today;
        int year;
    } cases[] = {{QDate(2025, 8, 31), 2025}, {QDate(2025, 9, 1), 2026}, {QDate(2025, 12, 31), 2026}};
    for (const auto &c : cases)
    {
        // The guard stands before the step because the constructor already asks for the time.
        NowHookGuard now([&c] { return QDateTime(c.today, QTime(10, 0)); });
        TWNDSelCal step;
        EXPECT_EQ(step.NBAny()->value(), c.year) << c.today.toString().toStdString();
        EXPECT_EQ(step.NBAny2()->value(), c.year);
        // The range is the same for all three dates, also where the default is 2026. The end year
        // may go ten years beyond the last start year.
        EXPECT_EQ(step.NBAny()->minimum(), 2025);
        EXPECT_EQ(step.NBAny()->maximum(), 2035);
        EXPECT_EQ(step.NBAny2()->maximum(), 2045);
        // The start month is a list counted from 0, the end month a number counted from 1: January
        // to December.
        EXPECT_EQ(step.NBMes()->currentIndex(), 0);
        EXPECT_EQ(step.NBMes2()->value(), 12);
        EXPECT_EQ(step.CBLang()->currentText(), "Castellano");
        // Init has not run on this step, so no template has filled its document.
        EXPECT_FALSE(step.docHasPages());
        // Typed digits never change the start year.
        QTest::keyClicks(step.NBAny(), "1999");
        EXPECT_EQ(step.NBAny()->value(), c.year);
    }
}

// Two separate refusals: no template at all, and a template that is there but holds no page.
TEST_F(CalendarStep, InitNeedsTemplatesWithPages)
{
    env.session()->selectionscos.template_simples.clear();
    EXPECT_EQ(errorOf([this] { step->Init(); }), "No hay plantillas");
    useTemplate({});
    EXPECT_EQ(errorOf([this] { step->Init(); }), "No hay páginas en las plantillas");
}

TEST_F(CalendarStep, ThreeMonthPreviewShowsEachObjectsMonthWithItsHolidays)
{
    useTemplate(threeMonthPage());
    // The names carry their year, so an event drawn into the same month of another year would be
    // noticed: the object for December 2024 must show "Navidad 24" and not "Navidad 25".
    calendar(QStringLiteral("Festivos"), true, false,
             {{2024, 12, 25, "Navidad 24"}, {2025, 1, 1, "Año nuevo 25"}, {2025, 2, 14, "Enamorados"},
              {2025, 11, 1, "Todos los Santos"}, {2025, 12, 25, "Navidad 25"}, {2026, 1, 6, "Reyes 26"}});
    ASSERT_TRUE(enter());
    // A page of three calendars is not a page of twelve: a second page.
    EXPECT_EQ(step->doc->PageCount(), 2);
    EXPECT_FALSE(step->LLastDate()->isVisible());
    // Being hidden is not enough: the width goes to 0 as well, so that the end date leaves no gap.
    // A variable page count gives it 273.
    EXPECT_EQ(step->LLastDate()->width(), 0);
    EXPECT_EQ(items(step->CBCals()), QStringList({"Ninguno", "Festivos"}));
    choose(step->CBCals(), QStringLiteral("Festivos"));

    // Both start months cross a year's end, January backwards and December forwards. The lists run
    // parallel: entry i of events belongs to entry i of months.
    const struct
    {
        int month;
        QStringList months;
        QList<QStringList> events;
    } cases[] = {
        {1, {"2024-12", "2025-1", "2025-2"}, {{"25:Navidad 24"}, {"1:Año nuevo 25"}, {"14:Enamorados"}}},
        {12, {"2025-11", "2025-12", "2026-1"}, {{"1:Todos los Santos"}, {"25:Navidad 25"}, {"6:Reyes 26"}}},
    };
    for (const auto &c : cases)
    {
        step->NBMes()->setCurrentIndex(c.month - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(months(), c.months) << c.month;
        const QList<TbaseCalendar *> cals = calendars();
        ASSERT_EQ(cals.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(events(cals[i]), c.events[i]) << c.month << " object " << i;
        // The preview is shown and never edited.
        for (const TBaseshape *m : step->doc->GetPage(0)->xmldata()->LShapes)
            EXPECT_FALSE(m->clickable);
    }
    step->NBMes()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("three-months"));
    EXPECT_TRUE(env.boxes.isEmpty()) << "the calendars' page asks nothing";
    // Names too wide for their columns are cut; calendars whose weekday names
    // and week numbers size themselves (as the demo store's) show them whole.
    for (TbaseCalendar *cal : calendars()) {
        // The flags are set on the shapes after the preview was built, so the live object behind
        // each one is asked to regenerate before the second picture is taken.
        cal->fdaynamesfontautosize = true;
        cal->fweeksfontautosize = true;
        if (auto *live = dynamic_cast<TDtpCalendar *>(cal->data))
            live->Regenerate();
    }
    QCoreApplication::processEvents();
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("names-sized"));

    // "Ninguno" takes the holidays away again.
    choose(step->CBCals(), QStringLiteral("Ninguno"));
    for (const TbaseCalendar *c : calendars())
        EXPECT_TRUE(events(c).isEmpty()) << monthOf(c).toStdString();
}

// Only January's page gets a background. Going to February has to clear both halves, since the
// preview uses the same page object for either month.
TEST_F(CalendarStep, AMonthWithoutABackgroundShowsNoneOfTheMonthBefore)
{
    PageSpec january{300, 200, {calendarShape(1, 10)}, {}};
    PageSpec february{300, 200, {calendarShape(2, 10)}, {}};
    TWebtemplate *t = designertest::makeTemplate(QStringLiteral("Cal"), QStringLiteral("2025-01-01"),
                                                 {january, february});
    t->L[0]->FBackGroundXmlDataL->ffilename = QStringLiteral("fondo.png");
    t->L[0]->FBackGroundXmlDataR->ffilename = QStringLiteral("fondo.png");
    // The picture is saved in the template's own folder before the step is entered, so that the
    // name set above leads to a real file.
    const QString folder = templateFolder(t);
    QDir().mkpath(folder);
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/fondo.png")));
    // Chosen directly, as useTemplate() would build a template of its own without the background.
    env.chooseInner(t, nullptr);
    ASSERT_TRUE(enter());
    // The pointer is kept across both month changes. The test thus relies on the step refilling
    // its first page rather than replacing it.
    TDtpPage *page = step->doc->GetPage(0);
    ASSERT_EQ(months(), QStringList({"2025-1"}));
    ASSERT_FALSE(page->backgroundL()->filename().isEmpty());

    step->NBMes()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(months(), QStringList({"2025-2"}));
    EXPECT_EQ(page->backgroundL()->filename(), "");
    EXPECT_EQ(page->backgroundR()->filename(), "");
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("month-without-background"));

    // Back to January: its background again.
    step->NBMes()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->backgroundL()->filename().isEmpty());
}

TEST_F(CalendarStep, TheEmptyBoxPictureIsTheThemesOwnFromItsFolderOnly)
{
    useTemplate(threeMonthPage());
    const QString themes = TSession::GetAppDir() + QStringLiteral("THEMES");
    QDir().mkpath(themes);
    const auto picture = [](QColor c, const QString &path) {
        QImage im(400, 400, QImage::Format_RGB32);
        im.fill(c);
        EXPECT_TRUE(im.save(path));
    };
    // Green lies inside the themes folder and red one level above it. If the climbing name were
    // followed, the corner would turn red; the grey expected below is what shows when no picture
    // is taken.
    picture(Qt::green, themes + QStringLiteral("/vacia.png"));
    picture(Qt::red, TSession::GetAppDir() + QStringLiteral("fuera.png"));
    const struct
    {
        const char *voidima;
        QColor corner;
    } cases[] = {
        {"vacia.png", Qt::green},
        // A name that climbs out of the themes folder names nothing there.
        {"../fuera.png", QColor(0xAA, 0xAA, 0xAA)},
    };
    // Each case leaves through this neutral step and enters again, so the entry itself has to take
    // up the theme's new picture name.
    auto *away = new designertest::NeutralStep;
    for (const auto &c : cases) {
        env.session()->theme->voidima = QString::fromLatin1(c.voidima);
        ASSERT_TRUE(enter()) << c.voidima;
        const QColor corner = TDtpImage::voidima().pixelColor(1, 1);
        // The tolerance of 40 allows small differences in colour but still tells the cases apart:
        // red and the grey differ by 85 in red and by 170 in the other two channels.
        EXPECT_NEAR(corner.red(), c.corner.red(), 40) << c.voidima;
        EXPECT_NEAR(corner.green(), c.corner.green(), 40) << c.voidima;
        EXPECT_NEAR(corner.blue(), c.corner.blue(), 40) << c.voidima;
        ChangeStep(step, away);
    }
}

TEST_F(CalendarStep, TwelveObjectsFromAprilFillOnePageUpToMarch)
{
    useTemplate(twelveMonthPage());
    ASSERT_TRUE(enter());
    step->NBMes()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    // Twelve objects show the whole year on one page, so no second page is added as for three
    // objects. The start month is the first here, not the middle one.
    EXPECT_EQ(step->doc->PageCount(), 1);
    EXPECT_EQ(months(), QStringList({"2025-4", "2025-5", "2025-6", "2025-7", "2025-8", "2025-9", "2025-10", "2025-11",
                                     "2025-12", "2026-1", "2026-2", "2026-3"}));
    EXPECT_GT(step->PreviewDpi(), 0);
}

TEST_F(CalendarStep, ALinkedChainThatComesBackBringsEveryHolidayOnce)
{
    useTemplate(threeMonthPage());
    TWebCalendar *a = calendar(QStringLiteral("Nacionales"), true, false, {{2025, 1, 1, "Año nuevo"}});
    TWebCalendar *b = calendar(QStringLiteral("Locales"), true, false, {{2025, 1, 20, "San Sebastián"}});
    // The links are set after both calendars exist, because each needs the other's id.
    a->linked = true;
    a->linkedto = b->id;
    b->linked = true;
    b->linkedto = a->id;
    ASSERT_TRUE(enter());
    choose(step->CBCals(), QStringLiteral("Nacionales"));
    // One chosen calendar brings the holidays of both, each a single time, although the chain
    // leads back to where it began.
    EXPECT_EQ(events(calendars()[1]), QStringList({"1:Año nuevo", "20:San Sebastián"}));
}

TEST_F(CalendarStep, OptionsReachEveryCalendarAndFixedModeKeepsItsNotes)
{
    QList<PageSpec> pages = threeMonthPage();
    useTemplate(pages);
    // The first calendar of the template keeps its own notes mode.
    QList<TBaseshape *> models;
    // These are the template's shapes, not the preview's. Changing one before enter() lets the
    // preview start from it.
    env.session()->selectionscos.template_simples.first()->L.first()->findshapesbytype(typeid(TbaseCalendar), models);
    ASSERT_EQ(models.size(), 3);
    static_cast<TbaseCalendar *>(models[0])->ffixedmode = true;
    ASSERT_TRUE(enter());
    EXPECT_TRUE(step->CBNotas()->isVisible());
    // A height above 0 means that the row is shown. The test of calendars without texts expects 0
    // for the saints' row.
    EXPECT_EQ(step->LFest()->height(), 83);
    EXPECT_EQ(step->LSant()->height(), 82);
    EXPECT_TRUE(step->LayRight()->isVisible());

    choose(step->CBLang(), QStringLiteral("Inglés"));
    choose(step->CBAnglosax(), QStringLiteral("Domingo"));
    WindowTestEnvironment::clickOver(step->CBNotas());
    QCoreApplication::processEvents();
    ASSERT_TRUE(step->CBNotas()->isChecked());
    int fixed = 0, notes = 0;
    for (const TbaseCalendar *c : calendars())
    {
        // The shown names map to stored values: "Inglés" to the code EN, and "Domingo" as first
        // day to fanglosax being set.
        EXPECT_EQ(c->fdiclang, "EN");
        EXPECT_TRUE(c->fanglosax);
        // Booleans added up as counts. Without the totals below, the comparison inside the loop
        // would also pass if all three calendars had the same mode.
        fixed += c->ffixedmode;
        notes += c->fnotesmode;
        EXPECT_EQ(c->fnotesmode, !c->ffixedmode);
    }
    EXPECT_EQ(fixed, 1);
    EXPECT_EQ(notes, 2);
}

// The demo store's calendar dictionaries, with the dictionary its calendar
// template names: choosing "Alemán" draws the month's name in German on the
// previewed page, and "Castellano" brings the Spanish one back.
TEST_F(CalendarStep, TheDemoStoresDictionaryDrawsTheMonthInTheChosenLanguage)
{
    // The path is put together from adjacent string literals, so the macro has to expand to a
    // literal itself.
    const QString demo = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store/");
    env.server().setFile(QStringLiteral("GetCalendarsDics.xml"),
                         testsupport::readFile(demo + QStringLiteral("GetCalendarsDics.xml")));
    TSession *s = env.session();
    // The fixture's configuration starts without dictionaries. They are fetched through the
    // program's own request, which is why the server gets its file first.
    s->Calendar->calendardics = THttpUtil::instance()->GetCalendarsDics(s->storeid);
    // The dictionary the demo's calendar template names, one for all its months.
    const QString demoTemplate = QString::fromUtf8(testsupport::readFile(demo + QStringLiteral("GetTemplates_T3.xml")));
    // A set, so that an id repeated for many months counts once. The template is expected to use
    // exactly one, and the configuration must know it before it is given to the model.
    QSet<int> dicids;
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("dicid=\"(-?\\d+)\"")).globalMatch(demoTemplate))
        dicids.insert(m.captured(1).toInt());
    ASSERT_EQ(dicids.size(), 1);
    const int dicid = *dicids.begin();
    ASSERT_TRUE(s->Calendar->finddic(dicid)) << dicid;

    PageSpec p;
    p.w = 210;
    p.h = 297;
    p.shapes = {calendarShape(1, 12, 172)};
    p.shapes[0].w = 186;
    p.shapes[0].h = 113;
    useTemplate({p});
    QList<TBaseshape *> models;
    s->selectionscos.template_simples.first()->L.first()->findshapesbytype(typeid(TbaseCalendar), models);
    ASSERT_EQ(models.size(), 1);
    // Its grid shows the month's name above the days, as the demo's does.
    auto *model = static_cast<TbaseCalendar *>(models[0]);
    // Written to the template's calendar before entering, so that the preview draws its month from
    // this dictionary.
    model->fdicid = dicid;
    model->fshowmes = true;
    ASSERT_TRUE(enter());
    step->NBMes()->setCurrentIndex(0);
    QCoreApplication::processEvents();

    // The band of the grid that holds the month's name, as the page shows it.
    const auto monthBand = [this] {
        // The calendars are looked up anew at each call, as a change of language may replace the
        // live object. An empty image stands for nothing drawn yet.
        const QList<TbaseCalendar *> cals = calendars();
        auto *live = cals.isEmpty() ? nullptr : dynamic_cast<TDtpCalendar *>(cals.first()->data);
        if (!live || !live->control())
            return QImage();
        QGraphicsView *view = step->IViewPort();
        QRectF r = live->control()->mapRectToScene(live->control()->boundingRect());
        // Only the header's share is kept: 10 percent of a grid 200 high would leave 20. Changes
        // among the days below therefore do not count.
        r.setHeight(r.height() * cals.first()->fheaderpercent / 100.0);
        return view->grab(view->mapFromScene(r).boundingRect()).toImage();
    };
    const QImage spanish = monthBand();
    ASSERT_FALSE(spanish.isNull());
    choose(step->CBLang(), QStringLiteral("Alemán"));
    for (const TbaseCalendar *c : calendars())
        EXPECT_EQ(c->fdiclang, "DE");
    // The drawing need not be finished when choose() returns, so the band is grabbed again until
    // it differs or the wait runs out.
    EXPECT_TRUE(waitFor([&] { return monthBand() != spanish; })) << "the month's name changes";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("german"));
    // Months count from 0 in the dictionary. This ties the changed picture to the word expected in
    // it.
    EXPECT_EQ(s->Calendar->getmonthfromdic(0, dicid, QStringLiteral("DE"), QString()), QStringLiteral("Januar"));
    choose(step->CBLang(), QStringLiteral("Castellano"));
    // The whole band must match the first grab again, pixel for pixel, not merely differ from the
    // German one.
    EXPECT_TRUE(waitFor([&] { return monthBand() == spanish; })) << "and back";
    EXPECT_TRUE(env.boxes.isEmpty());
}

TEST_F(CalendarStep, OptionRowsFollowTheCalendarsAndMissingFontsAreTold)
{
    QList<PageSpec> pages = threeMonthPage();
    ShapeSpec text;
    text.kind = ShapeSpec::text;
    text.x = 10;
    text.y = 150;
    text.w = 200;
    text.h = 30;
    // The session's font list is empty in this fixture, so a text with this font makes the step
    // tell of missing fonts.
    text.font = QStringLiteral("Fuente Que No Hay");
    pages[0].shapes << text;
    useTemplate(pages);
    QList<TBaseshape *> models;
    env.session()->selectionscos.template_simples.first()->L.first()->findshapesbytype(typeid(TbaseCalendar), models);
    for (TBaseshape *m : models)
    {
        auto *c = static_cast<TbaseCalendar *>(m);
        // All three calendars lose both uses: with none left that can take notes, the notes box
        // goes, and without texts the saints' row and the right pane go too. The holidays' row
        // stays.
        c->ffixedmode = true;
        c->fnotexts = true;
    }
    ASSERT_TRUE(enter());
    EXPECT_FALSE(step->CBNotas()->isVisible());
    EXPECT_EQ(step->LSant()->height(), 0);
    EXPECT_EQ(step->LFest()->height(), 83);
    EXPECT_FALSE(step->LayRight()->isVisible());
    ASSERT_FALSE(env.boxes.isEmpty());
    // This warning arrives as a message box, which the environment records, and not in the label
    // that shownMessage() reads.
    EXPECT_EQ(env.boxes.last().text,
              "Algunas fuentes de letra no están disponibles y la página puede no mostrarse correctamente");
}

TEST_F(CalendarStep, PersonalEventsOfTheStartYearAndTheirToggle)
{
    useTemplate(threeMonthPage());
    ASSERT_TRUE(enter());
    // No list yet: the texts that say so, no events pane.
    EXPECT_EQ(items(step->CBMyCals()), QStringList({"Ninguno"}));
    EXPECT_TRUE(step->LNOEvents()->isVisible());
    EXPECT_TRUE(step->LNOEvents2()->isVisible());
    EXPECT_FALSE(step->SBDates()->isVisible());

    // Three kinds of date: one of 2025 only, one of 2026 only, and a yearly one from 1990, which
    // shows under either start year.
    calendar(QStringLiteral("Familia"), false, false,
             {{2025, 1, 6, "Reyes"}, {2026, 1, 14, "Abuela"}, {1990, 1, 20, "Cumple", true}});
    // The calendar was added while the step was open. Leaving and entering again makes the step
    // read the session's lists anew.
    ChangeStep(step, env.designer, false);
    ASSERT_TRUE(enter());
    EXPECT_FALSE(step->LNOEvents()->isVisible());
    EXPECT_TRUE(step->SBDates()->isVisible());
    choose(step->CBMyCals(), QStringLiteral("Familia"));
    EXPECT_EQ(lines(), QStringList({"6 de Enero|Reyes", "20 de Enero|Cumple"}));
    EXPECT_EQ(events(calendars()[1]), QStringList({"6:Reyes", "20:Cumple"}));
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("events"));

    // The line's toggle takes its event off the preview.
    step->LButDates.first()->BDisableClick();
    EXPECT_FALSE(step->LButDates.first()->d()->enabled);
    EXPECT_EQ(events(calendars()[1]), QStringList({"20:Cumple"}));
    step->LButDates.first()->BDisableClick();

    step->NBAny()->setValue(2026);
    QCoreApplication::processEvents();
    // Reyes leaves, Abuela comes and the yearly Cumple stays. The list is rebuilt from the year
    // alone, with no new choice in the box.
    EXPECT_EQ(lines(), QStringList({"14 de Enero|Abuela", "20 de Enero|Cumple"}));
}

TEST_F(CalendarStep, TheChosenPersonalListStaysChosenAfterGoingBackAndForth)
{
    useTemplate(threeMonthPage());
    // Two lists, and the second one is chosen: an entry that simply took the first list would show
    // Amigos and fail.
    calendar(QStringLiteral("Amigos"), false, false, {{2025, 2, 3, "Blas"}});
    calendar(QStringLiteral("Familia"), false, false, {{2025, 1, 6, "Reyes"}});
    auto *images = new designertest::NeutralStep;
    // The form that BPrior leads to is found by its registered name. The registration is taken
    // back at the end so that it does not outlive the test.
    setProgramWindow(QStringLiteral("TWNDAuto3"), images);
    ASSERT_TRUE(enter());
    choose(step->CBMyCals(), QStringLiteral("Familia"));
    ASSERT_EQ(lines(), QStringList({"6 de Enero|Reyes"}));

    // Back to the image selection, then forward again.
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    ASSERT_EQ(wndscreencontroller()->currentform, images);
    ASSERT_TRUE(enter());
    EXPECT_EQ(step->CBMyCals()->currentText(), "Familia");
    EXPECT_EQ(lines(), QStringList({"6 de Enero|Reyes"}));
    EXPECT_EQ(events(calendars()[1]), QStringList({"6:Reyes"}));
    setProgramWindow(QStringLiteral("TWNDAuto3"), nullptr);
}

// The holidays and saints chosen stay chosen after a visit to the image
// selection, and the preview shows the same days in red with their names.
TEST_F(CalendarStep, TheChosenHolidaysAndSaintsStayChosenAfterGoingBackAndForth)
{
    useTemplate(threeMonthPage());
    TWebCalendar *feasts = calendar(QStringLiteral("Festivos"), true, false,
                                    {{2025, 1, 1, "Año nuevo", true}, {2025, 3, 19, "San José", true}});
    // The events are marked as holidays in addition to being listed; the test counts on this for
    // the red of their days.
    for (TCalendarDate *d : feasts->LLocs.first()->LDates)
        d->holiday = true;
    // A second holiday calendar with an event in the same month, so that keeping the choice
    // differs from taking whichever calendar is there.
    calendar(QStringLiteral("Otros festivos"), true, false, {{2025, 3, 3, "Otro", true}});
    calendar(QStringLiteral("Santoral"), true, true, {{2025, 3, 19, "José", true}, {2025, 3, 20, "Claudia", true}});
    auto *images = new designertest::NeutralStep;
    setProgramWindow(QStringLiteral("TWNDAuto3"), images);
    ASSERT_TRUE(enter());
    step->NBMes()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    // The red of the preview's days as shown: where it lies.
    const auto shown = [&] {
        QCoreApplication::processEvents();
        const QImage preview = step->IViewPort()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QList<QPoint> red;
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x) {
                const QRgb c = preview.pixel(x, y);
                // A loose threshold, as smoothed edges of the digits are not pure red. The points
                // themselves are kept, not just their number, so that two pictures can be compared
                // by place.
                if (qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90)
                    red << QPoint(x, y);
            }
        return red;
    };
    // Taken before any choice, because the preview may hold some red already. Only the growth
    // beyond it is due to the holidays.
    const QList<QPoint> none = shown();
    choose(step->CBCals(), QStringLiteral("Festivos"));
    choose(step->CBSant(), QStringLiteral("Santoral"));
    // March is the start month and so the middle object. Day 19 has a saint and a holiday and
    // gives two entries, the saint first.
    ASSERT_EQ(events(calendars()[1]), QStringList({"19:José", "19:San José", "20:Claudia"}));
    const QList<QPoint> chosen = shown();
    ASSERT_GT(chosen.size(), none.size()) << "the preview shows the chosen holidays in red";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("chosen"));

    // Back to the image selection, then forward again.
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    ASSERT_EQ(wndscreencontroller()->currentform, images);
    ASSERT_TRUE(enter());
    EXPECT_TRUE(step->CBCals()->isVisible());
    EXPECT_EQ(step->CBCals()->currentText(), "Festivos");
    EXPECT_EQ(step->CBSant()->currentText(), "Santoral");
    EXPECT_EQ(step->NBMes()->currentIndex(), 2);
    EXPECT_EQ(events(calendars()[1]), QStringList({"19:José", "19:San José", "20:Claudia"}));
    EXPECT_TRUE(shown() == chosen) << "the same days in red";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("kept"));

    // A calendar gone from the store meanwhile leaves its list at "Ninguno".
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    // A reference to the session's own list, so taking a calendar out here is what the step meets
    // on its next entry.
    QList<TWebCalendar *> &all = *env.session()->Calendar->LCalendars;
    // Index 2 is the saints' calendar, third in order of creation. It is taken out without being
    // deleted, and it goes back below so that TearDown() frees it.
    TWebCalendar *saints = all.takeAt(2);
    ASSERT_TRUE(enter());
    // With no saints' calendar left the box is empty and does not even offer "Ninguno". The
    // holiday choice is not touched by this.
    EXPECT_EQ(step->CBSant()->count(), 0);
    EXPECT_EQ(step->CBCals()->currentText(), "Festivos");
    all.append(saints);
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    ASSERT_TRUE(enter());
    // The calendar is back, but the entry without it dropped the choice, so the box starts at
    // "Ninguno".
    EXPECT_EQ(step->CBSant()->currentText(), "Ninguno");
    setProgramWindow(QStringLiteral("TWNDAuto3"), nullptr);
}

// A birthday on 29 February shows on that day in leap years and on the 28th
// in the others, where the 28th has no event of its own.
TEST_F(CalendarStep, TheLeapDayShowsOnThe28thInCommonYears)
{
    useTemplate(threeMonthPage());
    calendar(QStringLiteral("Familia"), false, false, {{2024, 2, 29, "Cumple Leo", true}});
    // Amigos has an event on the 28th as well. In a common year that one keeps the day and the
    // leap-day birthday is not shown beside it.
    calendar(QStringLiteral("Amigos"), false, false,
             {{2024, 2, 29, "Cumple Eva", true}, {2025, 2, 28, "Cena", true}});
    ASSERT_TRUE(enter());
    step->NBMes()->setCurrentIndex(1);
    const struct
    {
        int year;
        const char *list;
        QStringList february;
    } cases[] = {
        {2027, "Familia", {"28:Cumple Leo"}},
        {2028, "Familia", {"29:Cumple Leo"}},
        {2027, "Amigos", {"28:Cena"}},
        {2028, "Amigos", {"29:Cumple Eva", "28:Cena"}},
    };
    for (const auto &c : cases) {
        // In the second and fourth cases the list is already the chosen one, so the change of year
        // alone has to bring the new events.
        step->NBAny()->setValue(c.year);
        choose(step->CBMyCals(), QString::fromLatin1(c.list));
        QCoreApplication::processEvents();
        const QList<TbaseCalendar *> cals = calendars();
        ASSERT_EQ(cals.size(), 3);
        EXPECT_EQ(monthOf(cals[1]), QStringLiteral("%1-2").arg(c.year));
        EXPECT_EQ(events(cals[1]), c.february) << c.year << " " << c.list;
    }
    // The last case stays in force here: Amigos in 2028. The lines run by date, the 28th before
    // the 29th, while the preview's events above came in the other order.
    EXPECT_EQ(lines(), QStringList({"28 de Febrero|Cena", "29 de Febrero|Cumple Eva"}));
}

// The start year is stepped with the arrow keys as the event's day is;
// a typed year changes nothing.
TEST_F(CalendarStep, TheStartYearStepsWithTheArrowKeys)
{
    useTemplate(threeMonthPage());
    ASSERT_TRUE(enter());
    QSpinBox *year = step->NBAny();
    ASSERT_TRUE(year->isVisible());
    ASSERT_EQ(year->value(), 2025);
    WindowTestEnvironment::clickOver(year);
    ASSERT_TRUE(year->hasFocus());
    // The keys go to the window and not to the spin box, so they reach it only through the focus
    // gained by the click.
    QWindow *window = wndscreencontroller()->windowHandle();
    const struct
    {
        Qt::Key key;
        int year;
    } keys[] = {{Qt::Key_Up, 2026},  {Qt::Key_Up, 2027},        {Qt::Key_Down, 2026}, {Qt::Key_PageDown, 2025},
                {Qt::Key_Up, 2026},  {Qt::Key_2, 2026},         {Qt::Key_Backspace, 2026}, {Qt::Key_Delete, 2026}};
    for (const auto &k : keys) {
        QTest::keyClick(window, k.key);
        QCoreApplication::processEvents();
        EXPECT_EQ(year->value(), k.year) << QKeySequence(k.key).toString().toStdString();
        // The text is checked besides the value, since a field could show edited digits while its
        // value has not changed.
        EXPECT_EQ(year->text(), QString::number(k.year));
    }
    // The preview follows the year stepped.
    EXPECT_EQ(months(), QStringList({"2025-12", "2026-1", "2026-2"}));
}

// A personal list of 5,000 events chosen: one click on the start year's up
// arrow, its press and its release each taken by the program's loop as
// they come, steps one year; the list and the preview show that year.
TEST_F(CalendarStep, OneClickOnTheYearsArrowStepsOneYearBesideThousandsOfEvents)
{
    useTemplate(threeMonthPage());
    TWebCalendar *correo = calendar(QStringLiteral("Correo"), false, false, {});
    // Since 2024 has 366 days, i % 366 covers each of them, 29 February included, and puts 13 or
    // 14 events on a day. Persona 0 and Persona 366 share 1 January.
    for (int i = 0; i < 5000; ++i)
        correo->LLocs.first()->adddate(QStringLiteral("Persona %1").arg(i), EncodeDate(2024, 1, 1) + i % 366)
            ->allyears = true;
    ASSERT_TRUE(enter());
    choose(step->CBMyCals(), QStringLiteral("Correo"));
    ASSERT_EQ(lines().value(0), "1 de Enero|Persona 0");
    QSpinBox *year = step->NBAny();
    ASSERT_TRUE(year->isVisible());
    ASSERT_EQ(year->value(), 2025);

    const QRect up = WindowTestEnvironment::spinArrow(year, QStyle::SC_SpinBoxUp);
    ASSERT_FALSE(up.isEmpty());
    // The arrow's place comes from the style in the spin box's coordinates and is mapped to the
    // main window, which receives the mouse events.
    const QPoint at = year->mapTo(wndscreencontroller(), up.center());
    QWindow *window = wndscreencontroller()->windowHandle();
    // A spin box repeats its step while the button is held down. If the work for 5,000 events ran
    // between press and release, it could pass for holding, and the year would go beyond 2026.
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    EXPECT_EQ(year->value(), 2026) << "one click, one year";
    EXPECT_EQ(months().join(", ").toStdString(), "2025-12, 2026-1, 2026-2");
    EXPECT_EQ(lines().value(0), "1 de Enero|Persona 0");
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("thousands"));
}

// Escape takes away the event lists dialog's panel on top, then the
// dialog itself, as "Cancelar" does: the lists as they were.
TEST_F(CalendarStep, EscapeClosesTheEventListsPanelsThenTheDialog)
{
    useTemplate(threeMonthPage());
    calendar(QStringLiteral("Familia"), false, false, {{2024, 2, 29, "Cumple Leo", true}});
    ASSERT_TRUE(enter());
    WindowTestEnvironment::clickOver(step->BmyCals());
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialogShown(step->wndmycalendars));
    QWindow *window = wndscreencontroller()->windowHandle();
    const auto panel = [this](const char *name) {
        return WindowTestEnvironment::find<QWidget>(step->wndmycalendars->rootLayout(), QString::fromLatin1(name));
    };
    // Each button of the dialog with the panel it opens. One Escape must close the panel and leave
    // the dialog, so the next round can start from the same state.
    const struct
    {
        const char *button;
        const char *panel;
    } panels[] = {{"BNewEvent", "LeventName"}, {"BNewCal", "LListName"}, {"BDelCal", "LDelete"}};
    for (const auto &p : panels) {
        SCOPED_TRACE(p.panel);
        clickDialog(p.button);
        ASSERT_TRUE(panel(p.panel)->isVisible());
        QTest::keyClick(window, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(panel(p.panel)->isVisible());
        EXPECT_TRUE(dialogShown(step->wndmycalendars));
    }
    // With the focus in the event's name too.
    clickDialog("BNewEvent");
    // The same with the cursor in the edit field, which receives the key first and must not keep
    // it from closing the panel.
    WindowTestEnvironment::clickOver(step->wndmycalendars->EEventName());
    ASSERT_TRUE(step->wndmycalendars->EEventName()->hasFocus());
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel("LeventName")->isVisible());
    EXPECT_EQ(step->wndmycalendars->LButDates.size(), 1) << "nothing added";

    // A message over the dialog: Escape leaves the dialog be.
    wndscreencontroller()->showmessage(QStringLiteral("Aviso"));
    ASSERT_EQ(shownMessage(), "Aviso");
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogShown(step->wndmycalendars));
    // The message has to go before the dialog is used again, as it lies on top of it.
    hideMessage();

    // A list made, then Escape: the dialog goes and the list with it.
    newListInDialog(QStringLiteral("Borrador"));
    // A new list enters the session's calendars as soon as it is named, before anything is
    // confirmed. Closing by Escape therefore has to take it out again, which the size of 1 shows.
    ASSERT_EQ(env.session()->Calendar->LCalendars->size(), 2);
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialogShown(step->wndmycalendars));
    EXPECT_EQ(env.session()->Calendar->LCalendars->size(), 1);
    EXPECT_EQ(items(step->CBMyCals()), QStringList({"Ninguno", "Familia"}));
    EXPECT_TRUE(env.server().requests(QStringLiteral("SetCalendars")).isEmpty()) << "nothing sent";
    // Escape with no dialog open changes nothing in the step.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(wndscreencontroller()->currentform, step);
}

TEST_F(CalendarStep, TheEventListsDialogOpensInTheStepAndItsListIsOffered)
{
    useTemplate(threeMonthPage());
    ASSERT_TRUE(enter());
    WindowTestEnvironment::clickOver(step->BmyCals());
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialogShown(step->wndmycalendars));
    EXPECT_EQ(step->FCurrentWNDDialog, step->wndmycalendars);
    // Records that the customer had no list when the dialog opened. It decides what happens after
    // Bok: the first list made is chosen directly, while later ones are only offered.
    EXPECT_TRUE(step->FNoTeniaMycals);
    // Centred over the step.
    const QRect root = step->wndmycalendars->rootLayout()->geometry();
    const QRect area = step->scaleRoot()->rect();
    // Two pixels are allowed for rounding in the scaled layout.
    EXPECT_LE(std::abs(root.center().x() - area.center().x()), 2);
    newListInDialog(QStringLiteral("Viajes"));
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("dialog"));
    clickDialog("Bok");
    // Stored on the server; the customer's first list is chosen.
    EXPECT_FALSE(dialogShown(step->wndmycalendars));
    EXPECT_TRUE(QString::fromUtf8(lastBody(QStringLiteral("SetCalendars"))).contains("Viajes"));
    EXPECT_EQ(items(step->CBMyCals()), QStringList({"Ninguno", "Viajes"}));
    EXPECT_EQ(step->CBMyCals()->currentText(), "Viajes");
    EXPECT_FALSE(step->LNOEvents()->isVisible());
    EXPECT_FALSE(step->LSelect()->isVisible());

    // A list made in the second visit is offered; the step keeps its own.
    WindowTestEnvironment::clickOver(step->BmyCals());
    QCoreApplication::processEvents();
    // Viajes exists by now, so the step asks through LSelect instead of changing the customer's
    // choice by itself.
    EXPECT_FALSE(step->FNoTeniaMycals);
    newListInDialog(QStringLiteral("Trabajo"));
    clickDialog("Bok");
    EXPECT_EQ(step->CBMyCals()->currentText(), "Viajes");
    ASSERT_TRUE(step->LSelect()->isVisible());
    EXPECT_EQ(step->L3()->text(), "¿Deseas seleccionar \"Trabajo\" para tu calendario?");
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("offer"));
    // Looked up inside LSelect, whose button is BOk; the dialog's own is Bok.
    WindowTestEnvironment::clickOver(step->LSelect()->findChild<QWidget *>(QStringLiteral("BOk")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(step->LSelect()->isVisible());
    EXPECT_EQ(step->CBMyCals()->currentText(), "Trabajo");

    // Cancel gives the lists back as they were; the step's choice stays.
    WindowTestEnvironment::clickOver(step->BmyCals());
    QCoreApplication::processEvents();
    newListInDialog(QStringLiteral("Borrador"));
    clickDialog("BCancel");
    EXPECT_FALSE(dialogShown(step->wndmycalendars));
    EXPECT_EQ(items(step->CBMyCals()), QStringList({"Ninguno", "Viajes", "Trabajo"}));
    EXPECT_EQ(step->CBMyCals()->currentText(), "Trabajo");

    // A refused upload is told; the lists stay and the dialog closes.
    env.server().setFile(QStringLiteral("SetCalendars.txt"), "error");
    WindowTestEnvironment::clickOver(step->BmyCals());
    QCoreApplication::processEvents();
    newListInDialog(QStringLiteral("Otra"));
    clickDialog("Bok");
    EXPECT_FALSE(dialogShown(step->wndmycalendars));
    EXPECT_EQ(shownMessage(), "Error al actualizar la lista de eventos");
    // Unlike after BCancel, the new list remains in the box although the server did not take it.
    // Only the message tells of the failure.
    EXPECT_EQ(items(step->CBMyCals()), QStringList({"Ninguno", "Viajes", "Trabajo", "Otra"}));
    hideMessage();
}

TEST_F(CalendarStep, NextStoresTheChoicesAndTheYearText)
{
    TWebproduct *prod = env.session()->prod;
    // Thirteen pages push the end into the next year, which the year text needs in order to show
    // two years.
    prod->minpag = prod->maxpag = 13;
    useTemplate(designertest::monthPages(300, 200));
    // A calendar without days is still offered and its id stored.
    calendar(QStringLiteral("Santoral"), true, true, {});
    TWebCalendar *fam = calendar(QStringLiteral("Familia"), false, false, {{2025, 1, 6, "Reyes"}});
    ASSERT_TRUE(enter());
    // 13 pages from January 2025 end in January 2026.
    EXPECT_EQ(step->NBAny2()->value(), 2026);
    EXPECT_EQ(step->NBMes2()->value(), 1);
    choose(step->CBSant(), QStringLiteral("Santoral"));
    choose(step->CBMyCals(), QStringLiteral("Familia"));
    choose(step->CBLang(), QStringLiteral("Catalán"));
    choose(step->CBAnglosax(), QStringLiteral("Domingo"));
    WindowTestEnvironment::clickOver(step->CBNotas());
    TWebCalendar *sant = env.session()->Calendar->LCalendars->at(0);

    step->GoToDesigner();
    // A reference to the session's configuration. The checks after the second GoToDesigner() read
    // the new values through it, and likewise through data and year.
    const TCalendarConfig &cal = *env.session()->Calendar;
    EXPECT_EQ(cal.firstyear, 2025);
    EXPECT_EQ(cal.firstmonth, 1);
    EXPECT_EQ(cal.lastyear, 2026);
    EXPECT_EQ(cal.lastmonth, 1);
    EXPECT_EQ(cal.currentlang, "CA");
    EXPECT_TRUE(cal.anglosax);
    EXPECT_TRUE(cal.notesmode);
    EXPECT_FALSE(cal.showmoon);
    const Tprojcaldata &data = *env.session()->currentproj->caldata;
    EXPECT_EQ(data.mes, 1);
    EXPECT_EQ(data.any, 2025);
    EXPECT_EQ(data.currentcalsantid, sant->id);
    EXPECT_EQ(data.currentmycalid, fam->id);
    // No public holiday calendar was made, so the box has no item and the stored id stays empty.
    EXPECT_EQ(data.currentcalid, "") << "the holiday list holds nothing to choose";
    EXPECT_EQ(data.currentlang, "CA");
    EXPECT_TRUE(data.notesmode);
    const TWebConstant *year = nullptr;
    // The year text lives in the theme's constants under this key. Finding the entry also proves
    // that the step has put it there or filled it.
    for (const TWebConstant *c : env.session()->theme->LConstants)
        if (c->key == "#CALENDARYEAR#")
            year = c;
    ASSERT_TRUE(year);
    EXPECT_EQ(year->value, "2025 - 2026");

    // Back in the step, "Ninguno" everywhere stores empty ids, and twelve
    // pages of one year name that year alone.
    if (wndscreencontroller()->currentform != step)
        ASSERT_TRUE(enter());
    // Both limits drop to 12 before the start year changes. January 2026 then ends in December
    // 2026, and the text is "2026" instead of a span.
    prod->minpag = prod->maxpag = 12;
    choose(step->CBSant(), QStringLiteral("Ninguno"));
    choose(step->CBMyCals(), QStringLiteral("Ninguno"));
    step->NBAny()->setValue(2026);
    QCoreApplication::processEvents();
    step->GoToDesigner();
    EXPECT_EQ(data.currentcalsantid, "");
    EXPECT_EQ(data.currentmycalid, "");
    EXPECT_EQ(year->value, "2026");
    EXPECT_EQ(cal.lastyear, 2026);
    EXPECT_EQ(cal.lastmonth, 12);
}

TEST_F(CalendarStep, AVariablePageCountEntersAndRefusesAnEndOutsideItsRange)
{
    TWebproduct *prod = env.session()->prod;
    prod->minpag = 12;
    prod->maxpag = 24;
    // A count inside the range of 12 to 24 is taken as it is, so the end starts 14 pages on, in
    // February 2026.
    env.session()->initialnumpages = 14;
    useTemplate(designertest::monthPages(300, 200));
    ASSERT_TRUE(enter());
    EXPECT_TRUE(step->LLastDate()->isVisible());
    EXPECT_EQ(step->LLastDate()->width(), 273);
    // Fourteen pages from January 2025.
    EXPECT_EQ(step->NBAny2()->value(), 2026);
    EXPECT_EQ(step->NBMes2()->value(), 2);

    const struct
    {
        int year, month;
        QString refusal;
    } ends[] = {
        {2027, 6, "La fecha final debe dar entre 12 y 24 páginas"},
        {2025, 6, "La fecha final debe dar entre 12 y 24 páginas"},
    };
    for (const auto &e : ends)
    {
        step->NBAny2()->setValue(e.year);
        step->NBMes2()->setValue(e.month);
        step->GoToDesigner();
        EXPECT_EQ(shownMessage(), e.refusal) << e.year << "-" << e.month;
        EXPECT_EQ(wndscreencontroller()->currentform, step);
        // Still the value of a new configuration: the end is checked before anything is stored,
        // and the step stays open.
        EXPECT_EQ(env.session()->Calendar->firstyear, 0) << "nothing stored";
        hideMessage();
    }
    // A start after the end.
    step->NBAny()->setValue(2027);
    step->NBAny2()->setValue(2026);
    step->NBMes2()->setValue(12);
    step->GoToDesigner();
    EXPECT_EQ(shownMessage(), "El fecha final no puede ser menor a la inicial");
    hideMessage();

    // Twenty pages: taken, the page count goes on to the designer.
    step->NBAny()->setValue(2025);
    step->NBAny2()->setValue(2026);
    // January 2025 to August 2026 is 20 pages. The count replaces the 14 in the session, and the
    // empty message shows that the end was accepted.
    step->NBMes2()->setValue(8);
    step->GoToDesigner();
    EXPECT_EQ(shownMessage(), "");
    EXPECT_EQ(env.session()->Calendar->lastmonth, 8);
    EXPECT_EQ(env.session()->initialnumpages, 20);
}

} // namespace
