// Archive extraction as the project packs, calendar icons and store styles
// use it: whatever the archive, its files land under bare names inside the
// folder, within the limits, or the folder stays as it was.
#include "fuzzsupport.h"
#include "ziparchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// Every path under folder, hidden ones too.
QStringList everything(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    // Small limits keep each run short; the limits themselves are covered
    // by the regression tests.
    ZipLimits limits;
    limits.maxEntries = 64;
    limits.maxEntryBytes = 1 << 20;
    limits.ratioFloorBytes = 64 << 10;
    limits.maxTotalBytes = 2 << 20;
    setZipLimits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString folder = fuzz::scratchPath(QStringLiteral("unzip"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    fuzz::writeScratch(QStringLiteral("unzip/keep.txt"), "keep");
    const QStringList before = everything(folder);

    QStringList written;
    const bool ok = fuzz::ours([&] {
        written = ExtractZipArchiveData(bytes, folder, QString(), [](const QString &name) {
            return name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ? QByteArray(1, '?') : QByteArray();
        });
    });
    if (!ok) {
        if (everything(folder) != before)
            fuzz::violated("a failed archive changed the folder");
        return 0;
    }
    const QString root = QFileInfo(folder).canonicalFilePath();
    for (const QString &path : written) {
        const QFileInfo fi(path);
        if (fi.canonicalPath() != root || fi.isSymLink() || !fi.isFile())
            fuzz::violated("an entry landed outside the folder");
    }
    for (const QString &path : everything(folder))
        if (QFileInfo(path).isDir())
            fuzz::violated("the extraction left a folder behind");
    return 0;
}
