// The calendar panel: the day the customer clicks in the calendar, its
// text, holiday, icon and picture, and the notes mode of the day and of
// the whole book.
#include "panelscenes.h"

#include "datetime.h"
#include "exceptions.h"
#include "holidayfill.h"
#include "ucalendarconfig.h"
#include "udtpcalendar.h"
#include "uprojdata.h"
#include "uwebcalendar.h"
#include "uwndcalendarprops.h"
#include "uwndiniciorexit.h"
#include "uwndsave.h"
#include "uwndsavecalendar.h"
#include "uwndsaveexit.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTimer>

using namespace panelscenes;

namespace {

// A calendar of March 2026 on the page of that id, selected.
TDtpCalendar *newCalendar(TWNDMaquetador *d, const char *pageId, QRectF bounds = QRectF(20, 20, 240, 200))
{
    TDtpPage *p = pageById(d->doc.get(), QString::fromLatin1(pageId));
    auto *c = dynamic_cast<TDtpCalendar *>(p->NewShape(QStringLiteral("TDtpCalendar")));
    c->setAny(2026);
    c->setMes(3);
    c->setdocbounds(float(bounds.x()), float(bounds.y()), float(bounds.width()), float(bounds.height()), 0, true);
    c->Regenerate();
    select(d, c);
    return c;
}

// The day icon collection "FIESTAS" with n icons, loaded as the session
// loads it.
void iconCollection(int n)
{
    const QString dir = TDtpCalendar::IcoColecDir(QStringLiteral("FIESTAS"));
    QDir().mkpath(dir);
    for (int i = 0; i < n; ++i) {
        QImage im(40, 40, QImage::Format_ARGB32_Premultiplied);
        im.fill(QColor::fromHsv(i * 30 % 360, 200, 220));
        im.save(dir + QStringLiteral("ico%1.png").arg(i + 1, 2, 10, QLatin1Char('0')));
    }
    TDtpCalendar::LoadIcos(dir, QStringLiteral("FIESTAS"));
    TSession::instance()->Calendar->icos = QStringLiteral("FIESTAS");
}

} // namespace

// The first typed character makes the day's entry and the last deleted
// removes it; a typing burst is one undo step. The holiday toggle on a
// weekday makes an entry and shows the name row; on a Sunday it is off and
// the name row shows anyway. An icon takes the place of a picture; "Eliminar
// el fondo" keeps an entry that has a holiday name. A chosen day zooms the
// view to the calendar.
TEST(CalendarPanel, DayTextHolidayIconAndClear)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    iconCollection(7);
    Twndcalendarprops *p = d->wndcalendarprops;
    int zoomed = 0;
    p->fondateselected = [&](TObject *s) {
        ++zoomed;
        d->ZoomToShape(dynamic_cast<TDtpShape *>(s));
    };
    TDtpCalendar *c = newCalendar(d, "PHOTOS");
    ASSERT_EQ(p->Fcalendar, c);
    ASSERT_EQ(p->LBicos.size(), 7);
    EXPECT_EQ(p->LIcoRows.size(), 1) << "rows of five";

    clickDay(d, c, 10); // a Tuesday
    ASSERT_EQ(c->currentday(), 10);
    EXPECT_GE(zoomed, 1);
    EXPECT_EQ(p->rowHeight("LNotas"), 639);
    EXPECT_EQ(p->rowHeight("LEvent"), 121);
    EXPECT_EQ(p->rowHeight("LHoliday"), 0);
    EXPECT_TRUE(p->button("BHoliday")->Enabled());
    const std::pair<const char *, const char *> hints[] = {
        {"BHoliday", "Marcar como festivo"},
        {"BNotasAll", "Alterna todo el calendario al modo notas"},
    };
    for (const auto &[b, text] : hints)
        expectHint(p->button(b), QString::fromUtf8(text));

    const int before = undos(d);
    click(p->EEvent());
    typeText(p->EEvent(), "C");
    ASSERT_TRUE(c->FindEvent(10));
    EXPECT_EQ(c->FindEvent(10)->text(), "C");
    typeText(p->EEvent(), "ena");
    EXPECT_EQ(c->FindEvent(10)->text(), "Cena");
    EXPECT_EQ(p->MText()->toPlainText(), "Cena");
    EXPECT_EQ(undos(d), before + 1) << "a burst of typing is one undo step";
    WindowTestEnvironment::screenshot(wndscreencontroller(), "text");
    for (int i = 0; i < 4; ++i)
        key(p->EEvent(), Qt::Key_Backspace);
    EXPECT_FALSE(c->FindEvent(10)) << "a bare entry goes with its last character";

    click(p->button("BHoliday"));
    ASSERT_TRUE(c->FindEvent(10));
    EXPECT_TRUE(c->FindEvent(10)->holiday());
    EXPECT_EQ(p->rowHeight("LHoliday"), 77);
    click(p->EHoliday());
    typeText(p->EHoliday(), "Fiesta");
    EXPECT_EQ(c->FindEvent(10)->festivo(), "Fiesta");

    click(p->LBicos[6]);
    EXPECT_EQ(c->FindEvent(10)->ico().filename, p->LBicos[6]->text());
    EXPECT_EQ(c->FindEvent(10)->ico().colec, "FIESTAS");
    EXPECT_TRUE(p->button("BClearIma")->Enabled());
    EXPECT_EQ(p->rowHeight("LEventNotas"), 114) << "a marked day writes notes";
    WindowTestEnvironment::screenshot(wndscreencontroller(), "icon");
    click(p->button("BClearIma"));
    ASSERT_TRUE(c->FindEvent(10)) << "the holiday name keeps the entry";
    EXPECT_TRUE(c->FindEvent(10)->ico().filename.isEmpty());
    EXPECT_FALSE(p->button("BClearIma")->Enabled());

    clickDay(d, c, 15); // a Sunday
    ASSERT_EQ(c->currentday(), 15);
    EXPECT_FALSE(p->button("BHoliday")->Enabled());
    EXPECT_EQ(p->rowHeight("LHoliday"), 77) << "a Sunday shows its holiday name row";
}

