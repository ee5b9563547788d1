#pragma once

#include "testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <map>
#include <memory>

namespace testsupport {

// A throwaway certificate authority and a server certificate for 127.0.0.1
// and localhost signed by it, made with the openssl command in dir.
struct TestTls
{
    QString caFile;
    QString certFile;
    QString keyFile;
};
// Fails the current test (and returns empty paths) when openssl fails.
TestTls makeTestTls(const QString &dir);

// tools/labserver running on a free loopback port; stopped by stop() or the
// destructor. Rules and recorded requests go through its control endpoint.
class LabServerProcess
{
public:
    struct Options
    {
        QString dataDir;  // the action files
        QString certFile; // with keyFile: serve https
        QString keyFile;
        QString caFile; // CA that signed certFile, to reach the control endpoint
        QString basePath = QStringLiteral("/lab/book_isapi.dll"); // the service's path; nothing else answers
        // A stand-in for another web host (a social network, a site with
        // documents) instead of the laboratory: any path is answered by the
        // file named after its last segment.
        bool webHost = false;
    };

    explicit LabServerProcess(Options options);
    ~LabServerProcess();
    LabServerProcess(const LabServerProcess &) = delete;
    LabServerProcess &operator=(const LabServerProcess &) = delete;

    // Starts the server and waits until it listens; false (and a test
    // failure) when it does not come up.
    bool start();
    void stop();

    int port() const { return m_port; }
    bool secure() const { return !m_options.certFile.isEmpty(); }
    // "http://127.0.0.1:<port>" (or https)
    QString origin() const;
    // origin() + the base path ("/lab/book_isapi.dll"): the service's base address.
    QString baseUrl() const;
    // Another base path, from the next start() on.
    void setBasePath(const QString &path) { m_options.basePath = path; }

    // {"action": name or "*", "times": n (0 = all), "delayMs": ms,
    //  "status": code, "drop": true, "redirect": address,
    //  "delayAfterMs": ms (after the action ran: its reply is lost),
    //  "header": "Name: value" (an extra reply header)}
    void addRule(const QJsonObject &rule);
    // Forgets rules, recorded requests and the project store.
    void reset();
    // Recorded requests, oldest first: {method, target, action, query,
    // headers {lower-case name: value}, body (base64), keyed, keyValid}.
    QJsonArray requests() const;
    QJsonArray requests(const QString &action) const;
    // What the server printed: its listening line, then one line per
    // request it answered.
    QByteArray output() const;

private:
    QByteArray control(const char *method, const QString &path, const QByteArray &body = {}) const;

    Options m_options;
    std::unique_ptr<QProcess> m_process;
    // The server's output goes to a file, never to a pipe that nobody
    // empties while a test waits on the server.
    std::unique_ptr<QTemporaryDir> m_outputDir;
    int m_port = 0;
};

namespace detail {
// Made before the server that serves it.
struct ActionFolder
{
    QTemporaryDir dir;
};
} // namespace detail

// A plain-http labserver serving action files from a temporary folder of its
// own, which goes with it; with webHost, a stand-in for another web host
// serving documents by any path. Start it with start().
class LabServerWithFiles : private detail::ActionFolder, public LabServerProcess
{
public:
    struct File
    {
        QString name; // "GetThemes.xml"
        QByteArray bytes;
    };

    LabServerWithFiles(std::initializer_list<File> files, bool webHost = false)
        : LabServerProcess({dir.path(), {}, {}, {}, QStringLiteral("/lab/book_isapi.dll"), webHost})
    {
        for (const File &f : files)
            setFile(f.name, f.bytes);
    }

    // Writes or replaces one action file ("GetThemes.xml"); the server reads
    // it anew at each request.
    void setFile(const QString &name, const QByteArray &bytes) { writeFile(dir.path() + '/' + name, bytes); }
    // Removes one action file, so that the action's own handler answers.
    void removeFile(const QString &name) { QFile::remove(dir.path() + '/' + name); }

    // Keeps the action files as they stand; restoreFiles() puts them back,
    // so that a test changing a reply leaves the next one the same server.
    void keepFiles()
    {
        m_kept.clear();
        for (const QFileInfo &f : QDir(dir.path()).entryInfoList(QDir::Files))
            m_kept[f.fileName()] = readFile(f.filePath());
        m_haveKept = true;
    }
    bool keptFiles() const { return m_haveKept; }
    void restoreFiles()
    {
        for (const QFileInfo &f : QDir(dir.path()).entryInfoList(QDir::Files))
            if (!m_kept.count(f.fileName()))
                QFile::remove(f.filePath());
        for (const auto &[name, bytes] : m_kept) {
            const QString path = dir.path() + '/' + name;
            if (!QFileInfo::exists(path) || readFile(path) != bytes)
                setFile(name, bytes);
        }
    }

private:
    std::map<QString, QByteArray> m_kept;
    bool m_haveKept = false;
};

} // namespace testsupport
