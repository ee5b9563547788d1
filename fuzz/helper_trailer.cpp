// The installer helper's reading of a file's data trailer: every outcome is
// a text or a HelperError, and nothing is written outside the scratch
// folder's "RES".
#include "filetrailer.h"
#include "fuzzsupport.h"
#include "helpererror.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString source = fuzz::writeScratch(QStringLiteral("trailer.bin"), fuzz::bytes(data, size));
    const QString folder = fuzz::scratchPath(QStringLiteral("out"));
    QDir().mkpath(folder);
    try {
        const std::string text = readFileTrailer(QFile::encodeName(source).toStdString(),
                                                 QFile::encodeName(folder + "/block.bin").toStdString(),
                                                 QFile::encodeName(folder + "/res.zip").toStdString(), 65535);
        if (text.size() > 65535)
            fuzz::violated("the text passed its limit");
    } catch (const HelperError &) {
    }
    if (QFile::exists(folder + "/res.zip"))
        fuzz::violated("the archive stayed");
    QDir(folder).removeRecursively();
    return 0;
}
