/*
 * Unpacks a zip archive, from disk or from memory, into a folder as a flat set of files and
 * returns their paths. Both entry points open the archive and hand it to extractAll, which first
 * has checkedEntries turn the directory into a list of plans, then unpacks each plan into a
 * temporary folder inside the target and moves the files out once all have unpacked. Failures are
 * thrown: Exception for the archive, EFileError for the disk. The limits are process-wide, kept
 * under a mutex and copied once for each extraction.
 */
#include "ziparchive.h"

#include "exceptions.h"
#include "safepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

QString zipErrorText(int code)
{
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    // The message belongs to ze, so it is copied into a QString before zip_error_fini releases it.
    const QString message = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return message;
}

struct ArchiveCloser
{
    // Discarding closes the archive without trying to write anything back. unique_ptr does not
    // call this for a null handle.
    void operator()(zip_t *z) const { zip_discard(z); }
};

bool isSymlink(zip_t *z, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0)
        return false;
    // For entries made on Unix the upper 16 bits of the external attributes hold the file mode:
    // 0xA1FF0000 shifted down gives 0xA1FF, whose type bits 0xA000 mean a symbolic link. Other
    // systems use these bits differently, hence the test of opsys first.
    return opsys == ZIP_OPSYS_UNIX && S_ISLNK((attributes >> 16) & 0xFFFF);
}

// Names that would leave the folder if they were used as paths.
bool isUnsafeName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    // A drive prefix such as "C:" counts even without a slash after it.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return true;
    // A ".." part between either kind of separator.
    qsizetype start = 0;
    // Running i up to size() itself treats the end of the name as a separator, so the last part is
    // tested too. For "a/.." the parts are "a" (0 to 1) and ".." (2 to 4), and the second one
    // refuses the name; "a..b" is a single part and passes.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name.at(i) != QLatin1Char('/') && name.at(i) != QLatin1Char('\\'))
            continue;
        if (QStringView(name).sliced(start, i - start) == u"..")
            return true;
        start = i + 1;
    }
    return false;
}

QStringList extractAll(zip_t *archive, const QString &zipName, const QString &folder, const QString &password,
                       const ZipEntryLead &lead);

// Guards g_zipLimits. Readers get a copy made under the lock, so a running extraction keeps the
// limits it started with when setZipLimits is called meanwhile.
std::mutex g_zipLimitsLock;
ZipLimits g_zipLimits;

QString zipBytesText(qint64 n)
{
    return QString::number(n);
}

} // namespace

ZipLimits zipLimits()
{
    std::lock_guard lock(g_zipLimitsLock);
    return g_zipLimits;
}

void setZipLimits(const ZipLimits &limits)
{
    std::lock_guard lock(g_zipLimitsLock);
    g_zipLimits = limits;
}

QStringList ExtractZipArchive(const QString &zipName, const QString &folder, const QString &password,
                              const ZipEntryLead &lead)
{
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> z(zip_open(QFile::encodeName(zipName).constData(), ZIP_RDONLY, &error));
    if (!z)
        throw Exception(QStringLiteral("Cannot open archive \"%1\": %2").arg(zipName, zipErrorText(error)));
    return extractAll(z.get(), zipName, folder, password, lead);
}
QStringList ExtractZipArchiveData(const QByteArray &archive, const QString &folder, const QString &password,
                                  const ZipEntryLead &lead)
{
    const QString zipName = QStringLiteral("(memory)");
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 leaves ownership of the bytes with the caller: libzip reads them in place and does not
    // free them. They must therefore outlive z, which holds because the extraction ends before
    // this function returns.
    zip_source_t *src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &ze);
    if (!src) {
        const QString message = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw Exception(QStringLiteral("Cannot open archive \"%1\": %2").arg(zipName, message));
    }
    std::unique_ptr<zip_t, ArchiveCloser> z(zip_open_from_source(src, ZIP_RDONLY, &ze));
    if (!z) {
        // Only a successful open takes over the source; after a failed one it is still ours to
        // free. On success, discarding z releases it.
        zip_source_free(src);
        const QString message = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw Exception(QStringLiteral("Cannot open archive \"%1\": %2").arg(zipName, message));
    }
    zip_error_fini(&ze);
    return extractAll(z.get(), zipName, folder, password, lead);
}

