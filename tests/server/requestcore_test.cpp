#include "servertestutil.h"

#include "bodycipher.h"
#include "filesizelimit.h"
#include "labcipher.h"
#include "labserver_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using testsupport::LabServerProcess;

QByteArray sized(int n)
{
    QByteArray out;
    while (out.size() < n)
        out += "<theme id=\"" + QByteArray::number(out.size()) + "\"/>";
    return out.left(n);
}

const QByteArray ThemesXml = "<themes>" + sized(5000) + "</themes>";

// Several of the transport's file blocks and a short one, with distinct
// bytes at every position so a block out of place shows.
QByteArray largeBody()
{
    QByteArray b(700001, Qt::Uninitialized);
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

// A loopback port that nothing listens on.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

QString headerOf(const QJsonValue &request, const char *name)
{
    return request.toObject().value("headers").toObject().value(QLatin1String(name)).toString();
}

class RequestCore : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // Actions of the service answered from these files: the server
        // answers only the service's actions, with their keys.
        startServer({{"GetThemes.xml", ThemesXml},
                     {"GetDate.txt", "abcde"},
                     {"GetAppData.txt", "thirteen byte"},
                     {"GetStyle.txt", ""},
                     {"GetSubstoreStyle.txt", "caf\xe9 \x80"},
                     {"CheckPrice.xml", "<saved id=\"42\"/>"},
                     {"GetFont.bin", largeBody()}});
    }

    void SetUp() override
    {
        retries = retryEnds = waits = 0;
        sleeps.waits.clear();
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        util->SetCacheDir(cache.path() + "/CACHE/");
        util->FOnRetry = [this](TObject *s) {
            EXPECT_EQ(s, util.get());
            ++retries;
        };
        util->FOnRetryEnd = [this](TObject *) { ++retryEnds; };
        util->FOnHttpWaitResponse = [this](TObject *) { ++waits; };
    }

    QString url(const QString &actionAndQuery) const { return server->baseUrl() + "/" + actionAndQuery; }

    QByteArray get(const QString &address, bool retry, bool usecache, bool crypted, QString *mime = nullptr)
    {
        auto hc = util->CreateHttpClient(TBaseHttpUtil::IsHttpsUrl(address));
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        const QString type = util->HttpGetCached(hc.get(), address, &ms, retry, usecache, crypted, false);
        if (mime)
            *mime = type;
        EXPECT_EQ(ms.pos(), 0);
        return ms.data();
    }

    QString getError(const QString &address, bool retry, bool usecache, bool crypted)
    {
        return errorOf([&] { get(address, retry, usecache, crypted); });
    }

    // A PUT as every caller makes it (retry on, cache off, cipher on); the
    // body starts at startAt to show that the whole of it goes anyway.
    QString put(const QString &address, const QByteArray &payload, QBuffer &reply, qint64 startAt = 0)
    {
        auto hc = util->CreateHttpClient(false);
        QBuffer body;
        body.setData(payload);
        body.open(QIODevice::ReadOnly);
        body.seek(startAt);
        reply.open(QIODevice::ReadWrite);
        return errorOf([&] { util->HttpPutCached(hc.get(), address, &body, &reply, true, false, true); });
    }

    QStringList logTexts() const
    {
        QStringList out;
        for (const auto &l : util->lines)
            out << l.text;
        return out;
    }

    QTemporaryDir cache;
    int retries = 0, retryEnds = 0, waits = 0;
};