// Sundays in both week layouts, and line breaks shown as blanks.
TEST(CalendarPanel, SundaysAndLineBreaks)
{
    const struct
    {
        int y, m, d;
        bool sunday;
    } days[] = {{2026, 3, 15, true}, {2026, 3, 16, false}, {2026, 2, 1, true}, {2024, 12, 29, true}, {2026, 3, 14, false}};
    for (const auto &c : days)
        EXPECT_EQ(Twndcalendarprops::isSunday(c.y, c.m, c.d), c.sunday) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(Twndcalendarprops::LineBreaksToSpaces("uno\r\ndos\rtres\ncuatro"), "uno dos tres cuatro");
}

// A day picture turns by quarters, each turn one undo step that marks the
// project changed: left from 0 is 270, right from 270 is 0.
TEST(CalendarPanel, DayPictureTurnsAreUndoable)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    Twndcalendarprops *p = d->wndcalendarprops;
    TDtpCalendar *c = newCalendar(d, "PHOTOS");
    clickDay(d, c, 12);
    ASSERT_EQ(c->currentday(), 12);
    TDtpeventcal *e = c->Addevent(12, QString(), QString(), QString(), QString(), QString(), QString(), false, false);
    e->setFilename(QStringLiteral("dia.jpg"));
    p->ShowDay();
    ASSERT_TRUE(p->button("BRotateL")->Enabled());
    d->doc->setModified(false);
    const int before = undos(d);
    click(p->button("BRotateL"));
    EXPECT_EQ(c->FindEvent(12)->crop().angle, 270);
    EXPECT_EQ(undos(d), before + 1);
    EXPECT_TRUE(d->doc->modified());
    click(p->button("BRotateR"));
    EXPECT_EQ(c->FindEvent(12)->crop().angle, 0);
    EXPECT_EQ(undos(d), before + 2);
    undo(d);
    // The undo puts back the page's objects as they were: the calendar is a
    // new object now.
    TDtpCalendar *restored = nullptr;
    for (TDtpShape *shape : pageById(d->doc.get(), QStringLiteral("PHOTOS"))->GetDtpShapes())
        if (auto *calendar = dynamic_cast<TDtpCalendar *>(shape))
            restored = calendar;
    ASSERT_TRUE(restored);
    ASSERT_TRUE(restored->FindEvent(12));
    EXPECT_EQ(restored->FindEvent(12)->crop().angle, 270) << "the turn is undone";
}

