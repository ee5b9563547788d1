#pragma once

// Zip archives made at test time with libzip: plain entries, folder
// entries, names with folders, ".." or an absolute path, and symbolic links.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <zip.h>

namespace zipfixture {

struct Entry
{
    QString name;
    QByteArray bytes;
    bool symlink = false; // a Unix symbolic link whose target is bytes
};

// The archive's bytes.
inline QByteArray makeZip(const QList<Entry> &entries)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("t.zip")));
    int error = 0;
    zip_t *z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return {};
    for (const Entry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        if (name.endsWith('/')) {
            zip_dir_add(z, name.constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // libzip copies the data when the archive is written (freep = 1).
        void *copy = malloc(size_t(std::max<qsizetype>(1, e.bytes.size())));
        memcpy(copy, e.bytes.constData(), size_t(e.bytes.size()));
        zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(e.bytes.size()), 1);
        const zip_int64_t index = zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (e.symlink && index >= 0)
            zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        return {};
    }
    QFile f(QFile::decodeName(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace zipfixture
