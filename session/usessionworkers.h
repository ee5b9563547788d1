#pragma once

#include "uThreadObjectList.h"
#include "ulocalimage.h"
#include "ulocalresource.h"
#include "uploadsize.h"
#include "uspellcheckresource.h"
#include "uwebresource.h"
#include "workerthread.h"

#include <QString>

#include <functional>
#include <memory>

// The frame that the session's five background workers share: the worker
// frame with the session's log lines. Log receives a line when the thread
// starts and, after the worker's error prefix, the message of an error that
// ends the loop.
class TSessionWorker : public WorkerThread
{
public:
    // startline is logged when the thread starts, errorprefix precedes the
    // message of an error that ends the loop.
    TSessionWorker(const QString &startline, const QString &errorprefix);
    // Stops the thread before the log lines go.
    ~TSessionWorker() override;

protected:
    void threadStarted() override;
    void loopFailed(const QString &message) override;

private:
    QString m_startline;
    QString m_errorprefix;
};

// Fetches queued download jobs.
class TDownloader : public TSessionWorker
{
public:
    TDownloader();

    TThreadObjectList<TWebResource> LWebResPending;
};

// Loads queued pictures into bitmaps.
class TImageLoader : public TSessionWorker
{
public:
    TImageLoader();

    TThreadObjectList<TLocalImage> LPending;
    bool hybernate = false; // written and read under LPending's lock: no new job while set
};

// Makes reduced copies of pictures to upload.
class TResizer : public TSessionWorker
{
public:
    TResizer();

    // Jobs handed over by the uploader; they stay in the uploader's queue.
    TThreadObjectList<TLocalResource> LLocalResPending;
    bool hybernate = false; // under LLocalResPending's lock
    // The upload size as the main thread last published it; set by the session.
    std::shared_ptr<const UploadSizeSnapshot> uploadSize;
};

// Uploads the project's pictures.
class TUploader : public TSessionWorker
{
public:
    TUploader();

    // Every upload job of the session.
    TThreadObjectList<TLocalResource> LLocalResPending;
    bool hybernate = false;      // under LLocalResPending's lock
    TResizer *resizer = nullptr; // the session's resizer; not owned
    int NetUnreachableCount = 0;
    // The upload size as the main thread last published it; set by the session.
    std::shared_ptr<const UploadSizeSnapshot> uploadSize;
};

// Sends typed texts to the spell-check service.
class TSpellChecker : public TSessionWorker
{
public:
    TSpellChecker();

    TThreadObjectList<Tspellcheckerresource> LPending;
};

// Which worker the session asks the factory for.
enum class SessionWorkerKind { downloader, resizer, uploader, spellchecker, imageloader };

// Where the session gets its workers. The default makes the classes above;
// tests install factories that make stand-ins (which must derive from the
// class of the kind asked for). An empty factory restores the default.
using SessionWorkerFactory = std::function<std::unique_ptr<TSessionWorker>(SessionWorkerKind kind)>;
void setSessionWorkerFactory(SessionWorkerFactory factory);
SessionWorkerFactory sessionWorkerFactory();
std::unique_ptr<TSessionWorker> createSessionWorker(SessionWorkerKind kind);
