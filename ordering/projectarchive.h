#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Project archives: a saved project (its file and the files of its project
// folder) in one zip file whose entries are stored and encrypted with the
// traditional PKWARE password scheme, so another computer can import it.

// The password of the archives of this installation: the application name
// followed by the installation's archive key. Never logged or shown.
QString projectArchivePassword();

// Called with the percent done; answering true stops the operation.
using ArchiveProgress = std::function<bool(int percent)>;

// Writes target: first every file directly in folder (when folder is not
// empty; sub-folders are not entered), then projectFile, each under its bare
// name, stored and encrypted under password (a file of folder named like
// projectFile gives way to it). An existing target is replaced. Throws Exception on any failure and leaves no target behind.
void ExportProjectArchive(const QString &target, const QString &folder, const QString &projectFile,
                          const ArchiveProgress &progress, const QString &password);

// What an archive holds before anything of it is written.
struct ProjectArchiveCheck
{
    bool readable = false; // the archive could be opened
    QString error;         // why it was refused (empty when accepted)
    QString id;            // the project identifier of its first ".xml" entry
};

// Opens zipName and checks every entry: a bare name (no folder part, no
// "..", no drive or absolute name), no link, no two entries of one name,
// sizes and count within zipLimits(), no encryption but the traditional
// password scheme (AES and strong encryption are refused before anything
// is decrypted); the first entry whose extension is
// exactly ".xml" names the project, which must be 32 hexadecimal digits.
// With targetFolder, every name must also fit the file system there.
ProjectArchiveCheck checkProjectArchive(const QString &zipName, const QString &targetFolder = QString());

// Extracts every entry of zipName into folder (see ExtractZipArchive: all or
// nothing). Throws Exception on failure.
void ImportProjectArchive(const QString &zipName, const QString &folder, const QString &password);

// Imports a checked archive as the project newId of userid in projectsFolder
// (with a trailing separator): the entries come out into a work folder, the
// project file is written there for the user, and only when both succeeded
// do the project file and the project folder take the place of those of
// newId (an older folder of newId is replaced as a whole); projectsFolder is
// made when missing. On failure nothing of newId has changed; the thrown
// message says which step failed through its prefix ("file unzip:" or
// "ChangeUser:"), and a failure to write on the disk is an EFileError.
void importProjectInto(const QString &zipName, const QString &archiveId, const QString &projectsFolder,
                       const QString &newId, const QString &userid, const QString &password);

// Puts a blank 100 x 100 picture, saved by save (the default writes a
// QImage in the format of the name's extension), in folder for each missing
// picture of projectFile, one at a time. Stops after as many passes as the
// project has pictures: a placeholder that does not make its picture
// present ends the repair with "No se puede reparar la imagen <name>".
// Answers the names written.
using PlaceholderSaver = std::function<void(const QString &path)>;
QStringList repairMissingPictures(const QString &projectFile, const QString &folder,
                                  const PlaceholderSaver &save = {});
