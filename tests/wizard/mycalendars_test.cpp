// The personal event lists dialog as the customer uses it over the main
// window: lists made, renamed and deleted and Cancel giving them back, events
// typed in and their clashes, iCalendar files imported into new, overwritten
// and renamed lists, the Google calendars the laboratory mirrors and the
// Google login in the web panel, and the event line.
#include "wizardtest.h"

#include "cloudlogin.h"
#include "errorof.h"
#include "eventlistsupload.h"
#include "layoutcheck.h"
#include "uhttputil.h"
#include "ustrutils.h"
#include "ucalendarconfig.h"
#include "ufrmdate.h"
#include "uwebcalendar.h"
#include "uwndmycalendars.h"
#include "waitfor.h"
#include "webpanel.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSet>
#include <QWindow>
#include <QWheelEvent>
#include <QStyleOptionSlider>
#include <QStyleOptionSpinBox>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {

// A web page that only records the addresses it was given.
class RecordingWebView : public WebView
{
public:
    using WebView::WebView;
    void setUrl(const QString &url) override { urls.append(url); }
    static inline QStringList urls;
};

class WebViewFactoryScope
{
public:
    WebViewFactoryScope() : m_old(webViewFactoryHook())
    {
        RecordingWebView::urls.clear();
        setWebViewFactoryHook([](QWidget *parent) { return new RecordingWebView(parent); });
    }
    ~WebViewFactoryScope() { setWebViewFactoryHook(m_old); }

private:
    std::function<WebView *(QWidget *)> m_old;
};

QDateTime myCalNow() { return QDateTime(QDate(2026, 3, 10), QTime(12, 0)); }

class MyCalendars : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSession *s = env.session();
        s->Calendar = std::make_unique<TCalendarConfig>();
        s->Calendar->LCalendars.emplace();
        auto *holidays = new TWebCalendar;
        holidays->name = QStringLiteral("Festivos");
        holidays->ispublic = true;
        holidays->addlocation(QStringLiteral("MAIN"));
        lists().append(holidays);
        familia = personal(QStringLiteral("Familia"), {{2020, 1, 6, "Reyes"}, {2021, 3, 14, "Abuela"}});
        amigos = personal(QStringLiteral("Amigos"), {});
        dlg = new TWNDMyCalendars;
        dlg->LoadRes(env.main->resourceFolder());
    }
    void TearDown() override
    {
        delete dlg;
        TSession *s = env.session();
        if (s->Calendar && s->Calendar->LCalendars)
            qDeleteAll(*s->Calendar->LCalendars);
        s->Calendar.reset();
    }

    struct Day
    {
        int y, m, d;
        const char *nom;
    };
    TWebCalendar *personal(const QString &name, const QList<Day> &days)
    {
        auto *c = new TWebCalendar;
        c->name = name;
        TWebCalendarLocation *loc = c->addlocation(QStringLiteral("MAIN"));
        for (const Day &d : days)
            loc->adddate(QString::fromUtf8(d.nom), EncodeDate(d.y, d.m, d.d));
        lists().append(c);
        return c;
    }
    QList<TWebCalendar *> &lists() { return *env.session()->Calendar->LCalendars; }
    QStringList listNames()
    {
        QStringList names;
        for (const TWebCalendar *c : lists())
            names << c->name;
        return names;
    }
    QStringList lineTexts()
    {
        QStringList texts;
        for (const Tfrmdate *l : dlg->LButDates)
            texts << l->LDate()->text() + QLatin1Char('|') + l->EText()->text();
        return texts;
    }
    QStringList comboItems(const QComboBox *cb)
    {
        QStringList items;
        for (int i = 0; i < cb->count(); ++i)
            items << cb->itemText(i);
        return items;
    }
    // In the step's room, as the calendar options step shows it.
    void open(TWebCalendar *current)
    {
        showDialog(env.main->ScaleRootL(), dlg, nullptr, [this](TObject *) { ++oks; }, [this](TObject *) { ++cancels; });
        dlg->setdoc(current);
        QCoreApplication::processEvents();
    }
    void click(const char *name)
    {
        QWidget *w = WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), QString::fromLatin1(name));
        ASSERT_TRUE(w && w->isVisible()) << name;
        WindowTestEnvironment::clickOver(w);
    }
    // The message the customer sees: shown, its OK button in reach.
    QString shownMessage() const
    {
        auto *panel = env.main->findChild<QWidget *>(QStringLiteral("PMessage"));
        auto *label = env.main->findChild<QLabel *>(QStringLiteral("LMessage"));
        auto *ok = panel ? panel->findChild<QWidget *>(QStringLiteral("Bok")) : nullptr;
        return label && label->isVisible() && ok && WindowTestEnvironment::reachable(ok) ? label->text() : QString();
    }
    // Its OK clicked.
    void hideMessage() const
    {
        auto *panel = env.main->findChild<QWidget *>(QStringLiteral("PMessage"));
        auto *ok = panel ? panel->findChild<QWidget *>(QStringLiteral("Bok")) : nullptr;
        ASSERT_TRUE(ok && ok->isVisible());
        WindowTestEnvironment::clickOver(ok);
        EXPECT_FALSE(panel->isVisible());
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    WizardEnvironment env;
    NowHookGuard now{myCalNow};
    QTemporaryDir files;
    TWNDMyCalendars *dlg = nullptr;
    TWebCalendar *familia = nullptr;
    TWebCalendar *amigos = nullptr;
    int oks = 0, cancels = 0;
};

TEST_F(MyCalendars, ListsAreMadeRenamedAndDeletedAndCancelGivesThemBack)
{
    open(amigos);
    EXPECT_EQ(comboItems(dlg->CBMyCals()), (QStringList{"Familia", "Amigos"}));
    EXPECT_EQ(dlg->getCurrentCalId(), amigos->id);
    EXPECT_TRUE(dlg->LButDates.isEmpty());
    const QString familiaId = familia->id;

    // A new list, under a name another list bears: accepted.
    click("BNewCal");
    EXPECT_EQ(dlg->L1()->text(), QString::fromUtf8("¿Quieres crear una nueva lista?"));
    EXPECT_EQ(dlg->EListName()->text(), "Nueva lista de eventos");
    dlg->EListName()->setText(QStringLiteral("Amigos"));
    click("BListNameOk");
    EXPECT_EQ(listNames(), (QStringList{"Festivos", "Familia", "Amigos", "Amigos"}));
    TWebCalendar *made = lists().last();
    EXPECT_FALSE(made->ispublic);
    ASSERT_EQ(made->LLocs.size(), 1);
    EXPECT_EQ(made->LLocs.first()->name, "MAIN");
    EXPECT_EQ(made->id.size(), 32);
    EXPECT_EQ(dlg->getCurrentCalId(), made->id);

    // Renamed.
    click("BRenameCal");
    EXPECT_EQ(dlg->EListName()->text(), "Amigos");
    dlg->EListName()->setText(QStringLiteral("Trabajo"));
    click("BListNameOk");
    EXPECT_EQ(made->name, "Trabajo");
    EXPECT_EQ(comboItems(dlg->CBMyCals()), (QStringList{"Familia", "Amigos", "Trabajo"}));

    // Familia deleted after its confirmation.
    dlg->CBMyCals()->setCurrentIndex(0);
    EXPECT_EQ(lineTexts(), (QStringList{"6 de Enero|Reyes", "14 de Marzo|Abuela"}));
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("lists"));
    click("BDelCal");
    EXPECT_EQ(dlg->L3()->text(), QString::fromUtf8("¿Quieres eliminar la lista actual?"));
    click("BDeleteOk");
    EXPECT_EQ(listNames(), (QStringList{"Festivos", "Amigos", "Trabajo"}));
    EXPECT_EQ(comboItems(dlg->CBMyCals()), (QStringList{"Amigos", "Trabajo"}));

    // Cancel: Familia comes back at the end with its id and events, the
    // made list is gone, the public calendar untouched.
    click("BCancel");
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(listNames(), (QStringList{"Festivos", "Familia", "Amigos"}));
    EXPECT_EQ(lists()[1]->id, familiaId);
    EXPECT_EQ(lists()[1]->LLocs.first()->LDates.size(), 2);
    EXPECT_TRUE(dlg->Lbackup.isEmpty());

    // OK keeps the changes.
    familia = lists()[1];
    closeDialog(dlg);
    open(familia);
    click("BDelCal");
    click("BDeleteOk");
    click("Bok");
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(listNames(), (QStringList{"Festivos", "Amigos"}));

    // With no list left, the list controls go.
    closeDialog(dlg);
    open(nullptr);
    click("BDelCal");
    click("BDeleteOk");
    EXPECT_FALSE(dlg->CBMyCals()->isVisible());
    EXPECT_EQ(dlg->getCurrentCalId(), "");
    EXPECT_FALSE(WindowTestEnvironment::find<TBitmapSpeedButton>(dlg->rootLayout(), "BNewEvent")->Enabled());
}

