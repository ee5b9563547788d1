// The main window: its creation, the busy state and progress, the message
// panel, the first step, translation, fonts and icon, and the staged
// shutdown.
#include "windowtest.h"

#include "busyindicator.h"
#include "layoutcheck.h"
#include "picturesettings.h"
#include "programwindows.h"
#include "startup.h"
#include "udtpdocument.h"
#include "ubitmapspeedbutton.h"
#include "usettings.h"
#include "uwndmain.h"
#include "uwndwaituploads.h"
#include "uwndxat.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A step whose AppTerminate answers as told and keeps the callback.
class ClosingStep : public TBookForm
{
    Q_OBJECT
public:
    // The tests drive this step through its three overrides and set its public fields directly. It
    // builds nothing but the child named ScaleRoot, as InputStep below also does before it goes to
    // ChangeStep.
    ClosingStep()
    {
        auto *root = new QWidget(this);
        root->setObjectName(QStringLiteral("ScaleRoot"));
    }
    // The callback is kept whatever the answer is, so a test can refuse the close first and call
    // the callback later, as a real step does once its own prompt is settled. With the default
    // answer of true the step does not hold the close up.
    bool AppTerminate(TNotifyEvent OnCanTerminate) override
    {
        kept = std::move(OnCanTerminate);
        return answer;
    }
    // Key and KeyChar come by reference and a step can clear them to use a key up; this one leaves
    // both as they are and just records them.
    void OnKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers) override
    {
        keys << Key;
        chars << KeyChar;
    }
    void OnMouseUp() override { ++mouseUps; }

    bool answer = true;
    // Empty until AppTerminate has run, so a test has to check it before calling it.
    TNotifyEvent kept;
    QList<int> keys;
    QList<QChar> chars;
    int mouseUps = 0;
};

// Runs the shutdown from the session's end to the window's destruction.
void finishShutdown(Twndscreencontroller *main)
{
    // The window is gone when this returns: callers must not touch the pointer they passed in any
    // more.
    WindowTestEnvironment::finishShutdown(main);
}

// Asks first whether a session exists, because it is also used while the shutdown is ending the
// session; without one the log reads as empty. The error flag that GetLog hands back is dropped,
// so tests that need it call GetLog themselves.
QString logOf()
{
    bool error = false;
    return TSession::InstanceIsNull() ? QString() : TSession::instance()->GetLog(error);
}

} // namespace

TEST(MainWindow, CreationHidesThePanelsAndSetsCaptionThumbSideAndIndicator)
{
    WindowTestEnvironment env;
    // Stands before the window is made, since creating the window sets the thumb side from the
    // width of the primary screen.
    ThumbSideGuard thumbs(512);
    Twndscreencontroller *w = env.mainWindow();
    EXPECT_EQ(w->windowTitle(), bookConfig().SUBSTORE_NAME);
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    EXPECT_EQ(ThumbSide(), thumbSideForScreenWidth(screenWidth));
    // The window has not been shown yet, so isVisible() would be false for every child and prove
    // nothing. isHidden() tells which widgets were hidden themselves.
    for (const char *name : {"LWeb", "LAdminTools", "Layout1", "LDummy", "LHiddens", "PHint", "MLog", "Mprice",
                             "PMessage", "BHelpUrl", "BPriceUrl", "Ibarcode"})
        EXPECT_TRUE(env.find(w, QString::fromLatin1(name))->isHidden()) << name;
    QWidget *off = env.find(w, QStringLiteral("LayOffScreen"));
    // The widget covers x from -801 to -2 (-801 + 800 - 1), so it lies wholly to the left of its
    // parent's visible area, with one column to spare.
    EXPECT_EQ(off->geometry(), QRect(-801, 0, 800, 800));
    BusyIndicator *ani = w->AniIndicator1();
    EXPECT_EQ(ani->parent(), w);
    EXPECT_EQ(ani->size(), QSize(72, 72)); // width doubled, square
    EXPECT_EQ(w->PMessage()->parent(), w->ScaleRootL());
    EXPECT_TRUE(programWindowAs<TWNDWaitUploads>(QStringLiteral("TWNDWaitUploads")));
    // The session came first, so the server client keeps its cache in the data folder.
    EXPECT_FALSE(TSession::InstanceIsNull());
    EXPECT_EQ(THttpUtil::instance()->CacheDir(), TSession::GetAppDir() + QStringLiteral("CACHE/"));
    ASSERT_TRUE(THttpUtil::instance()->FOnHttpWaitResponse);
    EXPECT_EQ(w->Bok()->property("StyleLookup").toString(), QStringLiteral("buttonstyle"));
    EXPECT_EQ(w->PMessage()->property("StyleLookup").toString(), QStringLiteral("panelstyle"));
    EXPECT_TRUE(IsFormReady(w));
    // The timers exist after creation but stand still; showing the window is what starts Tinit, as
    // the first step's test checks.
    for (const char *t : {"Tinit", "TClose", "TimerHint", "TCapture", "TSendError"})
        EXPECT_FALSE(env.find<QTimer>(w, QString::fromLatin1(t))->isActive()) << t;
    EXPECT_EQ(w->Tinit->interval(), 100);
    EXPECT_EQ(w->TClose->interval(), 1000);
    EXPECT_EQ(w->TimerHintHide->interval(), 3000);
}

