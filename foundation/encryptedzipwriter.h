#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// A zip writer for archives whose entries are all stored (not compressed)
// and encrypted with the traditional PKWARE password scheme. libzip runs
// that cipher one byte per call; this writer runs it over whole buffers,
// several of them side by side, which makes exporting a folder of photos
// several times faster.
//
// The archive is written into a temporary file beside target and takes
// target's place only on commit(); a writer destroyed before that (an
// error, a cancel) leaves nothing behind. Entries carry sizes and CRC in
// their local headers (no data descriptors), so every zip reader reads them;
// the encryption header's check byte is the CRC's high byte.
class EncryptedZipWriter
{
public:
    // Called with the bytes of the entries' files written so far; answering
    // true stops the archive (addFile or commit then throws).
    using Progress = std::function<bool(qint64 bytesDone)>;

    // Throws EFileError when the temporary file cannot be made.
    EncryptedZipWriter(const QString &target, const QByteArray &password, Progress progress = {});
    ~EncryptedZipWriter();
    EncryptedZipWriter(const EncryptedZipWriter &) = delete;
    EncryptedZipWriter &operator=(const EncryptedZipWriter &) = delete;

    // Adds the file at path under entryName (UTF-8 in the archive), with the
    // file's modification time. Small files are read at once and written a
    // few at a time (encrypted side by side). Throws EFileError when the
    // file cannot be read whole, changes while it is read, the archive
    // cannot be written or progress asked to stop ("... cancelled").
    void addFile(const QString &path, const QString &entryName);

    // Writes the entries still waiting and the central directory, then puts
    // the archive in target's place (replacing a file there). Throws
    // EFileError on failure.
    void commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
