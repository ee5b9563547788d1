/*
 * Packs a saved project into one encrypted zip and brings such a zip back as a project. Export
 * lists the files, sums their sizes for the progress and hands them to a writer. An import is
 * meant to run in two stages: checkProjectArchive reads the entries' names, sizes and flags
 * without extracting, and the identifier it finds is what importProjectInto needs to locate the
 * project file among the extracted ones. That import does its work in a temporary folder and
 * touches the real project only through renames at the end. Separately, blank pictures can be
 * written where a project's own are missing.
 */
#include "projectarchive.h"

#include "documentresources.h"
#include "encryptedzipwriter.h"
#include "exceptions.h"
#include "safepath.h"
#include "ubasedocument.h"
#include "usettings.h"
#include "ustrutils.h"
#include "ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <filesystem>
#include <memory>

QString projectArchivePassword()
{
    return bookConfig().SUBSTORE_NAME + bookConfig().ARCHIVE_KEY;
}

namespace {

// The text belongs to z, so it is copied here and must be asked for before the archive is closed.
QString archiveError(zip_t *z)
{
    return QString::fromUtf8(zip_strerror(z));
}

// Refuses whatever could lead out of the target folder: "a/b.jpg", "C:x" and ".." fail, while
// "..a" and names with spaces pass. An empty name fails too, which also covers an entry whose name
// could not be read.
bool isBareEntryName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    return true;
}

bool isEntryLink(zip_t *z, zip_uint64_t i)
{
    zip_uint8_t os = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &os, &attributes) != 0)
        return false;
    // The upper 16 bits hold the Unix mode when the entry was made on Unix, and its top four bits
    // give the file type: a link of mode 0120777 masked with 0170000 leaves 0120000.
    return os == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000) == 0120000;
}

const QRegularExpression &projectIdPattern()
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return re;
}

// A rename works only within one file system, and it cannot put a folder in the place of one that
// has files in it; a plain file at the destination is replaced.
void moveOrThrow(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), ec);
    if (ec)
        throw EFileError(QStringLiteral("Cannot move \"%1\" to \"%2\". %3")
                             .arg(from, to, QString::fromLocal8Bit(ec.message().c_str())));
}

} // namespace