// The mark "(SM)" depends on the argument right after the program name and on its exact spelling:
// "/safe" in small letters does not count, nor does "/SAFE" one place further on. The last case
// has no argument at that place at all, which must be harmless.
TEST(MainWindow, VersionLabelMarksSafeModeAndHasNoRendererSuffix)
{
    const struct
    {
        QStringList args;
        const char *label;
    } cases[] = {{{"photobook", "/SAFE"}, "Versión del software: (SM) 1.2.3"},
                 {{"photobook", "/safe"}, "Versión del software: 1.2.3"},
                 {{"photobook", "x", "/SAFE"}, "Versión del software: 1.2.3"},
                 {{"photobook"}, "Versión del software: 1.2.3"}};
    for (const auto &c : cases)
        EXPECT_EQ(versionLabelText(c.args, QStringLiteral("1.2.3")), QString::fromUtf8(c.label));
    WindowTestEnvironment env;
    // The expected text is worked out from this process's own arguments, so the check holds
    // however the test program was started.
    EXPECT_EQ(env.mainWindow()->TVersion()->text(), versionLabelText(QCoreApplication::arguments(), GetAppVersion()));
}

TEST(MainWindow, FirstStepIsTheStartScreenOnceTinitRan)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.mainWindow();
    w->show();
    auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->scaleRoot()->parent(), w->ScaleRootL());
    EXPECT_TRUE(w->LDummy()->isVisible()); // busy until the first step runs
    EXPECT_TRUE(w->Tinit->isActive());
    EXPECT_EQ(w->currentform, nullptr);
    // Calling the timer's handler directly saves the wait. The handler has to stop Tinit itself,
    // or the timer would fire again and begin the first step a second time.
    w->TinitTimer();
    EXPECT_FALSE(w->Tinit->isActive());
    EXPECT_EQ(w->currentform, start);
    EXPECT_FALSE(w->LDummy()->isVisible());
    // A maximised or full-screen window does not reliably take the size it is given, so the state
    // goes back to normal before the resize for the picture.
    w->setWindowState(Qt::WindowNoState);
    w->resize(1200, 687);
    WindowTestEnvironment::screenshot(w, QStringLiteral("startscreen"));
}

// Shown, the window comes on the screen in its busy state and the first
// step follows at once: Tinit's wait is only the latest moment for it.
TEST(MainWindow, FirstStepFollowsTheWindowOnScreenWithItsBusyIndicator)
{
    // Paints of the busy indicator while the first step has not begun.
    struct PaintWatch : QObject
    {
        // Has to be set before the filter is installed, because eventFilter reads it without a
        // check.
        Twndscreencontroller *main = nullptr;
        int paintsBeforeStep = 0;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            // A running Tinit stands for "the first step has not begun", since beginning the step
            // stops that timer. Paints that come later are therefore not counted.
            if (e->type() == QEvent::Paint && o == main->AniIndicator1() && main->Tinit->isActive())
                ++paintsBeforeStep;
            // False lets the event go on to the indicator; true would swallow the very paint that
            // is being watched for.
            return false;
        }
    } watch;
    // Declared after watch and so destroyed before it: the window and its indicator are gone
    // before the filter object is.
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.mainWindow();
    watch.main = w;
    w->AniIndicator1()->installEventFilter(&watch);
    // A day is 86,400,000 ms, which fits the timer's int. The test's wait would run out long
    // before that, so if a step begins, something other than this timer began it.
    w->Tinit->setInterval(24 * 3600 * 1000); // it must not be what starts the step
    w->show();
    ASSERT_TRUE(waitFor([&] { return w->currentform != nullptr; }));
    w->AniIndicator1()->removeEventFilter(&watch);
    EXPECT_GT(watch.paintsBeforeStep, 0) << "the busy indicator was on the screen before the step began";
    EXPECT_EQ(w->currentform, programWindowAs<TWNDMain>(QStringLiteral("TWNDMain")));
    EXPECT_FALSE(w->Tinit->isActive());
    EXPECT_FALSE(w->LDummy()->isVisible());
}

