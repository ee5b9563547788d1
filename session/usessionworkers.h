#pragma once

#include "networkerrors.h"

#include "exceptions.h"
#include "uThreadObjectList.h"
#include "ulocalimage.h"
#include "ulocalresource.h"
#include "uploadsize.h"
#include "uspellcheckresource.h"
#include "uwebresource.h"
#include "workerthread.h"

#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QImage;
class THttpClient;
class TSession;

// --- the workers' HTTP clients ----------------------------------------------------

// The normal client of a worker's transfer: follows redirects, connects
// within 5000 ms, fails after responseTimeoutMs without a byte moving.
// Proxies come from the system's settings, never a fixed one; certificates
// are verified. Both times pass through ServerTimeoutMs, so tests can
// shorten them. The caller frees the client.
std::unique_ptr<THttpClient> NewNetHttpClient(int responseTimeoutMs);
// The fallback client: the same transport with a read time-out. tls is kept
// for the callers' sake: every request verifies certificates, with or
// without it.
std::unique_ptr<THttpClient> NewIdHttpClient(int readTimeoutMs, bool tls);

// The error flag of the workers' log lines: IsNonNetworkError (networkerrors.h).

// A reply that did not arrive within the fallback client's read time-out.
class EIdReadTimeout : public Exception
{
public:
    using Exception::Exception;
};

// The frame that the session's five background workers share: the worker
// frame with the session's log lines. Log receives a line when the thread
// starts and, after the worker's error prefix, the message of an error that
// ends the loop. Every line passes through redactSecrets.
class TSessionWorker : public WorkerThread
{
public:
    // startline is logged when the thread starts, errorprefix precedes the
    // message of an error that ends the loop.
    TSessionWorker(const QString &startline, const QString &errorprefix);
    // Stops the thread before the log lines go.
    ~TSessionWorker() override;

    // The session the worker belongs to; its events are looked up through
    // it on the main thread, and only while it is the current session.
    const TSession *owner = nullptr;

protected:
    void threadStarted() override;
    void loopFailed(const QString &message) override;
    void terminateRequested() override;

    // One line of the worker's log (redacted).
    void addLog(const QString &str, bool error);
    // Runs fn on the main thread with the owning session, when it is still
    // the current one. Answers false when fn did not run. Never call it
    // while holding a queue lock.
    bool withSession(const std::function<void(TSession &)> &fn);

    // The transfer in progress, aborted by Terminate. The client is made
    // here (through make) so that a Terminate racing with its start still
    // reaches it.
    class Transfer
    {
    public:
        Transfer(TSessionWorker &worker, std::unique_ptr<THttpClient> client);
        ~Transfer();
        Transfer(const Transfer &) = delete;
        Transfer &operator=(const Transfer &) = delete;
        THttpClient &operator*() const { return *m_client; }
        THttpClient *operator->() const { return m_client.get(); }

    private:
        TSessionWorker &m_worker;
        std::unique_ptr<THttpClient> m_client;
    };

    // The owning session's progress events, copied on the main thread and
    // then fired on the worker's thread; empty when the session is gone.
    struct SessionEvents
    {
        std::function<void(int)> OnUploaded;
        std::function<void(int)> Onresized;
        std::function<void(int)> OnUploadspeed;
        std::function<void(float)> OnCompressionRatio;
    };
    SessionEvents sessionEvents();

    // Waits up to ms (in 100 ms steps of the idle wait); answers whether the
    // loop goes on.
    bool waitMs(int ms);
    // The server client's Online flag (true when there is no client yet).
    static bool serverOnline();

private:
    friend class Transfer;
    QString m_startline;
    QString m_errorprefix;
    std::mutex m_transferMutex;
    std::vector<THttpClient *> m_transfers;
};

// Fetches queued download jobs.
class TDownloader : public TSessionWorker
{
public:
    TDownloader();
    // Jobs still queued get their callback with cancel true (unless removed
    // from the list), then the queue goes.
    ~TDownloader() override;

    TThreadObjectList<TWebResource> LWebResPending;

protected:
    void Execute() override;

private:
    // What one cycle did: no job, a job done, or a download that failed and
    // is tried again at once.
    enum class Cycle { idle, done, failed };
    Cycle cycle();
    void download(TWebResource &wb);
    void finalizeJob(const WebResourcePtr &wb, bool cancel);
};

// Loads queued pictures into bitmaps. Loaded pictures go to the main thread
// in batches, without the loop waiting for each: the loop decodes the next
// ones meanwhile, and the receivers of a batch repaint once. Jobs are handed
// over in queue order and stay queued until their callback has run; a job
// discarded before its callback gets none.
class TImageLoader : public TSessionWorker, public ResultReceiver
{
public:
    TImageLoader();
    ~TImageLoader() override;

    TThreadObjectList<TLocalImage> LPending;
    bool hybernate = false; // written and read under LPending's lock: no new job while set

    // Under LPending's lock. Whether a queued job's tag carries id, without
    // walking the queue for every job a column of thumbnails asks for: the
    // queued jobs' ids are kept beside the queue. A queue changed without
    // them (a count that differs, an id no longer there) is read again.
    bool hasQueuedId(const QString &id);
    // Under LPending's lock: li has just entered or left the queue.
    void noteQueued(const TLocalImage &li);
    void noteUnqueued(const TLocalImage &li);