// The whole book to notes mode: calendars in fixed mode stay, every day
// loses its notes flag, the session and the project keep the mode, the
// undo history is emptied; the panel shows the notes text.
TEST(CalendarPanel, NotesModeForTheWholeBook)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    Twndcalendarprops *p = d->wndcalendarprops;
    TDtpCalendar *c = newCalendar(d, "PHOTOS");
    c->setDaystonotesenabled(true);
    c->Addevent(18, QStringLiteral("x"), QString(), QString(), QString(), QString(), QString(), false, true);
    TDtpCalendar *fixed = newCalendar(d, "VARIETY");
    fixed->GetCalendarXmlData()->ffixedmode = true;
    select(d, c);
    clickDay(d, c, 18);
    ASSERT_EQ(p->Fcalendar, c);
    EXPECT_EQ(p->rowHeight("LToNotasAllPare"), 76);
    click(p->button("BNotasAll"));
    EXPECT_TRUE(c->notesmode());
    EXPECT_FALSE(fixed->notesmode());
    EXPECT_FALSE(c->FindEvent(18)->forcenotes());
    EXPECT_TRUE(TSession::instance()->Calendar->notesmode);
    EXPECT_TRUE(TSession::instance()->currentproj->caldata->notesmode);
    EXPECT_EQ(undos(d), 0);
    EXPECT_EQ(p->rowHeight("LEventNotas"), 114);
    EXPECT_EQ(p->rowHeight("LToNotasPare"), 0);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "notes");
    select(d, fixed);
    EXPECT_EQ(p->rowHeight("LToNotasAllPare"), 0) << "a fixed calendar keeps its mode";
}

// The calendar bound before no longer reaches the panel once another one
// is selected; a page whose thumbnail fails while the whole book turns to
// notes mode still ends the busy state and the description line.
TEST(CalendarPanel, AnotherCalendarAndAFailingPage)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    Twndcalendarprops *p = d->wndcalendarprops;
    TDtpCalendar *first = newCalendar(d, "PHOTOS");
    ASSERT_TRUE(first->OncurrentDayChange);
    // The second one, on the same page, is selected while the view shows
    // the first one's days closely.
    TDtpPage *page = first->page();
    auto *second = dynamic_cast<TDtpCalendar *>(page->NewShape(QStringLiteral("TDtpCalendar")));
    second->setAny(2026);
    second->setMes(3);
    second->setdocbounds(300, 20, 240, 200, 0, true);
    second->Regenerate();
    page->setCurrentShape(second);
    ASSERT_EQ(p->Fcalendar, second);
    EXPECT_FALSE(first->OnSizeChange);
    EXPECT_FALSE(first->OncurrentDayChange);
    EXPECT_TRUE(second->OncurrentDayChange);

    QStringList descriptions;
    const TDescEvent shown = p->FOnRequestDesc;
    p->FOnRequestDesc = [&](const QString &text) {
        descriptions << text;
        if (shown)
            shown(text);
    };
    // The page's thumbnail fails once the thumbnails are being drawn.
    pageById(d->doc.get(), "LAST")->onPageChanged = [&](TObject *) {
        if (!descriptions.isEmpty())
            throw Exception(QStringLiteral("thumbnail"));
    };
    click(p->button("BNotasAll"));
    EXPECT_TRUE(second->notesmode());
    Twndscreencontroller *main = wndscreencontroller();
    EXPECT_FALSE(WindowTestEnvironment::find(main, QStringLiteral("AniIndicator1"))->isVisible());
    EXPECT_FALSE(WindowTestEnvironment::find(main, QStringLiteral("LDummy"))->isVisible());
    ASSERT_FALSE(descriptions.isEmpty());
    EXPECT_EQ(descriptions.last(), QString());
}

// ---------------------------------------------------------------- the typed days saved back into the list