TEST(MainWindow, ProgressAndIndicatorTurnAtMostEvery500MsUnlessForced)
{
    WindowTestEnvironment env;
    qint64 now = 10000;
    // The clock reads the local variable by reference, so time moves when the test adds to it and
    // at no other moment. The limit of 500 ms can then be hit to the millisecond, however slow the
    // machine is.
    MonotonicHookGuard clock([&] { return now; });
    Twndscreencontroller *w = env.shownMainWindow();
    BusyIndicator *ani = w->AniIndicator1();
    // The start screen's first Init turned it while it asked the server.
    ani->SetRotationAngle(0);

    // Even a forced step leaves the angle alone while the indicator is hidden, so the table below
    // starts from 0.
    w->AniWaitStep(true);
    EXPECT_EQ(ani->RotationAngle(), 0) << "hidden: never turns";
    w->AniWaitStart();
    // Each turn adds 20 degrees. At 10000 and at 10500 the unforced step does nothing, since
    // exactly 500 ms is not yet enough; at 10501 it turns to 20. Ten milliseconds later
    // HttpWorkStep is held back again. The wait, start and end steps and the forced progress then
    // turn at each call although the clock stands still, and the last, unforced progress does not.
    const struct
    {
        qint64 advance;
        std::function<void()> call;
        double angle;
    } steps[] = {
        {0, [&] { w->AniWaitStep(false); }, 0},
        {500, [&] { w->AniWaitStep(false); }, 0},
        {1, [&] { w->AniWaitStep(false); }, 20},
        {10, [&] { w->HttpWorkStep(nullptr, 50); }, 20},
        {0, [&] { w->HttpWaitStep(nullptr); }, 40},
        {0, [&] { w->HttpStartStep(nullptr); }, 60},
        {0, [&] { w->HttpEndStep(nullptr); }, 80},
        {0, [&] { w->progress(0.5f, true); }, 100},
        {0, [&] { w->progress(0, false); }, 100},
    };
    int i = 0;
    for (const auto &s : steps) {
        // The clock is moved before the call, so each advance is the time since the row above it.
        now += s.advance;
        s.call();
        EXPECT_EQ(ani->RotationAngle(), s.angle) << "step " << i++;
    }
    EXPECT_FALSE(w->PB()->isVisible()); // 0 hides the bar
    // The clock has not moved, so the indicator is still held back, yet the bar has to appear: the
    // limit on turning does not apply to the bar.
    w->progress(0.5f, false);
    EXPECT_TRUE(w->PB()->isVisible());
    WindowTestEnvironment::screenshot(w, QStringLiteral("busy"));
    // The bar still stands at one half here; the end of the busy state has to hide it without
    // another call to progress.
    w->AniWaitStop();
    EXPECT_FALSE(w->PB()->isVisible());
    EXPECT_FALSE(ani->isVisible());
}

TEST(MainWindow, WhileBusyAClickReachesNothingBelow)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    int clicks = 0;
    w->Blogin()->OnClick = [&](TObject *) { ++clicks; };
    // Taken in the window's coordinates, so the same spot can be looked up both while the busy
    // layer covers the button and after it has gone.
    const QPoint at = w->Blogin()->mapTo(w, QPoint(5, 5));
    w->AniWaitStart();
    // QTest sends a click to the widget it is given, whatever lies on top of it. Asking the window
    // which child is at the spot finds the one a real click would reach; a click sent to the
    // button itself would pass the cover by.
    QWidget *under = w->childAt(at);
    EXPECT_EQ(under, w->LDummy());
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(w, at));
    EXPECT_EQ(clicks, 0);
    w->AniWaitStop();
    // The point is now in the coordinates of the widget found, and it is the same spot as before
    // if that widget is the button.
    QTest::mouseClick(w->childAt(at), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
}

TEST(MainWindow, MessagePanelCentresItsButtonsAndOpensThePath)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    const int pw = w->PMessage()->width();
    w->AniWaitStart();
    w->showmessage(QStringLiteral("Proyecto guardado"));
    EXPECT_FALSE(w->LDummy()->isVisible()); // a message ends the busy state
    EXPECT_TRUE(w->PMessage()->isVisible());
    EXPECT_FALSE(w->Pmessagepath()->isVisible());
    // Alone, the button stands in the middle of the panel: in a panel 400 wide, a button 100 wide
    // starts at 150.
    EXPECT_EQ(w->Bok()->x(), (pw - w->Bok()->width()) / 2);
    const QRect alone = w->Bok()->geometry();
    WindowTestEnvironment::screenshot(w, QStringLiteral("message"));

    // An empty path has to give the same layout as a plain message, so the button's rectangle is
    // compared with the one saved above.
    w->showmessageEx(QStringLiteral("Sin ruta"), QString());
    EXPECT_EQ(w->Bok()->geometry(), alone);
    EXPECT_FALSE(w->Pmessagepath()->isVisible());

    const QString folder = env.home.path();
    w->showmessageEx(QStringLiteral("Exportado"), folder);
    EXPECT_TRUE(w->Pmessagepath()->isVisible());
    // With a path, each button is centred in its own half of the panel, the path button on the
    // left. With the same 400 and 100, this one starts at 200 + 50 = 250 and the other at 50. The
    // halves are whole-number divisions, so the order of the terms matters for odd widths.
    EXPECT_EQ(w->Bok()->x(), pw / 2 + (pw / 2 - w->Bok()->width()) / 2);
    EXPECT_EQ(w->Pmessagepath()->x(), (pw / 2 - w->Pmessagepath()->width()) / 2);
    WindowTestEnvironment::screenshot(w, QStringLiteral("messagepath"));
    QTest::mouseClick(w->Pmessagepath(), Qt::LeftButton, {}, QPoint(5, 5));
    // An assertion that ends the test, because the next line reads the first entry.
    ASSERT_EQ(env.opened.size(), 1);
    EXPECT_EQ(env.opened[0], QUrl::fromLocalFile(folder));
    QTest::mouseClick(w->Bok(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(w->PMessage()->isVisible());
}

TEST(MainWindow, TheApplicationsExceptionHandlerLogsAndShows)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    w->AniWaitStart();
    // The handler is called as a plain function with nothing thrown. The road of an exception that
    // really escapes a handler has its own test further down.
    w->AppException(w, Exception(QStringLiteral("Admin Error Message Test")));
    EXPECT_FALSE(w->LDummy()->isVisible());
    EXPECT_EQ(w->LMessage()->text(), QStringLiteral("Admin Error Message Test"));
    bool error = false;
    EXPECT_TRUE(TSession::instance()->GetLog(error).contains(QStringLiteral("App exception:Admin Error Message Test")));
    // GetLog reports through its argument whether the log holds an error entry. Such an entry
    // makes the log go to the server when the session ends, even if nobody asked for it.
    EXPECT_TRUE(error);
}

