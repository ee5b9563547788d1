// A calendar's typed days kept in a personal list after its save: the list
// made or chosen in the events' question is the project's from then on, in
// the project file on disk and in the copy the laboratory got, whether the
// save came from the save button or on the way out; leaving afterwards asks
// nothing and a second save offers the same events no second list.
#include "panelscenes.h"

#include "placeholderbases.h"
#include "ubasecalendar.h"
#include "ubasememo.h"
#include "ucalendarconfig.h"
#include "udtpcalendar.h"
#include "uprojdata.h"
#include "uwebcalendar.h"
#include "datetime.h"
#include "uwndcalendarprops.h"
#include "uwndiniciorexit.h"
#include "uwndsave.h"
#include "uwndsavecalendar.h"
#include "uwndsaveexit.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>
#include <QXmlStreamReader>
#include <QUrlQuery>

using namespace panelscenes;

namespace {

// The start screen, standing in its place.
class EventsStartStandIn : public PlaceholderStep
{
public:
    EventsStartStandIn()
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};

// A new wall calendar of 2027 that no personal list filled: the session
// holds no list of the customer's.
void eventsPlainCalendar(DesignerEnvironment &env)
{
    calendarOf2027(env);
    TSession *s = env.session();
    env.chooseCover(designertest::makeTemplate("NOCOVER", "1", {}), false);
    s->selectionstapa.template_ = nullptr;
    env.chooseInner(designertest::makeTemplate("MONTHS", "1", designertest::monthPages(300, 400)), nullptr);
    env.useNewProject("CAL", QStringLiteral("Calendario"));
    if (!s->currentproj->caldata)
        s->currentproj->caldata = std::make_unique<Tprojcaldata>();
    s->currentproj->caldata->currentmycalid.clear();
}

// The day clicked on the calendar and the text typed into its box, which
// the day then holds.
void eventsTypeOnDay(TWNDMaquetador *d, TDtpCalendar *c, int day, const QString &text)
{
    ASSERT_NO_FATAL_FAILURE(typeOnDay(d, c, day, text));
    ASSERT_TRUE(c->FindEvent(day) && c->FindEvent(day)->text() == text);
}

// The events' question answered "En una nueva lista" named so, "Guardar".
void eventsKeptInANewList(TWNDMaquetador *d, TWNDSaveCalendar *question, const QString &name)
{
    ASSERT_TRUE(shownInDesigner(d, question)) << "the events' question comes";
    EXPECT_EQ(question->L1()->text(), "Has añadido eventos personales en tu calendario");
    auto *saved = WindowTestEnvironment::find<QLabel>(question->rootLayout(), "Label2");
    ASSERT_TRUE(saved && saved->isVisible());
    EXPECT_EQ(saved->text(), "Proyecto guardado correctamente");
    ASSERT_EQ(question->CBCal()->currentText(), "En una nueva lista");
    click(question->ECalname());
    typeText(question->ECalname(), name);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("newlist"));
    WindowTestEnvironment::clickOver(question->Bok());
    QCoreApplication::processEvents();
}

// The personal list a project file names.
QString eventsListNamedIn(const QByteArray &project)
{
    static const QRegularExpression id(QStringLiteral("\\bMYCALID=\"([^\"]*)\""));
    return id.match(QString::fromUtf8(project)).captured(1);
}

QByteArray eventsBodyOf(const QJsonValue &request)
{
    return QByteArray::fromBase64(request.toObject()[QStringLiteral("body")].toString().toLatin1());
}

// The personal lists the laboratory got last, as sent (the request's body
// or its query).
QString eventsListsSent(DesignerEnvironment &env)
{
    const QJsonArray sent = env.server().requests("SetCalendars");
    if (sent.isEmpty())
        return {};
    const QJsonObject last = sent.last().toObject();
    return QString::fromUtf8(eventsBodyOf(last)) + QLatin1Char(' ') +
           QUrl::fromPercentEncoding(last[QStringLiteral("target")].toString().toUtf8());
}

} // namespace