namespace {

// The save button, the project's name typed into its dialog, "Aceptar".
void saveUnderName(TWNDMaquetador *d, const QString &name)
{
    click(d->button(QStringLiteral("BSave")));
    auto *dialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(dialog && shownInDesigner(d, dialog));
    dialog->EName()->setText(name);
    WindowTestEnvironment::clickOver(dialog->Bok());
    QCoreApplication::processEvents();
}

// A new wall calendar of 2027 whose current personal list is "Familia", a
// birthday on 29 February and Reyes, chosen for it; the list the session
// holds.
// The list leaves the session's lists and is freed when the test ends.
auto freedAtTheEnd(TSession *s, TWebCalendar *list)
{
    return qScopeGuard([s, list] {
        if (s->Calendar && s->Calendar->LCalendars)
            s->Calendar->LCalendars->removeOne(list);
        delete list;
    });
}

TWebCalendar *familyCalendar(DesignerEnvironment &env,
                             const QList<designertest::PageSpec> &inner = designertest::monthPages(300, 400))
{
    calendarOf2027(env);
    TSession *s = env.session();
    auto *familia = new TWebCalendar;
    familia->name = QStringLiteral("Familia");
    familia->tagbool = true;
    TWebCalendarLocation *main = familia->addlocation(QStringLiteral("MAIN"));
    main->adddate(QStringLiteral("Cumple de Lucía"), EncodeDate(2024, 2, 29));
    main->adddate(QStringLiteral("Reyes"), EncodeDate(2020, 1, 6));
    s->Calendar->LCalendars->append(familia);
    env.chooseCover(designertest::makeTemplate("NOCOVER", "1", {}), false);
    s->selectionstapa.template_ = nullptr;
    env.chooseInner(designertest::makeTemplate("MONTHS", "1", inner), nullptr);
    env.useNewProject("CAL");
    if (!s->currentproj->caldata)
        s->currentproj->caldata = std::make_unique<Tprojcaldata>();
    s->currentproj->caldata->currentmycalid = familia->id;
    return familia;
}

// The text shown on that day of the list filled into a month alone.
QString dayOfList(const TWebCalendar *list, int year, int month, int day)
{
    TbaseCalendar filled;
    filled.fany = year;
    filled.fmes = month;
    FillCalendarHolidays(filled, holidayCalendarsOf(QList<const TWebCalendar *>{list}), false);
    return filled.findevent(day) ? filled.findevent(day)->text : QString();
}

// Saved with the save button: the events' question does not come, and the
// saved message is closed with its button.
void savedAskingNothing(DesignerEnvironment &env, TWNDMaquetador *d, TWNDSaveCalendar *question)
{
    saveUnderName(d, QStringLiteral("Calendario"));
    EXPECT_FALSE(shownInDesigner(d, question));
    EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    WindowTestEnvironment::clickOver(WindowTestEnvironment::find<QWidget>(env.message->rootLayout(), "Bok"));
}

QStringList listEntries(const TWebCalendar *list)
{
    QStringList out;
    for (const TWebCalendarLocation *loc : list->LLocs)
        for (const TCalendarDate *e : loc->LDates)
            out << daysToDate(e->d).toString(Qt::ISODate) + QLatin1Char(' ') + e->nom;
    out.sort();
    return out;
}

} // namespace

// A birthday on 29 February, which a 2027 calendar shows on the 28th: the
// save before anything is typed asks nothing; a day typed afterwards and
// the events kept "En la lista actual" leave the birthday on the 29th, where
// a 2028 calendar shows it, and the untouched entry keeps its date.
TEST(CalendarPanel, ALeapDayBirthdayKeepsItsDayWhenTheTypedDaysAreSavedBack)
{
    DesignerEnvironment env;
    TSession *s = env.session();
    TWebCalendar *familia = familyCalendar(env);
    const auto freeList = freedAtTheEnd(s, familia);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpCalendar *february = monthCalendar(d, 2);
    ASSERT_TRUE(february && february->FindEvent(28));
    EXPECT_EQ(february->FindEvent(28)->text(), QStringLiteral("Cumple de Lucía"));
    const QStringList stored = listEntries(familia);

    // Nothing typed: nothing to keep.
    auto *question = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
    ASSERT_TRUE(question);
    savedAskingNothing(env, d, question);
    EXPECT_TRUE(env.shownMessage().isEmpty());
    EXPECT_EQ(listEntries(familia), stored);

    // A dinner typed on 10 March, the events kept in the current list.
    TDtpCalendar *march = monthCalendar(d, 3);
    ASSERT_TRUE(march);
    select(d, march);
    clickDay(d, march, 10);
    Twndcalendarprops *p = d->wndcalendarprops;
    click(p->EEvent());
    typeText(p->EEvent(), "Cena");
    ASSERT_TRUE(march->FindEvent(10));
    saveUnderName(d, QStringLiteral("Calendario"));
    ASSERT_TRUE(shownInDesigner(d, question));
    EXPECT_EQ(question->CBCal()->currentText(), "En la lista actual");
    WindowTestEnvironment::clickOver(question->Bok());
    EXPECT_FALSE(shownInDesigner(d, question));
    EXPECT_EQ(listEntries(familia),
              QStringList({"2020-01-06 Reyes", "2024-02-29 Cumple de Lucía", "2027-03-10 Cena"}));

    TbaseCalendar february2028;
    february2028.fany = 2028;
    february2028.fmes = 2;
    FillCalendarHolidays(february2028, holidayCalendarsOf(QList<TWebCalendar *>{familia}), false);
    ASSERT_TRUE(february2028.findevent(29));
    EXPECT_EQ(february2028.findevent(29)->text, QStringLiteral("Cumple de Lucía"));
    EXPECT_FALSE(february2028.findevent(28));
}

