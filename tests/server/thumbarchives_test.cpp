// Thumbnail archives against the laboratory server, which keeps each
// project's archive and each page state's thumbnail.
#include "labserver_fixture.h"
#include "servertestutil.h"

#include "testsupport.h"
#include "uhttputil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Distinct bytes at every position, so a resend that does not start at
// the first byte shows.
QByteArray thumbsArchive(int size)
{
    // Left unfilled because the loop writes every byte. The factor 7 alone would repeat every 256
    // positions; i / 251 shifts the later blocks. Byte 0 is 0, while byte 256 is (1792 + 1) & 0xFF
    // = 1.
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

// Sends and fetches thumbnail archives and single thumbnails through the client object, then
// checks the requests the server recorded, the bytes that arrived and what a failure leaves
// behind. Failed uploads raise an error, while failed downloads of archives and page states into a
// file are logged instead. Server rules force a status or a late reply to show when the client
// tries again. SetUp and TearDown also check that the client's own progress handler survives calls
// that bring another.
class ThumbArchives : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        startServer({
            {"LoadOrderThumbs.zip", "order-thumbs"},
            {"LoadMainThumb.jpg", "main-thumb"},
        });
    }
    void SetUp() override
    {
        // A fatal failure in the base set-up ends this one too, before the client object is used.
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        archive = dir.filePath("thumbs.zip");
        testsupport::writeFile(archive, thumbsArchive(200000));
        util->FOnHttpWork = [this](TObject *, int) { ++ownWork; };
    }
    void TearDown() override
    {
        // Transfers may have counted already, so the count restarts and the handler is called once
        // by hand. The result is 1 only if the handler from SetUp is back in place; a foreign or
        // an empty one leaves 0.
        ownWork = 0;
        if (util->FOnHttpWork)
            util->FOnHttpWork(nullptr, 0);
        EXPECT_EQ(ownWork, 1) << "the client object's progress handler was not given back";
        LabServerSuite::TearDown();
    }

    // The blank in the project's name makes the escaping visible as P%201 in the queries.
    void save() { util->SaveThumbs(archive, "U1", "P 1", [this](TObject *, int pc) { progress.push_back(pc); }); }

    QTemporaryDir dir;
    QString archive;
    int ownWork = 0;
    std::vector<int> progress;
};

// Up and down again, in full and small; the downloads are plain GETs.
TEST_F(ThumbArchives, AnArchiveGoesUpAndComesBack)
{
    save();
    const QJsonObject put = last("SaveThumbs");
    EXPECT_EQ(put.value("method").toString(), "PUT");
    EXPECT_EQ(put.value("query").toString(), "USERID=U1&PROJECTID=P%201");
    EXPECT_EQ(body(put), thumbsArchive(200000));

    for (const bool low : {false, true}) {
        // The folders back/0 and back/1 do not exist yet, so the download has to create them. Both
        // sizes return the same bytes here and differ only in the query.
        const QString target = dir.filePath(QString("back/%1/thumbs.zip").arg(low));
        ASSERT_TRUE(util->Loadthumbs(target, "U1", "P 1", low));
        EXPECT_EQ(testsupport::readFile(target), thumbsArchive(200000));
        EXPECT_EQ(lastRawQuery("LoadThumbs"), QString("USERID=U1&PROJECTID=P%201") + (low ? "&LOW=TRUE" : ""));
        EXPECT_FALSE(last("LoadThumbs").value("keyed").toBool());
        EXPECT_FALSE(keptInCache("LoadThumbs"));
    }
    // The overload for a stream writes into a device that the caller has opened.
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    ASSERT_TRUE(util->Loadthumbs(&ms, "U1", "P 1", false));
    EXPECT_EQ(ms.data(), thumbsArchive(200000));
    EXPECT_TRUE(util->lines.isEmpty());
}

