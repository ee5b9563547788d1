// The frame the session's workers share.
#include "sessiontest.h"

#include <QThread>

#include <atomic>

namespace {

struct LogLines
{
    std::mutex mutex;
    QStringList lines;
    void add(const QString &str, bool error)
    {
        std::lock_guard lock(mutex);
        lines << (error ? "E:" : "") + str;
    }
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
    std::atomic<int> cycles{0};

protected:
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
    LogLines log;
    TDownloader w;
    w.Log = [&](const QString &s, bool e) { log.add(s, e); };
    int ends = 0;
    QThread *endThread = nullptr;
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
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
}

TEST(WorkerFrame, StartLinesAndErrorPrefixes)
{
    const struct
    {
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
        ASSERT_TRUE(waitFor([&] { return log.take() == QStringList{c.start}; }));
        w->Terminate();
    }
}

// An error that leaves the loop is logged with the prefix, its secrets
// hidden, and ends the thread; the end is still announced.
TEST(WorkerFrame, AnEscapingErrorEndsTheThread)
{
    LogLines log;
    StepWorker w([](StepWorker &self) {
        if (self.cycles == 3)
            throw Exception("disk gone:http://lab/Login?USER=ana&PWD=s3cret&KEY=K1");
    });
    w.Log = [&](const QString &s, bool e) { log.add(s, e); };
    bool ended = false;
    w.OnTerminate = [&](TObject *) { ended = true; };
    w.Resume();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_FALSE(w.Terminated());
    EXPECT_EQ(w.cycles, 3);
    EXPECT_EQ(log.take(), (QStringList{"step started", "E:step:global loop exception:disk gone:"
                                                       "http://lab/Login?USER=***&PWD=***&KEY=***"}));
}

TEST(WorkerFrame, RunOnMainWaitsForTheMainThread)
{
    QThread *ranOn = nullptr;
    std::atomic<bool> done{false};
    StepWorker w([&](StepWorker &self) {
        if (self.cycles == 1) {
            self.runOnMain([&] { ranOn = QThread::currentThread(); });
            done = true;
        }
    });
    w.Resume();
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_EQ(ranOn, QThread::currentThread());
    w.Terminate();
}

} // namespace
