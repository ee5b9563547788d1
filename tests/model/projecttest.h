#pragma once

// The caller's side of the project file, shared by the project tests.
#include "ubasedocument.h"

#include <QBuffer>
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
    return b.data();
}

inline void load(TBasedocument &doc, const QByteArray &bytes, Header &h, int firstlastsimple = 0,
                 const QString &origprojidin = QString(), const TWebConstantList *constants = nullptr)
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