// The older-client switch sends once through the fallback client; 411 and a
// time-out send once more through it, from the first byte.
TEST_F(ThumbArchives, TheFallbackClientSendsTheWholeArchiveOnce)
{
    // Counts start events as the sign that the fallback client ran. One request may raise several,
    // so the tests ask only for more than zero.
    int starts = 0;
    util->FOnHttpStart = [&](TObject *) { ++starts; };
    util->forceoldhttpclient = true;
    save();
    EXPECT_EQ(server->requests("SaveThumbs").size(), 1);
    EXPECT_GT(starts, 0);
    // Switched off again, so that the cases below reach the fallback through a failed first
    // attempt.
    util->forceoldhttpclient = false;

    const QJsonObject rules[] = {
        {{"action", "SaveThumbs"}, {"status", 411}},
        {{"action", "SaveThumbs"}, {"delayAfterMs", 2500}},
    };
    // In milliseconds, well under the 2500 of the delayed reply, so the first attempt times out.
    util->responseTimeout = 300;
    for (const QJsonObject &rule : rules) {
        // Forgets the requests recorded so far; otherwise the count of two below would include
        // those of the earlier pass.
        server->reset();
        starts = 0;
        server->addRule(rule);
        EXPECT_EQ(errorOf([&] { save(); }), "<no error>") << rule.value("status").toInt();
        const QJsonArray reqs = server->requests("SaveThumbs");
        ASSERT_EQ(reqs.size(), 2);
        // Request 0 is the failed attempt and request 1 the repeat. Equal bytes show that the file
        // was read again from its start.
        EXPECT_EQ(body(reqs.at(1).toObject()), thumbsArchive(200000));
        EXPECT_GT(starts, 0);
    }
}

// After a lost reply or a 411 the fallback upload's failure is reported: a
// lost archive never counts as saved. Other statuses fail at once.
TEST_F(ThumbArchives, AFailedUploadIsTheCallersError)
{
    util->responseTimeout = 300;
    // Without "times" a rule serves one request: the first attempt meets the delay and the
    // fallback meets the 500, which is the error reported.
    server->addRule({{"action", "SaveThumbs"}, {"delayAfterMs", 2500}});
    server->addRule({{"action", "SaveThumbs"}, {"status", 500}});
    EXPECT_EQ(errorOf([&] { save(); }), "server response=500");
    EXPECT_EQ(server->requests("SaveThumbs").size(), 2);

    server->reset();
    // Two times, so that the fallback attempt is refused like the first.
    server->addRule({{"action", "SaveThumbs"}, {"status", 411}, {"times", 2}});
    EXPECT_EQ(errorOf([&] { save(); }), "server response=411");

    server->reset();
    server->addRule({{"action", "SaveThumbs"}, {"status", 503}});
    EXPECT_EQ(errorOf([&] { save(); }), "server response=503");
    EXPECT_EQ(server->requests("SaveThumbs").size(), 1);

    // A missing local file must raise an error as well; its text is left open.
    EXPECT_NE(errorOf([&] { util->SaveThumbs(dir.filePath("none.zip"), "U1", "P", {}); }), "<no error>");
}

// A failed download answers false, logs, and keeps the file the customer
// already had (or leaves none where there was none).
TEST_F(ThumbArchives, AFailedDownloadKeepsTheEarlierFile)
{
    const struct
    {
        const char *action;
        const char *logPrefix;
        // Hides the differing signatures. LoadPageStateThumb returns nothing, so its entry judges
        // by the last log line, and clears the log first so that an older line is not mistaken for
        // this call's.
        std::function<bool(const QString &)> load; // false: failed
    } cases[] = {
        {"LoadThumbs", "LoadThumbs exception:",
         [this](const QString &f) { return util->Loadthumbs(f, "U1", "NOPE", false); }},
        {"LoadOrderThumbs", "LoadOrderThumbs exception:",
         [this](const QString &f) { return util->LoadOrderthumbs(f, "O1", false); }},
        {"LoadPageStateThumb", "LoadstateThumb exception:",
         [this](const QString &f) {
             util->lines.clear();
             util->LoadPageStateThumb(f, "U1", "P", "PG", "ST");
             return !(util->lines.size() && util->lines.last().text.startsWith("LoadstateThumb"));
         }},
    };
    for (const auto &c : cases) {
        // Zero times keeps the rule in force, as both downloads below must fail.
        server->addRule({{"action", c.action}, {"status", 500}, {"times", 0}});
        const QString earlier = dir.filePath(QString(c.action) + "/earlier.bin");
        testsupport::writeFile(earlier, "earlier");
        util->lines.clear();
        EXPECT_FALSE(c.load(earlier)) << c.action;
        EXPECT_EQ(testsupport::readFile(earlier), "earlier") << c.action;
        const QString fresh = dir.filePath(QString(c.action) + "/fresh.bin");
        EXPECT_FALSE(c.load(fresh)) << c.action;
        EXPECT_FALSE(QFile::exists(fresh)) << c.action;
        // Stops here if nothing was logged, since last() needs a line to return.
        ASSERT_FALSE(util->lines.isEmpty()) << c.action;
        EXPECT_TRUE(util->lines.last().error);
        EXPECT_TRUE(util->lines.last().text.startsWith(c.logPrefix)) << util->lines.last().text.toStdString();
        server->reset();
    }
}

