/*
 * Sets up window tests without a person at the screen: hooks record what the program would open,
 * launch or ask, and queued answers stand in for the customer's. The main window is made on
 * demand, shown at a fixed size, clicked through its window handle and pictured together with a
 * layout check. Two checks registered at load time report hooks and windows that a test left
 * behind, then clear them. The hooks capture the environment itself, so its destructor clears them
 * before its members go.
 */
#include "windowtest.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "layoutcheck.h"
#include "waitfor.h"

#include "endoftestchecks.h"
#include "uwndmain.h"
#include "windowregistry.h"

#include <QApplication>
#include <QPointer>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWindow>
#include <QTimer>
#include <QDir>
#include <QFile>

namespace {

// Runs during static initialisation, so linking this file is enough to register the checks. Each
// one notes what is left before clearing it, so the leftovers count against the test that made
// them and not against the next.
[[maybe_unused]] const bool shellChecks = [] {
    registerEndOfTestCheck(QStringLiteral("shell hooks"), [] {
        QStringList set;
        if (messageDialogHook())
            set << QStringLiteral("message box answers");
        if (shellOpenHook())
            set << QStringLiteral("ShellOpen");
        if (exitLauncherHook())
            set << QStringLiteral("exit launcher");
        if (serverSessionEndHook())
            set << QStringLiteral("server session end");
        if (networkInterfacesHook())
            set << QStringLiteral("network interfaces");
        if (installFolderHook())
            set << QStringLiteral("install folder");
        if (programArgumentsHook())
            set << QStringLiteral("program arguments");
        if (thumbButtonPicturesHook())
            set << QStringLiteral("thumbnail button pictures");
        if (shellOpenTimeLimitMs() != DefaultShellOpenTimeLimitMs)
            set << QStringLiteral("ShellOpen time limit");
        setMessageDialogHook(nullptr);
        setShellOpenHook(nullptr);
        setExitLauncherHook(nullptr);
        setServerSessionEndHook(nullptr);
        setNetworkInterfacesHook(nullptr);
        setInstallFolderHook(nullptr);
        setProgramArgumentsHook(nullptr);
        setThumbButtonPicturesHook(nullptr);
        setShellOpenTimeLimitMs(DefaultShellOpenTimeLimitMs);
        return set.isEmpty() ? QString() : QStringLiteral("still set: ") + set.join(QStringLiteral(", "));
    });
    registerEndOfTestCheck(QStringLiteral("windows"), [] {
        QStringList left;
        if (wndscreencontroller())
            left << QStringLiteral("the main window");
        const QStringList names = programWindowNames();
        if (!names.isEmpty())
            left << QStringLiteral("windows ") + names.join(QStringLiteral(", "));
        freeAllProgramWindows();
        delete wndscreencontroller();
        return left.join(QStringLiteral("; "));
    });
    return true;
}();

} // namespace

WindowTestEnvironment::WindowTestEnvironment()
{
    // An empty queue answers IDOK, so a box that a test did not expect does not block it; the
    // request still appears in boxes.
    setMessageDialogHook([this](const MessageBoxRequest &r) {
        boxes << r;
        if (answers.empty())
            return int(IDOK);
        const int a = answers.front();
        answers.pop_front();
        return a;
    });
    setShellOpenHook([this](const QUrl &u) { opened << u; });
    setExitLauncherHook([this](const QString &file) {
        launched << file;
        return true;
    });
    setServerSessionEndHook([this](const QString &id, const QString &log) { sessionEnds.append({id, log}); });
    const QString folder = install.path() + QLatin1Char('/');
    setInstallFolderHook([folder] { return folder; });
    const QDir res(QStringLiteral(PHOTOBOOK_SOURCE_DIR "/shell/RES"));
    QDir().mkpath(folder + QStringLiteral("RES"));
    for (const QString &name : res.entryList(QDir::Files))
        QFile::copy(res.filePath(name), folder + QStringLiteral("RES/") + name);
    setDemoStoreLook(bookConfig());
}