TEST_F(MyCalendars, EventsAreTypedInWithoutTwoOnOneDay)
{
    // A dated entry that does not recur shows too.
    familia->LLocs.first()->adddate(QStringLiteral("Boda"), EncodeDate(2019, 7, 20))->allyears = false;
    familia->LLocs.first()->adddate(QStringLiteral("Reyes bis"), EncodeDate(2022, 1, 6));
    open(familia);
    EXPECT_EQ(lineTexts(),
              (QStringList{"6 de Enero|Reyes", "6 de Enero|Reyes bis", "14 de Marzo|Abuela", "20 de Julio|Boda"}));
    EXPECT_TRUE(dlg->LButDates[0]->objectName().startsWith("Tfrmdate"));

    // A new event carries the current year.
    click("BNewEvent");
    EXPECT_EQ(dlg->EEventName()->text(), "Nuevo evento");
    dlg->EEventName()->setText(QStringLiteral("Santo"));
    dlg->NBDia()->setValue(2);
    dlg->CBMes()->setCurrentIndex(1);
    click("BEventNameOk");
    TCalendarDate *santo = familia->LLocs.first()->findMD(2, 2);
    ASSERT_TRUE(santo);
    EXPECT_EQ(daysToDate(santo->d), QDate(2026, 2, 2));
    EXPECT_TRUE(santo->allyears);

    // A day already used: the hint, nothing added; the keys are discarded.
    const qsizetype before = familia->LLocs.first()->LDates.size();
    click("BNewEvent");
    // It starts on 1 January, not on the day the last one took.
    EXPECT_EQ(dlg->NBDia()->text(), "1");
    EXPECT_EQ(dlg->CBMes()->currentText(), "Enero");
    dlg->NBDia()->setValue(14);
    QTest::keyClick(dlg->NBDia(), Qt::Key_5);
    EXPECT_EQ(dlg->NBDia()->value(), 14);
    dlg->CBMes()->setCurrentIndex(2);
    click("BEventNameOk");
    EXPECT_EQ(dlg->eventHint(), "Ya existe un evento para esta fecha");
    // 31 February: no such date.
    dlg->NBDia()->setValue(31);
    dlg->CBMes()->setCurrentIndex(1);
    click("BEventNameOk");
    EXPECT_EQ(dlg->eventHint(), "La fecha no existe");
    EXPECT_EQ(familia->LLocs.first()->LDates.size(), before);
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("event-panel"));
    click("BEventNameCancel");

    // Changing an event keeping its own day is accepted; it keeps its year.
    Tfrmdate *abuela = dlg->LButDates[3];
    ASSERT_EQ(abuela->EText()->text(), "Abuela");
    WindowTestEnvironment::clickOver(abuela->LDate());
    EXPECT_EQ(dlg->NBDia()->value(), 14);
    EXPECT_EQ(dlg->CBMes()->currentIndex(), 2);
    dlg->EEventName()->setText(QStringLiteral("Abuela Rosa"));
    click("BEventNameOk");
    TCalendarDate *rosa = familia->LLocs.first()->findMD(3, 14);
    EXPECT_EQ(rosa->nom, "Abuela Rosa");
    // Moved onto a used day: refused.
    WindowTestEnvironment::clickOver(dlg->LButDates[3]->BEditar());
    dlg->NBDia()->setValue(2);
    dlg->CBMes()->setCurrentIndex(1);
    click("BEventNameOk");
    EXPECT_EQ(dlg->eventHint(), "Ya existe un evento para esta fecha");
    dlg->NBDia()->setValue(15);
    dlg->CBMes()->setCurrentIndex(3);
    click("BEventNameOk");
    EXPECT_EQ(daysToDate(rosa->d), QDate(2021, 4, 15));
    // After an event's own day was shown, a new one starts on 1 January too.
    click("BNewEvent");
    EXPECT_EQ(dlg->NBDia()->text(), "1");
    EXPECT_EQ(dlg->CBMes()->currentText(), "Enero");
    click("BEventNameCancel");

    // Deleting the second of two lines on one day takes that one.
    Tfrmdate *bis = dlg->LButDates[1];
    ASSERT_EQ(bis->EText()->text(), "Reyes bis");
    WindowTestEnvironment::clickOver(bis->BTrash());
    EXPECT_EQ(dlg->L3()->text(), QString::fromUtf8("¿Quieres eliminar el evento?"));
    click("BDeleteOk");
    EXPECT_EQ(lineTexts(), (QStringList{"6 de Enero|Reyes", "2 de Febrero|Santo", "15 de Abril|Abuela Rosa",
                                        "20 de Julio|Boda"}));
}

// Whether the box's picture shows something drawn inside r: more than one
// colour there.
bool drawnIn(const QImage &picture, const QRect &r)
{
    QSet<QRgb> colours;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            colours.insert(picture.pixel(x, y));
    return colours.size() > 1;
}

// A store that names no font of its own for the buttons: the panels over
// the lists read whole in the system's font too, "Cancelar" beside the
// return arrow's larger picture included.
TEST_F(MyCalendars, ThePanelsReadWholeInTheSystemsFont)
{
    delete dlg;
    env.session()->genconfig->guifont.clear();
    dlg = new TWNDMyCalendars;
    dlg->LoadRes(env.main->resourceFolder());
    open(familia);
    const struct
    {
        const char *open, *panel, *cancel;
    } panels[] = {{"BNewEvent", "LeventName", "BEventNameCancel"},
                  {"BNewCal", "LListName", "BListNameCancel"},
                  {"BDelCal", "LDelete", "BDeleteCancel"}};
    for (const auto &p : panels) {
        click(p.open);
        ASSERT_TRUE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), QString::fromLatin1(p.panel))->isVisible())
            << p.panel;
        WindowTestEnvironment::screenshot(env.main, QStringLiteral("system-font-") + QLatin1String(p.panel));
        click(p.cancel);
    }
}

