#pragma once

// The program's folders for a benchmark that drives windows: a temporary
// data home (XDG_DATA_HOME) and install folder, so a run never touches the
// customer's own.

#include "installfolder.h"

#include <QTemporaryDir>

inline QTemporaryDir &benchDataHome()
{
    static QTemporaryDir dir;
    return dir;
}

inline void useTemporaryProgramFolders()
{
    qputenv("XDG_DATA_HOME", benchDataHome().path().toLocal8Bit());
    static QTemporaryDir install;
    const QString folder = install.path() + QLatin1Char('/');
    setInstallFolderHook([folder] { return folder; });
}
