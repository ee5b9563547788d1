// The image loader: gallery thumbnails and the reduced working copies of
// photos, decoded off the main thread and handed back on it.
#include "usessionworkers.h"

#include "exceptions.h"
#include "httpclient.h"
#include "imagecodecs.h"
#include "imagecolour.h"
#include "imagefilenames.h"
#include "imagefileutils.h"
#include "imageloader.h"
#include "imageprobe.h"
#include "jpegdecoder.h"
#include "picturesettings.h"
#include "rounding.h"
#include "safepath.h"
#include "uimaaction.h"
#include "ustrutils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <typeinfo>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int kThumbMaxSide = 256;
// The pictures loaded ahead of the main thread stay within this many bytes.
constexpr qint64 kMaxUndeliveredBytes = 256ll * 1024 * 1024;
// The pictures one delivery hands to the main thread at most.
constexpr size_t kDeliveryBatch = 4;

QString loaderBoolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// The file that stands for filename: a missing ".PNG" is looked for as
// ".JNG", then ".MNG"; a missing ".JPEG" as ".JPG".
QString loaderSource(const QString &filename)
{
    if (QFileInfo::exists(filename))
        return filename;
    const QString ext = upperFileExt(filename);
    if (ext == QLatin1String(".PNG")) {
        const QString twin = findJngOrMngTwin(filename);
        return twin.isEmpty() ? filename : twin;
    }
    if (ext == QLatin1String(".JPEG")) {
        const QString jpg = findFileWithExt(filename, QStringLiteral(".JPG"));
        return jpg.isEmpty() ? filename : jpg;
    }
    return filename;
}

// A JPEG decoded at 1/2^scale straight into bm's rows, CMYK converted, an
// embedded profile applied to the others.
void loaderDecodeScaled(const QString &filename, QImage &bm, int scale)
{
    const QByteArray bytes = readMarkedFile(filename);
    bool mapped = false;
    JpegDecodeFacts facts;
    try {
        facts = DecodeJpegMapped(bytes, jpegScaleDenominator(scale), true, [&](JpegMapIterator &it) {
            mapped = true;
            bm = QImage(it.width, it.height, QImage::Format_ARGB32_Premultiplied);
            if (bm.isNull())
                return; // no rows: the decoder reports the lack of memory
            bm.fill(0xFFFFFFFFu);
            it.scanLine = bm.bits();
            it.scanStride = bm.bytesPerLine();
            it.cellStride = 4;
            it.bitCount = 32;
        });
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("decode error 1: ") + filename + QLatin1Char(':') + exceptionMessage(e));
    }
    if (!mapped)
        throw Exception(QStringLiteral("decode error2: ") + filename);
    if (facts.cmyk)
        InvertCmykToBgr(bm);
    else
        ApplyJpegProfile(bm, facts.iccProfile);
}

// The pictures decoded here live in this thread's heap and are freed on the
// main thread when a gallery refills. glibc's default hands that memory back
// to the system at once, so the next column faults every page in again (a
// column of 300 thumbnails spent most of its time so). Freed memory is kept
// for reuse up to 64 MB; only pictures of 32 MB and more get mappings of
// their own. Once per process: the setting is the allocator's.
void keepFreedPictureMemory()
{
#if defined(__GLIBC__)
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    (void)done;
#endif
}

} // namespace

TImageLoader::TImageLoader()
    : TSessionWorker(QStringLiteral("imageloader started"), QStringLiteral("TImageLoader:global loop exception:"))
{
    keepFreedPictureMemory();
}

TImageLoader::~TImageLoader()
{
    StopAndWait();
    TThreadObjectList<TLocalImage>::Locker lock(LPending);
    LPending.Clear();
}

