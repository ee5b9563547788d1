#pragma once

// The built program copied as a customer has it and run in an X server of
// its own against the laboratory server: shared by the road tests.
#include "configsigning.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

#include <filesystem>

// The build's program folder copied as a customer or a packager copies it,
// with the store's signed configuration beside the program, and run from
// there in an X server of its own with the build folder out of its reach.
struct XvfbProgram
{
    QTemporaryDir installDir;
    int exitCode = -1;

    bool available() const { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    // Starts an X server of the program's own in xvfb; answers its display
    // (":N"), empty when it did not come. The server takes a display number
    // that is free and names it, so copies of the road tests running side
    // by side never meet on one display. It repeats no held key ("-r"): on a
    // busy machine a key the test presses can stay down past the repeat
    // delay before its release arrives, and the server would type its
    // letter again.
    static QString startXServer(QProcess &xvfb)
    {
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-r")});
        QDeadlineTimer deadline(30000);
        while (!xvfb.canReadLine() && !deadline.hasExpired() && xvfb.state() != QProcess::NotRunning)
            xvfb.waitForReadyRead(1000);
        const QByteArray number = xvfb.readLine().trimmed();
        return number.isEmpty() ? QString() : QLatin1Char(':') + QString::fromLatin1(number);
    }

    static QString programFolder() { return QFileInfo(QStringLiteral(PHOTOBOOK_PROGRAM)).absolutePath(); }

    // The program's folder as the build left it, then the demo store's
    // configuration signed beside the program, as `make run` puts it there.
    bool install(const QByteArray &config) const
    {
        if (!copyFolder(programFolder(), installDir.path()))
            return false;
        const QString file = installDir.filePath(QStringLiteral("book_config.txt"));
        QFile::remove(file);
        testsupport::writeFile(file, config);
        signConfigFile(file);
        return true;
    }

    // Copies the folder as it stands, every file and folder in it.
    static bool copyFolder(const QString &from, const QString &to)
    {
        if (!QDir().mkpath(to))
            return false;
        for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                               QDir::System)) {
            const QString target = QDir(to).filePath(entry.fileName());
            if (entry.isDir() ? !copyFolder(entry.filePath(), target)
                              : !QFile::copy(entry.filePath(), target) ||
                                    !QFile::setPermissions(target, entry.permissions()))
                return false;
        }
        return true;
    }

    // The environment the program runs in: nothing of the build on its
    // library path.
    static QProcessEnvironment outsideTheBuild(QProcessEnvironment e)
    {
        const QString build = QDir(QStringLiteral(PHOTOBOOK_BUILD_DIR)).canonicalPath();
        QStringList kept;
        for (const QString &dir :
             e.value(QStringLiteral("LD_LIBRARY_PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString path = QDir(dir).canonicalPath();
            if (path != build && !path.startsWith(build + QLatin1Char('/')))
                kept << dir;
        }
        if (kept.isEmpty())
            e.remove(QStringLiteral("LD_LIBRARY_PATH"));
        else
            e.insert(QStringLiteral("LD_LIBRARY_PATH"), kept.join(QLatin1Char(':')));
        return e;
    }

    // Runs it (or another program of the folder) with the data folder and
    // the variables; answers its output.
    QString run(const QString &dataHome, const QList<std::pair<const char *, QString>> &variables,
                const QString &program = QStringLiteral("photobook"))
    {
        QProcess xvfb;
        const QString display = startXServer(xvfb);
        if (display.isEmpty())
            return QStringLiteral("the X server did not start");
        QProcess p;
        QProcessEnvironment e = outsideTheBuild(QProcessEnvironment::systemEnvironment());
        e.insert(QStringLiteral("DISPLAY"), display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        for (const auto &[name, value] : variables)
            e.insert(QLatin1String(name), value);
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(installDir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(installDir.filePath(program), {});
        const bool ended = p.waitForFinished(240000);
        if (!ended) {
            p.kill();
            p.waitForFinished(10000);
        }
        exitCode = ended ? p.exitCode() : -1;
        xvfb.terminate();
        if (!xvfb.waitForFinished(10000))
            xvfb.kill();
        return QString::fromLocal8Bit(p.readAll()) + (ended ? QString() : QStringLiteral("\n(still running)"));
    }

    // Walks a road (the book's when empty) as the demo customer, its pictures
    // going to shots; answers the program's output. The walks are in the road
    // tests' build of the program alone, which goes beside the program in
    // the copy of its folder.
    QString walk(const QString &dataHome, const QString &shots, const QString &road = {},
                 const QList<std::pair<const char *, QString>> &more = {})
    {
        const QString walker = QFileInfo(QStringLiteral(PHOTOBOOK_WALK_PROGRAM)).fileName();
        const QString placed = installDir.filePath(walker);
        if (!QFile::exists(placed) && !QFile::copy(QStringLiteral(PHOTOBOOK_WALK_PROGRAM), placed))
            return QStringLiteral("cannot put the walking program into the copy of the folder");
        QList<std::pair<const char *, QString>> variables{{"PHOTOBOOK_WALK", shots},
                                                          {"PHOTOBOOK_WALK_USER", QStringLiteral("demo@example.com")},
                                                          {"PHOTOBOOK_WALK_PASSWORD", QStringLiteral("fotolibro")}};
        if (!road.isEmpty())
            variables.append({"PHOTOBOOK_WALK_ROAD", road});
        variables.append(more);
        return run(dataHome, variables, walker);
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
    // Copied beside it under a name of its own, then put in its place at
    // once: copies of a road running side by side never meet half way.
    QTemporaryFile part(kept + QStringLiteral(".XXXXXX"));
    ASSERT_TRUE(part.open());
    part.write(testsupport::readFile(shot));
    part.close();
    std::error_code failed;
    std::filesystem::rename(part.fileName().toStdString(), kept.toStdString(), failed);
    EXPECT_FALSE(failed) << failed.message();
    part.setAutoRemove(failed.value() != 0);
}

// The project files the program saved in the customer's data folder
// (XDG_DATA_HOME), with their contents.
inline QHash<QString, QByteArray> savedProjectFiles(const QString &dataHome)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(dataHome, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/PROJECTS/")))
            files.insert(path, testsupport::readFile(path));
    }
    return files;
}

// A text box of a saved project as the file keeps it: its text and its
// colour (0xRRGGBB).
struct SavedText
{
    QString text;
    quint32 colour = 0;
};

// The project's text boxes, in the order the file holds them.
inline QList<SavedText> savedTexts(const QByteArray &project)
{
    // The box's settings, then its parts before the text (origin, data
    // field, fonts), then the text itself, percent-encoded.
    static const QRegularExpression box(
        QStringLiteral("<TbaseMemo\\b([^>]*)>(?:<[^!][^>]*>)*<!\\[CDATA\\[([^\\]]*)\\]\\]>"));
    static const QRegularExpression colour(QStringLiteral("\\scolor=\"(\\d+)\""));
    QList<SavedText> texts;
    for (auto m = box.globalMatch(QString::fromUtf8(project)); m.hasNext();) {
        const QRegularExpressionMatch one = m.next();
        texts.append({QUrl::fromPercentEncoding(one.captured(2).toUtf8()),
                      colour.match(one.captured(1)).captured(1).toUInt()});
    }
    return texts;
}

// The ids of a saved project's pages in the order of the book.
inline QStringList savedPageOrder(const QByteArray &project)
{
    static const QRegularExpression page(QStringLiteral("<pag id=\"([^\"]*)\""));
    QStringList ids;
    for (auto m = page.globalMatch(QString::fromUtf8(project)); m.hasNext();)
        ids << m.next().captured(1);
    return ids;
}
