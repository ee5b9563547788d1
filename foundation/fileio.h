#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// Opens the file for reading; throws EFileError naming the file when it cannot.
void openFileForReading(QFile &file);

// Reads a whole file; throws EFileError naming the file when it cannot.
QByteArray readWholeFile(const QString &path);

// Writes a file through a temporary file in the same folder and a rename:
// a failure at any point leaves the previous file as it was. Creates the
// folder when missing. Throws EFileError.
void writeFileAtomic(const QString &path, const QByteArray &bytes);
