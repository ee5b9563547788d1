/*
 * Gives each worker test a running session whose requests go to a server owned by the test and
 * whose photos live in a temporary folder. SetUp starts the server, points the environment at it
 * and shortens the time-outs before it creates the session; TearDown ends the session first and
 * then undoes the global settings. The helpers turn the session's log and the server's recorded
 * requests into values that are easy to compare.
 */
#pragma once

// The worker tests: a session with its five workers against a laboratory
// server of the test's own, transfer time-outs shortened.
#include "labserver_fixture.h"
#include "picturefixtures.h"
#include "sessiontest.h"

#include "httpclient.h"
#include "imagefileutils.h"
#include "picturesettings.h"
#include "serverhooks.h"
#include "uimaaction.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zlib.h>

#include <atomic>
#include <memory>

class WorkersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        SessionEnvironment::useServer(server.baseUrl());
        // The hook maps 5000 ms to 2000 and any other time-out to 1500, so the two kinds stay
        // distinct.
        SetServerTimeoutHook([](int ms) { return ms == 5000 ? 2000 : 1500; });
        THttpUtil::instance();
        session = startedSession();
        session->currentproj->filename = photos.filePath("project.xml");
    }
    void TearDown() override
    {
        // The session ends while the server and the folder still exist, as they are members
        // destroyed only after TearDown.
        endSession();
        SetServerTimeoutHook({});
        setThumbSide(512);
    }

    // The session's log lines, errors marked "E:".
    QStringList logLines() const
    {
        bool error = false;
        QStringList out;
        bool inError = false;
        // A marker line toggles the state: lines between two markers are errors, and the markers
        // themselves are left out. What precedes the first tab and space of a line is cut off.
        for (const QString &line : session->GetLog(error).split("\r\n", Qt::SkipEmptyParts)) {
            if (line == "****ERROR*****") {
                inError = !inError;
                continue;
            }
            out << (inError ? "E:" : "") + line.section("\t ", 1);
        }
        return out;
    }
    bool logHas(const QString &part) const
    {
        for (const QString &l : logLines())
            if (l.contains(part))
                return true;
        return false;
    }

    QString writePhoto(const QString &name, const QByteArray &bytes)
    {
        const QString path = photos.filePath(name);
        testsupport::writeFile(path, bytes);
        return path;
    }

    // The server records bodies in base64, so binary photos survive the JSON.
    static QByteArray bodyOf(const QJsonObject &req) { return QByteArray::fromBase64(req.value("body").toString().toLatin1()); }
    static QString headerOf(const QJsonObject &req, const QString &name)
    {
        return req.value("headers").toObject().value(name).toString();
    }
    static quint32 crcOf(const QByteArray &bytes)
    {
        return quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
    }

    SessionEnvironment env;
    testsupport::LabServerWithFiles server{};
    QTemporaryDir photos;
    TSession *session = nullptr;
};

// A tag that tells when it is freed.
class CountedTag : public TImaAction
{
public:
    // The counter is held by reference and must outlive the tag. It is atomic, so the tag may be
    // freed on any thread.
    CountedTag(const QString &id, std::atomic<int> &freed) : TImaAction(id, false), m_freed(freed) {}
    ~CountedTag() override { ++m_freed; }

private:
    std::atomic<int> &m_freed;
};
