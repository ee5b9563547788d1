#pragma once

#include "datetime.h"
#include "tobject.h"
#include "udtptypes.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

class TBasedocument;

// One resource that a saved project uses: a picture, a mask or frame
// picture, a font, a calendar icon or a day photo.
class TResInfo : public TObject
{
public:
    QString senderid; // the object that uses it; empty for fonts, vector layers and effect pictures
    TResOrigin origin = ro_user;
    QString colec;
    QString name;            // for fonts the font name
    QString filename;        // for fonts the bold and italic flags, as "-1@0"
    QString dtpclass;        // class name of the object or effect that uses it
    bool needupload = false; // a user file not found in the image folder
};

// Reads a saved project into a temporary document and checks that every
// file it takes from the user's disk (photos, day photos, mask and frame
// pictures of the user's own) is in imagefolder under any extension.
//
// True when nothing is missing; missingfile is the last missing file noted.
// Without a resource list the scan stops after the first page on which a
// file is missing, and fillmeasure is the number of empty photo frames met
// until then; with one, every page is scanned, every resource listed (the
// caller owns the items) and fillmeasure is the percentage of filled photo
// frames (100 without frames). templateids receives each scanned page's base
// template id, LAcabados the finish ids. The header values come back as the
// project reader gives them.
//
// Only names reduced to bare file names are looked up in imagefolder. The
// file is never changed; reader errors propagate.
bool ListDocumentResources(const QString &filename, QStringList *templateids, const QString &imagefolder,
                           int firstlastsimple, QString &projectname, TDateTime &date, QString &userid, QString &prodid,
                           QString &themeid, QString &entornoid, QString &origprojid, bool &fromautomatic,
                           QString &version, int &fisicalpages, QList<TResInfo *> *LRes, QStringList *LAcabados,
                           QString &missingfile, int &fillmeasure);
bool ListDocumentResources(QIODevice &st, QStringList *templateids, const QString &imagefolder, int firstlastsimple,
                           QString &projectname, TDateTime &date, QString &userid, QString &prodid, QString &themeid,
                           QString &entornoid, QString &origprojid, bool &fromautomatic, QString &version,
                           int &fisicalpages, QList<TResInfo *> *LRes, QStringList *LAcabados, QString &missingfile,
                           int &fillmeasure);

// The names, as stored, of the files doc takes from the user's disk: the
// ones ListDocumentResources looks for in the image folder, as
// ScanProjectForList lists them for the file doc is saved to.
QStringList documentUserFiles(const TBasedocument &doc);

// Whether the folder of path holds a file or folder named like path with any
// extension, or without one; letter case is ignored.
bool FileExistsAnyExt(const QString &path);

// What the project list needs of a saved project, read without making a
// page or a page object.
struct TProjectListInfo
{
    QString projectname;
    QString userid;
    TDateTime date = 0;
    // The names, as stored, of the files the project takes from the user's
    // disk: the ones ListDocumentResources looks for in the image folder.
    QStringList userfiles;
    // Whether the automatic filler made it.
    bool fromautomatic = false;
};

// Reads filename into info. Throws where the project reader would for a
// file that cannot be read or parsed, has no pages, or whose pages lack
// their size or objects, carry an unknown kind of object, a third
// background or an object without its own element; the values inside the
// objects are not checked. The header values are set before the pages are
// looked at, so they stay when a page fails, as with the project reader.
void ScanProjectForList(const QString &filename, TProjectListInfo &info);

// Whether every one of userfiles is in imagefolder under any extension,
// compared as ListDocumentResources compares them.
bool UserFilesPresent(const QStringList &userfiles, const QString &imagefolder);
