/*
 * Loads, saves and thumbnails pictures, lists the photos of a folder and answers small questions
 * about files and archives. The whole-picture loaders drop a leading marker byte and let
 * decodeImageBytes choose the decoder by content. LoadThumbNail instead goes by extension: it
 * settles which file stands for the name and whether that file is a packed container, then takes
 * one of several reading paths, the JPEG one ending in ResizeToMinSide. No state is kept between
 * calls, and a picture that cannot be decoded is reported by an exception.
 */
#include "imagefileutils.h"

#include "exceptions.h"
#include "fileio.h"
#include "foundationlog.h"
#include "imagecodecs.h"
#include "imagefilenames.h"
#include "imageprobe.h"
#include "jngreader.h"
#include "jpegdecoder.h"
#include "packedimage.h"
#include "rounding.h"
#include "ustrutils.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <zip.h>

#include <algorithm>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "pixel byte order assumes a little-endian machine");

namespace {

// The reduced PNG of a packed container: it ends 13 bytes before the end of
// the file and its length stands in the 4 bytes before the tag.
QImage readPackedThumbnail(const QString &filename)
{
    QFile file(filename);
    openFileForReading(file);
    const qint64 size = file.size();
    if (size < 14)
        throw Exception(QStringLiteral("Damaged image container: ") + filename);
    file.seek(size - 13);
    const QByteArray lengthBytes = file.read(4);
    const quint32 length = qFromLittleEndian<quint32>(lengthBytes.constData());
    // The trailer is 13 bytes, 4 of length and 9 of tag, and at least one byte must precede the
    // PNG. In a file of 1000 bytes with length 200 the PNG starts at 787 and the length field at
    // 987; a length above 986 is refused, which also keeps the seek below from going negative.
    if (lengthBytes.size() != 4 || qint64(length) > size - 14)
        throw Exception(QStringLiteral("Damaged image container: ") + filename);
    file.seek(size - 13 - qint64(length));
    return decodeImageBytes(file.read(length));
}

// The picture of a raw MNG for a thumbnail: its second frame, or the first
// when it has only one.
QImage mngThumbnail(const QString &filename)
{
    // Asking for two frames stops the decoding there, however long the animation.
    // decodeImageFrames throws rather than return an empty list, so frames[0] exists.
    const QList<QImage> frames = decodeImageFrames(readMarkedFile(filename), 2);
    return frames.size() > 1 ? frames[1] : frames[0];
}

// Wildcard match of a whole file name, "*" and "?" as on the command line.
bool hasWildcard(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

} // namespace

// --- whole pictures ----------------------------------------------------------

void LoadImageFile(QImage &bitmap, const QString &filename)
{
    // Both branches skip the marker and decode by content; the extension decides only how a
    // failure shows. A JPEG name that decodes to no picture raises "gdiplusutils.ReadImage", other
    // names pass on the decoder's own message.
    if (isJpegExt(upperFileExt(filename))) {
        ReadImage(bitmap, filename);
        return;
    }
    bitmap = decodeImageBytes(readMarkedFile(filename));
}

void LoadmodifMemory(QImage &bitmap, QBuffer &stream)
{
    if (!stream.data().isEmpty() && stream.data().front() == ImageMarker)
        stream.seek(stream.pos() + 1);
    bitmap = decodeImageBytes(stream.readAll());
}

void LoadmodifFile(QImage &bitmap, QFile &stream)
{
    skipImageMarker(stream);
    bitmap = decodeImageBytes(stream.readAll());
}

void Loadmodif(QImage &bitmap, QIODevice &stream)
{
    // Only memory buffers and files are accepted, subclasses such as QTemporaryFile included;
    // another kind of device throws before anything is read from it.
    if (auto *buffer = qobject_cast<QBuffer *>(&stream))
        LoadmodifMemory(bitmap, *buffer);
    else if (auto *file = qobject_cast<QFile *>(&stream))
        LoadmodifFile(bitmap, *file);
    else
        throw Exception(QStringLiteral("Loadmodif"));
}

bool SaveMarkedImage(const QImage &bitmap, const QString &filename)
{
    // Any extension other than .PNG, in whatever letter case, is written as JPEG.
    const bool png = upperFileExt(filename) == QLatin1String(".PNG");
    const QByteArray encoded = encodeImage(toBitmapFormat(bitmap), png ? "PNG" : "JPG");
    // Encoding is finished in memory first, so a failure here returns false with the file on disk
    // untouched. A failed write is reported differently: writeFileAtomic throws.
    if (encoded.isEmpty())
        return false;
    writeFileAtomic(filename, QByteArray(1, ImageMarker) + encoded);
    return true;
}

// --- thumbnails ----------------------------------------------------------------

void LoadThumbnailFile(QImage &bitmap, const QString &filename, int maxsize, int &width, int &height)
{
    TThumbLoader loader;
    loader.LoadThumbNail(bitmap, filename, maxsize, width, height);
}

// For PNG and JPEG names width and height receive the size of the full picture, not of the
// thumbnail; for a packed container they receive the size of its reduced PNG. The MNG and JNG
// paths leave both as the caller passed them.
void TThumbLoader::LoadThumbNail(QImage &bitmap, const QString &filename, int maxsize, int &width, int &height)
{
    // An extension that no branch below handles leaves the bitmap as it is here, so it is blanked
    // rather than left showing the previous picture.
    if (!bitmap.isNull())
        bitmap.fill(Qt::transparent);
    QString ext = upperFileExt(filename);
    QString name = filename;
    bool packed = false;
    if (!isJpegExt(ext)) {
        // Only a missing file is replaced by its twin; an existing PNG is used even when a JNG or
        // MNG lies beside it.
        if (!QFileInfo::exists(name)) {
            const QString twin = findJngOrMngTwin(filename);
            if (!twin.isEmpty())
                name = twin;
        }
        // The extension tested is the one asked for, while the tag is looked for in the file
        // found. With a.png missing and a.mng present, a.mng counts as packed when it ends with
        // the tag; otherwise ext becomes .MNG and the last branches read it.
        packed = ext == QLatin1String(".PNG") && fileEndsWithTag(name, packedImageTag());
        // A twin that is a plain JNG or MNG file (not a container) is read as
        // what it is; measuring it as a PNG would fail.
        if (!packed && name != filename)
            ext = upperFileExt(name);
    }
    if (ext == QLatin1String(".PNG") || isJpegExt(ext)) {
        if (packed) {
            bitmap = readPackedThumbnail(name);
            width = bitmap.width();
            height = bitmap.height();
            return;
        }
        // A JPEG is read once: its size and its picture come from the same
        // bytes (a gallery reads hundreds of them in a row).
        const bool jpeg = isJpegExt(ext);
        QByteArray bytes;
        ImageSize dims;
        if (jpeg) {
            bytes = readMarkedFile(name);
            QBuffer header(&bytes);
            header.open(QIODevice::ReadOnly);
            dims = JpegDimensions(header);
        } else {
            dims = ImageDimensions(name);
        }
        const double w = dims.width, h = dims.height;
        width = roundHalfEvenInt(w);
        height = roundHalfEvenInt(h);
        // The longer side becomes maxsize and the other follows in proportion: 4000 x 3000 at 160
        // gives 160 x 120. Unknown dimensions of 0 skip the division and leave a square.
        int tw = maxsize, th = maxsize;
        if (w > 0 && h > 0) {
            if (w > h)
                th = roundHalfEvenInt(h * maxsize / w);
            else
                tw = roundHalfEvenInt(w * maxsize / h);
        }
        if (jpeg) {
            // Decode at the strongest DCT reduction that still leaves both
            // sides at least the thumbnail side, then scale down.
            const int side = std::max(tw, th);
            // For 1000 x 800 and side 160, halving to 500 x 400 and 250 x 200 is accepted but 125
            // x 100 is not, so denom ends at 4. It stays a power of two up to 8.
            int denom = 1;
            while (denom < 8 && w / (denom * 2) >= side && h / (denom * 2) >= side)
                denom *= 2;
            QImage full;
            if (denom == 1) {
                QBuffer whole(&bytes);
                whole.open(QIODevice::ReadOnly);
                // This call swallows ordinary decoding errors and returns false, hence the throw;
                // EPictureTooLarge passes through with its size.
                if (!LoadBitmapGdiPlus(whole, full, true))
                    throw Exception(QStringLiteral("gdiplusutils.ReadImage"));
            } else {
                full = decodeJpeg(bytes, denom, true);
            }
            // Here side bounds the shorter side, unlike the PNG path. The 4000 x 3000 photo is
            // decoded at an eighth, 500 x 375, and ends as 213 x 160.
            ResizeToMinSide(full, bitmap, side, true);
            return;
        }
        QBuffer buffer;
        buffer.setData(readMarkedFile(name));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(false);
        // A very long picture can round to no height: 5000 x 10 at 160 gives 0.32, so each side is
        // held to at least 1. Small pictures are enlarged on this path, 80 x 40 becoming 160 x 80.
        reader.setScaledSize(QSize(std::max(1, tw), std::max(1, th)));
        QImage image;
        if (!reader.read(&image))
            throw Exception(QStringLiteral("Cannot decode image: ") + reader.errorString());
        bitmap = toBitmapFormat(image);
        return;
    }
    if (ext == QLatin1String(".MNG"))
        bitmap = mngThumbnail(name);
    else if (ext == QLatin1String(".JNG"))
        bitmap = readJngImage(readMarkedFile(name));
}

// --- scaling ---------------------------------------------------------------------

void ResizeToMinSide(const QImage &source, QImage &target, int side, bool highspeed)
{
    // The shorter side comes out as side and the longer one in proportion. A picture with either
    // side already at or below it is copied, never enlarged.
    const int w = source.width(), h = source.height();
    // A side below 1 (the thumbnail side -1 that switches reductions off)
    // gives no picture to scale to: the copy keeps its size.
    if (side > 0 && side < w && side < h) {
        // The width is tried first: 400 x 300 at side 100 gives 100 x 75, too low, so the height
        // is set to 100 and the width recomputed as 133.
        int tw = side;
        int th = roundHalfEvenInt(double(h) * side / w);
        if (th < side) {
            th = side;
            tw = roundHalfEvenInt(double(w) * side / h);
        }
        target = toBitmapFormat(source).scaled(tw, th, Qt::IgnoreAspectRatio,
                                               highspeed ? Qt::FastTransformation : Qt::SmoothTransformation);
        // Costs nothing when scaled kept the format, since toBitmapFormat then returns the image
        // as it is.
        target = toBitmapFormat(target);
    } else {
        target = toBitmapFormat(source);
    }
}

// --- photo listings ---------------------------------------------------------------------

void CollectImageFiles(const QString &folder, bool withPng, int sortMode, QStringList &result, bool landscape,
                       bool portrait, TDateTime day, const QList<TFitxer *> *inclusion)
{
    // Appends to result and keeps what it already holds. The tests run from cheap to costly: file
    // size, duplicates and inclusion need no file opened, while the shape and date tests read each
    // photo.
    QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg")};
    if (withPng)
        extensions << QStringLiteral("png");
    // Modes 0, 3 and 4 read no EXIF, so the day filter has no effect in them. Modes 1 and 2 need
    // the date to sort; a value outside 0 to 4 filters by day but keeps the listing order.
    const bool needDate = sortMode != 0 && sortMode != 3 && sortMode != 4;
    QList<TFitxer *> found;
    for (const QString &ext : extensions) {
        // Without QDir::CaseSensitive the pattern ignores letter case, as on
        // the file systems photos come from.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            {QStringLiteral("*.") + ext}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &entry : entries) {
            if (entry.size() <= 10240)
                continue;
            // The name is joined without a separator, so folder must end with one.
            const QString path = folder + entry.fileName();
            // The list's own comparison ignores letter case.
            if (result.contains(path, Qt::CaseInsensitive))
                continue;
            // A null inclusion admits every photo, an empty list none. Paths are compared with
            // letter case, unlike the duplicate test above.
            if (inclusion && std::none_of(inclusion->begin(), inclusion->end(),
                                          [&](const TFitxer *f) { return f->filename == path; }))
                continue;
            // With both shapes wanted nothing can be excluded, so the headers are not read.
            if (!(landscape && portrait)) {
                ImageSize dims;
                try {
                    dims = ImageDimensions(path);
                } catch (const std::exception &e) {
                    // Measured as 0 x 0, as a picture whose header says
                    // nothing is: it passes either filter, like a square.
                    foundationLog(
                        QStringLiteral("CollectImageFiles: size of %1 unreadable: %2").arg(path, exceptionMessage(e)),
                        true);
                    dims = ImageSize{};
                }
                if (!((landscape && dims.width >= dims.height) || (portrait && dims.height >= dims.width)))
                    continue;
            }
            TDateTime date = 0;
            if (needDate) {
                float lat, lon;
                QString make, model;
                int orientation;
                // A photo whose EXIF holds no date taken keeps date 0 (its
                // year, 1899, is not 0); only a photo without readable EXIF
                // takes the file's time.
                if (!ReadExifInfo(path, lat, lon, make, model, date, orientation))
                    date = dateTimeToDays(entry.lastModified());
                // The whole part of a date is its day: 45000.25 and 45000.9 match. A day of 0
                // switches the filter off.
                if (day != 0 && std::floor(date) != std::floor(day))
                    continue;
            }
            found.append(new TFitxer(path, entry.fileName(), date));
        }
    }
    auto byDate = [](const TFitxer *a, const TFitxer *b) { return a->date < b->date; };
    auto byName = [](const TFitxer *a, const TFitxer *b) { return QString::localeAwareCompare(a->nom, b->nom) < 0; };
    switch (sortMode) {
    case 1:
        std::stable_sort(found.begin(), found.end(), byDate);
        break;
    case 2:
        // Swapping the arguments, instead of reversing an ascending result, lets photos of equal
        // date keep their listing order, by name within each extension.
        std::stable_sort(found.begin(), found.end(), [&](auto *a, auto *b) { return byDate(b, a); });
        break;
    case 3:
        std::stable_sort(found.begin(), found.end(), byName);
        break;
    case 4:
        std::stable_sort(found.begin(), found.end(), [&](auto *a, auto *b) { return byName(b, a); });
        break;
    default:
        break;
    }
    for (const TFitxer *f : found)
        result.append(f->filename);
    qDeleteAll(found);
}