// A keyed GET: the key travels, the reply arrives ciphered and gzipped, is
// deciphered, and a ciphered copy lands in the cache.
TEST_F(RequestCore, CipheredGetIsDecipheredAndCached)
{
    const struct
    {
        const char *action;
        QByteArray content;
        const char *mime;
    } cases[] = {
        {"GetThemes?STORE=12&X=3", ThemesXml, "text/xml"},
        {"GetDate", "abcde", "text/plain"},
        {"GetAppData?A=", "thirteen byte", "text/plain"},
        {"GetStyle?FILE=e", "", "text/plain"},
    };
    for (const auto &c : cases) {
        server->reset();
        const QString address = url(c.action);
        QString mime;
        EXPECT_EQ(get(address, true, true, true, &mime), c.content) << c.action;
        EXPECT_EQ(mime, c.mime);

        const QJsonArray reqs = server->requests();
        ASSERT_EQ(reqs.size(), 1);
        const QJsonObject r = reqs[0].toObject();
        EXPECT_TRUE(r.value("keyed").toBool());
        EXPECT_TRUE(r.value("keyValid").toBool());
        // The laboratory's key of the address.
        const std::string key = labcipher::requestKey(address.toStdString());
        EXPECT_TRUE(r.value("target").toString().endsWith("KEY=" + QString::fromStdString(key)));
        EXPECT_EQ(headerOf(r, "cypherversion"), "2");
        EXPECT_EQ(headerOf(r, "accept-encoding"), "gzip");

        // The cache file: the key + ".xml", the plain reply ciphered with the key.
        const QString file = util->CacheDir() + QString::fromStdString(key) + ".xml";
        ASSERT_TRUE(QFile::exists(file)) << c.action;
        const QByteArray body = testsupport::readFile(file);
        EXPECT_EQ(body.size(), c.content.isEmpty() ? 0 : c.content.size() + 8);
        EXPECT_EQ(QByteArray::fromStdString(labcipher::decipher(labcipher::keyFromPassword(key), body.toStdString())),
                  c.content);
    }
    EXPECT_GE(waits, 4);
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(retryEnds, 0);
}

// A ciphered reply that the server sends without compression, although the
// client accepts gzip, is deciphered as it arrives, by the GET and by the PUT.
TEST_F(RequestCore, CipheredReplyWithoutCompression)
{
    // What the laboratory sends under that rule: the ciphered bytes, no encoding.
    const QString address = url("GetThemes?STORE=2");
    const std::string key = labcipher::requestKey(address.toStdString());
    server->addRule({{"action", "GetThemes"}, {"gzip", false}});
    auto hc = util->CreateHttpClient(false);
    QBuffer raw;
    raw.open(QIODevice::ReadWrite);
    const THttpClient::TResponse r = hc->Get(TBaseHttpUtil::keyedUrl(address, QString::fromStdString(key)), &raw);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.contentEncoding.isEmpty());
    EXPECT_EQ(raw.size(), ThemesXml.size() + 8);
    EXPECT_EQ(labcipher::decipher(labcipher::keyFromPassword(key), raw.data().toStdString()), ThemesXml.toStdString());

    server->addRule({{"action", "GetThemes"}, {"gzip", false}});
    EXPECT_EQ(get(address, false, false, true), ThemesXml);

    server->addRule({{"action", "CheckPrice"}, {"gzip", false}});
    QBuffer reply;
    EXPECT_EQ(put(url("CheckPrice?PRODID=1&NUMPAGES=20&PROV=B"), "payload", reply), "<no error>");
    EXPECT_EQ(reply.data(), "<saved id=\"42\"/>");
    EXPECT_EQ(server->requests().size(), 3);
}

