#include "fileio.h"

#include "exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void openFileForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(file.fileName(), file.errorString()));
}

QByteArray readWholeFile(const QString &path)
{
    QFile f(path);
    openFileForReading(f);
    return f.readAll();
}

void writeFileAtomic(const QString &path, const QByteArray &bytes)
{
    writeFileAtomic(path, [&bytes](QIODevice &f) { return f.write(bytes) == bytes.size(); });
}

void writeFileAtomic(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    // Flushed here: a write error that only shows when the buffer is
    // flushed on commit would otherwise go unnoticed, and the short file
    // would replace the good one.
    if (!write(f) || !f.flush()) {
        const QString err = f.errorString();
        f.cancelWriting();
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, err));
    }
    if (!f.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
}
