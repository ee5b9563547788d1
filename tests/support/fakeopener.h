#pragma once

// A desktop opener of the test's own: an "xdg-open" script first on PATH,
// which the program runs as it runs the desktop's, so that what ShellOpen
// does with the opener's answer is seen whole. The script writes each
// address it gets as a line into its record, then fails as xdg-open fails
// on a desktop without a browser, opens, or runs on (as an opener that runs
// the browser it started) until released, then ends well or fails.

#include "hookguards.h"
#include "testsupport.h"
#include "uclientutils.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class FakeDesktopOpener
{
public:
    enum class Answer { Fails, Opens, RunsOn, RunsOnThenFails, CannotStart };

    explicit FakeDesktopOpener(Answer answer)
    {
        const QString record = m_dir.filePath(QStringLiteral("opened.txt"));
        const QString stop = m_dir.filePath(QStringLiteral("stop"));
        QByteArray script = answer == Answer::CannotStart ? "#!/nonexistent/shell\n" : "#!/bin/sh\n";
        script += "printf '%s\\n' \"$1\" >> '" + record.toLocal8Bit() + "'\n";
        switch (answer) {
        case Answer::Fails:
            script += "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
            break;
        case Answer::Opens:
            script += "exit 0\n";
            break;
        case Answer::RunsOn:
        case Answer::RunsOnThenFails:
            // Its folder gone, it ends too.
            script += "while [ -d '" + m_dir.path().toLocal8Bit() + "' ] && [ ! -e '" + stop.toLocal8Bit() +
                      "' ]; do sleep 0.05; done\n";
            script += answer == Answer::RunsOn ? "exit 0\n"
                                               : "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
            break;
        case Answer::CannotStart:
            break;
        }
        const QString opener = m_dir.filePath(QStringLiteral("xdg-open"));
        testsupport::writeFile(opener, script);
        QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner);
        m_path.emplace("PATH", QFile::encodeName(m_dir.path()) + ':' + qgetenv("PATH"));
        // The recording stand-in of the window tests would answer first.
        setShellOpenHook(nullptr);
    }
    ~FakeDesktopOpener() { release(); }

    // The folder holding the script, which goes first on a program's PATH.
    QString folder() const { return m_dir.path(); }

    // The addresses the opener was given, in order.
    QStringList opened() const
    {
        QFile f(m_dir.filePath(QStringLiteral("opened.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Lets an opener that runs on end.
    void release() { testsupport::writeFile(m_dir.filePath(QStringLiteral("stop")), ""); }

private:
    QTemporaryDir m_dir;
    std::optional<EnvironmentGuard> m_path;
};
