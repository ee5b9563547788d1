/*
 * Turns a photo's file name into a working bitmap, preferring a copy in the open project's cache
 * to the file itself. A load maps the name to its cached copy and to the file that supplies the
 * pixels, and returns the copy while its stamp matches that file. Otherwise it chooses a JPEG
 * scale from the picture's dimensions, decodes, and when caching shrinks, saves and then stamps
 * the result. Scaled JPEGs come through a decoder callback that works on the loader's own fields,
 * so one TLoader can run only one load at a time.
 */
#include "imageloader.h"

#include "exceptions.h"
#include "fileio.h"
#include "imagecodecs.h"
#include "imagecolour.h"
#include "imagefilenames.h"
#include "imagefileutils.h"
#include "imageprobe.h"
#include "jpegdecoder.h"
#include "picturesettings.h"
#include "rounding.h"
#include "safepath.h"
#include "ustrutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The file that stands for filename: a missing ".PNG" is looked for as
// ".JNG" and then ".MNG".
QString resolveSource(const QString &filename)
{
    if (upperFileExt(filename) != QLatin1String(".PNG") || QFileInfo::exists(filename))
        return filename;
    const QString twin = findJngOrMngTwin(filename);
    return twin.isEmpty() ? filename : twin;
}

// Only the file name enters the cache path, so equally named photos from different folders share
// one slot, and the stamp decides whose copy it holds.
QString cachedNameOf(const QString &filename)
{
    const QString dir = ProjectCacheDir();
    return dir.isEmpty() ? QString() : safeJoin(dir, ExtractFileName(filename));
}

QString stampNameOf(const QString &cachedName)
{
    return cachedName + QStringLiteral(".stamp");
}

// Gives text such as "52100 1700000000000" and a line feed: bytes, then milliseconds since 1970.
// It is compared byte for byte, so changing the format makes the existing stamps stale.
QByteArray stampOf(const QFileInfo &source)
{
    return QByteArray::number(source.size()) + ' ' + QByteArray::number(source.lastModified().toMSecsSinceEpoch()) +
           '\n';
}

bool currentCopyExists(const QString &cached, const QString &source)
{
    return !cached.isEmpty() && QFileInfo(cached).isFile() && projectCacheCopyIsCurrent(cached, source);
}

} // namespace

QString ProjectCacheDir()
{
    const QString project = currentProjectFileName();
    if (project.isEmpty())
        return QString();
    return ExtractFilePath(project) + FileBaseName(project) + QStringLiteral("/CACHE/");
}

bool ExistsInProjectCache(const QString &filename)
{
    return currentCopyExists(cachedNameOf(filename), resolveSource(filename));
}

bool projectCacheCopyIsCurrent(const QString &cachedName, const QString &sourceName)
{
    const QFileInfo source(sourceName);
    // Tested before the stamp is opened, so a copy without a stamp also counts once its source is
    // gone.
    if (!source.exists())
        return true;
    QFile stamp(stampNameOf(cachedName));
    if (!stamp.open(QIODevice::ReadOnly))
        return false;
    return stamp.readAll() == stampOf(source);
}

void stampProjectCacheCopy(const QString &cachedName, const QString &sourceName)
{
    writeFileAtomic(stampNameOf(cachedName), stampOf(QFileInfo(sourceName)));
}

QImage LoadPagePicture(const QString &filename, bool thumb)
{
    QImage picture;
    if (thumb) {
        int fw = 0, fh = 0;
        LoadThumbnailFile(picture, filename, 256, fw, fh);
    } else {
        LoadImageFromDirOrCache(filename, picture, true);
    }
    return picture;
}

void LoadImageFromDirOrCache(const QString &filename, QImage &bm, bool savetocache)
{
    TLoader loader;
    loader.LoadFromDirOrCache(filename, bm, savetocache);
}

