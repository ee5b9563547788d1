#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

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
    // origin() + "/lab/book_isapi.dll": the service's base address.
    QString baseUrl() const;

    // {"action": name or "*", "times": n (0 = all), "delayMs": ms,
    //  "status": code, "drop": true, "redirect": address}
    void addRule(const QJsonObject &rule);
    // Forgets rules and recorded requests.
    void reset();
    // Recorded requests, oldest first: {method, target, action, query,
    // headers {lower-case name: value}, body (base64), keyed, keyValid}.
    QJsonArray requests() const;
    QJsonArray requests(const QString &action) const;

private:
    QByteArray control(const char *method, const QString &path, const QByteArray &body = {}) const;

    Options m_options;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

} // namespace testsupport