// A request without key gets the stored bytes untouched, even though the
// client announces gzip; the text form decodes Windows-1252.
TEST_F(RequestCore, PlainGetIsTakenAsItArrives)
{
    EXPECT_EQ(get(url("GetThemes?STORE=1"), false, false, false), ThemesXml);
    const QJsonArray reqs = server->requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_FALSE(reqs[0].toObject().value("keyed").toBool());
    EXPECT_FALSE(reqs[0].toObject().value("target").toString().contains("KEY="));

    auto hc = util->CreateHttpClient(false);
    QString body = "old";
    EXPECT_EQ(util->HttpGetString(hc.get(), url("GetSubstoreStyle?FILE=t"), body, false, false, false, false),
              "text/plain");
    EXPECT_EQ(body, QStringLiteral("caf\u00e9 \u20ac"));
    EXPECT_FALSE(QDir(util->CacheDir()).exists("x")); // no cache switch, no file
    EXPECT_TRUE(QDir(util->CacheDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(RequestCore, RetriesAndTheirEvents)
{
    const struct
    {
        bool retry;
        int failures;
        bool handler;
        int attempts, onRetry, onRetryEnd;
        bool succeeds;
    } cases[] = {
        {false, 1, true, 1, 0, 0, false},
        {true, 3, true, 3, 3, 1, false},
        {true, 1, true, 2, 1, 1, true},
        {true, 3, false, 3, 0, 0, false},
    };
    for (const auto &c : cases) {
        SetUp();
        if (!c.handler)
            util->FOnRetry = nullptr;
        server->addRule({{"action", "GetThemes"}, {"status", 500}, {"times", c.failures}});
        const QString address = url("GetThemes?STORE=5");
        const QString error = getError(address, c.retry, false, true);
        const QString what =
            QStringLiteral("retry=%1 failures=%2 handler=%3").arg(c.retry).arg(c.failures).arg(c.handler);
        if (c.succeeds)
            EXPECT_EQ(error, "<no error>") << what.toStdString();
        else
            EXPECT_EQ(error, "get:get thread exception:Exception:server response=500:" + address) << what.toStdString();
        EXPECT_EQ(server->requests("GetThemes").size(), c.attempts) << what.toStdString();
        EXPECT_EQ(retries, c.onRetry) << what.toStdString();
        EXPECT_EQ(retryEnds, c.onRetryEnd) << what.toStdString();
        // One second after each retry event, and none without a handler.
        EXPECT_EQ(sleeps.waitsSeen(), std::vector<int>(size_t(c.onRetry), 1000)) << what.toStdString();
        const int failedAttempts = c.succeeds ? c.attempts - 1 : c.attempts;
        for (int i = 1; i <= failedAttempts; ++i)
            EXPECT_TRUE(logTexts().contains(address + ":get thread exception:Exception:server response=500 (" +
                                            QString::number(i) + ")"))
                << what.toStdString() << " attempt " << i;
        for (const auto &l : util->lines)
            EXPECT_FALSE(l.error);
        sleeps.waits.clear();
        server->addRule({{"action", "GetThemes"}, {"times", 0}}); // clear leftovers
        server->reset();
    }
}

// After a success the cache answers when the server fails or the client is
// offline; offline, nothing reaches the network.
TEST_F(RequestCore, CacheAnswersWhenTheServerIsDownOrOffline)
{
    const QString address = url("GetThemes?STORE=7");
    const QString file = util->cacheFileName(address);
    EXPECT_EQ(get(address, true, true, true), ThemesXml);
    const QByteArray cached = testsupport::readFile(file);

    server->addRule({{"action", "GetThemes"}, {"status", 503}, {"times", 3}});
    EXPECT_EQ(get(address, true, true, true), ThemesXml);
    EXPECT_TRUE(logTexts().contains(address + " FROM CACHE"));
    EXPECT_EQ(retries, 3);
    EXPECT_EQ(testsupport::readFile(file), cached); // a failed GET leaves the file alone

    util->lines.clear();
    retries = 0;
    util->Online = false;
    const int before = server->requests().size();
    EXPECT_EQ(get(address, true, true, true), ThemesXml);
    EXPECT_EQ(server->requests().size(), before);
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(logTexts(), QStringList({address + ":", address + " FROM CACHE"}));

    const QString uncached = url("GetThemes?STORE=8");
    EXPECT_EQ(getError(uncached, true, true, true), "get::" + uncached);

    util->Online = true;
    util->SetCacheDir({});
    server->addRule({{"action", "GetThemes"}, {"status", 503}, {"times", 1}});
    EXPECT_TRUE(getError(address, false, true, true).startsWith("get:get thread exception:"));
}

// The pre-packaged cache, when switched on, answers before any request.
TEST_F(RequestCore, PrePackagedCacheAnswersFirst)
{
    QTemporaryDir dir1;
    util->dbCacheDir = dir1.path() + "/";
    const QString address = url("GetThemes?STORE=4&MYKEY=X");
    testsupport::writeFile(dir1.path() + "/DBCACHE/" + util->DbCacheName(address), "<packaged/>");
    for (bool dbcache : {true, false}) {
        auto hc = util->CreateHttpClient(false);
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        EXPECT_EQ(util->HttpGetCached(hc.get(), address, &ms, false, false, false, dbcache), dbcache ? "" : "text/xml");
        EXPECT_EQ(ms.pos(), 0);
        EXPECT_EQ(ms.data(), dbcache ? QByteArray("<packaged/>") : ThemesXml);
        EXPECT_EQ(server->requests().size(), dbcache ? 0 : 1);
    }
}

// Transport failures carry the Windows error numbers callers look for.
TEST_F(RequestCore, TransportErrorsCarryWindowsCodes)
{
    util->responseTimeout = 1000;
    util->connectTimeout = 3000;
    const QString refused = QStringLiteral("http://127.0.0.1:%1/lab/b.dll/GetThemes").arg(closedPort());
    server->addRule({{"action", "GetLangs"}, {"drop", true}});
    server->addRule({{"action", "GetAcabados"}, {"delayMs", 2500}});
    const struct
    {
        QString address;
        QString code;
    } cases[] = {
        {refused, "(12029)"},
        {url("GetLangs?PREFLANG=ES"), "(10054)"},
        {url("GetAcabados?STORE=1"), "(12002)"},
        {"http://nonexistent-host.invalid/lab/b.dll/GetThemes", "(11001)"},
    };
    for (const auto &c : cases) {
        const QString error = getError(c.address, false, false, true);
        EXPECT_TRUE(error.startsWith("get:get thread exception:EHttpTransportError:" + c.code)) << error.toStdString();
        EXPECT_TRUE(error.endsWith(":" + c.address)) << error.toStdString();
    }
}

// The GET worker: released once `ended` is set, its thread is over; freed
// while its request is still under way, it waits for the request, whose reply
// still lands in the caller's stream.
TEST_F(RequestCore, GetWorkerIsNeverFreedWhileItsRequestRuns)
{
    server->addRule({{"action", "GetDate"}, {"delayMs", 300}});
    auto hc = util->CreateHttpClient(false);
    const auto prepare = [&](TThreadGet &w, QBuffer &stream) {
        stream.open(QIODevice::ReadWrite);
        w.hc = hc.get();
        w.url = url("GetDate");
        w.s = &stream;
    };

    QBuffer polled;
    {
        TThreadGet w(true);
        prepare(w, polled);
        w.Start();
        while (!w.ended.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(w.errorstr, "");
        EXPECT_EQ(w.mimetype, "text/plain");
        w.Release();
        EXPECT_TRUE(w.Finished());
    }
    EXPECT_EQ(polled.data(), "abcde");

    QBuffer abandoned;
    {
        TThreadGet w(true);
        prepare(w, abandoned);
        w.Start();
    }
    EXPECT_EQ(abandoned.data(), "abcde");
    EXPECT_EQ(server->requests().size(), 2);
}

// A reply cut off half-way is tried again; the retry's bytes must not land
// behind the first attempt's in a file stream (a download straight to disk),
// nor disturb what the file held before the request.
TEST_F(RequestCore, AFailedAttemptLeavesNothingInAFileStream)
{
    // A server of two answers: the first announces ten bytes and ends after five.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    listen(listener, 4);
    std::thread answers([listener] {
        const char *replies[] = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcde",
                                 "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123456789"};
        for (const char *reply : replies) {
            const int fd = accept(listener, nullptr, nullptr);
            char request[4096];
            recv(fd, request, sizeof request, 0);
            send(fd, reply, strlen(reply), MSG_NOSIGNAL);
            shutdown(fd, SHUT_RDWR);
            close(fd);
        }
    });

    QTemporaryDir dir;
    QFile file(dir.filePath("download.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write("HEAD");
    auto hc = util->CreateHttpClient(false);
    const QString address = QStringLiteral("http://127.0.0.1:%1/lab/b.dll/GetCut").arg(ntohs(a.sin_port));
    EXPECT_EQ(errorOf([&] { util->HttpGetCached(hc.get(), address, &file, true, false, false, false); }), "<no error>");
    answers.join();
    close(listener);
    EXPECT_EQ(retries, 1);
    file.close();
    EXPECT_EQ(testsupport::readFile(file.fileName()), "HEAD0123456789");
}

// A large reply reaches a file stream whole and in order, behind what the
// file held; a file that refuses bytes, in a whole block or in the short
// last one, fails the request instead of keeping a short copy.
TEST_F(RequestCore, ALargeReplyReachesAFileStreamWhole)
{
    QTemporaryDir dir;
    auto hc = util->CreateHttpClient(false);
    const struct
    {
        rlim_t fileLimit; // 0: none
        bool stored;
    } cases[] = {{0, true}, {300000, false}, {600000, false}};
    for (const auto &c : cases) {
        QFile file(dir.filePath(QString("large%1.bin").arg(c.fileLimit)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write("HEAD");
        QString error;
        {
            std::optional<FileSizeLimit> limit;
            if (c.fileLimit)
                limit.emplace(c.fileLimit);
            error = errorOf([&] {
                util->HttpGetCached(hc.get(), url("GetFont?FILENAME=large.bin&STOREID=1"), &file, false, false, false,
                                    false);
            });
        }
        file.close();
        if (c.stored) {
            EXPECT_EQ(error, "<no error>");
            EXPECT_TRUE(testsupport::readFile(file.fileName()) == "HEAD" + largeBody());
        } else {
            EXPECT_TRUE(error.contains("the reply could not be stored")) << error.toStdString();
        }
    }
}

// A client object keeps its GET worker for the next request: one thread
// serves one request after another, each with its own results, also when
// several threads ask at once.
TEST_F(RequestCore, GetWorkersServeOneRequestAfterAnother)
{
    std::mutex idsLock;
    std::set<std::thread::id> workers;
    auto hc = util->CreateHttpClient(false);
    hc->OnWorkBegin = [&](HttpWorkMode mode, qint64) {
        std::lock_guard lock(idsLock);
        if (mode == HttpWorkMode::Read)
            workers.insert(std::this_thread::get_id());
    };
    const auto getWith = [&](const QString &address, bool crypted, QString *mime) {
        QBuffer ms;
        ms.open(QIODevice::ReadWrite);
        const QString type = util->HttpGetCached(hc.get(), address, &ms, false, false, crypted, false);
        if (mime)
            *mime = type;
        return ms.data();
    };
    QString mime;
    EXPECT_EQ(getWith(url("GetDate"), false, &mime), "abcde");
    EXPECT_EQ(mime, "text/plain");
    server->addRule({{"action", "GetAppData"}, {"status", 500}});
    EXPECT_EQ(errorOf([&] { getWith(url("GetAppData"), false, nullptr); }),
              "get:get thread exception:Exception:server response=500:" + url("GetAppData"));
    EXPECT_EQ(getWith(url("GetAppData"), false, &mime), "thirteen byte");
    EXPECT_EQ(getWith(url("GetThemes?STORE=9"), true, &mime), ThemesXml);
    EXPECT_EQ(mime, "text/xml");
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_NE(*workers.begin(), std::this_thread::get_id());

    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&] {
            auto own = util->CreateHttpClient(false);
            for (int i = 0; i < 10; ++i) {
                QBuffer ms;
                ms.open(QIODevice::ReadWrite);
                util->HttpGetCached(own.get(), url("GetAppData"), &ms, false, false, false, false);
                if (ms.data() != "thirteen byte")
                    ++wrong;
            }
        });
    for (auto &c : callers)
        c.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(RequestCore, PutSendsTheBodyAndDeciphersTheReply)
{
    const QByteArray payload = sized(3000);
    const QString address = url("CheckPrice?PRODID=1&NUMPAGES=9&PROV=B");
    QBuffer reply;
    EXPECT_EQ(put(address, payload, reply, 100), "<no error>");
    EXPECT_EQ(reply.data(), "<saved id=\"42\"/>");
    EXPECT_EQ(reply.pos(), reply.size());

    const QJsonArray reqs = server->requests();
    ASSERT_EQ(reqs.size(), 1);
    const QJsonObject r = reqs[0].toObject();
    EXPECT_EQ(r.value("method").toString(), "PUT");
    EXPECT_TRUE(r.value("keyValid").toBool());
    EXPECT_EQ(QByteArray::fromBase64(r.value("body").toString().toLatin1()), payload);
    EXPECT_EQ(headerOf(r, "cypherversion"), "2");
    EXPECT_TRUE(util->CacheDir().isEmpty() || QDir(util->CacheDir()).entryList(QDir::Files).isEmpty());
}

// A PUT is repeated only after a time-out or a failed connection.
TEST_F(RequestCore, PutRetriesOnlyTimeoutsAndFailedConnections)
{
    const QString refused = QStringLiteral("http://127.0.0.1:%1/lab/b.dll/CheckPrice").arg(closedPort());
    const QString price = url("CheckPrice?PRODID=1&NUMPAGES=20&PROV=B");
    const struct
    {
        QString address;
        QJsonObject rule;
        int attempts; // log lines
        int onRetry;
        QString error; // start of the message, or empty for success
    } cases[] = {
        {price, {{"action", "CheckPrice"}, {"status", 500}}, 1, 0, "get:server response=500:"},
        {refused, {}, 3, 3, "get:(12029) "},
        {price, {{"action", "CheckPrice"}, {"delayMs", 2500}}, 1, 1, ""},
    };
    for (const auto &c : cases) {
        SetUp();
        util->responseTimeout = 1000;
        if (!c.rule.isEmpty())
            server->addRule(c.rule);
        QBuffer reply;
        const QString error = put(c.address, "payload", reply);
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, "<no error>");
            EXPECT_EQ(reply.data(), "<saved id=\"42\"/>");
            // The repeated PUT sent the whole body again.
            const QJsonArray reqs = server->requests("CheckPrice");
            ASSERT_EQ(reqs.size(), 2);
            EXPECT_EQ(QByteArray::fromBase64(reqs[1].toObject().value("body").toString().toLatin1()), "payload");
        } else {
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
            EXPECT_TRUE(error.endsWith(":" + c.address)) << error.toStdString();
            EXPECT_TRUE(reply.data().isEmpty());
        }
        EXPECT_EQ(util->lines.size(), c.attempts) << c.address.toStdString();
        for (int i = 0; i < util->lines.size(); ++i) {
            EXPECT_TRUE(util->lines[i].error);
            EXPECT_TRUE(util->lines[i].text.endsWith(QStringLiteral(" (%1)").arg(i + 1)));
        }
        EXPECT_EQ(retries, c.onRetry);
        EXPECT_EQ(retryEnds, c.onRetry > 0 ? 1 : 0);
        server->reset();
    }
}

// 411 sends the PUT again through the fallback client; the older-client
// switch goes there at once.
TEST_F(RequestCore, Status411GoesThroughTheFallbackClient)
{
    for (bool forceOld : {false, true}) {
        SetUp();
        int starts = 0;
        util->FOnHttpStart = [&](TObject *) { ++starts; };
        util->forceoldhttpclient = forceOld;
        if (!forceOld)
            server->addRule({{"action", "CheckPrice"}, {"status", 411}});
        QBuffer reply;
        EXPECT_EQ(put(url("CheckPrice?PRODID=2&NUMPAGES=1&PROV="), "the body", reply), "<no error>");
        EXPECT_EQ(reply.data(), "<saved id=\"42\"/>");
        const QJsonArray reqs = server->requests("CheckPrice");
        ASSERT_EQ(reqs.size(), forceOld ? 1 : 2);
        for (const auto &r : reqs) {
            EXPECT_EQ(QByteArray::fromBase64(r.toObject().value("body").toString().toLatin1()), "the body");
            EXPECT_TRUE(r.toObject().value("keyValid").toBool());
        }
        EXPECT_GE(starts, 1); // only the fallback client reports a start
        EXPECT_EQ(retries, 0);
        server->reset();
    }
}

// Redirects on the wire: within the host the base moves, elsewhere the
// request is served once and the base stays. The other modules of the
// laboratory answer each under its own path only.
TEST_F(RequestCore, RedirectsFollowedOnTheWire)
{
    testsupport::LabServerWithFiles movedLab({{"GetThemes.xml", ThemesXml}});
    movedLab.setBasePath("/moved/other.dll");
    ASSERT_TRUE(movedLab.start());
    testsupport::LabServerWithFiles farLab({{"GetThemes.xml", ThemesXml}});
    farLab.setBasePath("/far/away.dll");
    ASSERT_TRUE(farLab.start());

    const QString query = "GetThemes?STORE=3";
    const QString key = TBaseHttpUtil::RequestKey(url(query));
    const QString moved = movedLab.baseUrl();
    server->addRule({{"action", "GetThemes"}, {"redirect", TBaseHttpUtil::keyedUrl(moved + "/" + query, key)}});
    EXPECT_EQ(get(url(query), false, false, true), ThemesXml);
    EXPECT_EQ(util->getBASE_URL(), moved);

    const QString elsewhere = QStringLiteral("http://localhost:%1/far/away.dll").arg(farLab.port());
    movedLab.addRule({{"action", "GetThemes"}, {"redirect", TBaseHttpUtil::keyedUrl(elsewhere + "/" + query, key)}});
    EXPECT_EQ(get(moved + "/" + query, false, false, true), ThemesXml);
    EXPECT_EQ(util->getBASE_URL(), moved);
    EXPECT_EQ(server->requests("GetThemes").size(), 1);
    EXPECT_EQ(movedLab.requests("GetThemes").size(), 2);
    const QJsonArray far = farLab.requests("GetThemes");
    ASSERT_EQ(far.size(), 1);
    EXPECT_TRUE(far[0].toObject().value("target").toString().startsWith("/far/away.dll/GetThemes"));
    EXPECT_TRUE(far[0].toObject().value("keyValid").toBool());
}

TEST_F(RequestCore, LabServerChecksKeysAndServesActions)
{
    THttpClient client;
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    EXPECT_EQ(client.Get(url("GetThemes?STORE=1&KEY=0123456789ABCDEF0123456789ABCDEF"), &out).status, 403);
    out.buffer().clear();
    out.seek(0);
    EXPECT_EQ(client.Get(url("NoSuchAction"), &out).status, 404);
    out.buffer().clear();
    out.seek(0);
    const THttpClient::TResponse ping = client.Get(url("Ping?DOWNLOADID="), &out);
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(out.data(), "Ping");
    // A value written escaped by the caller is keyed as it travels and matches.
    out.buffer().clear();
    out.seek(0);
    const QString escaped = url("GetThemes?STORE=1&NAME=a%20b");
    EXPECT_EQ(client.Get(TBaseHttpUtil::keyedUrl(escaped, TBaseHttpUtil::RequestKey(escaped)), &out).status, 200);
    EXPECT_TRUE(server->requests().last().toObject().value("keyValid").toBool());
    // A blank keyed as the caller wrote it but escaped on the wire is a key
    // for another text: refused.
    out.buffer().clear();
    out.seek(0);
    const QString spaced = url("GetThemes?STORE=1&NAME=a b");
    EXPECT_EQ(client.Get(TBaseHttpUtil::keyedUrl(spaced, TBaseHttpUtil::RequestKey(spaced)), &out).status, 403);
    EXPECT_FALSE(server->requests().last().toObject().value("keyValid").toBool());

    // Action names match exactly, for the answers and for the rules.
    out.buffer().clear();
    out.seek(0);
    EXPECT_EQ(client.Get(url("getThemes"), &out).status, 404);
    server->addRule({{"action", "ping"}, {"status", 500}});
    out.buffer().clear();
    out.seek(0);
    EXPECT_EQ(client.Get(url("Ping?DOWNLOADID="), &out).status, 200);
    server->reset();
}

// Certificates are checked: the laboratory over TLS with a throwaway CA is
// reached only when that CA is configured; an http base may move to https on
// its host, an https request never continues in clear.
TEST(RequestCoreTls, CertificatesAreVerifiedAndRedirectsNeverDowngrade)
{
    QTemporaryDir dir;
    const testsupport::TestTls tls = testsupport::makeTestTls(dir.path() + "/tls");
    ASSERT_FALSE(tls.caFile.isEmpty());
    testsupport::writeFile(dir.path() + "/data/GetThemes.xml", ThemesXml);
    LabServerProcess secure({dir.path() + "/data", tls.certFile, tls.keyFile, tls.caFile});
    ASSERT_TRUE(secure.start());
    LabServerProcess plain({dir.path() + "/data", {}, {}, {}});
    ASSERT_TRUE(plain.start());
    RecordedSleeps sleeps;

    const QString query = "GetThemes?STORE=1";
    const QString address = secure.baseUrl() + "/" + query;
    CapturingHttpUtil refused(secure.baseUrl());
    const QString unknownCa = errorOf([&] { refused.GetCached(address, false, false, true, false); });
    EXPECT_TRUE(unknownCa.contains("(12175)")) << unknownCa.toStdString();
    EXPECT_TRUE(secure.requests().isEmpty());

    CapturingHttpUtil trusted(secure.baseUrl());
    trusted.caBundle = tls.caFile;
    EXPECT_EQ(trusted.GetCached(address, false, false, true, false), ThemesXml);

    // Downgrade refused: the request fails, the base stays.
    const QString key = TBaseHttpUtil::RequestKey(address);
    secure.addRule(
        {{"action", "GetThemes"}, {"redirect", TBaseHttpUtil::keyedUrl(plain.baseUrl() + "/" + query, key)}});
    const QString downgrade = errorOf([&] { trusted.GetCached(address, false, false, true, false); });
    EXPECT_TRUE(downgrade.contains("(12156)")) << downgrade.toStdString();
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_EQ(trusted.getBASE_URL(), secure.baseUrl());

    // Upgrade on the same host: the base moves to https.
    CapturingHttpUtil upgraded(plain.baseUrl());
    upgraded.caBundle = tls.caFile;
    plain.addRule({{"action", "GetThemes"}, {"redirect", TBaseHttpUtil::keyedUrl(address, key)}});
    EXPECT_EQ(upgraded.GetCached(plain.baseUrl() + "/" + query, false, false, true, false), ThemesXml);
    EXPECT_EQ(upgraded.getBASE_URL(), secure.baseUrl());
}

} // namespace
