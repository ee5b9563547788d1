#pragma once

// The built program installed as a customer has it and run in an X server
// of its own against the laboratory server: shared by the road tests.
#include "configsigning.h"
#include "exifmodulepath.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// The built program in an installation folder of its own with a signed
// configuration, run in an X server of its own.
struct XvfbProgram
{
    QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    QTemporaryDir installDir;
    int exitCode = -1;

    bool available() const { return !xvfbRun.isEmpty(); }

    // cutFromBuild: the copy no longer knows where the build put the EXIF
    // reader's module, as a copy made once the build folder is gone.
    bool install(const QByteArray &config, bool cutFromBuild = false) const
    {
        const QString program = installDir.filePath(QStringLiteral("photobook"));
        if (!QFile::copy(QStringLiteral(PHOTOBOOK_PROGRAM), program))
            return false;
        QFile::setPermissions(program, QFile::permissions(QStringLiteral(PHOTOBOOK_PROGRAM)));
        // An installation carries the EXIF reader's module beside the program.
        if (!QFile::copy(QStringLiteral(PHOTOBOOK_EXIF_MODULE),
                         installDir.filePath(QStringLiteral(PHOTOBOOK_EXIF_MODULE_NAME))))
            return false;
        if (cutFromBuild && !forgetBuildModule(program))
            return false;
        // An installation carries the program's button pictures beside it.
        const QDir res(QFileInfo(QStringLiteral(PHOTOBOOK_PROGRAM)).absolutePath() + QStringLiteral("/RES"));
        QDir().mkpath(installDir.filePath(QStringLiteral("RES")));
        for (const QString &name : res.entryList(QDir::Files))
            QFile::copy(res.filePath(name), installDir.filePath(QStringLiteral("RES/") + name));
        // The demo photos that the walk drags onto the book.
        const QDir photos(QFileInfo(QStringLiteral(PHOTOBOOK_PROGRAM)).absolutePath() + QStringLiteral("/demophotos"));
        QDir().mkpath(installDir.filePath(QStringLiteral("demophotos")));
        for (const QString &name : photos.entryList(QDir::Files))
            QFile::copy(photos.filePath(name), installDir.filePath(QStringLiteral("demophotos/") + name));
        const QString file = installDir.filePath(QStringLiteral("book_config.txt"));
        testsupport::writeFile(file, config);
        signConfigFile(file);
        return true;
    }

    // Overwrites the build's module path in the copied program (as bytes
    // and as UTF-16 text) with one of the same length that leads nowhere;
    // false when the program holds no such path.
    static bool forgetBuildModule(const QString &program)
    {
        QByteArray bytes = testsupport::readFile(program);
        const QString path = QStringLiteral(PHOTOBOOK_EXIF_MODULE);
        const QString nowhere = QLatin1Char('/') + QString(path.size() - 1, QLatin1Char('x'));
        const auto utf16 = [](const QString &text) {
            return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        };
        int replaced = 0;
        for (const auto &[from, to] :
             {std::pair{path.toUtf8(), nowhere.toUtf8()}, std::pair{utf16(path), utf16(nowhere)}})
            for (qsizetype at = bytes.indexOf(from); at >= 0; at = bytes.indexOf(from, at + to.size()), ++replaced)
                bytes.replace(at, to.size(), to);
        if (replaced == 0)
            return false;
        const QFileDevice::Permissions permissions = QFile::permissions(program);
        testsupport::writeFile(program, bytes);
        QFile::setPermissions(program, permissions);
        return true;
    }

    // Runs it with the data folder and the variables; answers its output.
    QString run(const QString &dataHome, const QList<std::pair<const char *, QString>> &variables)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        for (const auto &[name, value] : variables)
            e.insert(QLatin1String(name), value);
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                          installDir.filePath(QStringLiteral("photobook"))});
        const bool ended = p.waitForFinished(240000);
        exitCode = ended ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAll()) + (ended ? QString() : QStringLiteral("\n(still running)"));
    }

    // Walks a road (the book's when empty) as the demo customer, its pictures
    // going to shots; answers the program's output.
    QString walk(const QString &dataHome, const QString &shots, const QString &road = {},
                 const QList<std::pair<const char *, QString>> &more = {})
    {
        QList<std::pair<const char *, QString>> variables{{"PHOTOBOOK_WALK", shots},
                                                          {"PHOTOBOOK_WALK_USER", QStringLiteral("demo@example.com")},
                                                          {"PHOTOBOOK_WALK_PASSWORD", QStringLiteral("fotolibro")}};
        if (!road.isEmpty())
            variables.append({"PHOTOBOOK_WALK_ROAD", road});
        variables.append(more);
        return run(dataHome, variables);
    }
};

// The demo store's own configuration, with this laboratory's address.
inline QByteArray demoConfig(const QString &baseUrl)
{
    QByteArray config = testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/book_config.txt"));
    config.replace("http://127.0.0.1:@LAB_PORT@/lab/book_isapi.dll", baseUrl.toLatin1());
    return config;
}

// A picture of the program kept among the build's screenshots.
inline void keepScreenshot(const QString &shot, const QString &name)
{
    const QString kept = QString::fromUtf8(PHOTOBOOK_BUILD_DIR "/screenshots/") + name;
    QDir().mkpath(QFileInfo(kept).absolutePath());
    QFile::remove(kept);
    EXPECT_TRUE(QFile::copy(shot, kept));
}
