#include "fileio.h"

#include "exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// ------------------------------------------------------------------ replacing files

namespace {

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// From this size on a replaced copy is let go of on a thread of its own.
constexpr off_t LargeReplacedBytes = 1 << 20;

// The file a rename is about to replace, held open so that the rename does
// not free it: dropping a large file's cached pages and blocks takes
// milliseconds that the caller need not wait for. -1 when there is none, or
// it is not a large regular file.
int holdLargeReplacedFile(const QByteArray &path)
{
    // No symbolic link is followed (the rename replaces the link itself), and
    // nothing that could block on opening is waited for.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < LargeReplacedBytes) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void releaseInBackground(int fd)
{
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error &) {
        ::close(fd);
    }
}

} // namespace

ReplacingFile::ReplacingFile(const QString &path) : m_path(path), m_file(std::make_unique<QFile>())
{
    // The folders made here go again when nothing is committed.
    for (QString folder = QFileInfo(path).absolutePath(); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).absolutePath())
        m_madeFolders << folder;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray target = QFile::encodeName(path);
    struct stat existing{};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    int fd = -1;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && fd < 0 && error == EEXIST; ++attempt) {
        QString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        m_temporary = path + QStringLiteral(".") + suffix;
        // Created as any new file is (the umask applies); a replaced file's
        // permissions carry over, as QSaveFile keeps them.
        fd = ::open(QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        removeMadeFolders();
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, systemErrorText(error)));
    }
    if (exists && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    if (!m_file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(QFile::encodeName(m_temporary).constData());
        removeMadeFolders();
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, m_file->errorString()));
    }
}

ReplacingFile::~ReplacingFile()
{
    if (m_committed)
        return;
    m_file->close();
    ::unlink(QFile::encodeName(m_temporary).constData());
    removeMadeFolders();
}

void ReplacingFile::removeMadeFolders()
{
    // Deepest first; one that something else filled meanwhile stays.
    for (const QString &folder : std::as_const(m_madeFolders))
        if (!QDir().rmdir(folder))
            break;
}

QFile &ReplacingFile::device()
{
    return *m_file;
}

void ReplacingFile::commit()
{
    const bool written = m_file->error() == QFileDevice::NoError;
    const QString writeError = m_file->errorString();
    m_file->close();
    if (!written)
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, writeError));
    const QByteArray target = QFile::encodeName(m_path);
    const int replaced = holdLargeReplacedFile(target);
    if (::rename(QFile::encodeName(m_temporary).constData(), target.constData()) != 0) {
        const int error = errno;
        if (replaced >= 0)
            ::close(replaced);
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, systemErrorText(error)));
    }
    m_committed = true;
    if (replaced >= 0)
        releaseInBackground(replaced);
}

bool reserveFileRoom(QFileDevice &file, qint64 bytes)
{
    const int fd = file.handle();
    if (fd < 0 || bytes <= 0 || !file.isWritable())
        return false;
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(file.pos()), off_t(bytes)) == 0;
}

void writeFileReplacing(const QString &path, const QByteArray &bytes)
{
    ReplacingFile file(path);
    reserveFileRoom(file.device(), bytes.size());
    if (file.device().write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.device().errorString()));
    file.commit();
}
