#pragma once

// The caller's side of the project file, shared by the project tests.
#include "filesizelimit.h"
#include "modeltest.h"
#include "testsupport.h"
#include "ubasedocument.h"
#include "xmldom.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// Everything the caller keeps outside the document, with its lists.
struct Header
{
    Header() = default;
    Header(const Header &) = delete;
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
    quint32 c1 = 0x11111111u, c2 = 0x22222222u, c3 = 0x33333333u, c4 = 0x44444444u;
};

inline QByteArray save(const TBasedocument &doc, const Header &h, int apptype = 0)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    doc.savetostream(b, &h.dirs, &h.used, &h.acabados, &h.albums, h.userid, h.prodid, h.themeid, h.entornoid,
                     h.origprojid, h.fromautomatic, h.projectname, h.date, h.version, h.customstr, "U1", &h.cal,
                     &h.font, h.c1, h.c2, h.c3, h.c4, apptype);
    expectEachAttributeOnce(b.data());
    return b.data();
}

inline void load(TBasedocument &doc, const QByteArray &bytes, Header &h, int firstlastsimple = 0,
                 const QString &origprojidin = QString(), const WebConstantList *constants = nullptr)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    doc.Loadfromstream(b, &h.dirs, &h.used, &h.acabados, &h.albums, h.userid, h.prodid, h.themeid, h.entornoid,
                       origprojidin, h.origprojid, h.projectname, h.version, h.fromautomatic, h.date, h.fisicalpages,
                       firstlastsimple, constants, h.customstr, &h.cal, &h.font, h.c1, h.c2, h.c3, h.c4);
}

inline void loadFile(TBasedocument &doc, const QString &file, Header &h, int firstlastsimple = 0,
                     const QString &origprojidin = QString())
{
    doc.Loadfromfile(file, &h.dirs, &h.used, &h.acabados, &h.albums, h.userid, h.prodid, h.themeid, h.entornoid,
                     origprojidin, h.origprojid, h.projectname, h.version, h.fromautomatic, h.date, h.fisicalpages,
                     firstlastsimple, nullptr, h.customstr, &h.cal, &h.font, h.c1, h.c2, h.c3, h.c4);
}

inline void saveFile(const TBasedocument &doc, const QString &file, const Header &h)
{
    doc.savetofile(file, &h.dirs, &h.used, &h.acabados, &h.albums, h.userid, h.prodid, h.themeid, h.entornoid,
                   h.origprojid, h.fromautomatic, h.projectname, h.date, h.version, h.customstr, "U1", &h.cal, &h.font,
                   h.c1, h.c2, h.c3, h.c4, 0);
}

// --- saved project files -----------------------------------------------------

// The hand-written project of tests/data/model/project.xml.
inline QByteArray goldenProject()
{
    return testsupport::readFile(testsupport::dataPath("model/project.xml"));
}

// The bytes as the program writes the same XML (no layout, a byte-order mark).
inline QByteArray canonical(const QByteArray &xml)
{
    XmlDocument doc;
    doc.parse(xml);
    return doc.toBytes();
}

// A time no test run writes a file at: a file that still carries it was not
// written again.
inline QDateTime agedTime()
{
    return QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
}

// Writes a file and dates it back to agedTime().
inline void writeAged(const QString &path, const QByteArray &bytes)
{
    testsupport::writeFile(path, bytes);
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(agedTime(), QFileDevice::FileModificationTime);
}

// Whether a file written by writeAged holds bytes and was not written since.
inline bool untouched(const QString &path, const QByteArray &bytes)
{
    return QFileInfo(path).lastModified().toUTC() == agedTime() && testsupport::readFile(path) == bytes;
}
