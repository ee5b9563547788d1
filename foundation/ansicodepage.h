#pragma once

#include <QByteArray>
#include <QString>

// The "ANSI code page" of the stored formats is Windows-1252. Characters it
// cannot hold become "?", as the system conversion does.
QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);