void ExportProjectArchive(const QString &target, const QString &folder, const QString &projectFile,
                          const ArchiveProgress &progress, const QString &password)
{
    // Removed before the folder is listed, so an old archive lying in that same folder does not
    // end up inside the new one. From here on the old archive is gone, even if a later step fails.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw EFileError(QStringLiteral("Cannot replace \"%1\"").arg(target));
    QStringList files;
    if (!folder.isEmpty()) {
        const QDir dir(folder);
        // Every file of the folder, hidden ones too; no sub-folder.
        // A file named like the project file gives way to it, as one entry.
        const QString projectName = bareFileName(projectFile);
        for (const QString &name :
             dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
            if (name != projectName)
                files << dir.filePath(name);
    }
    files << projectFile;
    qint64 total = 0;
    for (const QString &f : files)
        total += std::max<qint64>(0, QFileInfo(f).size());
    // Starts below any real percentage so that 0 is reported as well.
    int last = -1;
    // Calls progress only when the whole percentage changes: 1536 of 4096 bytes gives 37, and
    // further bytes are silent until 38. The cap at total keeps the figure at 100 if a file grew
    // after it was measured, and an empty total counts as 100 instead of dividing by zero.
    const auto report = [&](qint64 done) {
        const int percent = total > 0 ? int(std::min(done, total) * 100 / total) : 100;
        if (percent == last)
            return false;
        last = percent;
        return progress && progress(percent);
    };
    // The writer works beside target and renames at the end; one destroyed
    // before that leaves nothing.
    EncryptedZipWriter writer(target, password.toUtf8(), report);
    for (const QString &f : files)
        writer.addFile(f, bareFileName(f));
    writer.commit();
}

// Stops at the first entry refused. Callers must judge by error, not by id or readable: id may
// already be filled when a later entry is refused, and it stays filled when it is not a valid
// identifier.
ProjectArchiveCheck checkProjectArchive(const QString &zipName, const QString &targetFolder)
{
    ProjectArchiveCheck check;
    int error = 0;
    // No consistency check of the local headers against the directory: an
    // archive written to a pipe (sizes in data descriptors) fails it, yet
    // the extraction reads it whole.
    zip_t *z = zip_open(QFile::encodeName(zipName).constData(), ZIP_RDONLY, &error);
    if (!z) {
        // A failed open leaves no handle to ask, so the bare code is turned into text through a
        // temporary error object, released once the text is copied.
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        check.error = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return check;
    }
    // Every return below closes the archive through zip_discard, which writes nothing back.
    std::unique_ptr<zip_t, void (*)(zip_t *)> guard(z, zip_discard);
    check.readable = true;
    const ZipLimits limits = zipLimits();
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count > limits.maxEntries) {
        check.error = QStringLiteral("%1 entries (the limit is %2)").arg(count).arg(limits.maxEntries);
        return check;
    }
    QSet<QString> seen;
    qint64 total = 0;
    // -1 switches the length check off. Lengths are compared in encoded bytes, not characters:
    // with UTF-8 file names an "ñ" takes at least two.
    const qint64 longestName = targetFolder.isEmpty() ? -1 : longestFileName(targetFolder);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!isBareEntryName(name) || isEntryLink(z, zip_uint64_t(i))) {
            check.error = QStringLiteral("unsafe entry \"%1\"").arg(name);
            return check;
        }
        if (longestName >= 0 && QFile::encodeName(name).size() > longestName) {
            check.error = QStringLiteral("entry \"%1\" has a name longer than %2 bytes").arg(name).arg(longestName);
            return check;
        }
        // Compared without regard to case: "A.jpg" and "a.jpg" would be one file on a file system
        // that ignores case, and the second would overwrite the first.
        if (seen.contains(name.toCaseFolded())) {
            check.error = QStringLiteral("two entries named \"%1\"").arg(name);
            return check;
        }
        seen.insert(name.toCaseFolded());
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            check.error = archiveError(z);
            return check;
        }
        // Only the traditional password scheme is read here: an AES entry
        // would fail later as a wrong checksum, and one flagged for strong
        // encryption only after its decryption was set up.
        if (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD) ||
            (st.encryption_method != ZIP_EM_NONE && st.encryption_method != ZIP_EM_TRAD_PKWARE)) {
            check.error = QStringLiteral("entry \"%1\" is encrypted with a method other than the traditional "
                                         "password (method %2)")
                              .arg(name)
                              .arg(st.encryption_method);
            return check;
        }
        // Sizes are unsigned in the archive. One of 2^63 would turn negative in a qint64 and slip
        // under both limits; capped at 2^62 it stays positive and is compared as a huge size.
        total += qint64(std::min<zip_uint64_t>(st.size, 1ULL << 62));
        if (qint64(std::min<zip_uint64_t>(st.size, 1ULL << 62)) > limits.maxEntryBytes ||
            total > limits.maxTotalBytes) {
            check.error = QStringLiteral("entry \"%1\" is too large").arg(name);
            return check;
        }
        if (check.id.isEmpty() && ExtractFileExt(name) == QLatin1String(".xml"))
            check.id = FileBaseName(name);
    }
    if (check.id.isEmpty())
        check.error = QStringLiteral("no project file");
    else if (!projectIdPattern().match(check.id).hasMatch())
        check.error = QStringLiteral("not a project identifier: %1").arg(check.id);
    return check;
}

void ImportProjectArchive(const QString &zipName, const QString &folder, const QString &password)
{
    ExtractZipArchive(zipName, folder, password);
}