void TImageLoader::LoadFromProjectCache(const QString &filename, QImage &bm)
{
    const QString cacheDir = ProjectCacheDir();
    const QString cached = cacheDir.isEmpty() ? QString() : safeJoin(cacheDir, ExtractFileName(filename));
    const QString source = loaderSource(filename);
    if (!cached.isEmpty() && QFileInfo(cached).isFile() && projectCacheCopyIsCurrent(cached, source)) {
        LoadImageFile(bm, cached);
        return;
    }
    if (!QFileInfo::exists(source))
        throw Exception(QStringLiteral("Image not found: ") + filename);

    const int side = ThumbSide();
    const bool jpeg = isJpegExt(upperFileExt(source));
    QImage whole;
    int scale = 0;
    qint64 w = 0, h = 0;
    if (jpeg) {
        bool marked = false;
        const ImageSize dims = getimagesize(source, marked);
        w = roundHalfEven(dims.width);
        h = roundHalfEven(dims.height);
        if (w == 0 || h == 0)
            throw Exception(QStringLiteral("imasize=0"));
    } else {
        // PNG, JNG, MNG: decoded whole in any case (the first image of an MNG).
        whole = decodeImageBytes(readMarkedFile(source));
        w = whole.width();
        h = whole.height();
    }
    if (side <= 0 || side >= w || side >= h) {
        // Small enough already: loaded whole, nothing cached.
        if (jpeg)
            ReadImage(bm, source);
        else
            bm = whole;
        return;
    }
    QImage temporary;
    if (jpeg) {
        for (int s = 1; s <= 3; ++s)
            if (w >= (qint64(side) << s) && h >= (qint64(side) << s))
                scale = s;
        if (scale > 0)
            loaderDecodeScaled(source, temporary, scale);
        else
            ReadImage(temporary, source);
    } else {
        temporary = whole;
    }
    ResizeToMinSide(temporary, bm, side, false);
    if (cached.isEmpty())
        return;
    QDir().mkpath(cacheDir);
    if (SaveMarkedImage(bm, cached))
        stampProjectCacheCopy(cached, source);
}

namespace {

const TImaAction *queuedTagOf(const TLocalImage &li)
{
    return dynamic_cast<const TImaAction *>(li.p);
}

} // namespace

bool TImageLoader::hasQueuedId(const QString &id)
{
    if (m_queuedIdOf.size() != LPending.Count())
        reindexQueue();
    if (!m_queuedIds.contains(id))
        return false;
    // Found: the queue as it is says whether it still holds it (a job loses
    // its tag when discarded, or left the queue by another way).
    for (const LocalImagePtr &queued : LPending)
        if (const TImaAction *tag = queuedTagOf(*queued); tag && tag->id == id)
            return true;
    reindexQueue();
    return false;
}

void TImageLoader::noteQueued(const TLocalImage &li)
{
    const TImaAction *tag = queuedTagOf(li);
    m_queuedIdOf.insert(&li, tag ? std::optional<QString>(tag->id) : std::nullopt);
    if (tag)
        ++m_queuedIds[tag->id];
}

void TImageLoader::noteUnqueued(const TLocalImage &li)
{
    const auto it = m_queuedIdOf.constFind(&li);
    if (it == m_queuedIdOf.cend())
        return;
    if (it.value()) {
        const auto counted = m_queuedIds.find(*it.value());
        if (counted != m_queuedIds.end() && --counted.value() <= 0)
            m_queuedIds.erase(counted);
    }
    m_queuedIdOf.erase(it);
}

void TImageLoader::reindexQueue()
{
    m_queuedIdOf.clear();
    m_queuedIds.clear();
    for (const LocalImagePtr &queued : LPending)
        noteQueued(*queued);
}

void TImageLoader::threadStarted()
{
    {
        TThreadObjectList<TLocalImage>::Locker lock(LPending);
        hybernate = false;
    }
    TSessionWorker::threadStarted();
}

void TImageLoader::Execute()
{
    while (!Terminated()) {
        const bool worked = cycle();
        if (Terminated())
            return;
        if (!worked && !IdleWait(1))
            return;
    }
}

bool TImageLoader::cycle()
{
    LocalImagePtr li;
    bool dropped = false;
    {
        TThreadObjectList<TLocalImage>::Locker lock(LPending);
        // Loaded pictures waiting for the main thread are held back when
        // they fill the memory bound: the loop waits for their delivery.
        if (hybernate || m_loadedBytes >= kMaxUndeliveredBytes)
            return false;
        for (int i = 0; i < LPending.Count();) {
            const LocalImagePtr &job = LPending[i];
            if (std::find(m_taken.begin(), m_taken.end(), job) != m_taken.end()) {
                ++i;
                continue;
            }
            if (job->discart) {
                // Nobody wants it: its tag goes with it.
                noteUnqueued(*job);
                delete job->p;
                job->p = nullptr;
                LPending.Delete(i);
                dropped = true;
                continue;
            }
            li = job;
            m_taken.push_back(li);
            break;
        }
    }
    if (Terminated() || !li)
        return dropped;

    load(*li);

    TThreadObjectList<TLocalImage>::Locker lock(LPending);
    m_loaded.push_back(li);
    m_loadedBytes += li->bm.sizeInBytes();
    if (!m_deliveryPosted) {
        // One delivery takes every picture loaded by the time it runs.
        m_deliveryPosted = true;
        deliverResultTo<TImageLoader>(receiverId(), [](TImageLoader &loader) { loader.deliverLoaded(); });
    }
    return true;
}