void TLoader::LoadFromDirOrCache(const QString &filename, QImage &bmin, bool savetocache)
{
    const int side = ThumbSide();
    const QString cached = cachedNameOf(filename);
    const QString source = resolveSource(filename);
    const QString ext = upperFileExt(filename);

    // This has to precede the existence test below, so that a photo whose file has gone still
    // loads from its copy.
    if (currentCopyExists(cached, source)) {
        if (isJpegExt(ext))
            bmin = decodeImageBytes(readMarkedFile(cached));
        else
            LoadImageFile(bmin, cached);
        return;
    }
    if (!QFileInfo::exists(source))
        throw Exception(QStringLiteral("Image not found: ") + filename);

    const bool caching = savetocache && !cached.isEmpty();
    int scale = 0;
    bool reduce = caching;
    // A JPEG is reduced only when both decoded sides reach 1.3 times the thumbnail side; a smaller
    // one is cached as decoded. Other formats leave the decision to ResizeToMinSide, which copies
    // small pictures unchanged.
    if (isJpegExt(ext)) {
        const ImageSize dims = ImageDimensions(source);
        const qint64 w = roundHalfEven(dims.width), h = roundHalfEven(dims.height);
        if (w == 0 || h == 0)
            throw Exception(QStringLiteral("dims=0:") + filename);
        if (side > 0) {
            // Finds the largest halving that keeps both sides at the thumbnail side or above. For
            // a side of 500 and a 4000 x 3000 photo, 1000 and 2000 fit but 4000 exceeds the
            // height, so scale is 2 and the decode gives about 1000 x 750.
            for (int s = 1; s <= 3; ++s) {
                if (w >= (qint64(side) << s) && h >= (qint64(side) << s))
                    scale = s;
            }
        }
        // With a side of -1 (scaled decoding off) the test always holds; the
        // reduction to that side then keeps the picture whole.
        reduce = caching && (w >> scale) >= 1.3 * side && (h >> scale) >= 1.3 * side;
    }

    QImage temporary(1, 1, QImage::Format_ARGB32_Premultiplied);
    QImage &target = reduce ? temporary : bmin;
    if (ext == QLatin1String(".MNG") || ext == QLatin1String(".JNG")) {
        target = decodeImageBytes(readMarkedFile(source)); // the first image of an MNG
    } else if (ext == QLatin1String(".PNG")) {
        // ext comes from the requested name, so a ".JNG" or ".MNG" twin of a missing ".PNG" also
        // arrives here and is decoded by its content.
        LoadImageFile(target, source);
    } else if (isJpegExt(ext)) {
        if (scale > 0 && side != -1) {
            decodeScaled(filename, source, target, scale);
        } else {
            ReadImage(target, source);
        }
    }

    if (!caching)
        return;
    if (reduce)
        ResizeToMinSide(temporary, bmin, side, false);
    QDir().mkpath(ExtractFilePath(cached));
    // The stamp follows a successful save only; after a failed one the old stamp stays and cannot
    // vouch for the new source.
    if (SaveMarkedImage(bmin, cached))
        stampProjectCacheCopy(cached, source);
}

void TLoader::decodeScaled(const QString &filename, const QString &source, QImage &target, int scale)
{
    // The target is unmapped and forgotten on every path out.
    struct Unmap
    {
        TLoader *loader;
        ~Unmap()
        {
            loader->currentData = nullptr;
            loader->currentbm = nullptr;
        }
    } unmap{this};

    // Must be set before decoding starts, because OnCreateMap writes through this pointer from
    // inside DecodeJpegMapped.
    currentbm = &target;
    const QByteArray bytes = readMarkedFile(source);
    Fmapped = false;
    const JpegDecodeFacts facts =
        DecodeJpegMapped(bytes, jpegScaleDenominator(scale), true, [this](JpegMapIterator &it) { OnCreateMap(it); });
    if (!Fmapped)
        throw Exception(QStringLiteral("decode error ") + filename);
    // The decoder leaves CMYK and YCCK pictures as C, M, Y, K bytes (YCCK
    // already turned into CMYK), converted in place while mapped.
    if (facts.cmyk)
        InvertCmykToBgr(*currentbm);
    currentData = nullptr;
    if (!facts.cmyk)
        ApplyJpegProfile(*currentbm, facts.iccProfile);
}

QImage *TLoader::OnCreateMap(JpegMapIterator &AIterator)
{
    Fmapped = true;
    *currentbm = QImage(AIterator.width, AIterator.height, QImage::Format_ARGB32_Premultiplied);
    if (currentbm->isNull())
        return currentbm; // no rows handed over: the decoder reports the lack of memory
    currentbm->fill(0xFFFFFFFFu);
    // bits() gives the bitmap pixels of its own if they were shared; the address holds only while
    // the bitmap is neither reassigned nor detached.
    currentData = currentbm->bits();
    AIterator.scanLine = currentData;
    AIterator.scanStride = currentbm->bytesPerLine();
    AIterator.cellStride = 4;
    AIterator.bitCount = 32;
    return currentbm;
}
