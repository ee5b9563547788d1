// The import of a project archive as the project browser runs it: the check
// of every entry, then the import under a new identifier for the user.
// Whatever the archive, a refused or failed import leaves the project it
// would replace as it was, and an accepted one leaves the project file and
// a folder of bare files, nothing beside them.
#include "fuzzsupport.h"
#include "projectarchive.h"
#include "ziparchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

const QString NewId = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Every path under folder with its bytes, hidden ones too.
QStringList everything(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out << path + QLatin1Char(' ') +
                   (f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toBase64()) : QString());
    }
    out.sort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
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
    const QString archive = fuzz::writeScratch(QStringLiteral("import.bvz"), fuzz::bytes(data, size));
    const QString projects = fuzz::scratchPath(QStringLiteral("projects")) + QLatin1Char('/');
    QDir(projects).removeRecursively();
    QDir().mkpath(projects + NewId);
    fuzz::writeScratch(QStringLiteral("projects/") + NewId + QStringLiteral(".xml"), "<previous/>");
    fuzz::writeScratch(QStringLiteral("projects/") + NewId + QStringLiteral("/keep.jpg"), "keep");
    const QStringList before = everything(projects);

    // Checked against the projects folder, as the browser does: the names
    // must also fit its file system.
    const ProjectArchiveCheck check = checkProjectArchive(archive, projects);
    if (!check.error.isEmpty())
        return 0;
    const bool ok = fuzz::ours([&] {
        importProjectInto(archive, check.id, projects, NewId, QStringLiteral("U1"), QStringLiteral("fuzz"));
    });
    if (!ok) {
        if (everything(projects) != before)
            fuzz::violated("a failed import changed the project it would replace");
        return 0;
    }
    const QString root = QFileInfo(projects).canonicalFilePath();
    QDirIterator it(projects, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        if (fi.isSymLink())
            fuzz::violated("the import left a link");
        const QString parent = fi.canonicalPath();
        if (parent == root) {
            if (fi.fileName() != NewId && fi.fileName() != NewId + QStringLiteral(".xml"))
                fuzz::violated("the import left something beside the project");
        } else if (parent != root + QLatin1Char('/') + NewId || !fi.isFile()) {
            fuzz::violated("the import left something outside the project folder");
        }
    }
    return 0;
}
