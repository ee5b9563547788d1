#include "fuzzsupport.h"

#include "regional.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

// The system's MNG library keeps a few hundred bytes of row buffers when a
// damaged file stops its decoding: a leak of that library, not of ours. The
// font configuration library's patterns that Qt's font fallback keeps for
// the life of the process are reported too.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libmng.so\nleak:libfontconfig.so\n";
}

namespace fuzz {

namespace {

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qPrintable(message));
        std::abort();
    }
}

// In memory where the system offers it: some harnesses write a file per run.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/photobook-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/photobook-fuzz-XXXXXX"));
    return dir;
}

} // namespace

void init(int * /*argc*/, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    // Qt sees the program name only: the fuzzer's own options stay its own.
    // The object lives until the process ends.
    static int appArgc = 1;
    static char *appArgv[] = {(*argv)[0], nullptr};
    static std::unique_ptr<QGuiApplication> app(new QGuiApplication(appArgc, appArgv));
    setDecimalMark(QLatin1Char('.'));
    if (!scratch().isValid())
        violated("no scratch folder");
}

QString scratchPath(const QString &name)
{
    return scratch().filePath(name);
}

QString writeScratch(const QString &name, const QByteArray &bytes)
{
    const QString path = scratchPath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        violated("cannot write a scratch file");
    return path;
}

} // namespace fuzz