void TImageLoader::deliverLoaded()
{
    std::vector<LocalImagePtr> batch;
    {
        TThreadObjectList<TLocalImage>::Locker lock(LPending);
        // A few pictures per turn of the event loop: each one repaints its
        // thumbnail, and a gallery that gets many at once would hold the
        // main thread for all of them while the customer scrolls.
        const size_t n = std::min(m_loaded.size(), kDeliveryBatch);
        batch.assign(m_loaded.begin(), m_loaded.begin() + std::ptrdiff_t(n));
        m_loaded.erase(m_loaded.begin(), m_loaded.begin() + std::ptrdiff_t(n));
        for (const LocalImagePtr &li : batch)
            m_loadedBytes -= li->bm.sizeInBytes();
    }
    for (const LocalImagePtr &li : batch) {
        // A loader asked to end hands nothing more over: what is left stays
        // queued and the destructor frees it.
        if (Terminated())
            return;
        bool discarded = false;
        {
            TThreadObjectList<TLocalImage>::Locker lock(LPending);
            discarded = li->discart;
            if (discarded) {
                delete li->p;
                li->p = nullptr;
            }
        }
        if (!discarded) {
            try {
                li->Finalize();
            } catch (const std::exception &e) {
                // One receiver's failure ends nothing: the next picture goes on.
                const TObject *p = li->p;
                addLog(QStringLiteral("finalize exception:") + exceptionMessage(e) + QLatin1Char(':') +
                           li->filename() + QLatin1Char(':') + loaderBoolText(li->discart) + QLatin1Char(':') +
                           loaderBoolText(li->error()) + QLatin1Char(':') + loaderBoolText(li->thumb()) +
                           QLatin1Char(':') + (p ? QString::fromLatin1(typeid(*p).name()) : QString()),
                       true);
            }
        }
        TThreadObjectList<TLocalImage>::Locker lock(LPending);
        m_taken.erase(std::remove(m_taken.begin(), m_taken.end(), li), m_taken.end());
        if (LPending.Remove(li.get()) >= 0)
            noteUnqueued(*li);
        else
            addLog(QStringLiteral("imageloader: a loaded job left the queue before its delivery: ") + li->filename(),
                   true);
    }
    // The rest follows in a later turn, after the thumbnails just handed
    // over have painted.
    TThreadObjectList<TLocalImage>::Locker lock(LPending);
    if (m_loaded.empty())
        m_deliveryPosted = false;
    else
        deliverResultTo<TImageLoader>(receiverId(), [](TImageLoader &loader) { loader.deliverLoaded(); });
}

void TImageLoader::load(TLocalImage &li)
{
    try {
        int w = 0, h = 0;
        if (li.thumb()) {
            LoadThumbnailFile(li.bm, li.filename(), kThumbMaxSide, w, h);
            // At most 256 a side, and never larger than the picture itself.
            QSize fit = li.bm.size().scaled(kThumbMaxSide, kThumbMaxSide, Qt::KeepAspectRatio);
            if (w > 0 && h > 0 && (fit.width() > w || fit.height() > h))
                fit = QSize(w, h);
            if (fit != li.bm.size() && !fit.isEmpty())
                li.bm = li.bm.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } else {
            LoadFromProjectCache(li.filename(), li.bm);
            w = li.bm.width();
            h = li.bm.height();
        }
        li.imagew = w;
        li.imageh = h;
        if (w == 0 || h == 0)
            throw Exception(QStringLiteral("imasize=0"));
    } catch (const std::exception &e) {
        li.setError(true);
        const QString message = exceptionMessage(e);
        addLog(QStringLiteral("imageloader:") + li.filename() + QStringLiteral(":THUMB=") +
                   (li.thumb() ? QStringLiteral("-1") : QStringLiteral("0")) + QStringLiteral("/ exception:") +
                   message + QStringLiteral(":directoryexists=") +
                   (QFileInfo(ExtractFilePath(li.filename())).isDir() ? QStringLiteral("-1") : QStringLiteral("0")),
               !message.contains(QLatin1String("Out of memory")));
    }
}