TEST(MainWindow, ServicesForTheSteps)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    // With no project the login button is enabled whatever the step number is. With a new one it
    // is enabled at step 0 but no longer at step 1, and with an opened one it is disabled at step
    // 0 already.
    const struct
    {
        Tprogresstype pt;
        int pas;
        bool enabled;
    } progress[] = {{pt_none, 3, true}, {pt_new, 0, true}, {pt_new, 1, false}, {pt_open, 0, false}};
    for (const auto &p : progress) {
        w->setprogress(p.pt, p.pas);
        EXPECT_EQ(w->Blogin()->Enabled(), p.enabled) << p.pt << " " << p.pas;
    }
    QWidget top1, top2;
    w->SetTop(&top1);
    w->SetTop(&top2);
    EXPECT_EQ(top2.parent(), w->RTop());
    // The earlier bar is hidden and not deleted: it still belongs to whoever made it, and here it
    // even lives on the stack.
    EXPECT_TRUE(top1.isHidden());
    EXPECT_EQ(top2.geometry(), w->RTop()->rect());
    // Qt parents delete their children, which must not happen to objects on the stack, so both
    // bars leave the window while they are still alive.
    top1.setParent(nullptr);
    top2.setParent(nullptr);

    QLabel label;
    w->SetDesc(&label, QStringLiteral("Elige el producto"));
    EXPECT_EQ(label.font().pixelSize(), 15);
    int x = -1, y = -1;
    w->GetAbsolutePos(w->PMessage(), x, y);
    // The panel hangs directly on the scale root, so its absolute position is expected to equal
    // its plain pos(). The outputs start at -1 so that they do not hold a plausible value
    // beforehand.
    EXPECT_EQ(QPoint(x, y), w->PMessage()->pos());

    auto *step = new ClosingStep;
    ChangeStep(w->currentform, step, false);
    // The key goes to the native window handle and not to a widget, so it takes the main window's
    // routing before it reaches the step.
    QTest::keyClick(w->windowHandle(), Qt::Key_A);
    EXPECT_EQ(step->keys, QList<int>({Qt::Key_A}));
    WindowTestEnvironment::clickOver(w->RTop());
    QCoreApplication::processEvents();
    EXPECT_EQ(step->mouseUps, 1);
    delete step;
}

TEST(MainWindow, TheTopBarsProductLineWrapsWholeAtEveryWidth)
{
    // At some widths a wrapped line ends within the pixels the plain text
    // layout keeps for its caret: no width may leave the line a sideways
    // scroll range.
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    auto *bar = new QWidget;
    auto *line = new QPlainTextEdit(bar);
    line->setObjectName(QStringLiteral("LCurrent"));
    line->setReadOnly(true);
    line->setFrameShape(QFrame::NoFrame);
    QFont bold = line->font();
    bold.setBold(true);
    line->setFont(bold);
    w->SetTop(bar);
    w->SetDesc(line, QStringLiteral("Tu producto seleccionado es: Name P1 - Name M2 / Name T2"));
    // Every width is tried in turn, 121 in all, because the fault depends on where a line happens
    // to break and a few samples could miss it.
    for (int width = 300; width <= 420; ++width) {
        line->setGeometry(0, 0, width, 70);
        // Lets the events that follow the new size run, so that the scroll ranges read below
        // belong to this width.
        QCoreApplication::processEvents();
        EXPECT_EQ(line->horizontalScrollBar()->maximum(), 0) << width;
        EXPECT_EQ(line->verticalScrollBar()->maximum(), 0) << width;
        // The checker looks at the whole window; only the findings that name this field count
        // here.
        const QStringList faults = layoutFaults(w).filter(QStringLiteral("LCurrent"));
        EXPECT_TRUE(faults.isEmpty()) << width << faults.join('\n').toStdString();
    }
    // Another bar takes the place first, so the window is no longer showing the old one when it is
    // deleted. This bar is on the stack and has to leave its parent as well.
    QWidget next;
    w->SetTop(&next);
    next.setParent(nullptr);
    delete bar;
}

namespace {

// A step with a text field that has the focus and a label beside it; its
// OnKeyDown records every key and clears the ones it is told to use.
class InputStep : public TBookForm
{
    Q_OBJECT
public:
    InputStep()
    {
        auto *root = new QWidget(this);
        root->setObjectName(QStringLiteral("ScaleRoot"));
        auto *v = new QVBoxLayout(root);
        edit = new QLineEdit(root);
        label = new QLabel(QStringLiteral("etiqueta"), root);
        button = new TBitmapSpeedButton(root);
        button->setMinimumSize(120, 36);
        // The button is a child of the step and goes with it, so the captured pointer does not
        // outlive the step.
        button->OnClick = [this](TObject *) { ++clicks; };
        v->addWidget(edit);
        v->addWidget(label);
        v->addWidget(button);
        v->addStretch();
    }
    // Besides the key it records what the field holds at that moment, which shows who came first:
    // for a typed "a" the field must still be empty, and for the "b" after it the field must hold
    // "a". Setting Key to 0 and clearing KeyChar tells the caller that the key is used up.
    void OnKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers) override
    {
        keys << Key;
        keysInTheFieldMeanwhile << edit->text();
        if (used.contains(Key)) {
            Key = 0;
            KeyChar = QChar();
        }
    }
    // Counts before it throws, so a failing release is counted too. An empty failure text means
    // that nothing is thrown.
    void OnMouseUp() override
    {
        ++mouseUps;
        if (!failure.isEmpty())
            throw Exception(failure);
    }