// The birthday's list is deleted while the calendar that it filled is
// closed; the calendar opened again still shows the birthday on the 28th of
// 2027, and its events saved "En una nueva lista" keep it on 29 February.
TEST(CalendarPanel, ALeapDayBirthdayOfADeletedListKeepsItsDayInANewList)
{
    DesignerEnvironment env;
    TSession *s = env.session();
    TWebCalendar *familia = familyCalendar(env);
    const QString familiaId = familia->id;
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    saveUnderName(d, QStringLiteral("Calendario"));
    EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    WindowTestEnvironment::clickOver(WindowTestEnvironment::find<QWidget>(env.message->rootLayout(), "Bok"));

    // Closed, and the list deleted in the event lists, as their OK leaves it.
    auto *elsewhere = new designertest::NeutralStep;
    setProgramWindow(QStringLiteral("NeutralStep"), elsewhere);
    ChangeStep(wndscreencontroller()->currentform, elsewhere);
    s->Calendar->LCalendars->removeOne(familia);
    delete familia;

    ASSERT_TRUE(env.enterDesigner());
    ASSERT_EQ(s->currentproj->caldata->currentmycalid, familiaId);
    TDtpCalendar *february = monthCalendar(d, 2);
    ASSERT_TRUE(february && february->FindEvent(28));
    EXPECT_EQ(february->FindEvent(28)->text(), QStringLiteral("Cumple de Lucía"));
    TDtpCalendar *march = monthCalendar(d, 3);
    ASSERT_TRUE(march);
    select(d, march);
    clickDay(d, march, 10);
    click(d->wndcalendarprops->EEvent());
    typeText(d->wndcalendarprops->EEvent(), "Cena");
    ASSERT_TRUE(march->FindEvent(10));

    saveUnderName(d, QStringLiteral("Calendario"));
    auto *question = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
    ASSERT_TRUE(question && shownInDesigner(d, question));
    EXPECT_EQ(question->L1()->text(), "Has añadido eventos personales en tu calendario");
    EXPECT_EQ(question->CBCal()->currentText(), "En una nueva lista");
    click(question->ECalname());
    typeText(question->ECalname(), "Cumpleaños");
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("newlist"));
    WindowTestEnvironment::clickOver(question->Bok());
    EXPECT_FALSE(shownInDesigner(d, question));

    const TWebCalendar *made = s->Calendar->findcal(s->currentproj->caldata->currentmycalid);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "Cumpleaños");
    EXPECT_EQ(listEntries(made).join(QStringLiteral(" | ")).toStdString(),
              "2020-01-06 Reyes | 2024-02-29 Cumple de Lucía | 2027-03-10 Cena");
    EXPECT_EQ(dayOfList(made, 2028, 2, 29).toStdString(), "Cumple de Lucía");
    EXPECT_EQ(dayOfList(made, 2027, 2, 28).toStdString(), "Cumple de Lucía");
}

// A list holding a dated anniversary before its every-year twin, the same
// entry twice and two texts on one day: saved with nothing typed, nothing
// is asked and the list stays as it was; a dinner typed and kept "En la
// lista actual" joins it, every other entry in its place.
TEST(CalendarPanel, AListWithTwinsAndRepeatsAsksNothingUntilADayIsTyped)
{
    DesignerEnvironment env;
    TSession *s = env.session();
    TWebCalendar *familia = familyCalendar(env);
    const auto freeList = freedAtTheEnd(s, familia);
    TWebCalendarLocation *main = familia->LLocs.first();
    TCalendarDate *dated = main->adddate(QStringLiteral("Aniversario"), EncodeDate(2027, 3, 3));
    dated->allyears = false;
    main->LDates.move(main->LDates.size() - 1, 0);
    main->adddate(QStringLiteral("Aniversario"), EncodeDate(2020, 3, 3));
    main->adddate(QStringLiteral("Reyes"), EncodeDate(2020, 1, 6));
    main->adddate(QStringLiteral("Padre"), EncodeDate(2020, 3, 19));
    main->adddate(QStringLiteral("San José"), EncodeDate(2021, 3, 19));
    const auto inOrder = [familia] {
        QStringList out;
        for (const TCalendarDate *e : familia->LLocs.first()->LDates)
            out << daysToDate(e->d).toString(Qt::ISODate) + QLatin1Char(' ') + e->nom +
                       (e->allyears ? QString() : QStringLiteral(" dated"));
        return out.join(QStringLiteral(" | ")).toStdString();
    };
    const std::string stored = inOrder();
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpCalendar *march = monthCalendar(d, 3);
    ASSERT_TRUE(march && march->FindEvent(19));
    EXPECT_EQ(march->FindEvent(19)->text(), QStringLiteral("San José"));

    auto *question = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
    ASSERT_TRUE(question);
    savedAskingNothing(env, d, question);
    EXPECT_EQ(inOrder(), stored);

    select(d, march);
    clickDay(d, march, 10);
    click(d->wndcalendarprops->EEvent());
    typeText(d->wndcalendarprops->EEvent(), "Cena");
    saveUnderName(d, QStringLiteral("Calendario"));
    ASSERT_TRUE(shownInDesigner(d, question));
    EXPECT_EQ(question->CBCal()->currentText(), "En la lista actual");
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("question"));
    WindowTestEnvironment::clickOver(question->Bok());
    EXPECT_FALSE(shownInDesigner(d, question));
    EXPECT_EQ(inOrder(), stored + " | 2027-03-10 Cena");
    EXPECT_EQ(dayOfList(familia, 2028, 3, 3).toStdString(), "Aniversario");
    EXPECT_EQ(dayOfList(familia, 2028, 3, 19).toStdString(), "San José");
    EXPECT_EQ(dayOfList(familia, 2028, 2, 29).toStdString(), "Cumple de Lucía");
}