TEST_F(MyCalendars, TheEventsDayIsSetWithTheBoxsArrowsTheWheelAndTheArrowKeys)
{
    open(familia);
    click("BNewEvent");
    QSpinBox *day = dlg->NBDia();
    ASSERT_TRUE(day->isVisible());
    ASSERT_EQ(day->value(), 1);
    dlg->EEventName()->setText(QStringLiteral("Cumple Ana"));

    // Both arrows are shown beside the day, each a picture of its own.
    const QRect up = WindowTestEnvironment::spinArrow(day, QStyle::SC_SpinBoxUp);
    const QRect down = WindowTestEnvironment::spinArrow(day, QStyle::SC_SpinBoxDown);
    ASSERT_GE(up.width(), 12);
    ASSERT_GE(up.height(), 8);
    ASSERT_GE(down.height(), 8);
    EXPECT_TRUE(day->rect().contains(up) && day->rect().contains(down));
    const QImage picture = day->grab().toImage();
    EXPECT_TRUE(drawnIn(picture, up.adjusted(2, 2, -2, -2))) << "no up arrow drawn";
    EXPECT_TRUE(drawnIn(picture, down.adjusted(2, 2, -2, -2))) << "no down arrow drawn";
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("day-arrows"));
    EXPECT_EQ(layoutFaults(env.main), QStringList());

    // The up arrow clicked on the shown window, 26 times: the 27th.
    QWindow *window = env.main->windowHandle();
    const QPoint upAt = day->mapTo(env.main, up.center());
    for (int i = 0; i < 26; ++i)
        QTest::mouseClick(window, Qt::LeftButton, {}, upAt);
    EXPECT_EQ(day->value(), 27);
    // One notch of the wheel over the box: the 28th. (A wheel over the
    // box's text goes on to the box, as Qt passes on a real one.)
    const QPointF over = day->rect().center();
    QWheelEvent wheel(over, day->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(day, &wheel);
    EXPECT_EQ(day->value(), 28);
    // Up: the 29th; a typed day changes nothing.
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(day->value(), 29);
    QTest::keyClick(window, Qt::Key_5);
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(day->value(), 29);
    dlg->CBMes()->setCurrentIndex(2);
    click("BEventNameOk");
    EXPECT_FALSE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LeventName")->isVisible());
    EXPECT_EQ(lineTexts(), (QStringList{"6 de Enero|Reyes", "14 de Marzo|Abuela", "29 de Marzo|Cumple Ana"}));
    ASSERT_EQ(dlg->LButDates.size(), 3);
    EXPECT_TRUE(dlg->LButDates[2]->isVisible());

    // Its edit: the down arrow moves it a day back.
    WindowTestEnvironment::clickOver(dlg->LButDates[2]->LDate());
    ASSERT_EQ(day->value(), 29);
    QTest::mouseClick(window, Qt::LeftButton, {}, day->mapTo(env.main, down.center()));
    EXPECT_EQ(day->value(), 28);
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("day-edit"));
    click("BEventNameOk");
    EXPECT_EQ(lineTexts(), (QStringList{"6 de Enero|Reyes", "14 de Marzo|Abuela", "28 de Marzo|Cumple Ana"}));
}

// A birthday on 29 February is kept as an every-year event on a leap year's
// date; 31 February and the 0th are no date.
TEST_F(MyCalendars, AnEveryYearEventOnTheLeapDayIsAccepted)
{
    open(amigos);
    click("BNewEvent");
    dlg->EEventName()->setText(QStringLiteral("Cumple Leo"));
    dlg->NBDia()->setValue(29);
    dlg->CBMes()->setCurrentIndex(1);
    click("BEventNameOk");
    EXPECT_EQ(lineTexts(), QStringList{"29 de Febrero|Cumple Leo"});
    TCalendarDate *leo = amigos->LLocs.first()->findMD(2, 29);
    ASSERT_TRUE(leo);
    EXPECT_TRUE(leo->allyears);
    EXPECT_EQ(daysToDate(leo->d), QDate(2024, 2, 29));

    for (const int refused : {31, 30, 0}) {
        click("BNewEvent");
        dlg->NBDia()->setValue(refused);
        dlg->CBMes()->setCurrentIndex(1);
        click("BEventNameOk");
        EXPECT_EQ(dlg->eventHint(), "La fecha no existe") << refused;
        click("BEventNameCancel");
    }
    EXPECT_EQ(amigos->LLocs.first()->LDates.size(), 1);

    // An event of a common year moved onto the leap day takes a leap year's
    // date; onto a day another event has, it is refused.
    click("BNewEvent");
    dlg->EEventName()->setText(QStringLiteral("Cumple Eva"));
    dlg->NBDia()->setValue(27);
    dlg->CBMes()->setCurrentIndex(1);
    click("BEventNameOk");
    ASSERT_EQ(lineTexts(), (QStringList{"27 de Febrero|Cumple Eva", "29 de Febrero|Cumple Leo"}));
    TCalendarDate *eva = amigos->LLocs.first()->findMD(2, 27);
    ASSERT_TRUE(eva);
    EXPECT_EQ(daysToDate(eva->d), QDate(2026, 2, 27));
    WindowTestEnvironment::clickOver(dlg->LButDates[0]->LDate());
    dlg->NBDia()->setValue(29);
    click("BEventNameOk");
    EXPECT_EQ(dlg->eventHint(), "Ya existe un evento para esta fecha");
    click("BEventNameCancel");
    WindowTestEnvironment::clickOver(dlg->LButDates[1]->LDate());
    dlg->NBDia()->setValue(1);
    dlg->CBMes()->setCurrentIndex(2);
    click("BEventNameOk");
    WindowTestEnvironment::clickOver(dlg->LButDates[0]->LDate());
    dlg->NBDia()->setValue(29);
    click("BEventNameOk");
    EXPECT_EQ(lineTexts(), (QStringList{"29 de Febrero|Cumple Eva", "1 de Marzo|Cumple Leo"}));
    EXPECT_EQ(daysToDate(eva->d), QDate(2024, 2, 29));
}

// The first and the last column of r in which the picture shows text ink;
// -1 for none.
std::pair<int, int> inkColumns(const QImage &picture, const QRect &r)
{
    int first = -1, last = -1;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (qGray(picture.pixel(x, y)) < 160) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The longest dates stand apart from the event's name: a blank strip lies
// between the date's last stroke and the name's first one.
TEST_F(MyCalendars, TheDateStandsApartFromTheEventsName)
{
    TWebCalendarLocation *loc = amigos->LLocs.first();
    for (const auto &[m, d] : {std::pair{2, 29}, {4, 12}, {11, 30}, {12, 31}})
        loc->adddate(QStringLiteral("Cumple de Lucía"), EncodeDate(2024, m, d));
    open(amigos);
    ASSERT_EQ(dlg->LButDates.size(), 4);
    EXPECT_EQ(dlg->LButDates[0]->LDate()->text(), "29 de Febrero");
    for (Tfrmdate *line : dlg->LButDates) {
        SCOPED_TRACE(line->LDate()->text().toStdString());
        ASSERT_TRUE(line->isVisible());
        const QImage picture = line->grab().toImage();
        const QRect date(line->LDate()->mapTo(line, QPoint()), line->LDate()->size());
        const QRect name(line->EText()->mapTo(line, QPoint()), line->EText()->size());
        const auto [dateLeft, dateRight] = inkColumns(picture, date);
        const auto [nameLeft, nameRight] = inkColumns(picture, name);
        ASSERT_GE(dateRight, 0);
        ASSERT_GE(nameLeft, 0);
        EXPECT_GE(nameLeft - dateRight - 1, 8) << "the date runs into the name";
    }
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("dates"));
    EXPECT_EQ(layoutFaults(env.main), QStringList());
}

