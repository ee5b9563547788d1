#include "uclientutils.h"

#include "CEVersionInfo.h"
#include "exceptions.h"
#include "shelllog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

std::function<QList<NetworkInterfaceState>()> &interfacesHook()
{
    static std::function<QList<NetworkInterfaceState>()> hook;
    return hook;
}

std::function<void(const QUrl &)> &openHook()
{
    static std::function<void(const QUrl &)> hook;
    return hook;
}

int &openTimeLimitSlot()
{
    static int ms = DefaultShellOpenTimeLimitMs;
    return ms;
}

// An address as the log shows it: without its query, fragment and user, so
// that a checkout page's ticket stays out of the log.
QString loggedAddress(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// Tells done from the event loop, after ShellOpen has returned.
void tellLater(ShellOpenDone done, bool opened)
{
    if (done)
        QTimer::singleShot(0, qApp, [done = std::move(done), opened] { done(opened); });
}

// Runs the desktop's opener on url and tells done what became of it: its
// exit status, or opened when it still runs after the time limit (an opener
// may run a browser it started until the browser ends), then not opened
// when it fails after all. Qt's own answer only says that the opener was
// started, so it is not asked. No opener: Qt's search for a browser is all
// there is. Answers whether it was handed on.
bool runDesktopOpener(const QUrl &url, ShellOpenDone done)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        const bool taken = QDesktopServices::openUrl(url);
        if (!taken)
            shellLog(QStringLiteral("ShellOpen failed:") + loggedAddress(url) + QStringLiteral(" (no opener)"), true);
        tellLater(std::move(done), taken);
        return taken;
    }
    // Without a parent: an opener that runs on when the program ends is left
    // running rather than killed with its process object.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // What done has heard: nothing yet, opened on the time limit (an opener
    // still running), or the opener's own answer.
    enum class Told { Nothing, OnTheLimit, Answer };
    auto told = std::make_shared<Told>(Told::Nothing);
    const auto tell = [url, done = std::move(done), told](bool opened, const QString &why, bool limit) {
        if (*told == Told::Answer || (*told == Told::OnTheLimit && (limit || opened)))
            return;
        // An opener that outlived the limit and then fails did not open the
        // target after all: done hears that too, once.
        *told = limit ? Told::OnTheLimit : Told::Answer;
        if (!opened)
            shellLog(QStringLiteral("ShellOpen failed:") + loggedAddress(url) + why, true);
        if (done)
            done(opened);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, tell](int code, QProcess::ExitStatus status) {
                         tell(status == QProcess::NormalExit && code == 0,
                              status == QProcess::NormalExit
                                  ? QStringLiteral(" (xdg-open ended with %1)").arg(code)
                                  : QStringLiteral(" (xdg-open crashed)"),
                              false);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        tell(false, QStringLiteral(" (") + process->errorString() + QLatin1Char(')'), false);
        process->deleteLater();
    });
    QTimer::singleShot(openTimeLimitSlot(), process, [tell] { tell(true, QString(), true); });
    process->start();
    return true;
}

QList<NetworkInterfaceState> systemInterfaces()
{
    QList<NetworkInterfaceState> result;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        NetworkInterfaceState s;
        s.up = i.flags().testFlag(QNetworkInterface::IsUp) && i.flags().testFlag(QNetworkInterface::IsRunning);
        s.loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack);
        s.hasAddress = !i.addressEntries().isEmpty();
        result.append(s);
    }
    return result;
}

// The name a process runs under: its executable's file name, or when that
// link cannot be read (another user's process) the first word of its
// command line. Kernel threads have neither and are no programs: empty.
QString processName(const QString &procDir)
{
    const QFileInfo exe(procDir + QStringLiteral("/exe"));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty())
        return QFileInfo(target).fileName();
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
        if (!argv0.isEmpty())
            return QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    }
    return QString();
}

} // namespace

void ListProcessNames(QStringList &L)
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return;
    QList<qint64> pids;
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());
    for (qint64 pid : pids) {
        const QString name = processName(QStringLiteral("/proc/") + QString::number(pid));
        if (!name.isEmpty())
            L.append(name.left(260));
    }
}

bool anyConnectedInterface(const QList<NetworkInterfaceState> &interfaces)
{
    return std::any_of(interfaces.begin(), interfaces.end(),
                       [](const NetworkInterfaceState &s) { return s.up && !s.loopback && s.hasAddress; });
}

void setNetworkInterfacesHook(std::function<QList<NetworkInterfaceState>()> hook)
{
    interfacesHook() = std::move(hook);
}

std::function<QList<NetworkInterfaceState>()> networkInterfacesHook()
{
    return interfacesHook();
}

bool IsInternetConnected()
{
    return anyConnectedInterface(interfacesHook() ? interfacesHook()() : systemInterfaces());
}

QUrl shellOpenUrl(const QString &target)
{
    if (target.isEmpty())
        return QUrl();
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A one-letter scheme is a drive, not an address.
    if (url.isValid() && scheme.size() > 1) {
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return url.host().isEmpty() ? QUrl() : url;
        if (scheme == QLatin1String("mailto"))
            return url;
        return QUrl();
    }
    const QFileInfo info(target);
    if (!info.exists())
        return QUrl();
    if (info.isFile() && info.isExecutable())
        return QUrl(); // never start a program
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

void setShellOpenHook(std::function<void(const QUrl &)> hook)
{
    openHook() = std::move(hook);
}

std::function<void(const QUrl &)> shellOpenHook()
{
    return openHook();
}

int shellOpenTimeLimitMs()
{
    return openTimeLimitSlot();
}

void setShellOpenTimeLimitMs(int ms)
{
    openTimeLimitSlot() = ms;
}

bool ShellOpen(const QString &target, ShellOpenDone done)
{
    const QUrl url = shellOpenUrl(target);
    if (url.isEmpty()) {
        shellLog(QStringLiteral("ShellOpen refused:") + target, false);
        tellLater(std::move(done), false);
        return false;
    }
    if (openHook()) {
        openHook()(url);
        tellLater(std::move(done), true);
        return true;
    }
    return runDesktopOpener(url, std::move(done));
}

QString GetAppVersion()
{
    return TCEVersionInfo().FileVersion;
}

QString StripTrailingPathDelim(const QString &path)
{
    if (!path.isEmpty() && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        return path.left(path.size() - 1);
    return path;
}
