// The downloader: precheck, replies, retries, removal and the end.
#include "workerstestutil.h"

#include "packedimage.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QUrlQuery>

#include <chrono>
#include <future>
#include <thread>

namespace {

struct Got
{
    int calls = 0;
    bool cancel = false;
    QByteArray st;
    bool avoided = false;
};

WebResourcePtr downloadJob(const QString &url, Got &got, const QString &precheck = {})
{
    return std::make_shared<TWebResource>(
        url,
        [&got](TObject *sender, bool cancel) {
            auto *wb = static_cast<TWebResource *>(sender);
            ++got.calls;
            got.cancel = cancel;
            got.st = wb->st;
            got.avoided = wb->avoided;
        },
        nullptr, precheck);
}

// Download jobs fetch catalogue pictures: the laboratory answers a clipart
// item with its picture of that name (none: 404).
class Downloads : public WorkersTest
{
protected:
    QString pictureUrl(const QString &item) const
    {
        return TBaseHttpUtil::GetClipArtURL(server.baseUrl(), "Z1", item, false, false, false, false);
    }
    // The requests for that picture.
    qsizetype pictureRequests(const QString &item) const
    {
        qsizetype n = 0;
        for (const QJsonValue &r : server.requests("GetClipArtItem"))
            if (QUrlQuery(r.toObject().value("query").toString()).queryItemValue("ITEM") == item)
                ++n;
        return n;
    }
};

// A precheck file with bytes stands for the download; an empty one does not.
TEST_F(Downloads, PrecheckFileOfSizeOneSkipsTheDownload)
{
    server.setFile("pic.jpg", fixtures::encodeJpeg(fixtures::solid(8, 8, qRgb(200, 0, 0))));
    for (const int size : {0, 1}) {
        server.reset();
        const QString precheck = writePhoto(QString("pre%1.jpg").arg(size), QByteArray(size, 'x'));
        Got got;
        auto wb = downloadJob(pictureUrl("pic.jpg"), got, precheck);
        session->AddWebResource(wb);
        ASSERT_TRUE(waitFor([&] { return got.calls == 1; })) << size;
        EXPECT_FALSE(got.cancel);
        EXPECT_EQ(got.avoided, size == 1);
        EXPECT_EQ(got.st.isEmpty(), size == 1);
        EXPECT_EQ(pictureRequests("pic.jpg"), size == 1 ? 0 : 1);
        if (size == 0)
            EXPECT_TRUE(got.st.startsWith('?')) << "a JPEG reply gets the marker";
        EXPECT_TRUE(waitFor([&] { return !session->FindWebResource(precheck); }));
    }
}

// Pictures are packed; failures are tried twice, then given up with cancel
// true and logged. No reply stops the worker.
TEST_F(Downloads, RepliesAndFailures)
{
    server.setFile("good.png", fixtures::encodePng(fixtures::gradient(300, 400)));
    server.setFile("empty.jpg", "");
    server.setFile("broken.png", "not a picture at all");
    server.setFile("truncated.png", fixtures::encodePng(fixtures::gradient(300, 400)).left(200));
    const struct
    {
        QString item;
        bool ok;
        QString logged; // part of the failure's log line
        bool errorFlag;
    } cases[] = {
        {"good.png", true, {}, false},
        {"missing.png", false, ":get exception:server response=404", true},
        {"empty.jpg", false, ":size=0", true},
        {"broken.png", false, ":get exception:jng2png:", true},
        {"truncated.png", false, ":get exception:jng2png:", true},
    };
    for (const auto &c : cases) {
        Got got;
        auto wb = downloadJob(pictureUrl(c.item), got);
        session->AddWebResource(wb);
        ASSERT_TRUE(waitFor([&] { return got.calls == 1; })) << c.item.toStdString();
        EXPECT_EQ(got.cancel, !c.ok) << c.item.toStdString();
        EXPECT_EQ(pictureRequests(c.item), c.ok ? 1 : 2) << c.item.toStdString();
        if (c.ok) {
            EXPECT_TRUE(got.st.endsWith(packedImageTag())) << c.item.toStdString();
            continue;
        }
        EXPECT_TRUE(got.st.isEmpty()) << c.item.toStdString();
        EXPECT_EQ(wb->retries, 2) << c.item.toStdString();
        const QString expected = (c.errorFlag ? "E:" : "") + QString("downloader:") + pictureUrl(c.item);
        int lines = 0;
        for (const QString &l : logLines())
            if (l.startsWith(expected) && l.contains(c.logged))
                ++lines;
        EXPECT_EQ(lines, 2) << c.item.toStdString() << "\n" << logLines().join('\n').toStdString();
        // The worker takes the job out of its queue once the callback returned.
        EXPECT_TRUE(waitFor([&] { return session->FindWebResource2(QString()) != wb; })) << c.item.toStdString();
    }
    EXPECT_NE(session->getter, nullptr);
}

// A connection that is dropped is a network failure: logged, not flagged.
TEST_F(Downloads, ADroppedConnectionIsANetworkFailure)
{
    server.addRule({{"action", "GetClipArtItem"}, {"drop", true}, {"times", 0}});
    Got got;
    session->AddWebResource(downloadJob(pictureUrl("pic.jpg"), got));
    ASSERT_TRUE(waitFor([&] { return got.calls == 1; }));
    EXPECT_TRUE(got.cancel);
    EXPECT_TRUE(logHas("downloader:" + pictureUrl("pic.jpg") + ":get exception:(10054)"));
    EXPECT_FALSE(logHas("E:downloader:"));
}

// A job removed while it downloads is freed without a callback or an error.
TEST_F(Downloads, AJobRemovedDuringItsDownloadIsFreedSilently)
{
    server.setFile("pic.jpg", fixtures::encodeJpeg(fixtures::solid(8, 8, qRgb(0, 0, 200))));
    server.addRule({{"action", "GetClipArtItem"}, {"delayMs", 600}});
    Got got;
    std::weak_ptr<TWebResource> watch;
    {
        auto wb = downloadJob(pictureUrl("pic.jpg"), got, photos.filePath("target.jpg"));
        watch = wb;
        session->AddWebResource(wb);
    }
    ASSERT_TRUE(waitFor([&] { return pictureRequests("pic.jpg") == 1; }));
    EXPECT_TRUE(session->RemoveWebResource(photos.filePath("target.jpg")));
    ASSERT_TRUE(waitFor([&] { return watch.expired(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(got.calls, 0);
    EXPECT_FALSE(logHas("E:"));
}

// A failing callback is logged; the next job is still served.
TEST_F(Downloads, AFailingCallbackEndsNothing)
{
    server.setFile("pic.jpg", fixtures::encodeJpeg(fixtures::solid(8, 8, qRgb(0, 200, 0))));
    auto bad = std::make_shared<TWebResource>(
        pictureUrl("pic.jpg"), [](TObject *, bool) { throw Exception("receiver broke"); }, nullptr, QString());
    Got got;
    session->AddWebResource(bad);
    session->AddWebResource(downloadJob(pictureUrl("pic.jpg"), got));
    ASSERT_TRUE(waitFor([&] { return got.calls == 1; }));
    EXPECT_TRUE(logHas("E:downloader:wb:finalize:" + pictureUrl("pic.jpg") + ":receiver broke"));
    EXPECT_NE(session->getter, nullptr);
}

// Ending the session aborts a download at once; the jobs still queued get
// their callback with cancel true.
TEST_F(Downloads, TheEndAbortsTheTransferAndCancelsQueuedJobs)
{
    server.setFile("pic.jpg", fixtures::encodeJpeg(fixtures::solid(8, 8, qRgb(0, 200, 0))));
    server.addRule({{"action", "GetClipArtItem"}, {"delayMs", 15000}});
    Got first, second;
    session->AddWebResource(downloadJob(pictureUrl("pic.jpg"), first));
    session->AddWebResource(downloadJob(pictureUrl("pic.jpg"), second));
    ASSERT_TRUE(waitFor([&] { return pictureRequests("pic.jpg") == 1; }));
    QElapsedTimer t;
    t.start();
    endSession();
    // Far below the server's delay: the transfer did not run out.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(first.cancel);
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(second.cancel);
}

// A downloader that tells the thread it runs on.
class MarkedDownloader : public TDownloader
{
public:
    explicit MarkedDownloader(std::promise<std::thread::id> &thread) : m_thread(thread) {}
    ~MarkedDownloader() override { StopAndWait(); }

protected:
    void threadStarted() override
    {
        m_thread.set_value(std::this_thread::get_id());
        TDownloader::threadStarted();
    }

private:
    std::promise<std::thread::id> &m_thread;
};

// The session's downloader idles in its first wait of 900 ms, in 100 ms
// steps through the sleep hook, until the test has queued a job; the other
// workers sleep as they would.
class IdleDownloads : public Downloads
{
protected:
    std::promise<std::thread::id> thread;
    std::shared_future<std::thread::id> threadId = thread.get_future().share();
    std::promise<void> idling, queued;
    std::shared_future<void> queuedNow = queued.get_future().share();
    std::atomic<int> stepsAfterQueued{0};
    std::atomic<bool> firstStep{true};
    SleepHookGuard sleeps{[this](int ms) {
        if (threadId.wait_for(std::chrono::seconds(0)) != std::future_status::ready ||
            std::this_thread::get_id() != threadId.get()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        if (firstStep.exchange(false)) {
            idling.set_value();
            queuedNow.wait_for(std::chrono::seconds(30));
            return;
        }
        ++stepsAfterQueued;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }};
    SessionWorkerFactoryGuard factory{[this](SessionWorkerKind kind) -> std::unique_ptr<TSessionWorker> {
        setSessionWorkerFactory({});
        if (kind == SessionWorkerKind::downloader)
            return std::make_unique<MarkedDownloader>(thread);
        return createSessionWorker(kind);
    }};
};

// A job queued while the downloader idles is fetched as soon as the wait's
// step under way ends, not after the rest of the wait: the start screen's
// slide and logo come with the first step, not a second later.
TEST_F(IdleDownloads, AJobQueuedToAnIdleDownloaderIsFetchedAtOnce)
{
    server.setFile("pic.jpg", fixtures::encodeJpeg(fixtures::solid(8, 8, qRgb(200, 0, 0))));
    auto idle = idling.get_future();
    ASSERT_EQ(idle.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The downloader waits while its callback runs: the steps counted then
    // are those it took before the job.
    int calls = 0, stepsBefore = -1;
    bool cancel = true;
    session->AddWebResource(std::make_shared<TWebResource>(
        pictureUrl("pic.jpg"),
        [&](TObject *, bool c) {
            ++calls;
            cancel = c;
            stepsBefore = stepsAfterQueued;
        },
        nullptr, QString()));
    queued.set_value();
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    EXPECT_FALSE(cancel);
    EXPECT_EQ(stepsBefore, 0) << "idle steps taken before the job was fetched";
}

} // namespace