TEST_F(ThumbArchives, OrderThumbnailsCarryAnEmptyKey)
{
    const QString target = dir.filePath("orders/O1.zip");
    for (const bool low : {false, true}) {
        ASSERT_TRUE(util->LoadOrderthumbs(target, "O 1", low));
        EXPECT_EQ(testsupport::readFile(target), "order-thumbs");
        // LOW comes before KEY, and KEY is sent even though it has no value: the small form ends
        // in "&LOW=TRUE&KEY=".
        EXPECT_EQ(last("LoadOrderThumbs").value("target").toString(),
                  QString("/lab/book_isapi.dll/LoadOrderThumbs?ORDERID=O%201") + (low ? "&LOW=TRUE" : "") + "&KEY=");
    }
}

TEST_F(ThumbArchives, PageStateThumbnailsGoUpAndComeBack)
{
    testsupport::writeFile(dir.filePath("state.jpg"), "state-thumb");
    util->SavePageStateThumb(dir.filePath("state.jpg"), "U1", "P1", "PG 2", "S3");
    EXPECT_EQ(lastRawQuery("SavePageStateThumb"), "USERID=U1&PROJECTID=P1&PAGEID=PG%202&STATEID=S3");
    EXPECT_EQ(last("SavePageStateThumb").value("method").toString(), "PUT");
    const QString target = dir.filePath("states/s.jpg");
    util->LoadPageStateThumb(target, "U1", "P1", "PG 2", "S3");
    EXPECT_EQ(testsupport::readFile(target), "state-thumb");
    EXPECT_EQ(lastRawQuery("LoadPageStateThumb"), "USERID=U1&PROJECTID=P1&PAGEID=PG%202&STATEID=S3");
    EXPECT_FALSE(keptInCache("LoadPageStateThumb"));

    // Unlike the download, a failed upload of a page state reaches the caller as an error.
    server->addRule({{"action", "SavePageStateThumb"}, {"status", 500}});
    EXPECT_EQ(errorOf([&] { util->SavePageStateThumb(dir.filePath("state.jpg"), "U1", "P1", "P", "S"); }),
              "server response=500");
}

// The main thumbnail is one attempt with the cache on: offline it comes
// from the earlier copy; without one the error reaches the caller.
TEST_F(ThumbArchives, TheMainThumbnailIsAnsweredFromTheCacheOffline)
{
    // A cache inside the test's temporary folder starts empty, so the first call has to ask the
    // server.
    util->SetCacheDir(dir.filePath("CACHE"));
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    util->LoadMainthumb(&ms, "U1", "P1");
    EXPECT_EQ(ms.data(), "main-thumb");
    // User and project travel joined in one parameter, U1 and P1 as U1_P1.
    EXPECT_EQ(lastRawQuery("LoadMainThumb"), "USERID=U1_P1&KEY=");
    EXPECT_TRUE(keptInCache("LoadMainThumb"));

    server->addRule({{"action", "LoadMainThumb"}, {"status", 500}, {"times", 0}});
    // A new buffer, so the bytes found cannot be left over from the first call.
    QBuffer again;
    again.open(QIODevice::ReadWrite);
    util->LoadMainthumb(&again, "U1", "P1");
    EXPECT_EQ(again.data(), "main-thumb");
    EXPECT_EQ(server->requests("LoadMainThumb").size(), 2); // no retries

    QBuffer none;
    none.open(QIODevice::ReadWrite);
    EXPECT_NE(errorOf([&] { util->LoadMainthumb(&none, "U1", "OTHER"); }), "<no error>");
}

} // namespace