TEST_F(MyCalendars, EventLineShowsItsDayAndItsToggle)
{
    TCalendarDate off(EncodeDate(2025, 1, 6));
    off.nom = QStringLiteral("Reyes");
    off.enabled = false;
    Tfrmdate a;
    Tfrmdate b;
    const int first = a.objectName().mid(8).toInt();
    EXPECT_EQ(b.objectName(), "Tfrmdate" + QString::number(first + 1));
    EXPECT_FALSE(a.LEdit()->isVisibleTo(&a));
    EXPECT_FALSE(a.LTrash()->isVisibleTo(&a));
    a.Init(&off);
    EXPECT_EQ(a.LDate()->text(), "6 de Enero");
    EXPECT_EQ(a.BDisable()->text(), "Desactivado");
    EXPECT_DOUBLE_EQ(a.opacity(), 0.8);
    EXPECT_TRUE(a.EText_()->isReadOnly());

    int disabled = 0, enabled = 0, changed = 0;
    a.setondisable([&](TObject *) { ++disabled; });
    a.setonenable([&](TObject *) { ++enabled; });
    a.setontextchange([&](TObject *) { ++changed; });
    a.BDisableClick();
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(a.BDisable()->text(), "Desactivar");
    EXPECT_DOUBLE_EQ(a.opacity(), 1);
    EXPECT_FALSE(a.EText_()->isReadOnly());
    a.BDisableClick();
    EXPECT_EQ(disabled, 1);
    EXPECT_DOUBLE_EQ(a.opacity(), 0.6);
    a.Init(&off); // no change reported while it shows the date
    EXPECT_EQ(changed, 0);
    a.EText_()->setText(QStringLiteral("otra"));
    EXPECT_EQ(changed, 1);
    a.setondelete([](TObject *) {});
    EXPECT_TRUE(a.LTrash()->isVisibleTo(&a));

    // The line shown again for an event that is on (a long list reuses its
    // lines as it scrolls): nothing of the look of one that is off stays.
    TCalendarDate on(EncodeDate(2025, 3, 14));
    on.nom = QStringLiteral("Abuela");
    a.Init(&on);
    EXPECT_EQ(a.LDate()->text(), "14 de Marzo");
    EXPECT_EQ(a.EText()->text(), "Abuela");
    EXPECT_EQ(a.BDisable()->text(), "Desactivar");
    EXPECT_FALSE(a.BDisable()->IsPressed());
    EXPECT_DOUBLE_EQ(a.opacity(), 1);
    EXPECT_FALSE(a.EText_()->isReadOnly());
}

QByteArray myCalICal(const QStringList &events)
{
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (const QString &e : events)
        out += "BEGIN:VEVENT\r\n" + e.toUtf8() + "\r\nEND:VEVENT\r\n";
    return out + "END:VCALENDAR\r\n";
}

TEST_F(MyCalendars, ICalendarFilesAreImportedIntoNewOverwrittenAndRenamedLists)
{
    const QString path = writeFile(
        QStringLiteral("Familia.ics"),
        myCalICal({"DTSTART;VALUE=DATE:20250314\r\nSUMMARY:Cumple\r\n a\\, ñ", "DTSTART:20250106T100000Z\r\nSUMMARY:Reyes",
                   "DTSTART:20250106T180000Z\r\nSUMMARY:  Roscón  "}));
    QString answer = path;
    FileDialogRequest asked;
    FileDialogHookGuard fileDialog([&](QWidget *, const FileDialogRequest &r) {
        asked = r;
        return answer;
    });
    open(familia);

    // Familia exists: the clash panel; "Nuevo nombre" twice.
    click("BIcal");
    EXPECT_EQ(asked.title, "Selecciona un archivo");
    EXPECT_EQ(asked.filter, "Archivo iCal|*.ics");
    EXPECT_EQ(asked.defaultExt, "ics");
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("clash"));
    click("BOverwriteOk2");
    click("BIcal");
    click("BOverwriteOk2");
    EXPECT_EQ(listNames(), (QStringList{"Festivos", "Familia", "Amigos", "Familia (Nuevo)", "Familia (Nuevo 2)"}));
    // Two events of one day give two dates, in the order of their start.
    EXPECT_EQ(lineTexts(), (QStringList{"6 de Enero|Reyes", QString::fromUtf8("6 de Enero|Roscón"),
                                        QString::fromUtf8("14 de Marzo|Cumplea, ñ")}));
    EXPECT_TRUE(lists().last()->LLocs.first()->LDates.first()->allyears);

    // "Sobreescribir" replaces Familia's dates, under its id.
    const QString id = familia->id;
    click("BIcal");
    click("BOverwriteOk");
    EXPECT_EQ(familia->id, id);
    EXPECT_EQ(familia->LLocs.first()->LDates.size(), 3);
    EXPECT_EQ(dlg->getCurrentCalId(), id);
    EXPECT_FALSE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LOverwrite")->isVisible());

    // A file whose only event cannot be read: a message naming the file
    // and the line, no list made or emptied.
    answer = writeFile(QStringLiteral("Roto.ics"), myCalICal({"DTSTART:20250231\r\nSUMMARY:x"}));
    click("BIcal");
    EXPECT_EQ(shownMessage(), QString::fromUtf8("No se ha podido importar el archivo «Roto.ics»: no se ha podido leer "
                                                "ninguno de sus eventos (1). La fecha «20250231» de la línea 4 no es "
                                                "válida."));
    hideMessage();
    answer = writeFile(QStringLiteral("Familia.ics"), myCalICal({"DTSTART:2025-01-06\r\nSUMMARY:x"}));
    click("BIcal");
    click("BOverwriteOk");
    EXPECT_TRUE(shownMessage().startsWith(QString::fromUtf8("No se ha podido importar el archivo «Familia.ics»: ")));
    hideMessage();
    click("BOverwriteCancel");
    EXPECT_EQ(familia->LLocs.first()->LDates.size(), 3);
    EXPECT_EQ(lists().size(), 5);

    // A missing file and another kind of file.
    answer = files.filePath(QStringLiteral("nada.ics"));
    click("BIcal");
    EXPECT_EQ(shownMessage(), "El archivo no existe");
    hideMessage();
    answer = writeFile(QStringLiteral("fotos.txt"), "BEGIN:VCALENDAR\r\n");
    click("BIcal");
    EXPECT_EQ(shownMessage(), "El tipo de archivo no es correcto");
    hideMessage();
    answer.clear();
    click("BIcal");
    EXPECT_EQ(lists().size(), 5);
}

// A file with two events on one day gives the list two dates there; each
// line is the customer's to rename, to move to a free day and to delete,
// the other staying as it was. Onto a day in use neither moves, as no new
// event goes there.
TEST_F(MyCalendars, BothEventsOfADayFromAFileAreRenamedMovedAndDeleted)
{
    const QString path =
        writeFile(QStringLiteral("Fiestas.ics"), myCalICal({"DTSTART:20250106T100000Z\r\nSUMMARY:Reyes",
                                                             "DTSTART:20250106T180000Z\r\nSUMMARY:Roscón"}));
    FileDialogHookGuard fileDialog([&](QWidget *, const FileDialogRequest &) { return path; });
    const auto lines = [this] { return lineTexts().join(QStringLiteral(" | ")).toStdString(); };
    open(familia);
    click("BIcal");
    ASSERT_EQ(listNames().last(), "Fiestas");
    ASSERT_EQ(lines(), "6 de Enero|Reyes | 6 de Enero|Roscón");
    QWidget *panel = WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LeventName");
    const auto edit = [&](int line, const QString &name, int day) {
        WindowTestEnvironment::clickOver(dlg->LButDates[line]->BEditar());
        ASSERT_TRUE(panel->isVisible());
        dlg->EEventName()->setText(name);
        dlg->NBDia()->setValue(day);
        click("BEventNameOk");
    };

    edit(1, QString::fromUtf8("Roscón de Reyes"), 6);
    EXPECT_FALSE(panel->isVisible()) << dlg->eventHint().toStdString();
    edit(0, QStringLiteral("Reyes Magos"), 6);
    EXPECT_FALSE(panel->isVisible()) << dlg->eventHint().toStdString();
    EXPECT_EQ(lines(), "6 de Enero|Reyes Magos | 6 de Enero|Roscón de Reyes");

    // The first moved to the 7th: both free to go on.
    edit(0, QStringLiteral("Reyes Magos"), 7);
    EXPECT_FALSE(panel->isVisible()) << dlg->eventHint().toStdString();
    EXPECT_EQ(lines(), "6 de Enero|Roscón de Reyes | 7 de Enero|Reyes Magos");
    edit(1, QStringLiteral("Reyes Magos"), 6);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(dlg->eventHint(), "Ya existe un evento para esta fecha");
    click("BEventNameCancel");

    // Imported again over the list: the trash of the second line takes the
    // second event.
    click("BIcal");
    click("BOverwriteOk");
    ASSERT_EQ(lines(), "6 de Enero|Reyes | 6 de Enero|Roscón");
    WindowTestEnvironment::clickOver(dlg->LButDates[1]->BTrash());
    click("BDeleteOk");
    EXPECT_EQ(lines(), "6 de Enero|Reyes");
    const TWebCalendar *fiestas = lists().last();
    ASSERT_EQ(fiestas->LLocs.first()->LDates.size(), 1);
    EXPECT_EQ(fiestas->LLocs.first()->LDates.first()->nom, "Reyes");
}