    // The working picture of a photo: the project cache's current copy,
    // else the photo whole (at most ThumbSide on a side, or not larger
    // than needed), else reduced to ThumbSide and cached.
    static void LoadFromProjectCache(const QString &filename, QImage &bm);

protected:
    void threadStarted() override;
    void Execute() override;

private:
    bool cycle();
    void load(TLocalImage &li);
    // On the main thread: the callbacks of the loaded jobs, in order.
    void deliverLoaded();

    // Under LPending's lock: the jobs taken by the loop and not yet out of
    // the queue; of them, those loaded and waiting for the main thread, the
    // bytes of their pictures, and whether their delivery is on its way.
    std::vector<LocalImagePtr> m_taken;
    std::vector<LocalImagePtr> m_loaded;
    qint64 m_loadedBytes = 0;
    bool m_deliveryPosted = false;
    // Under LPending's lock: each queued job's id as it was queued (none
    // without a tag), and how many queued jobs carry each id.
    void reindexQueue();
    QHash<const TLocalImage *, std::optional<QString>> m_queuedIdOf;
    QHash<QString, int> m_queuedIds;
};

// Makes reduced copies of pictures to upload.
class TResizer : public TSessionWorker
{
public:
    TResizer();
    ~TResizer() override;

    // Jobs handed over by the uploader; they stay in the uploader's queue.
    TThreadObjectList<TLocalResource> LLocalResPending;
    bool hybernate = false; // under LLocalResPending's lock
    // The upload size as the main thread last published it; set by the session.
    std::shared_ptr<const UploadSizeSnapshot> uploadSize;
    // The JPEG quality of the reduced copies; the session's configuration
    // when the worker has one.
    int uploadresizequality = 80;

    // Totals behind the compression ratio (resizer thread only).
    qint64 totalSource = 0;
    qint64 totalReduced = 0;

    // Writes the reduced copy of a YCbCr JPEG: decoded at the largest of
    // 1/2, 1/4, 1/8 that keeps both sides at least side, scaled so that the
    // shorter side is side, saved as JPEG of that quality with the photo's
    // ICC profile. Raises on any failure, leaving no file at target.
    // jpegw and jpegh receive the photo's size as its header gives it.
    static void reducePhoto(const QString &photo, const QString &target, int side, int quality, int &jpegw,
                            int &jpegh);

protected:
    void threadStarted() override;
    void Execute() override;

private:
    bool cycle();
    void reportResized();
};

// Uploads the project's pictures.
class TUploader : public TSessionWorker
{
public:
    TUploader();
    ~TUploader() override;

    // Every upload job of the session.
    TThreadObjectList<TLocalResource> LLocalResPending;
    bool hybernate = false;      // under LLocalResPending's lock
    TResizer *resizer = nullptr; // the session's resizer; not owned
    int NetUnreachableCount = 0;
    // The upload size as the main thread last published it; set by the session.
    std::shared_ptr<const UploadSizeSnapshot> uploadSize;
    // The extension (no dot) a photo sent unreduced is expected to have; the
    // session's configuration when the worker has one.
    QString uploadresizeformat = QStringLiteral("JPG");

protected:
    void threadStarted() override;
    void Execute() override;

private:
    bool cycle();
    void handOver(bool noResizer);
    LocalResourcePtr choose(bool noResizer);
    bool transfer(TLocalResource &lc, QString &message);
    void transferFailed(TLocalResource &lc, const QString &message);
    void afterTransfer(const LocalResourcePtr &lc);
    void reportUploaded();
    void reportSpeed(int speed);
    void readSettings();
};

// Sends typed texts to the spell-check service.
class TSpellChecker : public TSessionWorker
{
public:
    TSpellChecker();
    ~TSpellChecker() override;

    TThreadObjectList<Tspellcheckerresource> LPending;

protected:
    void Execute() override;

private:
    bool cycle();
};

// What the classification of an upload job found (both passes of the uploader).
struct UploadClassification
{
    int width = 0;
    int height = 0;
    QString nameUsed;      // the file, a missing ".JPEG" replaced by its ".JPG"
    bool sameExt = false;  // the name's extension is the expected one
    bool plain = false;    // PNG, or a JPEG that is not YCbCr: never reduced
    int uploadSize = 0;
};
// Classifies filename. expectedFormat is uploadresizeformat in the first
// pass and "jpg" in the second. Raises for an extension other than JPEG, PNG
// or SVG and for a JPEG whose header cannot be read.
UploadClassification classifyUpload(const QString &filename, const QString &expectedFormat, int uploadSize);
// Whether a JPEG file's colour space is YCbCr; raises for a file that is no
// readable JPEG.
bool jpegIsYCbCr(const QString &filename);
// (total - done) x 100 / total, halves to even; 0 for total 0.
int pendingPercent(int total, int done);

// Which worker the session asks the factory for.
enum class SessionWorkerKind { downloader, resizer, uploader, spellchecker, imageloader };

// Where the session gets its workers. The default makes the classes above;
// tests install factories that make stand-ins (which must derive from the
// class of the kind asked for). An empty factory restores the default.
using SessionWorkerFactory = std::function<std::unique_ptr<TSessionWorker>(SessionWorkerKind kind)>;
void setSessionWorkerFactory(SessionWorkerFactory factory);
SessionWorkerFactory sessionWorkerFactory();
std::unique_ptr<TSessionWorker> createSessionWorker(SessionWorkerKind kind);