namespace {

// A template of three calendars a page: each page shows the month before
// its own, its own and the month after.
QList<designertest::PageSpec> threeMonthsAPage()
{
    QList<designertest::PageSpec> pages;
    for (int m = 1; m <= 12; ++m) {
        designertest::PageSpec p;
        p.w = 300;
        p.h = 400;
        for (int i = 0; i < 3; ++i) {
            designertest::ShapeSpec c;
            c.kind = designertest::ShapeSpec::calendar;
            c.x = float(5 + 98 * i);
            c.y = 200;
            c.w = 94;
            c.h = 150;
            c.month = m;
            p.shapes << c;
        }
        pages << p;
    }
    return pages;
}

// The calendars that show that month, in page order.
QList<TDtpCalendar *> calendarsOf(TWNDMaquetador *d, int month)
{
    QList<TDtpCalendar *> out;
    for (int i = 0; i < d->doc->PageCount(); ++i)
        for (TDtpShape *sh : d->doc->GetPage(i)->GetDtpShapes())
            if (auto *c = dynamic_cast<TDtpCalendar *>(sh); c && c->GetCalendarXmlData()->fmes == month)
                out << c;
    return out;
}

QString dayText(TDtpCalendar *c, int day)
{
    return c->FindEvent(day) ? c->FindEvent(day)->text() : QString();
}

// Saved with the save button and kept "En la lista actual".
void savedIntoTheCurrentList(TWNDMaquetador *d, TWNDSaveCalendar *question)
{
    saveUnderName(d, QStringLiteral("Calendario"));
    ASSERT_TRUE(shownInDesigner(d, question)) << "the question comes";
    EXPECT_EQ(question->CBCal()->currentText(), "En la lista actual");
    WindowTestEnvironment::clickOver(question->Bok());
    EXPECT_FALSE(shownInDesigner(d, question));
}

} // namespace

// Three calendars a page show March on the February, March and April pages.
// A dinner typed on 10 March of the March page and kept "En la lista
// actual" joins the list; saved again and again with nothing touched,
// nothing is asked, nothing is sent and the list keeps the dinner that the
// page shows. Cleared on the February page's March, it leaves at the next
// save, and the save after asks nothing.
TEST(CalendarPanel, AMonthOnThreePagesKeepsADayTypedOnOneAcrossSaves)
{
    DesignerEnvironment env;
    TSession *s = env.session();
    TWebCalendar *familia = familyCalendar(env, threeMonthsAPage());
    const auto freeList = freedAtTheEnd(s, familia);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    const QList<TDtpCalendar *> marches = calendarsOf(d, 3);
    ASSERT_EQ(marches.size(), 3) << "March on the February, March and April pages";
    TDtpCalendar *onMarchPage = marches[1];
    auto *question = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
    ASSERT_TRUE(question);
    const auto sent = [&env] { return env.server().requests("SetCalendars").size(); };

    typeOnDay(d, onMarchPage, 10, QStringLiteral("Cena"));
    ASSERT_EQ(dayText(onMarchPage, 10), "Cena");
    EXPECT_EQ(dayText(marches[0], 10), "") << "the other showings keep their text";
    savedIntoTheCurrentList(d, question);
    const QStringList withDinner{"2020-01-06 Reyes", "2024-02-29 Cumple de Lucía", "2027-03-10 Cena"};
    EXPECT_EQ(listEntries(familia), withDinner);
    const auto sentOnce = sent();
    EXPECT_GE(sentOnce, 1);

    for (const char *which : {"second save", "third save"}) {
        SCOPED_TRACE(which);
        savedAskingNothing(env, d, question);
        EXPECT_EQ(listEntries(familia), withDinner);
        EXPECT_EQ(sent(), sentOnce) << "nothing sent";
        EXPECT_EQ(dayText(onMarchPage, 10), "Cena");
    }

    // The customer clears it where the February page shows March: another
    // calendar of the month, which showed no dinner, changes nothing.
    typeOnDay(d, marches[0], 10, QStringLiteral("Cena"));
    typeOnDay(d, marches[0], 10, QString());
    savedAskingNothing(env, d, question);
    EXPECT_EQ(listEntries(familia), withDinner);
    // Cleared where it showed, it leaves.
    typeOnDay(d, onMarchPage, 10, QString());
    ASSERT_EQ(dayText(onMarchPage, 10), "");
    savedIntoTheCurrentList(d, question);
    EXPECT_EQ(listEntries(familia), QStringList({"2020-01-06 Reyes", "2024-02-29 Cumple de Lucía"}));
    savedAskingNothing(env, d, question);
    EXPECT_EQ(listEntries(familia), QStringList({"2020-01-06 Reyes", "2024-02-29 Cumple de Lucía"}));
}

