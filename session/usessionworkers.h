#pragma once

#include "tobject.h"
#include "uThreadObjectList.h"
#include "ulocalimage.h"
#include "ulocalresource.h"
#include "uspellcheckresource.h"
#include "uwebresource.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

// The frame that the session's five background workers share. A worker is
// created suspended: its thread starts at the first Resume. It stops
// cooperatively: Terminate asks, and every wait of the loop looks at the
// request at least every 100 ms. Suspend holds the loop at its next wait
// until Resume. When the thread has ended, OnTerminate runs on the main
// thread (the thread that created the worker), with the worker as sender.
//
// A worker object is freed only once its thread has ended (or never
// started); freeing it earlier would block until the loop notices.
class TSessionWorker : public TObject
{
public:
    // startline is logged when the thread starts, errorprefix precedes the
    // message of an error that ends the loop.
    TSessionWorker(const QString &startline, const QString &errorprefix);
    ~TSessionWorker() override;
    TSessionWorker(const TSessionWorker &) = delete;
    TSessionWorker &operator=(const TSessionWorker &) = delete;

    // Starts the thread the first time; later calls lift a suspension.
    void Resume();
    // Holds the loop at its next wait.
    void Suspend();
    bool Suspended() const;
    // Asks the loop to end; a suspended loop wakes to end.
    void Terminate();
    // Terminate, then wait for the thread to end. A worker with members of
    // its own calls this first in its destructor, so its loop never runs on a
    // half-destroyed object; the base destructor calls it again harmlessly.
    // Never call it while the worker may be waiting in runOnMain.
    void StopAndWait();
    bool Terminated() const;
    // Whether the thread has been started and has ended.
    bool Started() const;
    bool Finished() const;

    // Runs fn on the main thread and waits until it has run. Never call it
    // while holding a queue lock: the main thread may be waiting for it.
    void runOnMain(const std::function<void()> &fn);

    // Set before the first Resume. Log receives the worker's own lines.
    TNotifyEvent OnTerminate;
    std::function<void(const QString &str, bool error)> Log;

protected:
    // The loop. This frame's loop waits idle until it is asked to end; the
    // workers that serve their queues replace it. An exception that leaves
    // Execute is logged with the error prefix and ends the thread.
    virtual void Execute();
    // Waits steps times 100 ms, less when asked to end; a suspended worker
    // waits until resumed or asked to end. Answers whether the loop goes on.
    bool IdleWait(int steps);

private:
    void ThreadMain();

    QString m_startline;
    QString m_errorprefix;
    std::unique_ptr<QObject> m_mainContext; // lives on the creating thread
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_suspended = true;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_finished{false};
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
};

// Sends typed texts to the spell-check service.
class TSpellChecker : public TSessionWorker
{
public:
    TSpellChecker();

    TThreadObjectList<Tspellcheckerresource> LPending;
};

// Which worker the session asks the factory for.
enum class TSessionWorkerKind { downloader, resizer, uploader, spellchecker, imageloader };

// Where the session gets its workers. The default makes the classes above;
// tests install factories that make stand-ins (which must derive from the
// class of the kind asked for). An empty factory restores the default.
using TSessionWorkerFactory = std::function<std::unique_ptr<TSessionWorker>(TSessionWorkerKind kind)>;
void SetSessionWorkerFactory(TSessionWorkerFactory factory);
TSessionWorkerFactory sessionWorkerFactory();
std::unique_ptr<TSessionWorker> CreateSessionWorker(TSessionWorkerKind kind);
