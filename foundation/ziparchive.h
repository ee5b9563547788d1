#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Extraction of zip archives (downloaded project packs, exported projects,
// calendar icons, store styles) through libzip.
//
// Every entry is written into folder under its bare name (safeJoin). The
// whole directory of the archive is checked before anything is written: an
// entry that is a symbolic link, has an absolute name or a ".." part, two
// entries with the same bare name (any letter case), or an archive beyond
// the limits below fail with Exception, so a hostile pack writes nothing at
// all; so does an entry whose name is longer than the folder's file system
// takes (a bad archive, not a disk that cannot be written). Folder entries
// are skipped. A password opens traditional PKWARE and AES entries. The
// files come out in a work folder inside folder and move into folder only
// once all of them came out whole: any failure (a corrupt archive, a failed
// write, bytes beyond a limit) leaves folder as it was.
// Answers the paths written, in archive order.

// What an archive may unpack to. Each limit is checked against the sizes
// the archive declares before anything is written, and against the bytes
// actually written.
struct ZipLimits
{
    qint64 maxEntries = 10000;
    qint64 maxEntryBytes = qint64(1) << 30; // 1 GiB
    // An entry may unpack to at most this many times its packed size
    // (pictures barely compress, project XML about ten times) ...
    qint64 maxRatio = 100;
    // ... though never less than this, so small files of repeated bytes pass.
    qint64 ratioFloorBytes = qint64(1) << 20;
    qint64 maxTotalBytes = qint64(4) << 30; // 4 GiB
};
ZipLimits zipLimits();
void setZipLimits(const ZipLimits &limits);

// The longest file name, in bytes, that the file system of folder takes
// (of its nearest existing parent when folder is still to be made).
qint64 longestFileName(const QString &folder);

// What is written before an entry's bytes, by the entry's bare name (a mark
// the caller's readers expect); empty for most.
using ZipEntryLead = std::function<QByteArray(const QString &bareName)>;

// lead (when set) is written at the start of each file.
QStringList ExtractZipArchive(const QString &zipName, const QString &folder, const QString &password = QString(),
                              const ZipEntryLead &lead = {});

// The same for an archive held in memory.
QStringList ExtractZipArchiveData(const QByteArray &archive, const QString &folder,
                                  const QString &password = QString(), const ZipEntryLead &lead = {});
