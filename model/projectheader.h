#pragma once

#include "datetime.h"

#include <QString>
#include <QStringList>

// Readers of a saved project file's header, fonts and finishes, and its
// renaming, for the project browser and the designer: none builds a
// document or a page object, each reads the file into an XML document of
// its own. A file that cannot be read or parsed throws the project reader's
// errors; a file that is only read is never changed.

// The header of a saved project.
struct TDocInfo
{
    qint32 getpagecount = 0;        // "pag" elements of "pages"
    qint32 getfisicalpagecount = 0; // "fisicalpages" of "pages", 0 when unreadable
    QString projectname;
    QString productid;
    QString themeid;
    QString entornoid;
    QString userid;
    bool fromautomatic = false;
    TDateTime data = 0; // now when the project has no date
};

// Missing Session values are empty (false for the flag); throws "The project
// file has no pages" when "pages" is missing.
TDocInfo GetDocInfo(const QString &filename);
// Empties L, then lists the font of every text box, and of the spine text on
// covers, once each (compared without letter case); "Arial" for a text
// without a font. Throws "The project file has no pages" when "pages" is
// missing.
void GetDocFonts(const QString &filename, QStringList &L);
// Empties L, then lists the ids of Session/Acabados/Acabado in order.
void GetDocAcabados(const QString &filename, QStringList &L);
// Stores nom as the project name when the file has Session/Name and the name
// differs (exact comparison); otherwise the file is not written. The file is
// replaced in one rename, so a failure leaves it as it was.
void SetDocName(const QString &filename, const QString &nom);
