// The frame the session's workers share.
#include "sessiontest.h"

#include "hookguards.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Collects what a worker logs. The worker's thread adds lines while the test's thread reads them,
// so both sides go through the mutex.
struct LogLines
{
    std::mutex mutex;
    QStringList lines;
    void add(const QString &str, bool error)
    {
        std::lock_guard lock(mutex);
        lines << (error ? "E:" : "") + str;
    }
    // Returns a copy and leaves the lines in place, so a poll can call it repeatedly and compare
    // the whole log each time.
    QStringList take()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// A worker whose loop runs a given step until it is asked to end.
class StepWorker : public TSessionWorker
{
public:
    explicit StepWorker(std::function<void(StepWorker &)> step)
        : TSessionWorker("step started", "step:global loop exception:"), m_step(std::move(step))
    {
    }
    using TSessionWorker::IdleWait;
    // Atomic because the worker's thread counts while the test reads.
    std::atomic<int> cycles{0};

protected:
    // The count rises before the step runs, so a step sees 1 on its first pass, and the step runs
    // at least once even if the end was already requested. A false result from IdleWait ends the
    // loop; an exception from the step leaves Execute.
    void Execute() override
    {
        do {
            ++cycles;
            m_step(*this);
        } while (IdleWait(1));
    }

private:
    std::function<void(StepWorker &)> m_step;
};

TEST(WorkerFrame, SuspendedUntilResumedAndEndsOnRequest)
{
    // Declared before the worker, so it is destroyed after it: the Log handler keeps a reference
    // to it.
    LogLines log;
    TDownloader w;
    w.Log = [&](const QString &s, bool e) { log.add(s, e); };
    int ends = 0;
    QThread *endThread = nullptr;
    // The counter and the thread pointer need no lock, because the end is announced on the test's
    // own thread, which is checked below.
    w.OnTerminate = [&](TObject *sender) {
        EXPECT_EQ(sender, &w);
        endThread = QThread::currentThread();
        ++ends;
    };
    EXPECT_TRUE(w.Suspended());
    EXPECT_FALSE(w.Started());
    w.Resume();
    EXPECT_TRUE(w.Started());
    EXPECT_FALSE(w.Suspended());
    ASSERT_TRUE(waitFor([&] { return log.take() == QStringList{"downloader started"}; }));

    w.Suspend();
    EXPECT_TRUE(w.Suspended());
    w.Terminate(); // a suspended loop wakes to end
    ASSERT_TRUE(waitFor([&] { return ends == 1; }));
    EXPECT_TRUE(w.Finished());
    EXPECT_TRUE(w.Terminated());
    EXPECT_EQ(endThread, QThread::currentThread());
    // Gives a second announcement, if one were queued, the chance to arrive before the count is
    // checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
}

TEST(WorkerFrame, StartLinesAndErrorPrefixes)
{
    const struct
    {
        // A factory rather than a worker, so that each worker is built in its own pass and gone
        // before the next one starts.
        std::function<std::unique_ptr<TSessionWorker>()> make;
        QString start, prefix;
    } cases[] = {
        {[] { return std::make_unique<TDownloader>(); }, "downloader started", "TDownLoader:global loop exception:"},
        {[] { return std::make_unique<TImageLoader>(); }, "imageloader started", "TImageLoader:global loop exception:"},
        {[] { return std::make_unique<TResizer>(); }, "resizer started", "resizer:global loop exception:"},
        {[] { return std::make_unique<TUploader>(); }, "uploader started", "uploader:global loop exception:"},
        {[] { return std::make_unique<TSpellChecker>(); }, "spellchecker started",
         "spellchecker:global loop exception:"},
    };
    for (const auto &c : cases) {
        LogLines log;
        auto w = c.make();
        w->Log = [&](const QString &s, bool e) { log.add(s, e); };
        w->Resume();
        // Compares the whole log, so any line before or beside the start line makes the wait fail.
        ASSERT_TRUE(waitFor([&] { return log.take() == QStringList{c.start}; }));
        w->Terminate();
    }
}

// An error that leaves the loop is logged with the prefix, its secrets
// hidden, and ends the thread; the end is still announced.
TEST(WorkerFrame, AnEscapingErrorEndsTheThread)
{
    LogLines log;
    // The first two passes end normally and the third throws, which shows that the error ends a
    // loop already running.
    StepWorker w([](StepWorker &self) {
        if (self.cycles == 3)
            throw Exception("disk gone:http://lab/Login?USER=ana&PWD=s3cret&KEY=K1");
    });
    w.Log = [&](const QString &s, bool e) { log.add(s, e); };
    bool ended = false;
    w.OnTerminate = [&](TObject *) { ended = true; };
    w.Resume();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    // Terminated tells of a request to end, and none was made here: the thread ended by its own
    // error.
    EXPECT_FALSE(w.Terminated());
    EXPECT_EQ(w.cycles, 3);
    // Only the values of USER, PWD and KEY are masked; the rest of the message, address included,
    // stays readable.
    EXPECT_EQ(log.take(), (QStringList{"step started", "E:step:global loop exception:disk gone:"
                                                       "http://lab/Login?USER=***&PWD=***&KEY=***"}));
}

TEST(WorkerFrame, RunOnMainWaitsForTheMainThread)
{
    QThread *ranOn = nullptr;
    std::atomic<bool> done{false};
    StepWorker w([&](StepWorker &self) {
        if (self.cycles == 1) {
            // The call returns only after the function has run on the main thread, so ranOn is set
            // before done. The atomic done then makes it visible to the waiting test.
            self.runOnMain([&] { ranOn = QThread::currentThread(); });
            done = true;
        }
    });
    w.Resume();
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_EQ(ranOn, QThread::currentThread());
    w.Terminate();
}

// The loader, the resizer and the uploader take jobs again when they start:
// a hibernation set before their start does not outlive it.
TEST(WorkerFrame, HibernationEndsWhenAMemoryConsumerStarts)
{
    TImageLoader loader;
    TResizer resizer;
    TUploader uploader;
    const struct
    {
        TSessionWorker &worker;
        QString start;
        // A function instead of a plain reference, so that the flag is reached only when called,
        // between lock(true) and lock(false).
        std::function<bool &()> flag; // read and written under the queue's lock
        std::function<void(bool)> lock;
    } cases[] = {
        {loader, "imageloader started", [&]() -> bool & { return loader.hybernate; },
         [&](bool on) { on ? loader.LPending.Lock() : loader.LPending.Unlock(); }},
        {resizer, "resizer started", [&]() -> bool & { return resizer.hybernate; },
         [&](bool on) { on ? resizer.LLocalResPending.Lock() : resizer.LLocalResPending.Unlock(); }},
        {uploader, "uploader started", [&]() -> bool & { return uploader.hybernate; },
         [&](bool on) { on ? uploader.LLocalResPending.Lock() : uploader.LLocalResPending.Unlock(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        LogLines log;
        c.worker.Log = [&](const QString &s, bool e) { log.add(s, e); };
        c.lock(true);
        c.flag() = true;
        c.lock(false);
        c.worker.Resume();
        // The start line is the signal that the loop has begun; the flag must already be cleared
        // by then, as it is read right after.
        ASSERT_TRUE(waitFor([&] { return log.take() == QStringList{c.start}; }));
        c.lock(true);
        const bool hibernating = c.flag();
        c.lock(false);
        EXPECT_FALSE(hibernating);
        // These workers outlive the pass, but log does not. The thread has to be stopped and the
        // handler dropped before log goes out of scope.
        c.worker.StopAndWait();
        c.worker.Log = nullptr;
    }
}

// A failed download is tried again at once: no idle wait comes between the
// two attempts. Then the job is given up and its receiver told.
TEST(Downloader, AFailedDownloadIsTriedAgainAtOnce)
{
    std::mutex mutex;
    QStringList seen;
    // Stands in for the idle sleeps and notes each of them in the same list as the failures, which
    // gives one common order of events.
    SleepHookGuard sleeps([&](int ms) {
        {
            std::lock_guard lock(mutex);
            seen << QStringLiteral("wait %1").arg(ms);
        }
        // A real but short sleep keeps the loop from spinning. It comes after the inner block, so
        // the mutex is free meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    TDownloader w;
    w.Log = [&](const QString &s, bool) {
        std::lock_guard lock(mutex);
        if (s.contains(":get exception:"))
            seen << QStringLiteral("failed");
    };
    int calls = 0;
    bool cancel = false;
    // Nothing listens on port 1 of the loopback: the connection is refused.
    auto wb = std::make_shared<TWebResource>(
        "http://127.0.0.1:1/GetPic",
        [&](TObject *, bool c) {
            ++calls;
            cancel = c;
        },
        nullptr, QString());
    // Added without the list's lock: the worker is still suspended, so no other thread uses the
    // list yet.
    w.LWebResPending.Add(wb);
    w.Resume();
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    w.StopAndWait();
    EXPECT_TRUE(cancel);
    EXPECT_EQ(wb->retries, 2);
    std::lock_guard lock(mutex);
    // The entry right after the first failure must be the second one. A list such as failed, wait,
    // failed would show an idle wait between the attempts, while waits before the first failure do
    // not matter.
    const qsizetype first = seen.indexOf("failed");
    ASSERT_GE(first, 0);
    ASSERT_LT(first + 1, seen.size());
    EXPECT_EQ(seen[first + 1].toStdString(), "failed") << seen.join(", ").toStdString();
}

} // namespace
