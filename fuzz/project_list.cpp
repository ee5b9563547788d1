// The project list's reading of every project file it finds (the header
// and the names of the user's pictures) and the repair that puts a
// placeholder in place of each missing picture: any file either reads or
// fails with the program's own error, and the repair writes only bare names
// inside the project folder.
#include "documentresources.h"
#include "fuzzsupport.h"
#include "projectarchive.h"

#include <QDir>
#include <QFileInfo>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = fuzz::writeScratch(QStringLiteral("P.xml"), fuzz::bytes(data, size));
    const QString folder = fuzz::scratchPath(QStringLiteral("P"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    TProjectListInfo info;
    if (!fuzz::ours([&] { ScanProjectForList(file, info); }))
        return 0;
    UserFilesPresent(info.userfiles, folder);
    const QString root = QFileInfo(folder).canonicalFilePath();
    int written = 0;
    fuzz::ours([&] {
        repairMissingPictures(file, folder, [&](const QString &path) {
            if (QFileInfo(path).absolutePath() != root)
                fuzz::violated("a placeholder outside the project folder");
            if (++written > 256)
                fuzz::violated("the repair does not end");
            fuzz::writeScratch(QStringLiteral("P/") + QFileInfo(path).fileName(), "placeholder");
        });
    });
    return 0;
}
