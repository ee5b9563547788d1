#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include <functional>

class QIODevice;

class QFile;
class QFileDevice;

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

// A file replaced whole by what is written to device(): the bytes go to a
// temporary file beside it, which takes the file's name at commit(). Until
// then, and after any failure, the previous file stays as it was; an
// uncommitted temporary file goes with the object. Unlike writeFileAtomic,
// the bytes are not forced to the disk before the rename: this is for copies
// of what the server keeps (downloads, reply caches), which a crash may lose
// but which can be fetched again. Creates the folder when missing (and
// removes what it made when nothing is committed); throws EFileError. A large
// copy that commit() replaces is freed on a thread of its own.
class ReplacingFile
{
public:
    explicit ReplacingFile(const QString &path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    QFile &device();
    void commit();

private:
    void removeMadeFolders();

    QString m_path;
    QString m_temporary;
    QStringList m_madeFolders; // deepest first
    std::unique_ptr<QFile> m_file;
    bool m_committed = false;
};

// Reserves disk room for bytes more from the file's position on, without
// changing its size, so that the data written there is placed at once
// (a later rename does not have to flush it first) and a full disk shows
// before the transfer. Best effort: answers false where the file system
// cannot.
bool reserveFileRoom(QFileDevice &file, qint64 bytes);

// writeFileAtomic's form of ReplacingFile.
void writeFileReplacing(const QString &path, const QByteArray &bytes);