// --- archives and files -------------------------------------------------------------------

QString FindZipEntryByExt(const QString &zipName, const QString &ext)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipName).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        // The text belongs to the error object, so it is copied before zip_error_fini releases it.
        const QString message = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw Exception(QStringLiteral("Cannot open archive \"%1\": %2").arg(zipName, message));
    }
    QString found;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && found.isEmpty(); ++i) {
        const char *name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // The comparison is exact: ext carries its dot, and ".xml" does not find "A.XML". The name
        // is copied because libzip's pointer does not outlast the archive; the loop ends at the
        // first match.
        if (name && ExtractFileExt(QString::fromUtf8(name)) == ext)
            found = QString::fromUtf8(name);
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    return found;
}

qint32 FileSizeByName(const QString &name)
{
    // Wildcards count only in the last part of the path; one in a folder name is taken literally.
    if (!hasWildcard(ExtractFileName(name))) {
        const QFileInfo info(name);
        return info.exists() ? qint32(quint32(quint64(info.size()))) : 0;
    }
    const QString folder = ExtractFilePath(name);
    const QFileInfoList matches =
        QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
            .entryInfoList({ExtractFileName(name)},
                           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name | QDir::IgnoreCase);
    if (matches.isEmpty())
        return 0;
    // Only the first match in name order is considered, and a folder there gives 0. Since an empty
    // file gives 0 too, the result cannot tell it from a missing one.
    return matches.first().isFile() ? qint32(quint32(quint64(matches.first().size()))) : 0;
}

bool fileEndsWithTag(const QString &filename, const QByteArray &tag)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // A file shorter than the tag is read from its start; the few bytes it yields cannot equal the
    // tag, so the answer is false without a separate length test.
    file.seek(std::max<qint64>(0, size - tag.size()));
    return file.read(tag.size()) == tag;
}