// "Cena" typed on 10 March of a calendar that no list filled; the save
// button, "En una nueva lista" named "Cenas", "Guardar": the project file
// and the copy the laboratory got name the new list. Leaving right after
// asks nothing; or saved again first, with nothing changed, no question
// comes and no second list is made, and leaving then asks nothing either.
TEST(CalendarEventsList, ANewListChosenAfterTheSaveIsInTheSavedProject)
{
    for (const bool savedAgain : {false, true}) {
        SCOPED_TRACE(savedAgain ? "saved again, then left" : "left right after");
        DesignerEnvironment env;
        eventsPlainCalendar(env);
        auto *start = new EventsStartStandIn;
        setProgramWindow(QStringLiteral("TWNDMain"), start);
        ASSERT_TRUE(env.enterDesigner());
        TWNDMaquetador *d = env.designer;
        TSession *s = env.session();
        Twndscreencontroller *main = wndscreencontroller();
        auto *question = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
        ASSERT_TRUE(question);
        TDtpCalendar *march = monthCalendar(d, 3);
        ASSERT_TRUE(march);
        ASSERT_NO_FATAL_FAILURE(eventsTypeOnDay(d, march, 10, QStringLiteral("Cena")));

        WindowTestEnvironment::clickOver(d->button(QStringLiteral("BSave")));
        auto *nameDialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
        ASSERT_TRUE(nameDialog && shownInDesigner(d, nameDialog));
        WindowTestEnvironment::clickOver(nameDialog->Bok());
        const qsizetype listsBefore = s->Calendar->LCalendars->size();
        ASSERT_NO_FATAL_FAILURE(eventsKeptInANewList(d, question, QStringLiteral("Cenas")));
        EXPECT_FALSE(shownInDesigner(d, question));
        const TWebCalendar *made = s->Calendar->findcal(s->currentproj->caldata->currentmycalid);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->name, "Cenas");
        ASSERT_EQ(s->Calendar->LCalendars->size(), listsBefore + 1);
        const QString madeId = made->id;

        // What the customer keeps: the project file names the list, and so
        // does the copy the laboratory got last; the laboratory has the list.
        const QString file = s->currentproj->filename;
        EXPECT_EQ(eventsListNamedIn(testsupport::readFile(file)), madeId) << "the project file keeps the list";
        const QJsonArray saves = env.server().requests("SaveDoc");
        ASSERT_FALSE(saves.isEmpty());
        EXPECT_EQ(eventsListNamedIn(eventsBodyOf(saves.last())), madeId) << "the laboratory's copy keeps the list";
        EXPECT_TRUE(eventsListsSent(env).contains(QStringLiteral("name=\"Cenas\"")) &&
                    eventsListsSent(env).contains(QStringLiteral("name=\"Cena\"")))
            << eventsListsSent(env).left(400).toStdString();
        const auto setCalendars = env.server().requests("SetCalendars").size();

        if (savedAgain) {
            // Nothing changed: no question, no second list.
            WindowTestEnvironment::clickOver(d->button(QStringLiteral("BSave")));
            ASSERT_TRUE(shownInDesigner(d, nameDialog));
            WindowTestEnvironment::clickOver(nameDialog->Bok());
            EXPECT_FALSE(shownInDesigner(d, question)) << "the same events are not offered again";
            EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
            WindowTestEnvironment::clickOver(WindowTestEnvironment::find<QWidget>(env.message->rootLayout(), "Bok"));
            EXPECT_EQ(s->Calendar->LCalendars->size(), listsBefore + 1) << "no second list";
            EXPECT_EQ(env.server().requests("SetCalendars").size(), setCalendars);
            EXPECT_EQ(eventsListNamedIn(testsupport::readFile(file)), madeId);
        }

        // "←", "Volver al inicio": nothing to save, the start screen follows.
        TWNDSaveExit *saveExit = leaveForTheStart(main);
        ASSERT_TRUE(saveExit);
        EXPECT_FALSE(saveExit->rootLayout()->isVisible()) << "¿Quieres guardar los cambios antes de salir?";
        if (saveExit->rootLayout()->isVisible())
            WindowTestEnvironment::clickOver(saveExit->BNoSave());
        EXPECT_TRUE(waitFor([&] { return main->currentform == start; })) << "the session ends";
        EXPECT_EQ(eventsListNamedIn(testsupport::readFile(file)), madeId) << "the project file keeps the list";
    }
}

// "Cena" typed, then "←", "Volver al inicio", "Aceptar" to save on the way
// out, the events' question answered "En una nueva lista" named "Cenas":
// the start screen follows and the project file, as the laboratory's copy,
// names the list the laboratory got.
TEST(CalendarEventsList, TheWayOutSaveKeepsTheNewListChosen)
{
    DesignerEnvironment env;
    eventsPlainCalendar(env);
    EventsStartStandIn *start = new EventsStartStandIn;
    setProgramWindow(QStringLiteral("TWNDMain"), start);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    const QString file = env.session()->currentproj->filename;
    auto *question = programWindowAs<TWNDSaveCalendar>(QStringLiteral("TWNDSaveCalendar"));
    ASSERT_TRUE(question);
    TDtpCalendar *march = monthCalendar(d, 3);
    ASSERT_TRUE(march);
    ASSERT_NO_FATAL_FAILURE(eventsTypeOnDay(d, march, 10, QStringLiteral("Cena")));

    TWNDSaveExit *saveExit = leaveForTheStart(main);
    ASSERT_TRUE(saveExit && saveExit->BSave()->isVisible()) << "¿Quieres guardar los cambios antes de salir?";
    WindowTestEnvironment::clickOver(saveExit->BSave());
    ASSERT_NO_FATAL_FAILURE(eventsKeptInANewList(d, question, QStringLiteral("Cenas")));
    ASSERT_TRUE(waitFor([&] { return main->currentform == start; })) << "the start screen follows";

    const QString chosen = eventsListNamedIn(testsupport::readFile(file));
    EXPECT_FALSE(chosen.isEmpty()) << "the project file keeps the list chosen";
    const QJsonArray saves = env.server().requests("SaveDoc");
    ASSERT_FALSE(saves.isEmpty());
    EXPECT_EQ(eventsListNamedIn(eventsBodyOf(saves.last())), chosen) << "the laboratory's copy keeps it";
    const QString lists = eventsListsSent(env);
    EXPECT_TRUE(lists.contains(QStringLiteral("name=\"Cenas\"")) && lists.contains(QStringLiteral("name=\"Cena\"")))
        << lists.left(400).toStdString();
}

