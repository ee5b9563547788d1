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
#include <limits>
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

namespace {

#if defined(Q_OS_UNIX)
// A plain file read with one open, one look at its size and one read: a
// gallery reads hundreds of small pictures in a row, and QFile asks the
// system three times for the file's state and reads once more for its end.
// False, with nothing read, for anything else (a directory, a resource, an
// error), which QFile then reads or reports as it always has.
bool readPlainFile(const QString &path, QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return false;
    int fd;
    do
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    // A size of 0 may be a file that shows its contents only when read
    // (the system's own): QFile reads those.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              st.st_size < qint64(std::numeric_limits<int>::max()) / 2;
    if (ok) {
        // One byte more than the size: a short read past the size is the
        // end of the file, a full one means it grew meanwhile and is read on
        // to its end.
        const qsizetype expected = qsizetype(st.st_size);
        QByteArray data(expected + 1, Qt::Uninitialized);
        qsizetype got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += n;
            if (got < data.size()) {
                if (got >= expected)
                    break;
                continue;
            }
            if (data.size() >= std::numeric_limits<int>::max() / 2) {
                ok = false;
                break;
            }
            data.resize(data.size() * 2);
        }
        if (ok) {
            data.truncate(got);
            bytes = std::move(data);
        }
    }
    ::close(fd);
    return ok;
}
#endif

} // namespace

QByteArray readWholeFile(const QString &path)
{
#if defined(Q_OS_UNIX)
    QByteArray bytes;
    if (readPlainFile(path, bytes))
        return bytes;
#endif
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
