// What a test may leave set in the foundation: the clock's hooks, the
// identifier hook, the regional mark, the picture settings, the system
// information paths, the disk space hook, the signing trust store, the application data folder
// and the default locale.
#include "endoftestchecks.h"

#include "antivirusprobe.h"
#include "clock.h"
#include "imageprobe.h"
#include "picturesettings.h"
#include "regional.h"
#include "signutils.h"
#include "udiskutils.h"
#include "ustrutils.h"
#include "uwindowsutils.h"
#include "ziparchive.h"

#include <QByteArray>
#include <QLocale>

namespace {

// Each setting gets a closure in the end-of-test list that reads the present value, puts the clean
// one back and returns a text when the two differ, or an empty one. For hooks, the decimal mark
// and the archive limits, clean means unset or default. For the thumb side, the paths, the trust
// store, the environment variable and the locale, it means the value found at registration, so
// registration has to come before anything changes them.
QString stillSet(bool set)
{
    return set ? QStringLiteral("still set") : QString();
}

// Checks one environment variable against its value at start.
void registerEnvironmentCheck(const QString &name, const char *variable)
{
    const bool wasSet = qEnvironmentVariableIsSet(variable);
    const QByteArray start = qgetenv(variable);
    // The copy capture takes only the pointer held in variable, not its text, so callers must pass
    // a string that outlives the checks, such as a literal.
    registerEndOfTestCheck(name, [=] {
        // Both tests are needed: qgetenv gives empty bytes for an unset variable as well as for
        // one set to nothing, and only the flag tells these apart.
        if (qEnvironmentVariableIsSet(variable) == wasSet && qgetenv(variable) == start)
            return QString();
        // Built before the value is put back, because the text quotes what the test left.
        const QString left =
            QStringLiteral("%1 is still %2").arg(QLatin1String(variable), QString::fromLocal8Bit(qgetenv(variable)));
        // Writing back an empty value would leave the variable set, so one that was absent at the
        // start is removed instead.
        if (wasSet)
            qputenv(variable, start);
        else
            qunsetenv(variable);
        return left;
    });
}

} // namespace

void registerFoundationChecks()
{
    registerEndOfTestCheck(QStringLiteral("clock hooks"), [] {
        // Collected before the reset wipes them: with the now and sleep hooks left, the report
        // reads "clock hooks: still set: now, sleep".
        QStringList set;
        if (Clock::nowHook())
            set << QStringLiteral("now");
        if (Clock::monotonicHook())
            set << QStringLiteral("monotonic");
        if (Clock::sleepHook())
            set << QStringLiteral("sleep");
        if (Clock::randomHook())
            set << QStringLiteral("random");
        if (set.isEmpty())
            return QString();
        Clock::resetHooks();
        return QStringLiteral("still set: ") + set.join(QStringLiteral(", "));
    });
    registerEndOfTestCheck(QStringLiteral("identifier hook"), [] {
        const QString left = stillSet(bool(newGuidHook()));
        setNewGuidHook(nullptr);
        return left;
    });
    registerEndOfTestCheck(QStringLiteral("decimal mark"), [] {
        const QChar mark = decimalMark();
        // Resetting first makes the next call give the unpinned mark to compare with. A mark
        // pinned to that same character therefore goes unreported, but is unpinned all the same.
        resetDecimalMark();
        return mark == decimalMark() ? QString() : QStringLiteral("still pinned to \"%1\"").arg(mark);
    });
    registerEndOfTestCheck(QStringLiteral("archive limits"), [] {
        const ZipLimits now = zipLimits();
        const ZipLimits defaults;
        setZipLimits(defaults);
        // Compared field by field, so a limit added to ZipLimits is noticed only once it is listed
        // here too.
        const bool same = now.maxEntries == defaults.maxEntries && now.maxEntryBytes == defaults.maxEntryBytes &&
                          now.maxRatio == defaults.maxRatio && now.ratioFloorBytes == defaults.ratioFloorBytes &&
                          now.maxTotalBytes == defaults.maxTotalBytes;
        return same ? QString() : QStringLiteral("still changed");
    });
    const int thumbSide = ThumbSide();
    registerEndOfTestCheck(QStringLiteral("thumb side"), [thumbSide] {
        const int side = ThumbSide();
        setThumbSide(thumbSide);
        return side == thumbSide ? QString() : QStringLiteral("still %1").arg(side);
    });
    registerEndOfTestCheck(QStringLiteral("current project file hook"), [] {
        const QString left = stillSet(bool(currentProjectFileHook()));
        setCurrentProjectFileHook(nullptr);
        return left;
    });
    // Order counts in the comparison below: the same paths rearranged are reported as a change.
    const QStringList daemonPaths = antivirusDaemonPaths();
    registerEndOfTestCheck(QStringLiteral("antivirus daemon paths"), [daemonPaths] {
        const QStringList paths = antivirusDaemonPaths();
        setAntivirusDaemonPaths(daemonPaths);
        return paths == daemonPaths ? QString() : QStringLiteral("still ") + paths.join(QStringLiteral(", "));
    });
    const std::string avRoot = antivirusRoot();
    registerEndOfTestCheck(QStringLiteral("antivirus root"), [avRoot] {
        const std::string root = antivirusRoot();
        setAntivirusRoot(avRoot);
        return root == avRoot ? QString() : QStringLiteral("still ") + QString::fromStdString(root);
    });
    const QString trustStore = signingTrustStore();
    registerEndOfTestCheck(QStringLiteral("signing trust store"), [trustStore] {
        const QString store = signingTrustStore();
        setSigningTrustStore(trustStore);
        return store == trustStore ? QString() : QStringLiteral("still ") + store;
    });
    registerEndOfTestCheck(QStringLiteral("EXIF module files"), [] {
        const QString left = stillSet(exifModuleCandidatesHookSet());
        // Left alone when unset, as changing this hook makes the reader load its module files
        // anew.
        if (exifModuleCandidatesHookSet())
            setExifModuleCandidatesHook(nullptr);
        return left;
    });
    registerEndOfTestCheck(QStringLiteral("disk free bytes hook"), [] {
        const QString left = stillSet(bool(diskFreeBytesHook()));
        setDiskFreeBytesHook(nullptr);
        return left;
    });
    // The generic data location follows this variable, so a leftover value would send the next
    // test's application data to the wrong folder.
    registerEnvironmentCheck(QStringLiteral("application data folder"), "XDG_DATA_HOME");
    const QLocale locale;
    registerEndOfTestCheck(QStringLiteral("default locale"), [locale] {
        // A default-constructed QLocale copies the current default, so it still holds the test's
        // locale after the next line restores the first one.
        const QLocale now;
        QLocale::setDefault(locale);
        return now == locale ? QString() : QStringLiteral("still ") + now.name();
    });
}
