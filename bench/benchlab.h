#pragma once

// The laboratory's service in the benchmark's own process: a data folder, a
// server thread on a free loopback port and the client's base address.
#include "labserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <thread>

struct BenchLab
{
    QTemporaryDir data;
    std::unique_ptr<lab::LabServer> server;
    std::thread thread;
    int port = 0;

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(data.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // After the data folder is filled.
    void start()
    {
        lab::Options o;
        o.dataDir = data.path().toStdString();
        server = std::make_unique<lab::LabServer>(o);
        port = server->bind();
        thread = std::thread([this] { server->run(); });
    }
    ~BenchLab()
    {
        if (server) {
            server->stop();
            thread.join();
        }
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/lab/book_isapi.dll").arg(port); }
};

// The one application object the client's event loop needs.
inline QCoreApplication &benchCoreApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}
