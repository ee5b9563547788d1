#include "uclientutils.h"

#include "CEVersionInfo.h"
#include "exceptions.h"
#include "shelllog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>

#include <algorithm>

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

std::function<bool(const QUrl &)> &openAnswerHook()
{
    static std::function<bool(const QUrl &)> hook;
    return hook;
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

void setShellOpenAnswerHook(std::function<bool(const QUrl &)> hook)
{
    openAnswerHook() = std::move(hook);
}

bool ShellOpen(const QString &target)
{
    const QUrl url = shellOpenUrl(target);
    if (url.isEmpty()) {
        shellLog(QStringLiteral("ShellOpen refused:") + target, false);
        return false;
    }
    bool taken = true;
    if (openHook())
        openHook()(url);
    else
        taken = QDesktopServices::openUrl(url);
    if (openAnswerHook())
        taken = openAnswerHook()(url);
    if (!taken)
        // Without the query: an address's ticket stays out of the log.
        shellLog(QStringLiteral("ShellOpen failed:") +
                     url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(),
                 true);
    return taken;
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