    QLineEdit *edit = nullptr;
    QLabel *label = nullptr;
    TBitmapSpeedButton *button = nullptr;
    // Holds the codes that OnKeyDown receives, not Qt's: Delete is 46 here, and Qt::Key_Delete
    // would not match.
    QList<int> used;
    QList<int> keys;
    QStringList keysInTheFieldMeanwhile;
    int mouseUps = 0;
    int clicks = 0;
    QString failure;
};

} // namespace

// Keys and releases go to the shown window, which routes them as it routes
// the customer's: the step sees every key before the focused field does
// (the designer's Delete and arrows need that), and each release once.
TEST(MainWindow, TheStepSeesEveryKeyFirstAndEachReleaseOnce)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    auto *step = new InputStep;
    ChangeStep(w->currentform, step, false);
    // Qt gives the keyboard focus within the active window; without this, focusWidget() could stay
    // null and the check below would end the test.
    QApplication::setActiveWindow(w);
    step->edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), step->edit);
    step->used = {46}; // Delete, as the steps see it

    QTest::keyClick(w->windowHandle(), 'a');
    QTest::keyClick(w->windowHandle(), 'b');
    EXPECT_EQ(step->edit->text(), QStringLiteral("ab"));
    // Compared before Right and Delete are sent, since each further key adds an entry to the list.
    EXPECT_EQ(step->keysInTheFieldMeanwhile, QStringList({"", "a"})) << "the step comes before the field";
    // Typing left the cursor behind "ab". From 0, Right moves it to 1, where a Delete that reached
    // the field would remove the "b". The cursor at 1 and the unchanged "ab" together prove that
    // one key was passed on and the other was not.
    step->edit->setCursorPosition(0);
    QTest::keyClick(w->windowHandle(), Qt::Key_Right);
    QTest::keyClick(w->windowHandle(), Qt::Key_Delete);
    // The steps read Windows key codes: letters as they are, Right 39, Delete 46.
    EXPECT_EQ(step->keys, QList<int>({Qt::Key_A, Qt::Key_B, 39, 46}));
    EXPECT_EQ(step->edit->cursorPosition(), 1) << "a key the step leaves goes on to the field";
    EXPECT_EQ(step->edit->text(), QStringLiteral("ab")) << "a key the step used never reaches the field";

    // A label passes its release on to every parent; a button keeps it. Each
    // click is one release for the step all the same.
    const struct
    {
        QWidget *target;
        int clicks;
    } releases[] = {{step->label, 0}, {step->button, 1}, {w->RTop(), 1}};
    // The count of releases starts afresh for each target, while the count of clicks runs on. The
    // last row therefore still expects 1: the click on the top bar adds none.
    for (const auto &c : releases) {
        step->mouseUps = 0;
        WindowTestEnvironment::clickOver(c.target);
        QCoreApplication::processEvents();
        EXPECT_EQ(step->mouseUps, 1) << c.target->objectName().toStdString();
        EXPECT_EQ(step->clicks, c.clicks);
    }
    WindowTestEnvironment::screenshot(w, QStringLiteral("input"));
    delete step;
}

// An exception that escapes a handler takes the program's road: the
// application object logs it as an error and hands it to the main window's
// crash report, and the log travels with the session's end.
TEST(MainWindow, AnExceptionThatEscapesAHandlerIsLoggedAsAnErrorAndItsLogTravels)
{
    // Catching what escapes a handler is the work of this application class. Under a plain
    // QApplication the exception thrown below would not take the road this test follows.
    ASSERT_TRUE(dynamic_cast<PhotobookApplication *>(QCoreApplication::instance()));
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    // A session id and the online state are both needed for the session's end to be sent to the
    // server at all, and the last checks depend on that.
    TSession::instance()->sessionid = QStringLiteral("S9");
    THttpUtil::instance()->Online = true;
    auto *step = new InputStep;
    step->failure = QStringLiteral("sin página");
    ChangeStep(w->currentform, step, false);
    // Put in place before the report is offered, so that its question finds an answer waiting and
    // does not hold up the test.
    env.answers = {IDNO};

    WindowTestEnvironment::clickOver(step->label);
    QCoreApplication::processEvents();
    EXPECT_EQ(step->mouseUps, 1);
    // The step throws just the text after the last colon. The parts before it are added on the way
    // out and name where the exception passed.
    const QString message = QStringLiteral("mouseup:currentform.OnMouseUp:sin página");
    bool error = false;
    EXPECT_TRUE(TSession::instance()->GetLog(error).contains(QStringLiteral("App exception:") + message));
    EXPECT_TRUE(error);
    EXPECT_TRUE(w->TSendError->isActive()) << "the report is offered";
    w->TSendErrorTimer();
    ASSERT_EQ(env.boxes.size(), 1);
    EXPECT_TRUE(env.boxes[0].text.contains(message));
    WindowTestEnvironment::screenshot(w, QStringLiteral("exception"));

    // A release that reaches the step during the shutdown must not throw again and add to the log.
    step->failure.clear();
    w->close();
    finishShutdown(w);
    ASSERT_EQ(env.sessionEnds.size(), 1);
    EXPECT_EQ(env.sessionEnds[0].first, QStringLiteral("S9"));
    EXPECT_TRUE(env.sessionEnds[0].second.contains(QStringLiteral("App exception:") + message))
        << "a log with an error goes to the server at the session's end";
    delete step;
}

