/*
 * Drives the designer through the shown main window, so that the panels' tests exercise focus,
 * selection and undo as real input does. A scene starts with openPanels, which prepares the
 * project on disk and only then enters the designer. Objects are looked up by the id in their
 * model data, brought onto the current page and clicked at coordinates mapped from the scene to
 * the main window. Keys go to the window and reach whatever holds the focus, so a box has to be
 * clicked before anything is typed. Most helpers finish by processing pending events, so the
 * caller reads a settled state.
 */
#include "windowtest.h"
#include "panelscenes.h"

#include "designerscenes.h"
#include "ucalendarconfig.h"
#include "uwndcalendarprops.h"
#include "uwndiniciorexit.h"
#include "uwndsaveexit.h"
#include "windowregistry.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QWindow>

namespace panelscenes {

TWNDMaquetador *openPanels(DesignerEnvironment &env, int firstLastSimple, const std::function<void(QByteArray &)> &edit)
{
    designertest::plainBook(env, firstLastSimple, 20);
    env.useSavedProject(QStringLiteral("panels"), QStringLiteral("PANELS"));
    if (edit) {
        // The edit works on the saved file and has to be finished before enterDesigner reads it;
        // the end of this block closes the file and flushes what was written.
        QFile f(env.projectFile(QStringLiteral("PANELS")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        edit(text);
        // Emptied on opening, so an edit that shortens the text leaves no tail of the old one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    EXPECT_TRUE(env.enterDesigner());
    Twndscreencontroller *main = wndscreencontroller();
    main->activateWindow();
    // Typed keys need a focused control, and Qt gives the focus only within an active window.
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    return env.designer;
}

TDtpPage *pageById(TdtpDocument *doc, const QString &id)
{
    for (int i = 0; i < doc->PageCount(); ++i)
        if (doc->GetPage(i)->xmldata()->id == id)
            return doc->GetPage(i);
    return nullptr;
}

TDtpShape *shapeById(TdtpDocument *doc, const QString &id)
{
    // Ordinary objects of a page are tried before its spine and backgrounds, and the first match
    // in page order wins.
    for (int i = 0; i < doc->PageCount(); ++i) {
        TDtpPage *p = doc->GetPage(i);
        // The ids the file gives stay in the model; the page objects get
        // ids of their own when they are built.
        for (TDtpShape *s : p->GetDtpShapes())
            if (s->xmldata()->id == id)
                return s;
        // These three are looked up apart from the page's list, and any of them may be null.
        for (TDtpShape *b : {static_cast<TDtpShape *>(p->llom()), static_cast<TDtpShape *>(p->backgroundL()),
                             static_cast<TDtpShape *>(p->backgroundR())})
            if (b && b->xmldata()->id == id)
                return b;
    }
    return nullptr;
}

void select(TWNDMaquetador *d, TDtpShape *s)
{
    // The object has to be on the current page before its place in the view means anything; the
    // events are processed so that the click maps against the new page.
    if (d->doc->currentpage() != s->page()) {
        d->MoveToPage(s->page());
        d->PageIndexChanged();
        QCoreApplication::processEvents();
    }
    clickObject(d, s);
}

void clickObject(TWNDMaquetador *d, TDtpShape *s)
{
    DesignerViewport *view = d->IViewPortBack();
    TBaseFMXDtp *c = s->control();
    // The control's own centre, so 200 by 100 gives the point 100, 50. An object lying over that
    // point would take the click instead.
    const QPointF local(c->Width() / 2, c->Height() / 2);
    const QPoint inView = view->mapFromScene(c->mapToScene(local));
    QWidget *main = view->window();
    // mapFromScene answers in the viewport's coordinates, so the mapping to the window starts at
    // the viewport and not at the view around it.
    const QPoint at = view->viewport()->mapTo(main, inView);
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

void reveal(QWidget *control)
{
    // Climbs through every ancestor, so nested scroll areas are scrolled from the inner to the
    // outer one. A control outside any scroll area is left where it is.
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(control);
            QCoreApplication::processEvents();
        }
}

void click(QWidget *control)
{
    reveal(control);
    WindowTestEnvironment::clickOver(control);
    QCoreApplication::processEvents();
}

void typeInto(QWidget *box, const QString &text)
{
    click(box);
    QWindow *w = box->window()->windowHandle();
    // Selecting everything lets the first typed character replace the old text. With an empty text
    // no key follows, and the old content stays, selected.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    typeText(box, text);
}

void typeText(QWidget *control, const QString &text)
{
    QWindow *w = control->window()->windowHandle();
    for (const QChar c : text) {
        // Zero for a character outside Latin-1, which then falls in neither letter range.
        const char latin = c.toLatin1();
        // '7' gives Key_0 + 7, and both 'c' and 'C' give Key_A + 2. The character itself travels
        // as the event's text, which keeps its case without a Shift and still carries a character
        // whose key is unknown.
        const Qt::Key k = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue())
                          : (latin >= 'a' && latin <= 'z') ? Qt::Key(Qt::Key_A + (latin - 'a'))
                          : (latin >= 'A' && latin <= 'Z') ? Qt::Key(Qt::Key_A + (latin - 'A'))
                          : c == QLatin1Char(' ')            ? Qt::Key_Space
                          : c == QLatin1Char('.')            ? Qt::Key_Period
                          : c == QLatin1Char(',')            ? Qt::Key_Comma
                          : c == QLatin1Char('-')            ? Qt::Key_Minus
                                                             : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, w, k, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, k, QString(c), Qt::NoModifier);
    }
    QCoreApplication::processEvents();
}

void key(QWidget *control, Qt::Key k)
{
    QTest::keyClick(control->window()->windowHandle(), k);
    QCoreApplication::processEvents();
}

void leave(TWNDMaquetador *d)
{
    d->IViewPortBack()->setFocus();
    QCoreApplication::processEvents();
}

void expectHint(TBitmapSpeedButton *b, const QString &hint)
{
    SCOPED_TRACE(b->objectName().toStdString());
    Twndscreencontroller *main = wndscreencontroller();
    auto *label = WindowTestEnvironment::find<QLabel>(main, QStringLiteral("THint"));
    auto *panel = WindowTestEnvironment::find(main, QStringLiteral("PHint"));
    reveal(b);
    // An ASSERT returns from this helper only; the calling test goes on with the failure recorded.
    ASSERT_TRUE(b->OnMouseEnter);
    b->OnMouseEnter(b);
    main->TimerHintTimer();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(label->text(), hint);
    b->OnMouseLeave(b);
    EXPECT_FALSE(panel->isVisible());
}

int undos(TWNDMaquetador *d)
{
    return d->doc->UndosCount();
}

void undo(TWNDMaquetador *d)
{
    // The newest entry is the last: with three entries, index 2. At least one has to exist.
    d->doc->MoveToUndo(d->doc->GetUndo(d->doc->UndosCount() - 1), true);
    QCoreApplication::processEvents();
}

void calendarOf2027(DesignerEnvironment &env)
{
    env.product(2);
    env.theme();
    TSession *s = env.session();
    s->Calendar->firstyear = 2027;
    s->Calendar->firstmonth = 1;
    s->Calendar->lastyear = 2027;
    s->Calendar->lastmonth = 12;
    // Only an unset value is filled, so lists already there are kept.
    if (!s->Calendar->LCalendars)
        s->Calendar->LCalendars.emplace();
}

// The calendar object of that month.
TDtpCalendar *monthCalendar(TWNDMaquetador *d, int month)
{
    for (int i = 0; i < d->doc->PageCount(); ++i)
        for (TDtpShape *sh : d->doc->GetPage(i)->GetDtpShapes())
            if (auto *c = dynamic_cast<TDtpCalendar *>(sh); c && c->GetCalendarXmlData()->fmes == month)
                return c;
    return nullptr;
}

// A click on the shown window over that day of the calendar.
void clickDay(TWNDMaquetador *d, TDtpCalendar *c, int day)
{
    TBaseFMXDtp *control = c->control();
    // Scans the calendar from the top left in steps of 3 and stops at the first point that
    // DayAtPoint assigns to the day. For a cell starting at x = 51 the first hit is 53 and the
    // click falls on 57, clear of the edge.
    for (qreal y = 2; y < control->Height(); y += 3)
        for (qreal x = 2; x < control->Width(); x += 3)
            if (c->DayAtPoint(float(x), float(y)) == day) {
                DesignerViewport *view = d->IViewPortBack();
                // The middle of the day's cell, found from its first point.
                const QPoint inView = view->mapFromScene(control->mapToScene(QPointF(x + 4, y + 4)));
                QWidget *main = view->window();
                QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, view->viewport()->mapTo(main, inView));
                QCoreApplication::processEvents();
                return;
            }
    ADD_FAILURE() << "day " << day << " not shown";
}

// The customer's text on a day of a calendar: the day clicked, its text
// box clicked, all of it selected and replaced by the text (none: cleared).
void typeOnDay(TWNDMaquetador *d, TDtpCalendar *c, int day, const QString &text)
{
    select(d, c);
    clickDay(d, c, day);
    // Stops before any key is sent if the click chose another day, whose text would otherwise be
    // overwritten.
    ASSERT_EQ(c->currentday(), day);
    QWidget *box = d->wndcalendarprops->EEvent();
    click(box);
    QTest::keyClick(box->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    // An empty text would send no key at all and leave the selected text standing, so Backspace
    // deletes it.
    if (text.isEmpty())
        key(box, Qt::Key_Backspace);
    else
        typeText(box, text);
    QCoreApplication::processEvents();
}

TWNDSaveExit *leaveForTheStart(Twndscreencontroller *main)
{
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    WindowTestEnvironment::clickOver(main->BPrior());
    // The button's visibility is tested too, since finding the window doesn't prove that it is
    // shown.
    if (!exitDialog || !exitDialog->BInici()->isVisible()) {
        ADD_FAILURE() << "\"Volver al inicio\" is not shown after \"←\"";
        return nullptr;
    }
    WindowTestEnvironment::clickOver(exitDialog->BInici());
    return programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
}

// The dialog shown in the designer's overlay.
bool shownInDesigner(TWNDMaquetador *d, TWNDDialog *dialog)
{
    QWidget *root = dialog->rootLayout();
    // A visible overlay isn't enough, as it may hold another dialog: this one's root has to exist,
    // sit directly in LWND2 and be visible itself.
    return d->LWND()->isVisible() && root && root->parent() == d->LWND2() && root->isVisible();
}

} // namespace panelscenes

// Every window test of this folder fails on a layout fault of a state it shows.
static const WindowTestEnvironment::StrictLayout strictLayoutOfThisFolder;
