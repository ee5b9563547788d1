/*
 * Runs the openssl command to make test certificates, and runs the labserver executable as a child
 * process that tests steer over HTTP. start() launches the process with its standard output going
 * to a file, then polls that file for the listening line and takes the port from it. That port
 * feeds origin(), and through it baseUrl() and control(), so rules, resets and recorded requests
 * need a start() that has succeeded. stop() ends the process and puts the port back to 0, while
 * the options and the output folder stay for a later start().
 */
#include "labserver_fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace testsupport {

namespace {

// Relative file names in args resolve against dir. A program that cannot be started, one still
// running after 30 seconds, a crash and a non-zero exit code all end in a test failure and false.
bool runOpenssl(const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // With stderr merged in, readAll() below puts openssl's own error text into the failure
    // message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << args.join(QLatin1Char(' ')).toStdString() << ": " << p.readAll().toStdString();
        return false;
    }
    return true;
}

} // namespace

TestTls makeTestTls(const QString &dir)
{
    QDir().mkpath(dir);
    // Shared by both key requests: a new P-256 key each, left unencrypted by -nodes so that no
    // passphrase prompt blocks the run.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return {};
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before openssl, a separate process, opens the file.
    ext.close();
    // The order matters: the CA key and certificate, then the server's key and request, then the
    // signing that uses the results of both. The first step that fails skips the rest. The empty
    // paths then returned make secure() false if they are passed on as options, which means plain
    // http.
    if (!runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                        QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                    QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=Photobook test CA"),
                                    QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                    QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                    dir) ||
        !runOpenssl(QStringList{QStringLiteral("req")} + ec +
                        QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                    QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                    QStringLiteral("/CN=127.0.0.1")},
                    dir) ||
        !runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                    dir))
        return {};
    return {dir + QStringLiteral("/ca.pem"), dir + QStringLiteral("/server.pem"), dir + QStringLiteral("/server.key")};
}

LabServerProcess::LabServerProcess(Options options) : m_options(std::move(options)) {}

LabServerProcess::~LabServerProcess()
{
    stop();
}

bool LabServerProcess::start()
{
    // Makes start() usable as a restart, for example after setBasePath(): the old process is gone
    // before the new one is launched.
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Created once and kept through stop(), so output() can still be read after the server has
    // ended.
    if (!m_outputDir)
        m_outputDir = std::make_unique<QTemporaryDir>();
    const QString outputFile = m_outputDir->filePath(QStringLiteral("labserver.out"));
    // The previous run's output goes, so that the listening line matched below is this run's, with
    // this run's port.
    QFile::remove(outputFile);
    m_process->setStandardOutputFile(outputFile);
    QStringList args{QStringLiteral("--data"), m_options.dataDir};
    // With webHost the base path is not passed to the server, though baseUrl() still appends it.
    if (m_options.webHost)
        args << QStringLiteral("--web");
    else
        args << QStringLiteral("--base") << m_options.basePath;
    if (secure())
        args << QStringLiteral("--cert") << m_options.certFile << QStringLiteral("--key") << m_options.keyFile;
    m_process->start(QStringLiteral(PHOTOBOOK_LABSERVER_EXE), args);
    if (!m_process->waitForStarted(10000)) {
        ADD_FAILURE() << "labserver did not start: " << m_process->errorString().toStdString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("listening on \\S+:(\\d+)"));
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        // Serves as the pause between polls: it waits up to 50 ms, but returns at once when the
        // process exits.
        m_process->waitForFinished(50);
        out = output();
        const auto m = listening.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            m_port = m.captured(1).toInt();
            return true;
        }
        // Checked after the output was read, so a server that died early ends the loop without
        // waiting out the 10 seconds, and what it printed is in out for the message.
        if (m_process->state() == QProcess::NotRunning)
            break;
    }
    ADD_FAILURE() << "labserver did not listen: " << out.toStdString()
                  << m_process->readAllStandardError().toStdString();
    stop();
    return false;
}

void LabServerProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // terminate() is only a request, which console programs on Windows do not react to; after
        // 5 seconds the process is killed.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    m_port = 0;
}

QByteArray LabServerProcess::output() const
{
    if (!m_outputDir)
        return {};
    QFile f(m_outputDir->filePath(QStringLiteral("labserver.out")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString LabServerProcess::origin() const
{
    return (secure() ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(m_port);
}

QString LabServerProcess::baseUrl() const
{
    return origin() + m_options.basePath;
}

// Any method other than "POST" is sent as GET, and body is then ignored. No reply or a status
// other than 200 fails the test and gives an empty result. A new client per call picks up the
// current port after a restart.
QByteArray LabServerProcess::control(const char *method, const QString &path, const QByteArray &body) const
{
    httplib::Client client(origin().toStdString());
    // The throwaway CA is not in the system's store, so the client has to be given it to accept
    // the server's certificate.
    if (secure())
        client.set_ca_cert_path(m_options.caFile.toStdString());
    client.set_connection_timeout(5);
    const std::string p = path.toStdString();
    const auto res =
        std::string(method) == "POST" ? client.Post(p, body.toStdString(), "application/json") : client.Get(p);
    if (!res || res->status != 200) {
        ADD_FAILURE() << "labserver control " << p << " failed";
        return {};
    }
    return QByteArray::fromStdString(res->body);
}

void LabServerProcess::addRule(const QJsonObject &rule)
{
    control("POST", QStringLiteral("/_lab/rules"), QJsonDocument(rule).toJson(QJsonDocument::Compact));
}

void LabServerProcess::reset()
{
    control("POST", QStringLiteral("/_lab/reset"));
}

QJsonArray LabServerProcess::requests() const
{
    // A failed call yields empty bytes, which parse to a null document and so to an empty array.
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/_lab/requests"))).array();
}

// Filters a fresh fetch of the whole record, keeping its order. Case is ignored, so "getthemes"
// finds "GetThemes"; an entry without an action counts as an empty name.
QJsonArray LabServerProcess::requests(const QString &action) const
{
    QJsonArray out;
    for (const auto &v : requests())
        if (v.toObject().value(QLatin1String("action")).toString().compare(action, Qt::CaseInsensitive) == 0)
            out.append(v);
    return out;
}

} // namespace testsupport