TEST(MainWindow, FormsReadUnderEnglishTexts)
{
    WindowTestEnvironment env;
    // The server has to be running before the window is made, since the start screen already asks
    // it for things when it first opens. The texts are keyed by their Spanish form.
    env.startServer({{"GetLangs.xml", "<langs><general>"
                                      "<text ES=\"Aceptar\" EN=\"OK\"/>"
                                      "<text ES=\"Acceder\" EN=\"Log in\"/>"
                                      "<text ES=\"Nuevo proyecto\" EN=\"New project\"/>"
                                      "<text ES=\"Mis proyectos\" EN=\"My projects\"/>"
                                      "</general><specific/></langs>"}});
    Twndscreencontroller *w = env.shownMainWindow();
    TSession *s = TSession::instance();
    s->GetLang(QStringLiteral("EN"));
    const QString version = w->TVersion()->text();
    s->TranslateFMXObject(w);
    EXPECT_EQ(w->Bok()->text(), QStringLiteral("OK"));
    EXPECT_EQ(w->Blogin()->text(), QStringLiteral("Log in"));
    // The Spanish text remains in HelpKeyword after the visible text has changed, so the key for
    // looking up a translation is not lost.
    EXPECT_EQ(w->Bok()->HelpKeyword, QStringLiteral("Aceptar"));
    EXPECT_EQ(w->TVersion()->text(), version); // excluded
    auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
    // The start screen's root hangs below the main window's scale root, so translating the main
    // window is enough to reach this button.
    EXPECT_EQ(env.find<TBitmapSpeedButton>(start->scaleRoot(), "BNew")->text(), QStringLiteral("New project"));
    w->showmessage(QStringLiteral("Done"));
    WindowTestEnvironment::screenshot(w, QStringLiteral("english"));
}

TEST(MainWindow, FontsBesideTheProgramAndFetchedFontsAndTheIcon)
{
    // All the font and icon files are written before mainWindow() is called, because creating the
    // window is what loads them.
    WindowTestEnvironment env;
    const QString install = env.install.path() + QLatin1Char('/');
    testsupport::writeFile(install + QStringLiteral("FONTS/broken.ttf"), "not a font");
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::darkCyan);
    ASSERT_TRUE(icon.save(install + QStringLiteral("app.ico"), "ICO"));
    const QString fetched = TSession::GetAppDir() + QStringLiteral("FONTS/");
    testsupport::writeFile(fetched + QStringLiteral("bad.ttf"), "junk");
    const QString good = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // The system font may be missing on the machine. The copy and the check of it further down are
    // then both skipped, and the rest of the test still holds.
    if (QFile::exists(good))
        QFile::copy(good, fetched + QStringLiteral("DejaVuSans.ttf"));

    Twndscreencontroller *w = env.mainWindow();
    // Asked relative to the window, since the window itself is not shown and isVisible() would be
    // false.
    EXPECT_TRUE(w->PMessage()->isVisibleTo(w));
    EXPECT_EQ(w->LMessage()->text(),
              QStringLiteral("Se encontró una fuente externa a la aplicación en la carpeta de instalación.\r\n"
                             "Para su correcto funcionamiento, elimine el archivo \"") +
                  install + QStringLiteral("FONTS/broken.ttf\""));
    const QString log = logOf();
    EXPECT_TRUE(log.contains(QStringLiteral("addfont error in install dir:broken.ttf")));
    EXPECT_TRUE(log.contains(QStringLiteral("addfont error:bad.ttf.Deleting...")));
    // The two folders are treated differently: an unreadable font that was fetched is deleted and
    // logged, while one in the installation folder is logged and named to the customer, who is
    // asked to remove it.
    EXPECT_FALSE(QFile::exists(fetched + QStringLiteral("bad.ttf")));
    if (QFile::exists(good))
        EXPECT_TRUE(QFile::exists(fetched + QStringLiteral("DejaVuSans.ttf")));
    EXPECT_FALSE(w->windowIcon().isNull());
}

// --- the staged shutdown ---------------------------------------------------

TEST(MainWindowClose, AStepThatIsNotReadyKeepsTheWindowOpenAndUnblocked)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    auto *step = new ClosingStep;
    step->answer = false;
    ChangeStep(w->currentform, step, false);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    // A refused close must leave this flag down; while it is up, further requests to close are
    // turned away.
    EXPECT_FALSE(w->FBlockingclose);
    EXPECT_FALSE(w->LDummy()->isVisible());
    EXPECT_FALSE(TSession::instance()->Terminating());
    ASSERT_TRUE(step->kept);
    // The step agrees later (after its save prompt): the close goes on.
    step->kept(step);
    // Calling the kept callback is enough to take the close up again; nobody has to ask the window
    // a second time.
    EXPECT_TRUE(w->FBlockingclose);
    EXPECT_FALSE(w->close()); // a second request while closing is refused
    finishShutdown(w);
    EXPECT_FALSE(wndscreencontroller());
    // The shutdown does not free a step that is not registered as a program window, so the test
    // deletes the one it made.
    delete step;
}

