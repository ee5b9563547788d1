// The resizer: reduced copies of the user's photos for the uploader, made
// at a thread priority below normal.
#include "usessionworkers.h"

#include "exceptions.h"
#include "imagecodecs.h"
#include "imagefilenames.h"
#include "imagefileutils.h"
#include "imageprobe.h"
#include "jpegdecoder.h"
#include "rounding.h"
#include "ustrutils.h"
#include "usession.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct ResizerJpegError
{
    // Must stay the first member: resizerJpegErrorExit casts libjpeg's pointer to pub back to the
    // whole struct, which works because both start at the same address.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's default error_exit ends the process, and libjpeg does not expect a replacement to
// return. This one jumps back to the setjmp in resizerHeaderColourSpace instead.
void resizerJpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ResizerJpegError *>(cinfo->err)->jump, 1);
}

// The header's colour space, or JCS_UNKNOWN when the bytes are no JPEG.
// No object with a destructor lives in this frame (longjmp).
J_COLOR_SPACE resizerHeaderColourSpace(const unsigned char *data, unsigned long size)
{
    jpeg_decompress_struct cinfo;
    ResizerJpegError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = resizerJpegErrorExit;
    // Set before the first libjpeg call that can fail, since longjmp needs a filled jump buffer.
    // An error in the calls below comes back here with the value 1, and the decompressor is
    // released on this path too.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return JCS_UNKNOWN;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    // TRUE makes a stream that holds tables but no image an error, so it too ends as JCS_UNKNOWN.
    jpeg_read_header(&cinfo, TRUE);
    const J_COLOR_SPACE space = cinfo.jpeg_color_space;
    jpeg_destroy_decompress(&cinfo);
    return space;
}

// The photo the job names: a missing ".JPEG" is looked for as ".JPG".
QString resizerPhoto(const QString &filename)
{
    if (upperFileExt(filename) == QLatin1String(".JPEG") && !QFileInfo::exists(filename)) {
        const QString jpg = findFileWithExt(filename, QStringLiteral(".JPG"));
        if (!jpg.isEmpty())
            return jpg;
    }
    return filename;
}

} // namespace

// Three outcomes: true for YCbCr, false for a readable JPEG in another colour space such as
// greyscale or CMYK, and an Exception when the file cannot be opened or its header gives no colour
// space.
bool jpegIsYCbCr(const QString &filename)
{
    // The header lies within the first bytes; large EXIF blocks come first,
    // so the whole marker segment run is read.
    QFile f(filename);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot open ") + filename + QLatin1Char(':') + f.errorString());
    // At most 1 << 20 = 1048576 bytes are read; a header that does not end within them counts as
    // unreadable.
    const QByteArray bytes = withoutImageMarker(f.read(1 << 20));
    const J_COLOR_SPACE space =
        resizerHeaderColourSpace(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    if (space == JCS_UNKNOWN)
        throw Exception(QStringLiteral("not a readable JPEG header:") + filename);
    return space == JCS_YCbCr;
}

TResizer::TResizer()
    : TSessionWorker(QStringLiteral("resizer started"), QStringLiteral("resizer:global loop exception:"))
{
}

TResizer::~TResizer()
{
    // The thread runs this class's Execute and cycle, which use LLocalResPending, so it has to end
    // before the list is cleared and the members are destroyed.
    StopAndWait();
    TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
    LLocalResPending.Clear();
}

// jpegw and jpegh are set before the colour check and the decoding, so that cycle can log the
// photo's dimensions when a later step throws.
void TResizer::reducePhoto(const QString &photo, const QString &target, int side, int quality, int &jpegw,
                           int &jpegh)
{
    const QByteArray bytes = readMarkedFile(photo);
    {
        QBuffer header;
        header.setData(bytes);
        header.open(QIODevice::ReadOnly);
        const ImageSize dims = StreamImageDimensions(header, true);
        jpegw = int(roundHalfEven(dims.width));
        jpegh = int(roundHalfEven(dims.height));
    }
    if (resizerHeaderColourSpace(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size()) !=
        JCS_YCbCr)
        throw Exception(photo + QStringLiteral(":DetectInternalColorSpace<>jcYCbCr"));
    // Takes the largest s from 1 to 3 for which both dimensions are at least side * 2^s, or 0 if
    // none fits. With side 1000, a 4500 x 3000 photo gives 1: 3000 reaches 2000 but not 4000. The
    // 64-bit shift cannot overflow.
    int scale = 0;
    for (int s = 1; s <= 3; ++s)
        if (qint64(jpegw) >= (qint64(side) << s) && qint64(jpegh) >= (qint64(side) << s))
            scale = s;

    QImage decoded;
    bool mapped = false;
    JpegDecodeFacts facts;
    try {
        // The pixels stay as stored: the profile travels with the copy.
        facts = DecodeJpegMapped(bytes, jpegScaleDenominator(scale), true, [&](JpegMapIterator &it) {
            mapped = true;
            decoded = QImage(it.width, it.height, QImage::Format_ARGB32_Premultiplied);
            if (decoded.isNull())
                return;
            decoded.fill(0xFFFFFFFFu);
            // The decoder writes straight into the buffer of decoded, four bytes a pixel as its
            // 32-bit format needs, so decoded must not be replaced until DecodeJpegMapped returns.
            it.scanLine = decoded.bits();
            it.scanStride = decoded.bytesPerLine();
            it.cellStride = 4;
            it.bitCount = 32;
        });
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("Cannot decode jpeg1 ") + photo + QLatin1Char(':') + exceptionMessage(e));
    }
    if (!mapped)
        throw Exception(QStringLiteral("Cannot decode jpeg2 ") + photo);

    QImage reduced;
    ResizeToMinSide(decoded, reduced, side, false);
    decoded = QImage();
    reduced = reduced.convertToFormat(QImage::Format_RGB32);
    if (!facts.iccProfile.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(facts.iccProfile);
        if (!space.isValid())
            throw Exception(QStringLiteral("Add ICC profile exception:unreadable profile:") + target);
        reduced.setColorSpace(space);
    }
    // Encoding goes to memory first, so a failed encoding leaves no target behind. The fallback in
    // cycle needs that name free, as QFile::copy does not overwrite.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, "jpg");
    writer.setQuality(quality);
    if (!writer.write(reduced))
        throw Exception(QStringLiteral("bitmap.savetofile:") + writer.errorString());
    // Written whole or not at all.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(encoded.data()) != encoded.data().size() || !out.commit())
        throw Exception(QStringLiteral("bitmap.savetofile:") + out.errorString());
}

