#pragma once

#include "errorof.h"
#include "hookguards.h"
#include "labserver_fixture.h"

#include "clock.h"
#include "serverhooks.h"
#include "uhttputil.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace servertest {
// Made before the client object that writes into it, gone after it.
struct CacheFolder
{
    QTemporaryDir cacheRoot;
};
} // namespace servertest

// A client object that keeps its log lines, with a cache folder of its own
// as the program's client has one: a call's cache switch shows in it.
class CapturingHttpUtil : private servertest::CacheFolder, public TBaseHttpUtil
{
public:
    struct Line
    {
        QString text;
        bool error;
    };

    explicit CapturingHttpUtil(const QString &baseUrl, bool sslenabled = true)
        : TBaseHttpUtil(sslenabled, TOnGetCurrentLang(), settingsFor(baseUrl))
    {
        SetCacheDir(cacheRoot.path() + QStringLiteral("/CACHE/"));
    }

    static HttpInstallSettings settingsFor(const QString &baseUrl)
    {
        HttpInstallSettings s;
        s.url1 = s.initUrl1 = baseUrl;
        return s;
    }

    void OnLog(const QString &msg, TDateTime, bool error) override
    {
        std::lock_guard lock(m_mutex);
        lines.append({msg, error});
    }

    QList<Line> lines;

private:
    std::mutex m_mutex;
};

// Sleeps of the code under test are recorded; the 100 ms polls take 1 ms of
// real time, every other wait none.
class RecordedSleeps
{
public:
    std::vector<int> waitsSeen()
    {
        std::lock_guard lock(mutex);
        return waits;
    }

    std::mutex mutex;
    std::vector<int> waits;
    std::atomic<int> polls{0};

private:
    SleepHookGuard m_hook{[this](int ms) {
        if (ms == 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++polls;
        } else {
            std::lock_guard lock(mutex);
            waits.push_back(ms);
        }
    }};
};

// Time-outs the code asks for are recorded; each is answered as asked, or
// with shortenTo when one is given.
class RecordedTimeouts
{
public:
    explicit RecordedTimeouts(int shortenTo = 0)
    {
        SetServerTimeoutHook([this, shortenTo](int ms) {
            std::lock_guard lock(mutex);
            asked.push_back(ms);
            return shortenTo > 0 ? shortenTo : ms;
        });
    }
    ~RecordedTimeouts() { SetServerTimeoutHook({}); }
    RecordedTimeouts(const RecordedTimeouts &) = delete;
    RecordedTimeouts &operator=(const RecordedTimeouts &) = delete;

    std::vector<int> seen()
    {
        std::lock_guard lock(mutex);
        return asked;
    }

private:
    std::mutex mutex;
    std::vector<int> asked;
};

// A suite against one laboratory server that serves the suite's own action
// files: the suite's SetUpTestSuite calls startServer with them. Each test
// starts from a reset server, a fresh client object and recorded sleeps.
class LabServerSuite : public ::testing::Test
{
protected:
    static void startServer(std::initializer_list<testsupport::LabServerWithFiles::File> files)
    {
        server = new testsupport::LabServerWithFiles(files);
        ASSERT_TRUE(server->start());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        server->reset();
        // The replies as the suite set them up, whatever the last test did.
        if (server->keptFiles())
            server->restoreFiles();
        else
            server->keepFiles();
        util = std::make_unique<CapturingHttpUtil>(server->baseUrl());
    }
    // The client object goes before the test's own members: its upload
    // threads may still read the test's files.
    void TearDown() override { util.reset(); }

    // The last request of an action (empty when there is none).
    static QJsonObject last(const QString &action)
    {
        const QJsonArray reqs = server->requests(action);
        return reqs.isEmpty() ? QJsonObject() : reqs.last().toObject();
    }
    // Its query as it travelled, and decoded.
    static QString lastRawQuery(const QString &action) { return last(action).value("query").toString(); }
    static QUrlQuery lastQuery(const QString &action) { return QUrlQuery(lastRawQuery(action)); }
    // Whether the client kept a cache copy of the last request of the action:
    // the cache switch of the call that sent it. The copy is named by the
    // request key of the address as the client built it, without its KEY.
    bool keptInCache(const QString &action, const TBaseHttpUtil *client = nullptr) const
    {
        if (!client)
            client = util.get();
        const QJsonObject r = last(action);
        if (r.isEmpty()) {
            ADD_FAILURE() << "no request " << action.toStdString();
            return false;
        }
        const QString target = r.value("target").toString();
        const QString query = r.value("query").toString();
        const QString address =
            server->origin() + target.left(target.indexOf('?')) + (target.contains('?') ? "?" + query : QString());
        return QFile::exists(client->cacheFileName(address));
    }
    // The files in the client's cache folder: direct requests and PUTs keep none.
    qsizetype cacheFiles() const { return QDir(util->CacheDir()).entryList(QDir::Files).size(); }
    // A recorded request's body.
    static QByteArray body(const QJsonObject &req)
    {
        return QByteArray::fromBase64(req.value("body").toString().toLatin1());
    }

    static inline testsupport::LabServerWithFiles *server = nullptr;
    RecordedSleeps sleeps;
    std::unique_ptr<CapturingHttpUtil> util;
};
