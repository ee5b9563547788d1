#include "windowtest.h"

#include "endoftestchecks.h"
#include "uwndmain.h"
#include "windowregistry.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QDir>

namespace {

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
        setMessageDialogHook(nullptr);
        setShellOpenHook(nullptr);
        setExitLauncherHook(nullptr);
        setServerSessionEndHook(nullptr);
        setNetworkInterfacesHook(nullptr);
        setInstallFolderHook(nullptr);
        setProgramArgumentsHook(nullptr);
        setThumbButtonPicturesHook(nullptr);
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
}

WindowTestEnvironment::~WindowTestEnvironment()
{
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
    w->resize(1200, 687);
    w->TinitTimer();
    QCoreApplication::processEvents();
    return w;
}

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
    ASSERT_TRUE(waitFor([&] { return w && w->TClose && w->TClose->isActive(); }));
    w->TCloseTimer();
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !w;
    }));
}

QString WindowTestEnvironment::screenshot(QWidget *w, const QString &state)
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString dir = QString::fromUtf8(PHOTOBOOK_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    QString name = QString::fromLatin1(info ? info->test_suite_name() : "window") + QLatin1Char('.') +
                   QString::fromLatin1(info ? info->name() : "state") + QLatin1Char('.') + state;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
    return file;
}