// A calendar a mail program exported: 5,000 events, thirteen or fourteen on
// every day of a leap year, in the order of their days. The customer turns
// the wheel over the list to a line far down, renames its event and
// deletes the event of the line above it, and scrolls on to the list's
// last line; the list keeps every other event as it was.
TEST_F(MyCalendars, AListOfThousandsOfEventsIsScrolledRenamedAndDeletedLineByLine)
{
    constexpr int kEvents = 5000;
    QStringList events;
    for (int i = 0; i < kEvents; ++i)
        events << "DTSTART;VALUE=DATE:" + QDate(2024, 1, 1).addDays(i % 366).toString("yyyyMMdd") +
                      "\r\nSUMMARY:Persona " + QString::number(i);
    const QString path = writeFile(QStringLiteral("Correo.ics"), myCalICal(events));
    FileDialogHookGuard fileDialog([&](QWidget *, const FileDialogRequest &) { return path; });
    open(familia);
    click("BIcal");
    ASSERT_TRUE(waitFor([&] { return listNames().contains("Correo"); }));
    TWebCalendar *correo = lists().last();
    ASSERT_EQ(correo->LLocs.first()->LDates.size(), kEvents);
    ASSERT_FALSE(dlg->LButDates.isEmpty());
    EXPECT_EQ(lineTexts().first(), "1 de Enero|Persona 0");

    QScrollArea *box = dlg->SBDates();
    // The shown line of an event's name, where the customer can click it.
    const auto shownLine = [&](const QString &name) -> Tfrmdate * {
        for (Tfrmdate *l : dlg->LButDates)
            if (l->EText()->text() == name && WindowTestEnvironment::reachable(l->BTrash()) &&
                WindowTestEnvironment::reachable(l->EText()))
                return l;
        return nullptr;
    };
    // The wheel turned over the list, ten notches at a time, until the
    // line shows whole; false when the list ends first.
    const auto wheelTo = [&](const QString &name) {
        for (int turns = 0; turns < 2000; ++turns) {
            if (Tfrmdate *l = shownLine(name); l && box->viewport()->rect().contains(QRect(
                                                        l->mapTo(box->viewport(), QPoint()), l->size())))
                return true;
            const int was = box->verticalScrollBar()->value();
            const QPointF at = box->viewport()->rect().center();
            QWheelEvent wheel(at, box->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -1200), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(box->viewport(), &wheel);
            if (box->verticalScrollBar()->value() == was)
                return shownLine(name) != nullptr;
        }
        return false;
    };
    // Persona 2917 falls on 21 December (day 355 of the year), after
    // Persona 2551 on the same day.
    ASSERT_TRUE(wheelTo(QStringLiteral("Persona 2917")));
    Tfrmdate *line = shownLine(QStringLiteral("Persona 2917"));
    EXPECT_EQ(line->LDate()->text(), "21 de Diciembre");
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("thousands-scrolled"));
    EXPECT_EQ(layoutFaults(env.main), QStringList());

    // Renamed in place.
    WindowTestEnvironment::clickOver(line->EText());
    ASSERT_TRUE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LeventName")->isVisible());
    EXPECT_EQ(dlg->EEventName()->text(), "Persona 2917");
    EXPECT_EQ(dlg->NBDia()->value(), 21);
    EXPECT_EQ(dlg->CBMes()->currentText(), "Diciembre");
    QTest::keyClick(dlg->EEventName(), Qt::Key_End);
    QTest::keyClicks(dlg->EEventName(), QStringLiteral(" (Pepa)"));
    click("BEventNameOk");
    EXPECT_FALSE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LeventName")->isVisible());

    // The line above it deleted with its trash.
    ASSERT_TRUE(wheelTo(QStringLiteral("Persona 2917 (Pepa)")));
    ASSERT_TRUE(wheelTo(QStringLiteral("Persona 2551")));
    line = shownLine(QStringLiteral("Persona 2551"));
    EXPECT_EQ(line->LDate()->text(), "21 de Diciembre");
    WindowTestEnvironment::clickOver(line->BTrash());
    EXPECT_EQ(dlg->L3()->text(), QString::fromUtf8("¿Quieres eliminar el evento?"));
    click("BDeleteOk");
    EXPECT_EQ(shownLine(QStringLiteral("Persona 2551")), nullptr);

    // The list's last line is there to reach; the deleted one nowhere.
    EXPECT_FALSE(wheelTo(QStringLiteral("Persona 2551")));
    ASSERT_NE(shownLine(QStringLiteral("Persona 4757")), nullptr);
    EXPECT_EQ(shownLine(QStringLiteral("Persona 4757"))->LDate()->text(), "31 de Diciembre");
    EXPECT_EQ(dlg->LButDates.last()->EText()->text(), "Persona 4757");
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("thousands-end"));

    // The list kept: every other event on its day under its name.
    QSet<QString> want, kept;
    for (int i = 0; i < kEvents; ++i)
        if (i != 2551)
            want << QDate(2024, 1, 1).addDays(i % 366).toString("MM-dd ") + "Persona " + QString::number(i) +
                        (i == 2917 ? " (Pepa)" : "");
    for (const TCalendarDate *e : correo->LLocs.first()->LDates)
        kept << daysToDate(e->d).toString("MM-dd ") + e->nom;
    EXPECT_EQ(correo->LLocs.first()->LDates.size(), kEvents - 1);
    EXPECT_EQ(QStringList(QSet<QString>(want).subtract(kept).values()).join(" | ").toStdString(), "") << "lost";
    EXPECT_EQ(QStringList(QSet<QString>(kept).subtract(want).values()).join(" | ").toStdString(), "") << "not wanted";
    click("Bok");
    EXPECT_EQ(oks, 1);
}

