#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Extraction of zip archives (downloaded project packs, exported projects)
// through libzip.
//
// Every entry is written into folder under its bare name (SafeJoin). The
// whole directory of the archive is checked before anything is written: an
// entry that is a symbolic link, has an absolute name or a ".." part fails
// the archive with Exception, so a hostile pack writes nothing at all.
// Folder entries are skipped. A password opens traditional PKWARE and AES
// entries. Answers the paths written, in archive order. Throws Exception on
// a corrupt archive or a failed write (files written so far stay).
QStringList ExtractZipArchive(const QString &zipName, const QString &folder, const QString &password = QString());

// The same for an archive held in memory.
QStringList ExtractZipArchiveData(const QByteArray &archive, const QString &folder,
                                  const QString &password = QString());
