#pragma once

// The one frame every background thread of the program derives from: the
// session's workers, the cached GET's worker and every later thread
// (gallery thumbnails, page rendering, uploads). A thread of its own beside
// this frame would bring a second way to stop, wait and hand results to the
// main thread; extend the frame instead.
//
// A worker is created suspended: its thread starts at the first Resume. It
// stops cooperatively: Terminate asks, and every wait of the loop (IdleWait)
// looks at the request at least every 100 ms. Suspend holds the loop at its
// next wait until Resume. Idle waits go through the clock's sleep hook when
// one is set, so tests run them without real time. When the thread has
// ended, OnTerminate runs on the main thread, with the worker as sender.
//
// "Main thread" is the thread that created the worker, which must run an
// event loop there; the worker is also freed on that thread. A worker object
// is freed only once its thread has ended (or never started): its destructor
// asks the loop to end and waits for it.

#include "tobject.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

class WorkerThread : public TObject
{
public:
    WorkerThread();
    ~WorkerThread() override;
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Starts the thread the first time; later calls lift a suspension.
    void Resume();
    // Holds the loop at its next wait.
    void Suspend();
    bool Suspended() const;
    // New work is queued: ends the loop's idle wait early, or the next one
    // when the loop is not waiting now. A suspension holds.
    void Wake();
    // Asks the loop to end; a suspended loop, and one waiting in runOnMain,
    // wakes to end.
    void Terminate();
    // Terminate, then wait for the thread to end. A worker with members of
    // its own, or overrides of the hooks below, calls this first in its
    // destructor, so its thread never runs on a half-destroyed object; the
    // base destructor calls it again harmlessly. Call it on the main thread,
    // never from the worker's own loop.
    void StopAndWait();
    bool Terminated() const;
    // Whether the thread has been started and has ended.
    bool Started() const;
    bool Finished() const;

    // Runs fn on the main thread and blocks the worker until it has run; an
    // error of fn is raised again on the worker. Answers false, without fn
    // having run, when the worker is asked to end first: so StopAndWait on
    // the main thread never waits for a call that needs the main thread.
    // Never call it while holding a lock: the main thread may be waiting for
    // it. Called on the main thread, fn runs at once.
    bool runOnMain(const std::function<void()> &fn);

    // Set before the first Resume. Runs on the main thread once the thread
    // has ended; dropped when the worker is freed first. An error it raises
    // goes to Log.
    TNotifyEvent OnTerminate;
    // Receives the worker's own log lines: the error that ended the loop and
    // an error of OnTerminate. Set before the first Resume.
    std::function<void(const QString &str, bool error)> Log;

protected:
    // The loop. This frame's loop waits idle until it is asked to end. An
    // error that leaves Execute ends the thread and goes to loopFailed.
    virtual void Execute();
    // Waits steps times 100 ms, less when asked to end; a suspended worker
    // waits until resumed or asked to end. Answers whether the loop goes on.
    bool IdleWait(int steps);

    // On the worker's thread, before Execute.
    virtual void threadStarted();
    // On the thread that called Terminate, right after the request, with no
    // lock of the frame held: a worker that blocks outside IdleWait (a
    // transfer) ends that wait here.
    virtual void terminateRequested();
    // On the worker's thread: an error left Execute. message is its text,
    // empty for an error that is not a std::exception. Logs it as an error.
    virtual void loopFailed(const QString &message);

private:
    struct MainCall;

    void threadMain();
    void waitStep(std::unique_lock<std::mutex> &lock);

    std::unique_ptr<QObject> m_mainContext; // lives on the creating thread
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_suspended = true;
    bool m_wakeup = false; // under m_mutex
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_finished{false};
};

// Delivery of a worker's result to an object that may be gone by the time the
// result is ready (a page object deleted while its picture loads). The object
// derives from ResultReceiver and hands its receiverId() to the job; the
// worker calls deliverResult with that id. The result reaches the object on
// the main thread if it still lives there, and is dropped otherwise.
//
// Receivers are created and freed on the main thread (the application
// object's thread); ids are never reused, so a result for a freed object
// never reaches a newer one.
class ResultReceiver
{
public:
    ResultReceiver();
    virtual ~ResultReceiver();
    ResultReceiver(const ResultReceiver &) = delete;
    ResultReceiver &operator=(const ResultReceiver &) = delete;

    std::uint64_t receiverId() const { return m_receiverId; }

private:
    std::uint64_t m_receiverId;
};

// From any thread: runs fn with the receiver of that id on the main thread,
// or drops it when no such receiver lives by then (or no application object
// exists). An error that leaves fn goes to onError on the main thread, or to
// Qt's warning output when onError is empty; it never crosses the event.
void deliverResult(std::uint64_t receiverId, std::function<void(ResultReceiver &)> fn,
                   std::function<void(const QString &message)> onError = {});

// The same for a receiver of type T; dropped also when the receiver of that
// id is not a T.
template<class T>
void deliverResultTo(std::uint64_t receiverId, std::function<void(T &)> fn,
                     std::function<void(const QString &message)> onError = {})
{
    deliverResult(
        receiverId,
        [fn = std::move(fn)](ResultReceiver &r) {
            if (auto *t = dynamic_cast<T *>(&r))
                fn(*t);
        },
        std::move(onError));
}