// A list longer than its box: the customer rests the pointer on a line's
// trash and turns the wheel, then drags the scroll bar. The lines that
// scroll away or come back showing other events show the edit and trash
// lit only where the pointer rests, and the box has no sideways bar.
TEST_F(MyCalendars, ScrolledLinesAreLitOnlyUnderThePointer)
{
    TWebCalendar *many = personal(QStringLiteral("Cumpleaños"), {});
    for (int i = 0; i < 200; ++i)
        many->LLocs.first()->adddate(QStringLiteral("Persona %1").arg(i), EncodeDate(2024, 1, 1) + i)->allyears = true;
    open(many);
    QScrollArea *box = dlg->SBDates();
    ASSERT_TRUE(box->verticalScrollBar()->isVisible());
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible()) << "nothing to scroll sideways";
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("long-list"));

    // The edit and trash buttons of the shown lines that wear the look of
    // the pointer over them.
    const auto lit = [&] {
        QStringList out;
        for (const Tfrmdate *l : dlg->LButDates)
            for (const auto &[b, name] : {std::pair{l->BEditar(), "edit"}, std::pair{l->BTrash(), "trash"}}) {
                EXPECT_NE(b->BackgroundOverColor(), b->BackgroundColor());
                if (b->isVisible() && b->currentFill() == b->BackgroundOverColor())
                    out << l->EText()->text() + QLatin1Char(':') + QLatin1String(name);
            }
        return out;
    };
    // The button of a shown line that lies under the pointer, as lit() names it.
    QPoint pointer;
    const auto underPointer = [&] {
        for (QWidget *w = env.main->childAt(pointer); w; w = w->parentWidget())
            for (const Tfrmdate *l : dlg->LButDates) {
                if (w == l->BEditar())
                    return QStringList{l->EText()->text() + QStringLiteral(":edit")};
                if (w == l->BTrash())
                    return QStringList{l->EText()->text() + QStringLiteral(":trash")};
            }
        return QStringList();
    };

    // The pointer moved over the window, as the system moves it.
    QWindow *window = env.main->windowHandle();
    const auto pointTo = [&](const QPoint &inWindow) {
        pointer = inWindow;
        QCursor::setPos(env.main->mapToGlobal(inWindow));
        QTest::mouseMove(window, inWindow);
    };
    Tfrmdate *third = dlg->LButDates.at(2);
    WindowTestEnvironment::restPointerOn(third->BTrash());
    pointTo(WindowTestEnvironment::centreInWindow(third->BTrash()));
    ASSERT_EQ(lit().join(", ").toStdString(), "Persona 2:trash");

    // One notch of the wheel at a time under the resting pointer, down to
    // lines made anew and back up to lines shown again.
    const QPointF at = box->viewport()->mapFrom(env.main, pointer);
    for (const int notches : {1, 1, 2, 5, -3, -6, 4}) {
        const int was = box->verticalScrollBar()->value();
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent wheel(at, box->viewport()->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(box->viewport(), &wheel);
        }
        QCoreApplication::processEvents();
        ASSERT_NE(box->verticalScrollBar()->value(), was) << "the list scrolled";
        EXPECT_EQ(lit().join(", ").toStdString(), underPointer().join(", ").toStdString())
            << "after " << notches << " notches, at " << box->verticalScrollBar()->value();
    }
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("wheeled"));

    // The scroll bar's handle dragged down: the pointer is on the bar.
    QScrollBar *bar = box->verticalScrollBar();
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.subControls = QStyle::SC_All;
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    const QPoint grab = bar->mapTo(env.main, handle.center());
    const int before = bar->value();
    pointTo(grab);
    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    pointTo(grab + QPoint(0, 60));
    QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(0, 60));
    QCoreApplication::processEvents();
    ASSERT_GT(bar->value(), before) << "the bar scrolled the list";
    EXPECT_EQ(lit().join(", ").toStdString(), "") << "the pointer rests on the bar";
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("dragged"));
}

// Files as other programs write them: a birthday saved without a year
// (year 1604), dates before 1900, a name folded inside a character and one
// line in the Windows code page; each event on its day under its name.
TEST_F(MyCalendars, ImportedEventsLandOnTheirDaysWithTheirNamesWhole)
{
    const QString path = writeFile(QString::fromUtf8("Cumpleaños.ics"),
                                   "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                                   "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:16040412\r\nSUMMARY:Cumplea\xC3\r\n"
                                   " \xB1os de Ana\r\nEND:VEVENT\r\n"
                                   "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:18870301\r\nSUMMARY:Bisabuela Mar\xC3\xAD"
                                   "a\r\nEND:VEVENT\r\n"
                                   "BEGIN:VEVENT\r\nDTSTART:18991229T080000\r\nSUMMARY:T\xEDo Luis\r\nEND:VEVENT\r\n"
                                   "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:19991231\r\nSUMMARY:Fin de a\xC3\xB1o\r\n"
                                   "END:VEVENT\r\nEND:VCALENDAR\r\n");
    FileDialogHookGuard fileDialog([&](QWidget *, const FileDialogRequest &) { return path; });
    open(familia);
    click("BIcal");
    ASSERT_TRUE(waitFor([&] { return listNames().contains(QString::fromUtf8("Cumpleaños")); }));
    EXPECT_EQ(dlg->CBMyCals()->currentText(), QString::fromUtf8("Cumpleaños"));
    EXPECT_EQ(lineTexts(), (QStringList{QString::fromUtf8("1 de Marzo|Bisabuela María"),
                                        QString::fromUtf8("12 de Abril|Cumpleaños de Ana"),
                                        QString::fromUtf8("29 de Diciembre|Tío Luis"),
                                        QString::fromUtf8("31 de Diciembre|Fin de año")}));
    for (const Tfrmdate *l : dlg->LButDates)
        EXPECT_TRUE(l->isVisible());
    EXPECT_EQ(shownMessage(), QString());
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("imported"));
}

// A file that brings events that cannot be read: the others are imported
// and the customer is told how many were left out, in the customer's words,
// naming the file (not its folder) and the line of a start that is no date;
// the reader's own words go to the log. A file that brings no event makes
// no list and empties none, "Sobreescribir" too.
TEST_F(MyCalendars, EventsThatCannotBeReadAreLeftOutAndTheCustomerIsTold)
{
    QString answer;
    FileDialogHookGuard fileDialog([&](QWidget *, const FileDialogRequest &) { return answer; });
    open(familia);
    const auto logHas = [](const QString &text) {
        bool any = false;
        return TSession::instance()->GetLog(any).contains(text);
    };

    answer = writeFile(QStringLiteral("Fechas.ics"),
                       myCalICal({"DTSTART:2027XX99\r\nSUMMARY:Mal", "DTSTART:20270412\r\nSUMMARY:Bien",
                                  "SUMMARY:Sin fecha"}));
    click("BIcal");
    ASSERT_TRUE(waitFor([&] { return listNames().contains("Fechas"); }));
    EXPECT_EQ(lineTexts(), QStringList{"12 de Abril|Bien"});
    EXPECT_EQ(shownMessage(), QString::fromUtf8("Eventos importados del archivo «Fechas.ics»: 1. Eventos omitidos "
                                                "porque no se han podido leer: 2. La fecha «2027XX99» de la línea 4 "
                                                "no es válida."));
    EXPECT_FALSE(shownMessage().contains(files.path()));
    EXPECT_TRUE(logHas("'2027XX99' is not a valid date (line 4)"));
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("left-out"));
    hideMessage();

    // Not text: nothing made.
    answer = writeFile(QStringLiteral("roto.ics"), QByteArray("BEGIN:VCALENDAR\r\n\0\x01\x02", 20));
    click("BIcal");
    EXPECT_EQ(shownMessage(),
              QString::fromUtf8("No se ha podido importar el archivo «roto.ics»: no es un archivo de texto."));
    EXPECT_TRUE(logHas("Not a text file: " + answer));
    EXPECT_FALSE(listNames().contains("roto"));
    hideMessage();

    // Events whose starts cannot be read, and a calendar with no event,
    // over the existing Familia: its dates stay, the clash panel stays open.
    const struct
    {
        QByteArray file;
        const char *message;
    } refused[] = {
        {myCalICal({"DTSTART;TZID=\"Europe/Madrid:20250106\r\nSUMMARY:Reyes", "DTSTART;X=\"a:20250314\r\nSUMMARY:b"}),
         "No se ha podido importar el archivo «Familia.ics»: no se ha podido leer ninguno de sus eventos (2). El "
         "evento de la línea 3 no tiene fecha."},
        {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nDTSTART:20250106\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
         "No se ha podido importar el archivo «Familia.ics»: no contiene ningún evento."},
    };
    for (const auto &r : refused)
    {
        SCOPED_TRACE(r.message);
        answer = writeFile(QStringLiteral("Familia.ics"), r.file);
        click("BIcal");
        click("BOverwriteOk");
        EXPECT_EQ(shownMessage(), QString::fromUtf8(r.message));
        EXPECT_TRUE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LOverwrite")->isVisible());
        hideMessage();
        click("BOverwriteCancel");
        EXPECT_EQ(familia->LLocs.first()->LDates.size(), 2);
        EXPECT_EQ(listNames(), (QStringList{"Festivos", "Familia", "Amigos", "Fechas"}));
    }
    EXPECT_EQ(dlg->CBMyCals()->currentText(), "Fechas");
}

