#include "ziparchive.h"

#include "exceptions.h"
#include "safepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <zip.h>

namespace {

QString zipErrorText(int code)
{
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    const QString message = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return message;
}

struct ArchiveCloser
{
    void operator()(zip_t *z) const { zip_discard(z); }
};

bool isSymlink(zip_t *z, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && S_ISLNK((attributes >> 16) & 0xFFFF);
}

// Names that would leave the folder if they were used as paths.
bool isUnsafeName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return true;
    // A ".." part between either kind of separator.
    qsizetype start = 0;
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

} // namespace

QStringList ExtractZipArchive(const QString &zipName, const QString &folder, const QString &password)
{
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> z(zip_open(QFile::encodeName(zipName).constData(), ZIP_RDONLY, &error));
    if (!z)
        throw Exception(QStringLiteral("Cannot open archive \"%1\": %2").arg(zipName, zipErrorText(error)));
    return extractAll(z.get(), zipName, folder, password, {});
}

QStringList ExtractZipArchiveData(const QByteArray &archive, const QString &folder, const QString &password,
                                  const ZipEntryLead &lead)
{
    const QString zipName = QStringLiteral("(memory)");
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &ze);
    if (!src) {
        const QString message = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw Exception(QStringLiteral("Cannot open archive \"%1\": %2").arg(zipName, message));
    }
    std::unique_ptr<zip_t, ArchiveCloser> z(zip_open_from_source(src, ZIP_RDONLY, &ze));
    if (!z) {
        zip_source_free(src);
        const QString message = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw Exception(QStringLiteral("Cannot open archive \"%1\": %2").arg(zipName, message));
    }
    zip_error_fini(&ze);
    return extractAll(z.get(), zipName, folder, password, lead);
}

namespace {

QStringList extractAll(zip_t *archive, const QString &zipName, const QString &folder, const QString &password,
                       const ZipEntryLead &lead)
{
    if (!password.isEmpty())
        zip_set_default_password(archive, password.toUtf8().constData());

    struct Entry
    {
        zip_uint64_t index;
        QString target;
    };
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            throw Exception(QStringLiteral("Corrupt archive \"%1\": entry %2 has no name").arg(zipName).arg(i));
        const QString name = QString::fromUtf8(raw);
        if (isUnsafeName(name) || isSymlink(archive, zip_uint64_t(i)))
            throw Exception(QStringLiteral("Unsafe entry \"%1\" in archive \"%2\"").arg(name, zipName));
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
            continue;
        entries.push_back({zip_uint64_t(i), safeJoin(folder, name)});
    }

    if (!QDir().mkpath(folder))
        throw EFileError(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
    QStringList written;
    std::vector<char> chunk(1 << 16);
    for (const Entry &e : entries) {
        zip_file_t *zf = zip_fopen_index(archive, e.index, 0);
        if (!zf)
            throw Exception(QStringLiteral("Cannot read entry of archive \"%1\": %2")
                                .arg(zipName, QString::fromUtf8(zip_strerror(archive))));
        QFile out(e.target);
        if (!out.open(QIODevice::WriteOnly)) {
            zip_fclose(zf);
            throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(e.target, out.errorString()));
        }
        const QByteArray first = lead ? lead(QFileInfo(e.target).fileName()) : QByteArray();
        if (!first.isEmpty() && out.write(first) != first.size()) {
            zip_fclose(zf);
            throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(e.target, out.errorString()));
        }
        for (;;) {
            const zip_int64_t n = zip_fread(zf, chunk.data(), chunk.size());
            if (n < 0) {
                const QString message = QString::fromUtf8(zip_error_strerror(zip_file_get_error(zf)));
                zip_fclose(zf);
                throw Exception(QStringLiteral("Corrupt archive \"%1\": %2").arg(zipName, message));
            }
            if (n == 0)
                break;
            if (out.write(chunk.data(), n) != n) {
                zip_fclose(zf);
                throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(e.target, out.errorString()));
            }
        }
        // A bad checksum shows when the entry is closed.
        const int closed = zip_fclose(zf);
        if (closed != 0)
            throw Exception(QStringLiteral("Corrupt archive \"%1\": %2").arg(zipName, zipErrorText(closed)));
        written.append(e.target);
    }
    return written;
}

} // namespace