void WindowTestEnvironment::setDemoStoreLook(BookConfigValues &c)
{
    c.BCK_R = 244, c.BCK_G = 246, c.BCK_B = 248;
    c.LINE_R = 44, c.LINE_G = 62, c.LINE_B = 80, c.LINE_W = 1;
    c.GUI_FONT = QStringLiteral("Arial");
    c.GUI_FONT_BOLD = false;
    c.FULL_STROKE_BUTTONS = true;
    c.BUTTONS_IDLE_BCK_R = 255, c.BUTTONS_IDLE_BCK_G = 255, c.BUTTONS_IDLE_BCK_B = 255;
    c.BUTTONS_OVER_BCK_R = 232, c.BUTTONS_OVER_BCK_G = 240, c.BUTTONS_OVER_BCK_B = 248;
    c.BUTTONS_PRESSED_BCK_R = 210, c.BUTTONS_PRESSED_BCK_G = 224, c.BUTTONS_PRESSED_BCK_B = 240;
    c.BUTTONS_IDLE_FILET_R = 61, c.BUTTONS_IDLE_FILET_G = 106, c.BUTTONS_IDLE_FILET_B = 154;
    c.BUTTONS_OVER_FILET_R = 79, c.BUTTONS_OVER_FILET_G = 128, c.BUTTONS_OVER_FILET_B = 180;
    c.BUTTONS_PRESSED_FILET_R = 38, c.BUTTONS_PRESSED_FILET_G = 70, c.BUTTONS_PRESSED_FILET_B = 106;
    c.DEGRAD1_R = 255, c.DEGRAD1_G = 255, c.DEGRAD1_B = 255;
    c.DEGRAD2_R = 226, c.DEGRAD2_G = 232, c.DEGRAD2_B = 238;
    c.TV1_R = 255, c.TV1_G = 255, c.TV1_B = 255;
    c.TV2_R = 61, c.TV2_G = 106, c.TV2_B = 154;
    c.SB1_R = 61, c.SB1_G = 106, c.SB1_B = 154;
    c.SB2_R = 226, c.SB2_G = 232, c.SB2_B = 238;
}

WindowTestEnvironment::~WindowTestEnvironment()
{
    // The windows go while the hooks are still set, so what their destruction asks for still
    // reaches the hooks. The hooks must be cleared here, as they write to members of this object.
    freeMainWindow();
    freeAllProgramWindows();
    setMessageDialogHook(nullptr);
    setShellOpenHook(nullptr);
    setExitLauncherHook(nullptr);
    setServerSessionEndHook(nullptr);
    setInstallFolderHook(nullptr);
}

testsupport::LabServerWithFiles &
WindowTestEnvironment::startServer(std::initializer_list<testsupport::LabServerWithFiles::File> files)
{
    // A second call destroys the first server, so a reference returned earlier must not be used
    // afterwards.
    m_server = std::make_unique<testsupport::LabServerWithFiles>(files);
    EXPECT_TRUE(m_server->start());
    useServer(m_server->baseUrl());
    // The server session now ends on the laboratory server itself.
    setServerSessionEndHook(nullptr);
    return *m_server;
}

Twndscreencontroller *WindowTestEnvironment::mainWindow()
{
    if (!m_main)
        m_main = std::make_unique<Twndscreencontroller>();
    return m_main.get();
}

Twndscreencontroller *WindowTestEnvironment::shownMainWindow()
{
    Twndscreencontroller *w = mainWindow();
    w->resize(1200, 687);
    w->show();
    w->setWindowState(Qt::WindowNoState);
    // Sized again once the state is normal, so that a size given by showing the window does not
    // stay.
    w->resize(1200, 687);
    w->TinitTimer();
    QCoreApplication::processEvents();
    return w;
}

// wndscreencontroller() tells whether the window still lives: when it no longer names the object
// held here, the pointer is let go without a delete, which would otherwise free it twice.
void WindowTestEnvironment::freeMainWindow()
{
    // A window that the staged shutdown already freed is only forgotten.
    if (m_main && wndscreencontroller() != m_main.get())
        (void)m_main.release();
    m_main.reset();
}

void WindowTestEnvironment::finishShutdown(Twndscreencontroller *main)
{
    QPointer<Twndscreencontroller> w = main;
    if (!TSession::InstanceIsNull())
        TSession::EndTimer().Fire(); // the end timer's second, at once
    // Waits until the close timer is running, since its handler is then called directly in the
    // timer's place.
    ASSERT_TRUE(waitFor([&] { return w && w->TClose && w->TClose->isActive(); }));
    w->TCloseTimer();
    ASSERT_TRUE(waitFor([&] {
        // Plain event processing outside a running event loop leaves deleteLater requests undone,
        // so they are sent here explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !w;
    }));
}