TEST(MainWindowClose, TheServerSessionGetsTheLogOnlyWhenAskedOrAfterAnError)
{
    // The log goes along if it was asked for or if it holds an error; one of the two is enough.
    // Without either, the session still ends on the server, but no log is sent.
    const struct
    {
        bool sendlog;
        bool errorEntry;
        bool logSent;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    // Each case needs an environment of its own, because the shutdown takes the window, the
    // session and the server client with it.
    for (const auto &c : cases) {
        WindowTestEnvironment env;
        testsupport::LabServerWithFiles &lab = env.startServer({});
        Twndscreencontroller *w = env.shownMainWindow();
        TSession *s = TSession::instance();
        // The start screen's first Init logged its requests; the case's log starts here.
        s->ClearLog();
        s->sessionid = QStringLiteral("S-42");
        s->sendlog = c.sendlog;
        s->AddLog(QStringLiteral("a line"), 0, c.errorEntry);
        w->close();
        finishShutdown(w);
        EXPECT_TRUE(TSession::InstanceIsNull());
        EXPECT_TRUE(THttpUtil::instanceIsNull());
        const QJsonArray ends = lab.requests(QStringLiteral("DeInitSession"));
        ASSERT_EQ(ends.size(), 1);
        const QJsonObject end = ends[0].toObject();
        // With a log the request is a PUT that carries it; without one a GET is enough. The query
        // says which of the two it is.
        EXPECT_EQ(end.value("method").toString(), c.logSent ? "PUT" : "GET");
        EXPECT_TRUE(end.value("query").toString().contains(c.logSent ? "LOG=TRUE" : "LOG=FALSE"));
        EXPECT_TRUE(end.value("query").toString().contains("SESSIONID=S-42"));
        if (c.logSent) {
            // The laboratory keeps the log it got; it holds the session's lines.
            QBuffer kept;
            kept.open(QIODevice::ReadWrite);
            // The client was freed by the shutdown, as checked above; this call makes a new one
            // just to read the log back.
            THttpUtil::instance()->GetLog(QStringLiteral("S-42"), &kept);
            EXPECT_TRUE(kept.data().contains("a line"));
        }
    }
}

// The close waits on the workers and the server's answer, then ends the
// session and frees the windows on timers of at most 200 ms in all, with
// and without a session; the event loop alone carries it to the end.
TEST(MainWindowClose, AfterTheServersAnswerTheCloseWaitsNoMoreThanAFifthOfASecond)
{
    for (int withSession = 0; withSession < 2; ++withSession) {
        SCOPED_TRACE(withSession ? "with a session" : "without a session");
        WindowTestEnvironment env;
        // Becomes null by itself when the window is destroyed, which is what the wait below looks
        // for.
        QPointer<Twndscreencontroller> w = env.shownMainWindow();
        if (!withSession)
            endSession();
        else
            TSession::instance()->sessionid = QStringLiteral("S-7");
        // What the close timer waited when it fired (it is freed after).
        QTimer *close = w->TClose;
        // Below zero means that the timer has not fired; the assertion after the wait relies on
        // it.
        int closeWaited = -1;
        // The interval is read when the timer fires, because the close changes it: the 1000 ms it
        // has from creation would break the limit of 200. The timer is also the context object, so
        // the connection ends with it.
        QObject::connect(close, &QTimer::timeout, close, [&] { closeWaited = close->interval(); });
        w->close();
        ASSERT_TRUE(waitFor([&] {
            // Qt holds back deletions asked for with deleteLater() until control returns to a
            // suitable event loop. Sending them here lets the window really go while the test is
            // waiting.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !w;
        }));
        EXPECT_TRUE(TSession::InstanceIsNull());
        // The loop's 0 or 1 is also the number of session ends expected.
        EXPECT_EQ(env.sessionEnds.size(), withSession);
        ASSERT_GE(closeWaited, 0) << "the close timer ended the program";
        // With a session, two timers run one after the other and their waits are added; without
        // one, the close timer is the whole wait.
        const int waited = closeWaited + (withSession ? TSession::EndTimer().Interval() : 0);
        EXPECT_LE(waited, 200);
    }
}

TEST(MainWindowClose, OfflineOrWithoutSessionIdTheServerSessionIsNotEnded)
{
    // Each pass takes away one condition: the first is online with an empty id, the second has an
    // id but is offline. Either is enough for nothing to be sent.
    for (int offline = 0; offline < 2; ++offline) {
        WindowTestEnvironment env;
        Twndscreencontroller *w = env.shownMainWindow();
        TSession::instance()->sessionid = offline ? QStringLiteral("S-1") : QString();
        THttpUtil::instance()->Online = !offline;
        w->close();
        finishShutdown(w);
        EXPECT_TRUE(env.sessionEnds.isEmpty());
    }
}

TEST(MainWindowClose, WindowsAreFreedInOrderAndAFilledDocumentDoesNotHaltTheShutdown)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    QStringList freed;
    // The order in which the windows must be destroyed. TWNDWaitUploads and TWNDMain are not made
    // below, since they already exist with the main window.
    const QStringList order = {"TWNDXat",       "TWNDWaitUploads", "TWNDAuto",      "TWNDSelCal",
                               "Twndselprod",   "Twndseltema",     "TWNDSelAcabados", "TWNDAuto3",
                               "TWNDAutomatic", "TWNDVariables",   "TWNDMaquetador", "TWNDMain"};
    setProgramWindow(QStringLiteral("TWNDXat"), new TWNDXat);
    auto *autoFill = new TWNDAuto;
    setProgramWindow(QStringLiteral("TWNDAuto"), autoFill);
    setProgramWindow(QStringLiteral("TWNDSelCal"), new TWNDSelCal);
    setProgramWindow(QStringLiteral("Twndselprod"), new Twndselprod);
    setProgramWindow(QStringLiteral("Twndseltema"), new Twndseltema);
    setProgramWindow(QStringLiteral("TWNDSelAcabados"), new TWNDSelAcabados);
    setProgramWindow(QStringLiteral("TWNDAuto3"), new TWNDAuto3);
    setProgramWindow(QStringLiteral("TWNDAutomatic"), new TWNDAutomatic);
    setProgramWindow(QStringLiteral("TWNDVariables"), new TWNDVariables);
    setProgramWindow(QStringLiteral("TWNDMaquetador"), new TWNDMaquetador);
    auto *kept = new TWNDprice; // not among the windows the shutdown frees
    setProgramWindow(QStringLiteral("TWNDprice"), kept);
    // The name is captured by value, because the loop variable is gone when the signal comes. All
    // the windows must be registered by now, or there would be no object to connect to.
    for (const QString &name : order)
        QObject::connect(programWindow(name), &QObject::destroyed, [&freed, name] { freed << name; });
    ChangeStep(w->currentform, programWindowAs<TBookForm>(QStringLiteral("TWNDMaquetador")), false);

    // The automatic filling gets pages after the close began (its pages
    // were emptied at the start): the shutdown logs it and goes on.
    TSession::instance()->OnLogError = nullptr;
    w->close();
    // Comes after close() on purpose: pages added earlier would be emptied by the start of the
    // close, and the shutdown would find none to log.
    autoFill->doc->NewPage(pe_all, false);
    QString logAtEnd;
    // The session and its log are gone once the shutdown is over, so the log is copied at each
    // change and the last copy is the one examined.
    TSession::instance()->OnLogChange = [&](TObject *) {
        if (!TSession::InstanceIsNull()) // the session's own end logs too
            logAtEnd = logOf();
    };
    finishShutdown(w);
    EXPECT_EQ(freed, order);
    EXPECT_TRUE(logAtEnd.contains(QStringLiteral("wndauto.docHasPages")));
    EXPECT_EQ(programWindowNames(), QStringList({"TWNDprice"}));
    // The shutdown left this window registered; it is freed here so that the next test does not
    // find it.
    freeAllProgramWindows();
}

