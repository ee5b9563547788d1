#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// Absolute path of a file under tests/data/.
QString dataPath(const QString &relative);

// Whole contents of a file; fails the current test when it cannot be read.
QByteArray readFile(const QString &path);

// Writes bytes to a file, creating missing folders.
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace testsupport