namespace {

// What the check hands to the extraction, so that the name and limit that were judged are the ones
// used. Folder entries get no plan.
struct ZipEntryPlan
{
    zip_uint64_t index;
    QString name;    // as the archive spells it
    QString bare;    // the file name it gets
    qint64 limit;    // the most bytes it may unpack to
};

// Reads the archive's directory and refuses it, before anything is
// written, for an unsafe entry, two entries of one bare name or sizes
// beyond the limits.
std::vector<ZipEntryPlan> checkedEntries(zip_t *archive, const QString &zipName, const ZipLimits &limits)
{
    // Folder entries count towards maxEntries as well, though they are skipped further down.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > limits.maxEntries)
        throw Exception(QStringLiteral("Archive \"%1\" has %2 entries (the limit is %3)")
                            .arg(zipName)
                            .arg(count)
                            .arg(limits.maxEntries));
    std::vector<ZipEntryPlan> entries;
    QSet<QString> seen;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            throw Exception(QStringLiteral("Corrupt archive \"%1\": entry %2 has no name").arg(zipName).arg(i));
        const QString name = QString::fromUtf8(raw);
        if (isUnsafeName(name) || isSymlink(archive, zip_uint64_t(i)))
            throw Exception(QStringLiteral("Unsafe entry \"%1\" in archive \"%2\"").arg(name, zipName));
        // A folder entry yields no file. The test comes after the safety check, so an unsafe
        // folder name still refuses the archive.
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
            continue;
        const QString bare = bareFileName(name);
        // The files land side by side on a file system that may not tell
        // letter case apart: one would overwrite the other.
        const QString folded = bare.toCaseFolded();
        if (seen.contains(folded))
            throw Exception(
                QStringLiteral("Archive \"%1\" holds two entries named \"%2\"").arg(zipName, bare));
        seen.insert(folded);

        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            throw Exception(QStringLiteral("Corrupt archive \"%1\": %2")
                                .arg(zipName, QString::fromUtf8(zip_strerror(archive))));
        // Capping at 2^62 keeps the unsigned size positive once cast to qint64. A size the archive
        // does not give counts as 0: a missing packed size leaves only ratioFloorBytes as the
        // ratio's allowance, and a missing unpacked size is left to the byte count during
        // extraction.
        const qint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(std::min<zip_uint64_t>(st.comp_size, 1ULL << 62)) : 0;
        const qint64 declared = (st.valid & ZIP_STAT_SIZE) ? qint64(std::min<zip_uint64_t>(st.size, 1ULL << 62)) : 0;
        // At least 1, since the next step divides by it.
        const qint64 ratio = std::max<qint64>(1, limits.maxRatio);
        // The allowance grows with the packed size but never falls below the floor, so small,
        // highly compressible files pass. With maxRatio 100, a floor of 1000000 and maxEntryBytes
        // 2000000, 20 packed bytes give 2000, raised to 1000000; 50000 give 5000000, cut to
        // 2000000 below. Comparing with max / ratio first keeps the product from overflowing.
        const qint64 byRatio = std::max(limits.ratioFloorBytes, packed > std::numeric_limits<qint64>::max() / ratio
                                                                    ? std::numeric_limits<qint64>::max()
                                                                    : packed * ratio);
        const qint64 limit = std::min(limits.maxEntryBytes, byRatio);
        if (declared > limit)
            throw Exception(QStringLiteral("Entry \"%1\" of archive \"%2\" unpacks to more than %3 bytes")
                                .arg(name, zipName, zipBytesText(limit)));
        total += declared;
        if (total > limits.maxTotalBytes)
            throw Exception(QStringLiteral("Archive \"%1\" unpacks to more than %2 bytes")
                                .arg(zipName, zipBytesText(limits.maxTotalBytes)));
        entries.push_back({zip_uint64_t(i), name, bare, limit});
    }
    return entries;
}

// A rename replaces an existing file of that name, but works only within one file system; the work
// folder lies inside the target folder for that reason.
void zipMoveInto(const QString &from, const QString &target)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData(), ec);
    if (ec)
        throw EFileError(QStringLiteral("Cannot move \"%1\" to \"%2\". %3")
                             .arg(from, target, QString::fromLocal8Bit(ec.message().c_str())));
}