TEST_F(MyCalendars, TheICalendarFileDialogRunsBesideTheProgramsLoop)
{
    const QString path = writeFile(QStringLiteral("Viajes.ics"), myCalICal({"DTSTART:20250418\r\nSUMMARY:Sevilla"}));
    open(familia);
    // Were the dialog run in a loop of its own, this would find it open
    // inside the click; it closes it then, so that the test goes on.
    QThread *thread = QThread::currentThread();
    const int baseLevel = thread->loopLevel();
    int levelInside = -1;
    QTimer::singleShot(0, [&] {
        levelInside = thread->loopLevel();
        if (levelInside > baseLevel)
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                d->reject();
    });
    const auto shownDialog = []() -> QFileDialog * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                return d;
        return nullptr;
    };
    click("BIcal");
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = shownDialog()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return levelInside >= 0; }));
    EXPECT_EQ(levelInside, baseLevel);
    EXPECT_EQ(dialog->windowTitle(), "Selecciona un archivo");
    // The customer picks the file: it is imported as a list of its name.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return listNames().contains("Viajes"); }));
    EXPECT_EQ(lists().last()->LLocs.first()->LDates.size(), 1);
    EXPECT_TRUE(waitFor([&] { return shownDialog() == nullptr; }));
}

QByteArray googleReply(const QString &userid)
{
    return ("<calendars clouduserid=\"" + userid +
            "\" cloudusername=\"Ana%20Garc%C3%ADa\">"
            "<calendar name=\"Cumplea%25C3%25B1os\" id=\"c1\"><events>"
            "<event name=\"%20Ana%20\" id=\"e1\" date=\"45663\"/>"
            "<event name=\"Otra\" id=\"e2\" date=\"46028\"/>"
            "<event name=\"Luis%20%26%20%3CEva%3E%20%22yo%22\" id=\"e3\" date=\"45731\"/>"
            "</events></calendar>"
            "<calendar name=\"Trabajo\" id=\"c2\"><events/></calendar></calendars>")
        .toUtf8();
}

TEST_F(MyCalendars, GoogleCalendarsAreImportedFromTheLaboratorysMirror)
{
    env.server().setFile(QStringLiteral("GetGoogleUserCalendarData.xml"), googleReply(QStringLiteral("g-77")));
    open(familia);
    click("BGoogle");
    EXPECT_EQ(env.lastQuery(QStringLiteral("GetGoogleUserCalendarData")).queryItemValue("USERID"), "GOOGLE_U1");
    EXPECT_EQ(dlg->googleclouduserid, "g-77");
    EXPECT_EQ(comboItems(dlg->CBGoogleCal()), (QStringList{QString::fromUtf8("Cumpleaños"), "Trabajo"}));
    EXPECT_EQ(WindowTestEnvironment::find<TBitmapSpeedButton>(dlg->rootLayout(), "BLogout")->text(),
              QString::fromUtf8("Ana García\nCerrar sesión"));
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("google"));

    // The first event of a month and day wins; names with & < > " stay.
    click("BGoogleOk");
    TWebCalendar *made = lists().last();
    EXPECT_EQ(made->name, QString::fromUtf8("Cumpleaños"));
    EXPECT_EQ(lineTexts(), (QStringList{"6 de Enero|Ana", "15 de Marzo|Luis & <Eva> \"yo\""}));
    EXPECT_TRUE(dlg->CBGoogleCal()->count() == 0);

    // Once more: the clash panel, "Nuevo nombre".
    click("BGoogle");
    click("BGoogleOk");
    click("BOverwriteOk2");
    EXPECT_EQ(lists().last()->name, QString::fromUtf8("Cumpleaños (Nuevo)"));

    // A calendar without events: OK with nothing chosen does nothing.
    click("BGoogle");
    dlg->CBGoogleCal()->setCurrentIndex(-1);
    const qsizetype count = lists().size();
    click("BGoogleOk");
    EXPECT_EQ(lists().size(), count);

    // Refresh and logout failures leave the panel as it was.
    env.server().setFile(QStringLiteral("RefreshGoogleUserCalendarData.xml"), QByteArray());
    click("Brefresh");
    EXPECT_EQ(shownMessage(), "Error al actualizar");
    hideMessage();
    EXPECT_EQ(dlg->CBGoogleCal()->count(), 2);
    env.server().setFile(QStringLiteral("DelGoogleUserData.txt"), "no");
    click("BLogout");
    EXPECT_EQ(shownMessage(), "Error");
    hideMessage();
    EXPECT_TRUE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LGoogleCalendars")->isVisible());
    env.server().setFile(QStringLiteral("DelGoogleUserData.txt"), "ok");
    click("BLogout");
    EXPECT_FALSE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LGoogleCalendars")->isVisible());

    // A reply without the user's Google id.
    env.server().setFile(QStringLiteral("GetGoogleUserCalendarData.xml"), googleReply(QString()));
    EXPECT_EQ(errorOf([&] { dlg->BGoogleClick(); }), "googleclouduserid=\"\"");
    EXPECT_EQ(lists().size(), count);
}

TEST(MyCalendarsLogin, TheLoginEndsOnTheSchemeAndHostItWasSentWith)
{
    const QString https = QStringLiteral("https://lab.example.com/lab/book_isapi.dll");
    const struct
    {
        QString url;
        bool end;
    } cases[] = {
        {"https://lab.example.com/lab/book_isapi.dll/Googlecode?code=4/x&state=GOOGLE_U1", true},
        {"HTTPS://LAB.EXAMPLE.COM/lab/book_isapi.dll/Googlecode?error=access_denied", true},
        {"http://lab.example.com/lab/book_isapi.dll/Googlecode?code=4/x", false},
        {"https://lab.example.com.evil.net/lab/book_isapi.dll/Googlecode", false},
        {"https://evil.net/?https://lab.example.com/lab/book_isapi.dll/Googlecode", false},
        {"https://lab.example.com/lab/book_isapi.dll/other", false},
        {"https://accounts.google.com/o/oauth2/auth?redirect_uri=https://lab.example.com/book_isapi/Googlecode", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cloudLoginAddressMatches(c.url, https, "/Googlecode"), c.end) << c.url.toStdString();
    EXPECT_TRUE(cloudLoginAddressMatches("http://127.0.0.1:8731/lab/book_isapi.dll/Googlecode?code=1",
                                         "http://127.0.0.1:8731/lab/book_isapi.dll", "/Googlecode"));
}

TEST_F(MyCalendars, TheGoogleLoginRunsInTheWebPanel)
{
    WebViewFactoryScope views;
    env.server().setFile(QStringLiteral("GetGoogleUserCalendarData.xml"), QByteArray());
    open(familia);
    click("BGoogle");
    ASSERT_EQ(RecordingWebView::urls.size(), 1);
    const QUrl login(RecordingWebView::urls.first());
    EXPECT_EQ(login.scheme(), "https");
    EXPECT_EQ(login.host(), "accounts.google.com");
    EXPECT_EQ(login.path(), "/o/oauth2/auth");
    const QUrlQuery q(login);
    const QList<QPair<QString, QString>> items = q.queryItems(QUrl::FullyDecoded);
    QStringList keys;
    for (const auto &i : items)
        keys << i.first;
    EXPECT_EQ(keys, (QStringList{"client_id", "response_type", "redirect_uri", "scope", "state"}));
    EXPECT_EQ(q.queryItemValue("client_id", QUrl::FullyDecoded), TWNDMyCalendars::googleClientId());
    EXPECT_EQ(q.queryItemValue("response_type"), "code");
    const QString base = THttpUtil::instance()->getinitBASE_URL();
    EXPECT_EQ(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), base + "/Googlecode");
    EXPECT_EQ(q.queryItemValue("scope", QUrl::FullyDecoded),
              "https://www.googleapis.com/auth/userinfo.profile https://www.googleapis.com/auth/drive "
              "https://picasaweb.google.com/data/ https://www.googleapis.com/auth/calendar.readonly");
    EXPECT_EQ(q.queryItemValue("state"), "GOOGLE_U1");
    auto *web = env.main->findChild<QWidget *>(QStringLiteral("LWeb"));
    ASSERT_TRUE(web && web->isVisible());

    // Another address is not the login's end.
    const int asked = int(env.actions().count("GetGoogleUserCalendarData"));
    dlg->GoogleNavigationEnd(QStringLiteral("https://accounts.google.com/signin"));
    EXPECT_FALSE(dlg->TCloseNavigator()->isActive());

    // Access denied: the panel closes at the timer's tick, nothing asked.
    // The close timer's ticks are the test's to give: the busy state runs
    // events while the server answers, where a real tick would come early.
    const QSignalBlocker heldTicks(dlg->TCloseNavigator());
    const QUrl b(base);
    const QString end = b.scheme() + "://" + b.authority() + b.path() + "/Googlecode";
    dlg->GoogleNavigationEnd(end + "?error=access_denied&state=GOOGLE_U1");
    EXPECT_TRUE(dlg->TCloseNavigator()->isActive());
    EXPECT_EQ(dlg->TCloseNavigator()->interval(), 100);
    EXPECT_EQ(env.actions().count("GetGoogleUserCalendarData"), asked);
    dlg->TCloseNavigatorTimer();
    EXPECT_FALSE(dlg->TCloseNavigator()->isActive());
    EXPECT_FALSE(web->isVisible());

    // A login that went through: the server is asked again, the panel
    // closes at the next tick.
    click("BGoogle");
    ASSERT_TRUE(web->isVisible());
    env.server().setFile(QStringLiteral("GetGoogleUserCalendarData.xml"), googleReply(QStringLiteral("g-77")));
    const int before = int(env.actions().count("GetGoogleUserCalendarData"));
    dlg->GoogleNavigationEnd(end + "?code=4/xyz&state=GOOGLE_U1");
    EXPECT_EQ(env.actions().count("GetGoogleUserCalendarData"), before + 1);
    EXPECT_TRUE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LGoogleCalendars")->isVisible());
    EXPECT_TRUE(dlg->TCloseNavigator()->isActive());
    dlg->TCloseNavigatorTimer();
    EXPECT_FALSE(web->isVisible());
}

