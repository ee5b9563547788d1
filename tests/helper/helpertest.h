#pragma once

// What the helper tests share: ANSI texts of paths, the calling thread's
// failure text, and tools run in the test.

#include "ansicodepage.h"
#include "photobookhelper.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace helpertest {

// A path as the installer hands it over: ANSI bytes.
inline QByteArray ansi(const QString &text)
{
    return toAnsi(text);
}

// The files of a folder, sorted, joined by ",".
inline std::string filesIn(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
        .join(',')
        .toStdString();
}

inline QString lastError()
{
    char buffer[2048];
    helperLastError(buffer, sizeof buffer);
    return fromAnsi(QByteArray(buffer));
}

struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolRun runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace helpertest