void TResizer::threadStarted()
{
    {
        // cycle reads hybernate under this same lock, so the reset has to take it too.
        TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
        hybernate = false;
    }
    TSessionWorker::threadStarted();
}

// On Linux the nice value belongs to a thread, and the id from gettid limits the change to the
// calling one; that is why it is set in here, on the worker's own thread.
void TResizer::Execute()
{
    // Below normal: the reductions never slow down the user interface.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 5);
    while (!Terminated()) {
        const bool picked = cycle();
        if (Terminated())
            return;
        if (!IdleWait(picked ? 1 : 9))
            return;
    }
}

// Handles one job and tells whether there was one, failed jobs included. The list is locked just
// to pick the job; the slow work runs unlocked, with lc keeping the job alive meanwhile.
bool TResizer::cycle()
{
    LocalResourcePtr lc;
    {
        TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
        if (!hybernate)
            for (const LocalResourcePtr &job : LLocalResPending)
                if (!job->resized && !job->resizeerror) {
                    lc = job;
                    break;
                }
    }
    if (Terminated() || !lc)
        return bool(lc);

    const QString photo = resizerPhoto(lc->filename());
    const bool png = ExtractFileExt(photo).toLower() == QLatin1String(".png");
    const QString folder = ExtractFilePath(photo) + QStringLiteral("TOUPLOAD/");
    const QString reducedName = folder + NewGuidString() + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    // The job gets the name before a file exists under it; resized is set later, once the copy has
    // been dealt with.
    lc->setFiletouploadresized(reducedName);
    QDir().mkpath(folder);

    if (!QFileInfo::exists(reducedName) && !lc->avoid) {
        int jpegw = 0, jpegh = 0;
        try {
            if (png) {
                if (!QFile::copy(photo, reducedName))
                    throw Exception(QStringLiteral("cannot copy ") + photo);
            } else {
                int side = 0;
                if (!uploadSize)
                    throw Exception(QStringLiteral("no upload size"));
                side = uploadSize->size();
                int quality = uploadresizequality;
                withSession([&](TSession &s) {
                    if (s.genconfig)
                        quality = s.genconfig->data->uploadresizequality;
                });
                reducePhoto(photo, reducedName, side, quality, jpegw, jpegh);
                // The totals run over all photos reduced so far, not PNG copies or failures.
                // Sources of 8 and 2 MB reduced to 1 MB each report (1 + 1) / (8 + 2) = 0.2.
                totalSource += QFileInfo(photo).size();
                totalReduced += QFileInfo(reducedName).size();
                const SessionEvents events = sessionEvents();
                if (events.OnCompressionRatio && totalSource > 0)
                    events.OnCompressionRatio(float(double(totalReduced) / double(totalSource)));
            }
        } catch (const std::exception &e) {
            addLog(QStringLiteral("resizer:lc to error:") + photo + QStringLiteral(":jpegw=") +
                       QString::number(jpegw) + QStringLiteral(",jpegh=") + QString::number(jpegh) +
                       QLatin1Char(':') + exceptionMessage(e),
                   true);
            // Keeps cycle from picking the job again. If the plain copy below succeeds, the job
            // still goes on to be marked resized, so both flags can be set together.
            lc->resizeerror = true;
            QFile::copy(photo, reducedName);
            if (!QFileInfo::exists(reducedName)) {
                // Not even a copy: the uploader sends the photo itself rather
                // than waiting for a copy that never comes.
                addLog(QStringLiteral("resizer:no copy, sent unreduced:") + photo, true);
                TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
                lc->resizing = false;
                LLocalResPending.Remove(lc.get());
                return true;
            }
        }
    }
    // A job with avoid set gets here without a file and is not reported. The report comes before
    // the removal so that this job is counted in both figures, and before the lock because
    // reportResized takes it itself.
    lc->resized = true;
    if (!lc->avoid)
        reportResized();
    TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
    LLocalResPending.Remove(lc.get());
    return true;
}

void TResizer::reportResized()
{
    const SessionEvents events = sessionEvents();
    if (!events.Onresized)
        return;
    int n = 0, r = 0;
    {
        TThreadObjectList<TLocalResource>::Locker lock(LLocalResPending);
        n = LLocalResPending.Count();
        for (const LocalResourcePtr &job : LLocalResPending)
            if (job->resized)
                ++r;
    }
    events.Onresized(pendingPercent(n, r));
}