TEST(MainWindowClose, WithoutSessionTheCloseGoesStraightToTheTimer)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    endSession();
    w->close();
    // With no session to end, the close timer is already running when close() returns, with no
    // stage before it.
    EXPECT_TRUE(w->FBlockingclose);
    EXPECT_TRUE(w->TClose->isActive());
    finishShutdown(w);
    EXPECT_TRUE(env.sessionEnds.isEmpty());
}

TEST(MainWindowClose, DestructionStartsTheExitFileAndCleansTmpUnlessTheFileLiesInIt)
{
    // Without a command nothing is started and TMP is emptied. With a file inside TMP, that file
    // is started and the folder's contents stay, as emptying it would take the file away. With a
    // file elsewhere, it is started and TMP is emptied all the same.
    const struct
    {
        bool inTmp;
        bool command;
    } cases[] = {{false, false}, {true, true}, {false, true}};
    for (const auto &c : cases) {
        WindowTestEnvironment env;
        const QString tmp = TSession::GetAppDir() + QStringLiteral("TMP/");
        testsupport::writeFile(tmp + QStringLiteral("setup.exe"), "MZ");
        testsupport::writeFile(tmp + QStringLiteral("left.jpg"), "x");
        const QString other = env.home.filePath(QStringLiteral("elsewhere/setup.exe"));
        testsupport::writeFile(other, "MZ");
        Twndscreencontroller *w = env.shownMainWindow();
        if (c.command)
            w->SetExitAction(c.inTmp ? tmp + QStringLiteral("setup.exe") : other);
        w->close();
        finishShutdown(w);
        EXPECT_EQ(env.launched.size(), c.command ? 1 : 0);
        // The unrelated file shows what happened to the folder as a whole: it survives just when
        // the file to start lies beside it.
        EXPECT_EQ(QFile::exists(tmp + QStringLiteral("left.jpg")), c.inTmp) << c.inTmp << c.command;
        // Cleaning removes the contents; the folder itself has to remain in all three cases.
        EXPECT_TRUE(QDir(tmp).exists());
    }
}

#include "mainwindow_test.moc"