QPoint WindowTestEnvironment::centreInWindow(const QWidget *control)
{
    return control->mapTo(control->window(), control->rect().center());
}

void WindowTestEnvironment::clickOver(const QWidget *control)
{
    QWindow *window = control->window()->windowHandle();
    ASSERT_TRUE(window) << "the window is not shown";
    QTest::mouseClick(window, Qt::LeftButton, {}, centreInWindow(control));
}

QRect WindowTestEnvironment::spinArrow(const QSpinBox *box, QStyle::SubControl which)
{
    // The option is filled by hand, as the box's own initStyleOption is protected.
    QStyleOptionSpinBox opt;
    opt.initFrom(box);
    opt.rect = box->rect();
    opt.subControls = QStyle::SC_All;
    opt.buttonSymbols = box->buttonSymbols();
    opt.frame = box->hasFrame();
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return box->style()->subControlRect(QStyle::CC_SpinBox, &opt, which, box);
}

// Shared by the whole process: once a StrictLayout has been made, nothing here turns it off again.
bool WindowTestEnvironment::strictLayout = false;
void WindowTestEnvironment::restPointerOn(const QWidget *control)
{
    QPoint last(-1, -1);
    int still = 0;
    ASSERT_TRUE(waitFor([&] {
        const QPoint now = centreInWindow(control);
        // The count is 0 on the first look and grows while the centre is unmoved and the control
        // visible; a shift or hiding sets it back to 0. A control that is still from the start is
        // accepted on the sixth look, with still at 5.
        still = now == last && control->isVisible() ? still + 1 : 0;
        last = now;
        return still >= 5;
    })) << "the control never settled";
    QWindow *window = control->window()->windowHandle();
    ASSERT_TRUE(window) << "the window is not shown";
    QTest::mouseMove(window, last);
}

bool WindowTestEnvironment::reachable(const QWidget *control)
{
    if (!control || !control->isVisible())
        return false;
    // childAt gives the innermost visible child at that point, which may be a part of the control,
    // hence the ancestor test. An overlay that is neither makes the answer false.
    const QWidget *at = control->window()->childAt(centreInWindow(control));
    return at && (at == control || control->isAncestorOf(at));
}

QString WindowTestEnvironment::wholeText(const QWidget *w)
{
    QString shown;
    if (auto *label = qobject_cast<const QLabel *>(w))
        shown = label->text();
    else if (auto *memo = qobject_cast<const QPlainTextEdit *>(w))
        shown = memo->toPlainText();
    // A label showing "Long na…" with the tooltip "Long name" gives "Long name"; without the
    // ellipsis or without a tooltip the shown text is returned. Widgets of other classes give an
    // empty string.
    return shown.endsWith(QChar(0x2026)) && !w->toolTip().isEmpty() ? w->toolTip() : shown;
}

QString WindowTestEnvironment::screenshot(QWidget *w, const QString &state)
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString dir = QString::fromUtf8(PHOTOBOOK_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    QString name = QString::fromLatin1(info ? info->test_suite_name() : "window") + QLatin1Char('.') +
                   QString::fromLatin1(info ? info->name() : "state") + QLatin1Char('.') + state;
    // Parameterised tests have slashes in their names, which would be taken as folders: suite
    // "A/Book", test "Opens/0" and state "start" give "A_Book.Opens_0.start.png".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
    // The layout check of the shown state: its findings beside the picture;
    // a test that asks for it fails on them.
    const QString report = dir + QLatin1Char('/') + name + QStringLiteral(".layout.txt");
    // A report from an earlier run is removed first, so one found beside the picture belongs to
    // this run.
    QFile::remove(report);
    const QStringList faults = layoutFaults(w);
    if (!faults.isEmpty()) {
        QFile f(report);
        if (f.open(QIODevice::WriteOnly))
            f.write(faults.join(QLatin1Char('\n')).toUtf8() + '\n');
        if (strictLayout)
            ADD_FAILURE() << "layout faults at " << state.toStdString() << ":\n"
                          << faults.join(QLatin1Char('\n')).toStdString();
    }
    return file;
}
