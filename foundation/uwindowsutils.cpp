/*
 * Reports the system name, memory size and installed antivirus, and expands environment variables
 * in text. The antivirus lookup takes the known products, swaps in the configured ClamAV paths,
 * searches under a root folder and, for ClamAV, runs the daemon it found to learn the version.
 * Those paths are the changeable state shared between calls; a mutex guards them and the lookup
 * works on a copy.
 */
#include "uwindowsutils.h"

#include "plain/antivirusprobe.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>

#include <unistd.h>

namespace {

QMutex &pathsMutex()
{
    static QMutex m;
    return m;
}

const char ClamavName[] = "ClamAV";

// Hands out a reference to the shared list, so callers must hold pathsMutex() while they use it;
// the first call fills it from the known products.
QStringList &daemonPaths()
{
    static QStringList paths = [] {
        QStringList list;
        for (const KnownAntivirus &product : knownAntivirusProducts())
            if (product.name == ClamavName)
                for (const std::string &path : product.paths)
                    list.append(QString::fromStdString(path));
        return list;
    }();
    return paths;
}

// "ClamAV 1.0.5/27201/Sun Feb 25 09:00:00 2024" gives "1.0.5".
QString clamavVersion(const QString &daemon)
{
    QProcess process;
    process.start(daemon, {QStringLiteral("--version")});
    // Also false when the daemon cannot be started. One that hangs is killed after 5 seconds, and
    // the version stays empty.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return QString();
    }
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("ClamAV\\s+([^/\\s]+)")).match(out);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString WindowsVersionName()
{
    return QSysInfo::prettyProductName();
}

bool IsWindowsServer()
{
    return false;
}

void setAntivirusDaemonPaths(const QStringList &paths)
{
    QMutexLocker lock(&pathsMutex());
    daemonPaths() = paths;
}

QStringList antivirusDaemonPaths()
{
    QMutexLocker lock(&pathsMutex());
    return daemonPaths();
}

void QuerySecurityProduct(int kind, QString &name, QString &version, QString &path)
{
    name.clear();
    version.clear();
    path.clear();
    if (kind != 0)
        return;
    std::vector<KnownAntivirus> products = knownAntivirusProducts();
    // This copy releases the lock at once, so setAntivirusDaemonPaths never waits for the daemon
    // run below.
    const QStringList clamav = antivirusDaemonPaths();
    for (KnownAntivirus &product : products) {
        if (product.name != ClamavName)
            continue;
        product.paths.clear();
        for (const QString &daemon : clamav)
            product.paths.push_back(QFile::encodeName(daemon).toStdString());
    }
    const std::string root = antivirusRoot();
    const FoundAntivirus found = findAntivirus(products, root);
    if (found.name.empty())
        return;
    name = QString::fromStdString(found.name);
    // The path found is relative to root, so root is put back in front before the daemon is run.
    path = QFile::decodeName(QByteArray::fromStdString(root + found.path));
    if (found.name == ClamavName)
        version = clamavVersion(path);
}

void GetAntivirusInfo(QString &name, QString &version, QString &path)
{
    try {
        QuerySecurityProduct(0, name, version, path);
    } catch (...) {
        // The query may throw after it has set the name, so partial results are wiped.
        name.clear();
        version.clear();
        path.clear();
    }
}

QString ExpandEnvironment(const QString &text)
{
    static const QRegularExpression variable(QStringLiteral("%([^%]+)%"));
    QString out;
    qsizetype last = 0;
    auto it = variable.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QByteArray name = m.captured(1).toLocal8Bit();
        // A variable that is set but empty is replaced by nothing; an unset one keeps its percent
        // signs.
        out += qEnvironmentVariableIsSet(name.constData()) ? qEnvironmentVariable(name.constData()) : m.captured(0);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

bool IsVersionAtLeast(int major, int minor, int requiredMajor, int requiredMinor)
{
    // The minor number counts only when the majors are equal: 10.0 satisfies 6.1, but 6.0 does
    // not.
    return major > requiredMajor || (major == requiredMajor && minor >= requiredMinor);
}

qint64 TotalPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which yields 0 here; widening before the multiplication keeps
    // large sizes from overflowing a 32-bit long.
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}