namespace {

// The days of the saved calendar of that month: by day, its text and the
// lines its cell draws, as "text / drawn".
QMap<int, QString> eventsSavedDays(const QByteArray &project, int month)
{
    QMap<int, QString> out;
    QXmlStreamReader in(project);
    bool inMonth = false, inRender = false, inText = false;
    int day = 0;
    QString text;
    QStringList lines;
    while (!in.atEnd()) {
        in.readNext();
        if (in.isStartElement()) {
            const auto name = in.name();
            if (name == QLatin1String("TbaseCalendar"))
                inMonth = in.attributes().value(QLatin1String("month")).toInt() == month;
            else if (!inMonth)
                continue;
            else if (name == QLatin1String("calevent")) {
                day = in.attributes().value(QLatin1String("day")).toInt();
                text.clear();
                lines.clear();
            } else if (name == QLatin1String("render"))
                inRender = true;
            else if (name == QLatin1String("text") && !inRender)
                text = QUrl::fromPercentEncoding(in.readElementText().toUtf8());
            else if (name == QLatin1String("text"))
                inText = true;
            else if (name == QLatin1String("line") && inText)
                lines << QUrl::fromPercentEncoding(in.readElementText().toUtf8()).trimmed();
        } else if (in.isEndElement()) {
            const auto name = in.name();
            if (name == QLatin1String("TbaseCalendar")) {
                if (inMonth)
                    break;
            } else if (inMonth && name == QLatin1String("text") && inRender) {
                inText = false;
            } else if (inMonth && name == QLatin1String("render")) {
                inRender = false;
            } else if (inMonth && name == QLatin1String("calevent") && day) {
                out[day] = text + QStringLiteral(" / ") + lines.join(QLatin1Char(' '));
                day = 0;
            }
        }
    }
    return out;
}

// The days with something, as "day: what", in day order.
std::string eventsDaysText(const QMap<int, QString> &days, const QString &nothing)
{
    QStringList out;
    for (auto d = days.cbegin(); d != days.cend(); ++d)
        if (d.value() != nothing)
            out << QStringLiteral("%1: %2").arg(d.key()).arg(d.value());
    return out.join(QStringLiteral(" | ")).toStdString();
}

} // namespace

// A list's events lie on their days: "Reyes" on 6 January and a birthday on
// 29 January, filled into the calendar from the list the project names, are
// drawn under those days' cells and no others, and the saved project keeps
// each on its day, as its text and as the lines its cell draws.
TEST(CalendarEventsList, AListsEventsLieOnTheirDaysOnThePageAndInTheSavedProject)
{
    DesignerEnvironment env;
    eventsPlainCalendar(env);
    TSession *s = env.session();
    auto *familia = new TWebCalendar;
    familia->name = QStringLiteral("Familia");
    familia->tagbool = true;
    TWebCalendarLocation *loc = familia->addlocation(QStringLiteral("MAIN"));
    loc->adddate(QStringLiteral("Reyes"), EncodeDate(2020, 1, 6))->allyears = true;
    loc->adddate(QStringLiteral("Cumple de Ana"), EncodeDate(2020, 1, 29))->allyears = true;
    s->Calendar->LCalendars->append(familia);
    const auto freeList = qScopeGuard([s, familia] {
        if (s->Calendar && s->Calendar->LCalendars)
            s->Calendar->LCalendars->removeOne(familia);
        delete familia;
    });
    s->currentproj->caldata->currentmycalid = familia->id;
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpCalendar *january = monthCalendar(d, 1);
    ASSERT_TRUE(january);
    select(d, january);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("january"));

    EXPECT_EQ(eventsDaysText(january->drawnDayTexts(), QString()), "6: Reyes | 29: Cumple de Ana")
        << "January's cells draw these texts";

    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BSave")));
    auto *nameDialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(nameDialog && shownInDesigner(d, nameDialog));
    WindowTestEnvironment::clickOver(nameDialog->Bok());
    EXPECT_EQ(env.shownMessage(), "Proyecto guardado correctamente");
    EXPECT_EQ(eventsDaysText(eventsSavedDays(testsupport::readFile(s->currentproj->filename), 1),
                             QStringLiteral(" / ")),
              "6: Reyes / Reyes | 29: Cumple de Ana / Cumple de Ana")
        << "the saved January's days: text / drawn";
}