TEST_F(MyCalendars, TheServerIsAskedWhileTheLoginPanelIsOpen)
{
    WebViewFactoryScope views;
    qint64 ms = 1000;
    MonotonicHookGuard clock([&ms] { return ms; });
    env.server().setFile(QStringLiteral("GetGoogleUserCalendarData.xml"), QByteArray());
    open(familia);
    click("BGoogle");
    CloudLogin *login = dlg->googleLogin();
    auto *web = env.main->findChild<QWidget *>(QStringLiteral("LWeb"));
    ASSERT_TRUE(web && web->isVisible());
    ASSERT_TRUE(login->TPollServer->isActive());
    EXPECT_EQ(login->TPollServer->interval(), 3000);

    // Not yet linked: asked, nothing shown.
    const auto asked = [this] { return int(env.actions().count("GetGoogleUserCalendarData")); };
    int before = asked();
    ms += 3000;
    login->TPollServerTimer();
    EXPECT_EQ(asked(), before + 1);
    EXPECT_FALSE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LGoogleCalendars")->isVisible());

    // Linked in the browser: the next poll shows the calendars once and the
    // panel closes at the close timer's tick.
    env.server().setFile(QStringLiteral("GetGoogleUserCalendarData.xml"), googleReply(QStringLiteral("g-77")));
    before = asked();
    ms += 3000;
    login->TPollServerTimer();
    EXPECT_EQ(asked(), before + 1);
    EXPECT_TRUE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LGoogleCalendars")->isVisible());
    EXPECT_FALSE(login->TPollServer->isActive());
    EXPECT_TRUE(dlg->TCloseNavigator()->isActive());
    dlg->TCloseNavigatorTimer();
    EXPECT_FALSE(web->isVisible());
    click("BGoogleCancel");

    // Polls end after ten minutes; closing the panel with BWebOk asks once more.
    env.server().setFile(QStringLiteral("GetGoogleUserCalendarData.xml"), QByteArray());
    click("BGoogle");
    ASSERT_TRUE(web->isVisible());
    before = asked();
    ms += CloudLogin::pollLimitMs + 1;
    login->TPollServerTimer();
    EXPECT_EQ(asked(), before);
    EXPECT_FALSE(login->TPollServer->isActive());
    env.server().setFile(QStringLiteral("GetGoogleUserCalendarData.xml"), googleReply(QStringLiteral("g-77")));
    auto *webOk = env.main->findChild<QWidget *>(QStringLiteral("BWebOk"));
    ASSERT_TRUE(webOk && webOk->isVisible());
    WindowTestEnvironment::clickOver(webOk);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked(), before + 1);
    EXPECT_FALSE(web->isVisible());
    EXPECT_TRUE(WindowTestEnvironment::find<QWidget>(dlg->rootLayout(), "LGoogleCalendars")->isVisible());
}

TEST_F(MyCalendars, EventListsGoToTheServerAndComeBackUnchanged)
{
    // Names with the characters of markup travel as they are.
    const QString odd = QStringLiteral("Luis & <Eva> \"yo\"");
    familia->name = odd;
    familia->LLocs.first()->LDates.first()->nom = odd;
    EXPECT_EQ(uploadEventLists(env.main), EventListsUpload::stored);
    // What was sent names them as they are...
    const QString body = QString::fromUtf8(env.lastBody(QStringLiteral("SetCalendars")));
    QXmlStreamReader sent(body);
    QStringList rawNames;
    while (!sent.atEnd())
    {
        sent.readNext();
        if (sent.isStartElement() && (sent.name() == u"cal" || sent.name() == u"date"))
            rawNames << sent.attributes().value(QStringLiteral("name")).toString();
    }
    ASSERT_EQ(rawNames.size(), 4); // Familia, its two dates, Amigos
    EXPECT_EQ(PercentDecode(rawNames[0]), odd);
    EXPECT_EQ(PercentDecode(rawNames[1]), odd);
    // ... and the laboratory's reply with those names reads back the same.
    env.server().setFile(QStringLiteral("GetCalendars.xml"),
                         ("<calendars><calendar santoral=\"0\" name=\"" + rawNames[0] +
                          "\" public=\"0\" id=\"U1-1\" visible=\"-1\" linked=\"0\" linkedto=\"\"><xml>"
                          "<location name=\"MAIN\"><date value=\"45663\" name=\"" + rawNames[1] +
                          "\" allyears=\"-1\" holiday=\"0\"/></location></xml></calendar></calendars>")
                             .toUtf8());
    const QList<TWebCalendar *> back =
        THttpUtil::instance()->GetCalendars(env.session()->storeid, env.session()->userid);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->name, odd);
    ASSERT_FALSE(back[0]->LLocs.isEmpty());
    EXPECT_EQ(back[0]->LLocs.first()->LDates.first()->nom, odd);
    qDeleteAll(back);

    // Another answer: the customer is told; a failed request: logged, offline.
    env.server().setFile(QStringLiteral("SetCalendars.txt"), "error");
    EXPECT_EQ(uploadEventLists(env.main), EventListsUpload::refused);
    EXPECT_EQ(shownMessage(), "Error al actualizar la lista de eventos");
    hideMessage();
    env.forgetServerCache();
    env.server().addRule(QJsonObject{{"action", "SetCalendars"}, {"status", 500}, {"times", 100}});
    EXPECT_EQ(uploadEventLists(env.main), EventListsUpload::failed);
    EXPECT_EQ(env.loggedError(QStringLiteral("SetCalendars:")), std::optional<bool>(true));
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_FALSE(env.busy());
    EXPECT_EQ(lists().size(), 3);
}

} // namespace
