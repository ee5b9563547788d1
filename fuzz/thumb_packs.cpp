// The thumbnail packs: a project's "thumbs.zip" as the project browser
// reads it (every record a picture) and a cover category's pack as the
// cover step unpacks it into its folder. Records never reach beyond the
// data, and a pack that fails leaves no folder of pictures behind.
#include "coverrules.h"
#include "fuzzsupport.h"
#include "thumbrecords.h"

#include <QDir>
#include <QImage>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray pack = fuzz::bytes(data, size);
    qsizetype used = 0;
    int expected = 0;
    fuzz::ours([&] {
        readThumbRecords(pack, [&](int index, const QByteArray &picture) {
            if (index != expected++)
                fuzz::violated("records out of order");
            used += 4 + picture.size();
            if (picture.isEmpty() || used > pack.size())
                fuzz::violated("a record beyond the data");
            QImage image;
            image.loadFromData(picture);
        });
    });
    const QString category = fuzz::scratchPath(QStringLiteral("category"));
    QDir(category).removeRecursively();
    QDir().mkpath(category);
    int count = -1;
    const bool ok = fuzz::ours([&] { count = unpackCoverPack(pack, category); });
    const QDir thumbs(category + QStringLiteral("/THUMBS"));
    if (QDir(category + QStringLiteral("/THUMBS.new")).exists())
        fuzz::violated("the unpacking left its work folder");
    if (ok && int(thumbs.entryList(QDir::Files).size()) != count)
        fuzz::violated("the count differs from the pictures unpacked");
    if (!ok && thumbs.exists())
        fuzz::violated("a failed pack left pictures");
    return 0;
}