// "Santo Román" on 28 February and a birthday on 29 February, both every
// year, in a calendar of 2027: the 28th shows the saint. Cleared and kept
// "En la lista actual", the saint leaves; saved again with nothing
// touched, nothing is asked and the birthday stays in the list.
TEST(CalendarPanel, ClearingThe28thKeepsThe29FebruaryBirthdayAtTheNextSave)
{
    DesignerEnvironment env;
    TSession *s = env.session();
    TWebCalendar *familia = familyCalendar(env);
    const auto freeList = freedAtTheEnd(s, familia);
    familia->LLocs.first()->adddate(QStringLiteral("Santo Román"), EncodeDate(2020, 2, 28));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpCalendar *february = monthCalendar(d, 2);
    ASSERT_TRUE(february);
    EXPECT_EQ(dayText(february, 28), "Santo Román");
    auto *question = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
    ASSERT_TRUE(question);

    typeOnDay(d, february, 28, QString());
    ASSERT_EQ(dayText(february, 28), "");
    savedIntoTheCurrentList(d, question);
    const QStringList withoutSaint{"2020-01-06 Reyes", "2024-02-29 Cumple de Lucía"};
    EXPECT_EQ(listEntries(familia), withoutSaint);
    const auto sentOnce = env.server().requests("SetCalendars").size();

    savedAskingNothing(env, d, question);
    EXPECT_EQ(listEntries(familia), withoutSaint) << "the birthday stays";
    EXPECT_EQ(env.server().requests("SetCalendars").size(), sentOnce);
    EXPECT_EQ(dayOfList(familia, 2028, 2, 29).toStdString(), "Cumple de Lucía");
}

// The calendar saved and closed; meanwhile its list gains an entry on a
// day the calendar shows (another project's events kept there). Opened
// again and saved with nothing typed, nothing is asked; a dinner typed and
// kept "En la lista actual" joins the list beside the newer entry.
TEST(CalendarPanel, AListThatGainedEntriesElsewhereLosesNoneAtTheNextSave)
{
    DesignerEnvironment env;
    TSession *s = env.session();
    TWebCalendar *familia = familyCalendar(env);
    const auto freeList = freedAtTheEnd(s, familia);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    auto *question = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
    ASSERT_TRUE(question);
    savedAskingNothing(env, d, question);

    auto *elsewhere = new designertest::NeutralStep;
    setProgramWindow(QStringLiteral("NeutralStep"), elsewhere);
    ChangeStep(wndscreencontroller()->currentform, elsewhere);
    familia->LLocs.first()->adddate(QStringLiteral("Excursión"), EncodeDate(2027, 4, 12))->allyears = false;
    const QStringList gained = listEntries(familia);

    ASSERT_TRUE(env.enterDesigner());
    TDtpCalendar *april = monthCalendar(d, 4);
    ASSERT_TRUE(april);
    EXPECT_EQ(dayText(april, 12), "") << "the saved calendar keeps its days";
    savedAskingNothing(env, d, question);
    EXPECT_EQ(listEntries(familia), gained);

    typeOnDay(d, monthCalendar(d, 3), 10, QStringLiteral("Cena"));
    savedIntoTheCurrentList(d, question);
    EXPECT_EQ(listEntries(familia),
              QStringList({"2020-01-06 Reyes", "2024-02-29 Cumple de Lucía", "2027-03-10 Cena", "2027-04-12 Excursión"}));
}