QStringList extractAll(zip_t *archive, const QString &zipName, const QString &folder, const QString &password,
                       const ZipEntryLead &lead)
{
    if (!password.isEmpty())
        zip_set_default_password(archive, password.toUtf8().constData());

    const ZipLimits limits = zipLimits();
    const std::vector<ZipEntryPlan> entries = checkedEntries(archive, zipName, limits);

    // Has to be asked before mkpath, after which the folder exists either way.
    const bool folderExisted = QFileInfo(folder).isDir();
    if (!QDir().mkpath(folder))
        throw EFileError(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
    // A folder this call made goes again when the archive fails.
    struct MadeFolder
    {
        QString path;
        bool keep;
        ~MadeFolder()
        {
            // rmdir removes only an empty folder, so it never takes files with it.
            if (!keep)
                QDir().rmdir(path);
        }
    } made{folder, folderExisted};

    // A name the file system cannot hold is the archive's fault, not the
    // disk's: it is refused before anything is written.
    const qint64 longestName = longestFileName(folder);
    // The limit is in bytes of the encoded name, not characters: in UTF-8 a "ü" takes two.
    for (const ZipEntryPlan &e : entries)
        if (QFile::encodeName(e.bare).size() > longestName)
            throw Exception(QStringLiteral("Entry \"%1\" of archive \"%2\" has a name longer than %3 bytes")
                                .arg(e.name, zipName)
                                .arg(longestName));

    QStringList written;
    {
        // The block around this ends before made is destroyed, so the temporary folder and its
        // contents are gone by the time made tries to remove the then empty target folder.
        QTemporaryDir work(IncludeTrailingPathDelimiter(folder) + QStringLiteral(".unzip-XXXXXX"));
        if (!work.isValid())
            throw EFileError(QStringLiteral("Cannot create a folder in \"%1\"").arg(folder));
        std::vector<char> chunk(1 << 16);
        qint64 total = 0;
        for (const ZipEntryPlan &e : entries) {
            const QString part = safeJoin(work.path(), e.bare);
            zip_file_t *zf = zip_fopen_index(archive, e.index, 0);
            if (!zf)
                throw Exception(QStringLiteral("Cannot read entry of archive \"%1\": %2")
                                    .arg(zipName, QString::fromUtf8(zip_strerror(archive))));
            // Closes the entry when something below throws. On the normal path release() gives it
            // up, so that the result of zip_fclose can be checked and the entry is not closed
            // twice.
            std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> open(zf, zip_fclose);
            QFile out(part);
            if (!out.open(QIODevice::WriteOnly))
                throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(part, out.errorString()));
            // The optional callback supplies bytes to put ahead of the entry's own content; they
            // do not count towards the limits.
            const QByteArray first = lead ? lead(e.bare) : QByteArray();
            if (!first.isEmpty() && out.write(first) != first.size())
                throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(part, out.errorString()));
            qint64 entryBytes = 0;
            for (;;) {
                const zip_int64_t n = zip_fread(zf, chunk.data(), chunk.size());
                if (n < 0)
                    throw Exception(QStringLiteral("Corrupt archive \"%1\": %2")
                                        .arg(zipName, QString::fromUtf8(zip_error_strerror(zip_file_get_error(zf)))));
                if (n == 0)
                    break;
                // The sizes an archive declares may lie: the bytes count.
                entryBytes += n;
                total += n;
                // Both limits are tested before the chunk is written, so bytes past a limit never
                // reach the file.
                if (entryBytes > e.limit)
                    throw Exception(QStringLiteral("Entry \"%1\" of archive \"%2\" unpacks to more than %3 bytes")
                                        .arg(e.name, zipName, zipBytesText(e.limit)));
                if (total > limits.maxTotalBytes)
                    throw Exception(QStringLiteral("Archive \"%1\" unpacks to more than %2 bytes")
                                        .arg(zipName, zipBytesText(limits.maxTotalBytes)));
                if (out.write(chunk.data(), n) != n)
                    throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(part, out.errorString()));
            }
            // QFile buffers its writes, so a full disk may show only here.
            if (!out.flush())
                throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(part, out.errorString()));
            // A bad checksum shows when the entry is closed.
            const int closed = zip_fclose(open.release());
            if (closed != 0)
                throw Exception(QStringLiteral("Corrupt archive \"%1\": %2").arg(zipName, zipErrorText(closed)));
        }
        // Everything came out: only now does folder change. A folder in
        // the way of a file is found before the first file moves.
        for (const ZipEntryPlan &e : entries)
            if (QFileInfo(safeJoin(folder, e.bare)).isDir())
                throw EFileError(
                    QStringLiteral("Cannot replace the folder \"%1\" with a file").arg(safeJoin(folder, e.bare)));
        for (const ZipEntryPlan &e : entries) {
            const QString target = safeJoin(folder, e.bare);
            zipMoveInto(safeJoin(work.path(), e.bare), target);
            written.append(target);
        }
    }
    // Set only after every move succeeded; any earlier throw leaves it as it was.
    made.keep = true;
    return written;
}

} // namespace

qint64 longestFileName(const QString &folder)
{
    // A folder still to be made lies on the file system of its nearest
    // existing parent.
    QString at = QDir::cleanPath(QDir(folder).absolutePath());
    // With only "/a" present, "/a/b/c" climbs to "/a/b" and then "/a". The root is its own parent,
    // which ends the loop.
    while (!QFileInfo(at).isDir()) {
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    const long n = pathconf(QFile::encodeName(at).constData(), _PC_NAME_MAX);
    // pathconf gives -1 on failure or when there is no fixed limit; NAME_MAX stands in then.
    return n > 0 ? qint64(n) : qint64(NAME_MAX);
}

