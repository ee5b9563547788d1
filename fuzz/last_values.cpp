// The start screen's last values (GENERAL/config.txt): any file reads into
// the configuration, and what the program writes back from it reads as the
// same values again, whether written into that file or into a new one.
#include "ReadOnlyIniFiles.h"
#include "fuzzsupport.h"
#include "lastvalues.h"
#include "uappdata.h"
#include "usettings.h"

#include <QFile>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The values as the program writes them into a file of their own.
QByteArray written(const TGenconfig &g, const BookConfigValues &install)
{
    const QString path = fuzz::scratchPath(QStringLiteral("written.txt"));
    QFile::remove(path);
    writeLastValues(path, g, install);
    return fileBytes(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("config.txt"), fuzz::bytes(data, size));
    TGenconfig first;
    BookConfigValues firstInstall;
    if (!fuzz::ours([&] { readLastValues(TReadOnlyIniFile(path), first, firstInstall); }))
        return 0;
    const QByteArray own = written(first, firstInstall);

    // Written into a file of their own, read again: the same values.
    {
        const QString copy = fuzz::writeScratch(QStringLiteral("again.txt"), own);
        TGenconfig g;
        BookConfigValues install;
        readLastValues(TReadOnlyIniFile(copy), g, install);
        if (written(g, install) != own)
            fuzz::violated("last values read back from their own file differ");
    }
    // Written into the file they came from, as the program does: its other
    // sections stay and the values read back the same.
    if (!fuzz::ours([&] { writeLastValues(path, first, firstInstall); }))
        return 0;
    TGenconfig g;
    BookConfigValues install;
    readLastValues(TReadOnlyIniFile(path), g, install);
    if (written(g, install) != own)
        fuzz::violated("last values written into their file read back differently");
    return 0;
}