// A day marked as a holiday and unmarked again is as it was saved: leaving
// with "←" and "Volver al inicio" asks nothing. A blank day, a day the
// personal list fills and a day typed before the save, with the store's day
// icons at hand.
TEST(CalendarPanel, AHolidayMarkedAndUnmarkedAgainLeavesNothingToSave)
{
    const struct
    {
        const char *what;
        int day;
        const char *typed; // typed and saved before
    } rows[] = {
        {"a blank day", 12, nullptr},
        {"a day of the personal list", 6, nullptr},
        {"a day typed before the save", 13, "Cena"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        DesignerEnvironment env;
        TSession *s = env.session();
        TWebCalendar *familia = familyCalendar(env);
        const auto freeList = freedAtTheEnd(s, familia);
        ASSERT_TRUE(env.enterDesigner());
        iconCollection(7);
        TWNDMaquetador *d = env.designer;
        Twndscreencontroller *main = wndscreencontroller();
        auto *question = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
        ASSERT_TRUE(question);
        TDtpCalendar *january = monthCalendar(d, 1);
        ASSERT_TRUE(january);
        if (r.typed) {
            typeOnDay(d, january, r.day, QString::fromUtf8(r.typed));
            saveUnderName(d, QStringLiteral("Calendario"));
            ASSERT_TRUE(shownInDesigner(d, question));
            WindowTestEnvironment::clickOver(question->BCancel());
        } else {
            savedAskingNothing(env, d, question);
        }
        ASSERT_FALSE(d->doc->modified());
        const QString before = dayText(january, r.day);

        select(d, january);
        clickDay(d, january, r.day);
        ASSERT_EQ(january->currentday(), r.day);
        Twndcalendarprops *p = d->wndcalendarprops;
        click(p->button("BHoliday"));
        ASSERT_TRUE(january->FindEvent(r.day) && january->FindEvent(r.day)->holiday()) << "marked";
        WindowTestEnvironment::screenshot(main, QStringLiteral("holiday-marked"));
        click(p->button("BHoliday"));
        EXPECT_FALSE(january->FindEvent(r.day) && january->FindEvent(r.day)->holiday()) << "unmarked";
        EXPECT_EQ(dayText(january, r.day), before);

        TWNDSaveExit *saveExit = leaveForTheStart(main);
        ASSERT_TRUE(saveExit);
        EXPECT_FALSE(saveExit->rootLayout()->isVisible()) << "¿Quieres guardar los cambios antes de salir?";
        if (saveExit->rootLayout()->isVisible())
            WindowTestEnvironment::clickOver(saveExit->BCancel());
        else
            EXPECT_TRUE(waitFor([d] { return d->TSessionEnd->isActive(); })) << "the session ends at once";
    }
}

// A list imported from a calendar file holds three events on 13 January,
// and the day shows the last. "Dentista" typed over it and kept "En la
// lista actual": the event the day showed gives way, the two it never
// showed stay, and every other entry with them.
TEST(CalendarPanel, ADayTypedOverKeepsTheListsEventsItNeverShowed)
{
    DesignerEnvironment env;
    TSession *s = env.session();
    TWebCalendar *familia = familyCalendar(env);
    const auto freeList = freedAtTheEnd(s, familia);
    TWebCalendarLocation *main = familia->LLocs.first();
    for (const char *name : {"Médico", "Reunión", "Cumple de Ana"})
        main->adddate(QString::fromUtf8(name), EncodeDate(2026, 1, 13));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpCalendar *january = monthCalendar(d, 1);
    ASSERT_TRUE(january);
    ASSERT_EQ(dayText(january, 13), QStringLiteral("Cumple de Ana")) << "the day shows the last";
    auto *question = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
    ASSERT_TRUE(question);

    typeOnDay(d, january, 13, QStringLiteral("Dentista"));
    ASSERT_EQ(dayText(january, 13), "Dentista");
    savedIntoTheCurrentList(d, question);
    EXPECT_EQ(listEntries(familia).join(QStringLiteral(" | ")).toStdString(),
              "2020-01-06 Reyes | 2024-02-29 Cumple de Lucía | 2026-01-13 Médico | 2026-01-13 Reunión | "
              "2027-01-13 Dentista");
    EXPECT_EQ(dayOfList(familia, 2028, 1, 13).toStdString(), "Dentista") << "the typed text shows on its day";
}
