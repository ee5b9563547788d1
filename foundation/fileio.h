#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

class QFile;

// Opens the file for reading; throws EFileError naming the file when it cannot.
void openFileForReading(QFile &file);

// Reads a whole file; throws EFileError naming the file when it cannot.
QByteArray readWholeFile(const QString &path);

// Writes a file through a temporary file in the same folder and a rename:
// a failure at any point leaves the previous file as it was. Creates the
// folder when missing. Throws EFileError.
void writeFileAtomic(const QString &path, const QByteArray &bytes);
// The same with the content written by write into the temporary file; write
// returns false when the file refused bytes.
void writeFileAtomic(const QString &path, const std::function<bool(QIODevice &)> &write);
