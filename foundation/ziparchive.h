#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Extraction of zip archives (downloaded project packs, exported projects)
// through libzip.
//
// Every entry is written into folder under its bare name (safeJoin). The
// whole directory of the archive is checked before anything is written: an
// entry that is a symbolic link, has an absolute name or a ".." part fails
// the archive with Exception, so a hostile pack writes nothing at all.
// Folder entries are skipped. A password opens traditional PKWARE and AES
// entries. Answers the paths written, in archive order. Throws Exception on
// a corrupt archive or a failed write (files written so far stay).
QStringList ExtractZipArchive(const QString &zipName, const QString &folder, const QString &password = QString());

// What is written before an entry's bytes, by the entry's bare name (a mark
// the caller's readers expect); empty for most.
using ZipEntryLead = std::function<QByteArray(const QString &bareName)>;

// The same for an archive held in memory; lead (when set) is written at the
// start of each file.
QStringList ExtractZipArchiveData(const QByteArray &archive, const QString &folder,
                                  const QString &password = QString(), const ZipEntryLead &lead = {});