void importProjectInto(const QString &zipName, const QString &archiveId, const QString &projectsFolder,
                       const QString &newId, const QString &userid, const QString &password)
{
    const QString projects = IncludeTrailingPathDelimiter(projectsFolder);
    // A data folder that never held a project (a new computer) has no
    // projects folder yet.
    if (!QDir().mkpath(projects))
        throw EFileError(QStringLiteral("file unzip:Cannot create the folder \"%1\"").arg(projects));
    // The work folder lies beside the projects so that the swap is a rename.
    QTemporaryDir work(projects + QStringLiteral(".import-XXXXXX"));
    if (!work.isValid())
        throw EFileError(QStringLiteral("file unzip:Cannot create a folder in \"%1\"").arg(projects));
    // The work folder holds "project" (the extracted entries), the new project file beside it and,
    // during the swap, "previous".
    const QString extracted = safeJoin(work.path(), QStringLiteral("project"));
    try {
        ImportProjectArchive(zipName, extracted, password);
    } catch (const EFileError &e) {
        // Keeps the EFileError type, so that a caller can still tell a disk failure from a bad
        // archive or password.
        throw EFileError(QStringLiteral("file unzip:") + exceptionMessage(e));
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("file unzip:") + exceptionMessage(e));
    }
    const QString ownFile = safeJoin(extracted, archiveId + QStringLiteral(".xml"));
    const QString newFile = safeJoin(work.path(), newId + QStringLiteral(".xml"));
    try {
        TBasedocument::ChangeUser(ownFile, newFile, userid);
        // The extracted folder becomes the project folder as it stands, and the project file lives
        // beside that folder, so the archive's own copy must not stay inside.
        if (!QFile::remove(ownFile))
            throw EFileError(QStringLiteral("Cannot delete \"%1\"").arg(ownFile));
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("ChangeUser:") + exceptionMessage(e));
    }
    // Everything is ready: the folder and then the file take their places.
    const QString targetFolder = safeJoin(projects, newId);
    // Once the swap has succeeded, the older folder is deleted together with the work folder when
    // this function returns.
    const QString oldFolder = safeJoin(work.path(), QStringLiteral("previous"));
    const bool hadFolder = QFileInfo(targetFolder).isDir();
    try {
        // The old folder has to be moved aside first, since the rename below cannot replace a
        // folder that has files.
        if (hadFolder)
            moveOrThrow(targetFolder, oldFolder);
        try {
            moveOrThrow(extracted, targetFolder);
        } catch (...) {
            if (hadFolder)
                moveOrThrow(oldFolder, targetFolder);
            throw;
        }
        // The file goes last because its rename replaces an older one in a single step: if it
        // fails, the old file is still there and only the folder has to be undone.
        try {
            moveOrThrow(newFile, safeJoin(projects, newId + QStringLiteral(".xml")));
        } catch (...) {
            // The new folder must be cleared away before the old one can be renamed back to its
            // place.
            QDir(targetFolder).removeRecursively();
            if (hadFolder)
                moveOrThrow(oldFolder, targetFolder);
            throw;
        }
    } catch (const std::exception &e) {
        throw EFileError(QStringLiteral("file unzip:") + exceptionMessage(e));
    }
}

QStringList repairMissingPictures(const QString &projectFile, const QString &folder, const PlaceholderSaver &save)
{
    QImage placeholder(100, 100, QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::white);
    // Used only when the caller gives no saver. It refers to the local placeholder, which outlives
    // every call made below.
    const PlaceholderSaver saver = save ? save : [&placeholder](const QString &path) {
        const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
        if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
            throw Exception(QStringLiteral("No se puede guardar la imagen ") + bareFileName(path));
        QImage image = placeholder;
        // These formats are saved without transparency; the picture is opaque white, so nothing is
        // lost.
        if (format == "jpg" || format == "jpeg" || format == "bmp")
            image = image.convertToFormat(QImage::Format_RGB32);
        if (!image.save(path, format.constData()))
            throw EFileError(QStringLiteral("No se puede guardar la imagen ") + bareFileName(path));
    };
    QDir().mkpath(folder);
    // Answers true when no picture is missing; otherwise missing receives the name of one that is.
    // The project's other details are read into locals and dropped.
    const auto scan = [&](QList<TResInfo *> *res, QString &missing) {
        QString name, userid, prodid, themeid, entornoid, origprojid, version;
        TDateTime date = 0;
        bool fromautomatic = false;
        int pages = 0, fill = 0;
        return ListDocumentResources(projectFile, nullptr, folder, 1, name, date, userid, prodid, themeid, entornoid,
                                     origprojid, fromautomatic, version, pages, res, nullptr, missing, fill);
    };
    // One pass per picture at most: a placeholder that does not make its
    // picture present must not keep the repair going.
    QList<TResInfo *> resources;
    QString missing;
    // This first scan serves only to count the pictures, so its answer is ignored; the entries it
    // fills in are deleted here.
    scan(&resources, missing);
    const qsizetype passes = resources.size();
    qDeleteAll(resources);
    QStringList written;
    // Each round scans before it writes, so the last placeholder is verified too. With three
    // pictures, two of them missing, rounds 0 and 1 write one each and round 2 finds nothing
    // missing and returns both names.
    for (qsizetype pass = 0;; ++pass) {
        missing.clear();
        if (scan(nullptr, missing))
            return written;
        // A picture reported again after its placeholder was written ends the repair at once,
        // without using up the remaining passes.
        if (pass >= passes || written.contains(bareFileName(missing)))
            throw Exception(QStringLiteral("No se puede reparar la imagen ") + bareFileName(missing));
        const QString path = safeJoin(folder, missing);
        saver(path);
        written << bareFileName(missing);
    }
}
