#pragma once

#include "datetime.h"
#include "tobject.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QBuffer;
class QFile;
class QIODevice;

// Routines that every window and worker uses to read and write the
// program's image files: whole pictures, thumbnails and packed containers,
// marked files, scaling to a shorter side, the CMYK and YCCK pixel
// conversions, photo listings, zip look-ups and file sizes. They keep no
// state and run on any thread (QImage only). Bitmaps are
// Format_ARGB32_Premultiplied.

// ".JPG"/".JPEG" names through ReadImage; any other file decoded by its
// content after one leading "?". Decoding and file errors pass to the caller.
void LoadImageFile(QImage &bitmap, const QString &filename);

// Skips a "?" when the buffer's first byte is one (whatever the position),
// then decodes from the position.
void LoadmodifMemory(QImage &bitmap, QBuffer &stream);
// Skips a "?" at the position, then decodes from there.
void LoadmodifFile(QImage &bitmap, QFile &stream);
// QBuffer to LoadmodifMemory, QFile to LoadmodifFile; any other device
// raises "Loadmodif".
void Loadmodif(QImage &bitmap, QIODevice &stream);

// Writes "?" and the bitmap as PNG for ".PNG" names (any letter case), as
// JPEG for every other name, through a temporary file and a rename. An
// encoding failure writes nothing (any previous file stays) and returns
// false; a file that cannot be created raises EFileError.
bool SaveMarkedImage(const QImage &bitmap, const QString &filename);

// A thumbnail whose longer side is at most maxsize (JPEG: shorter side
// maxsize), or the reduced picture of a packed container; width and height
// receive the picture's full size (the reduced size for a container).
void LoadThumbnailFile(QImage &bitmap, const QString &filename, int maxsize, int &width, int &height);

class TThumbLoader : public TObject
{
public:
    void LoadThumbNail(QImage &bitmap, const QString &filename, int maxsize, int &width, int &height);
};

// When both sides of the source exceed side: the target becomes the source
// scaled so that its shorter side is side (the other rounded half to even);
// otherwise (and for a side below 1) a same-size copy. highspeed picks the
// fast filter. source and target may be the same image.
void ResizeToMinSide(const QImage &source, QImage &target, int side, bool highspeed);

// One listed photo.
class TFitxer : public TObject
{
public:
    TFitxer(const QString &filename, const QString &nom, TDateTime date) : nom(nom), filename(filename), date(date) {}
    QString nom;      // file name without folder
    QString filename; // full path
    TDateTime date = 0;
};

// Appends the folder's photos ("jpg", "jpeg" and with withPng "png", in
// this order; extensions in any letter case) larger than 10240 bytes that
// are not in result already (letter case ignored), that are in inclusion
// when one is given (matched exactly by TFitxer::filename) and that pass the
// orientation filter (landscape: width >= height, portrait: height >= width;
// both: no reading; a size that cannot be read counts as 0 x 0 and is
// logged). Sort modes: 1/2 by date ascending/descending, 3/4 by name
// ascending/descending, others in listing order; every mode but 0, 3 and 4
// reads the EXIF date taken (0 when the EXIF holds none; the file time when
// the photo has no readable EXIF) and, when day is not 0, keeps only photos
// of that day. folder ends with a path delimiter.
void CollectImageFiles(const QString &folder, bool withPng, int sortMode, QStringList &result, bool landscape,
                       bool portrait, TDateTime day, const QList<TFitxer *> *inclusion);

// The name of the first entry (archive order) whose extension, dot
// included, equals ext exactly; empty when none. Throws Exception when the
// archive cannot be opened.
QString FindZipEntryByExt(const QString &zipName, const QString &ext);

// The low 32 bits of the size of the first file matching name (wildcards
// "*" and "?" allowed in the name part), as a signed integer; 0 when none.
qint32 FileSizeByName(const QString &name);

// Whether the file's last bytes equal tag.
bool fileEndsWithTag(const QString &filename, const QByteArray &tag);
