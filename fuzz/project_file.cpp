// Project files: the full reader, the header readers and the maintenance
// rewrites. What the full reader accepts must be writable and read back.
#include "fuzzsupport.h"
#include "ubasedocument.h"

#include <QBuffer>
#include <QStringList>

namespace {

// Everything the caller keeps outside the document.
struct Header
{
    Header() = default;
    // A copy would hold the same pointers in its three lists, and both destructors would delete
    // them.
    Header(const Header &) = delete;
    // Frees whatever the lists hold, so objects added by a load that stopped half-way are released
    // too.
    ~Header()
    {
        qDeleteAll(dirs);
        qDeleteAll(used);
        qDeleteAll(albums);
    }
    QList<TFileColec *> dirs;
    QList<TDocImageInfo *> used;
    QStringList acabados;
    QList<TFBAlbum *> albums;
    QString userid, prodid, themeid, entornoid, origprojid, projectname, version, customstr;
    bool fromautomatic = false;
    TDateTime date = 0;
    int fisicalpages = 0;
    Tprojcaldata cal;
    Tprojfontdata font;
    quint32 c1 = 0, c2 = 0, c3 = 0, c4 = 0;
};

// The fields filled here are what save() hands to the writer; one that is passed in just one of
// the two drops out of the round trip.
void load(TBasedocument &doc, const QByteArray &bytes, Header &h)
{
    QBuffer b;
    doc.Loadfromstream(*fuzz::reader(b, bytes), &h.dirs, &h.used, &h.acabados, &h.albums, h.userid, h.prodid, h.themeid,
                       h.entornoid, QString(), h.origprojid, h.projectname, h.version, h.fromautomatic, h.date,
                       h.fisicalpages, 1, nullptr, h.customstr, &h.cal, &h.font, h.c1, h.c2, h.c3, h.c4);
}

QByteArray save(const TBasedocument &doc, const Header &h)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    doc.savetostream(b, &h.dirs, &h.used, &h.acabados, &h.albums, h.userid, h.prodid, h.themeid, h.entornoid,
                     h.origprojid, h.fromautomatic, h.projectname, h.date, h.version, h.customstr, "U1", &h.cal,
                     &h.font, h.c1, h.c2, h.c3, h.c4, 0);
    return b.data();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    {
        TBasedocument doc;
        Header h;
        // False stands for a failed read. It does not end the run, but it waives the read-back
        // check below.
        const bool read = fuzz::ours([&] { load(doc, bytes, h); });
        // Stays empty when save() fails, so after a successful read the second load is then given
        // no bytes.
        QByteArray written;
        // A document read half-way is written like any other.
        fuzz::ours([&] { written = save(doc, h); });
        if (read) {
            // A fresh document and header, so values left by the first read cannot stand in for
            // ones the writer lost.
            TBasedocument back;
            Header h2;
            if (!fuzz::ours([&] { load(back, written, h2); }))
                fuzz::violated("a project the reader accepted does not read back after writing");
        }
    }
    {
        // Each reader below gets its own buffer and starts on the original input, whatever the
        // readers before it did.
        TBasedocument doc;
        QBuffer b;
        fuzz::ours([&] { doc.LoadfromstreamMini(*fuzz::reader(b, bytes)); });
    }
    {
        QStringList dirs;
        QBuffer b;
        fuzz::ours([&] { TBasedocument::GetDirs(*fuzz::reader(b, bytes), dirs); });
    }
    {
        QString theme;
        QBuffer b;
        fuzz::ours([&] { TBasedocument::GetTheme(*fuzz::reader(b, bytes), theme); });
    }
    {
        TBasedocument doc;
        QString custom;
        QBuffer b;
        fuzz::ours([&] { doc.LoadfromstreamCustomString(*fuzz::reader(b, bytes), custom); });
    }
    {
        const QString file = fuzz::writeScratch(QStringLiteral("project.xml"), bytes);
        const QString copy = fuzz::scratchPath(QStringLiteral("copy.xml"));
        // The copy is repaired only when ChangeUser() succeeded. The input file itself is repaired
        // last, so that ChangeUser() works from the untouched bytes.
        if (fuzz::ours([&] { TBasedocument::ChangeUser(file, copy, QStringLiteral("U2")); }))
            fuzz::ours([&] { TBasedocument::FixDocument(copy); });
        fuzz::ours([&] { TBasedocument::FixDocument(file); });
    }
    return 0;
}
