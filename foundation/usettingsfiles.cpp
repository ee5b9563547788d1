/*
 * Checks image signatures, deletes and copies folders, sums file sizes, cuts names and computes
 * Easter dates. RemoveDirTree repeats DeleteTree, which calls itself for sub-folders and has its
 * own tries for removing each emptied folder. Failures come back in two ways: signature reading
 * and deletion throw, while copying goes on and answers false at the end. The functions share no
 * state, only the constants and small helpers at the top.
 */
#include "usettingsfiles.h"

#include "clock.h"
#include "exceptions.h"
#include "rounding.h"
#include "safepath.h"
#include "ustrutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr int kRetryPauseMs = 500;
constexpr int kTries = 3;

// Hidden and system entries must be listed too, since rmdir refuses a folder that still holds
// anything. Leaving out "." and ".." keeps DeleteTree from recursing into the folder itself or its
// parent.
const QDir::Filters kEveryEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

bool readSignature(QIODevice &stream, const QByteArray &signature)
{
    if (stream.size() < signature.size())
        return false;
    const QByteArray head = stream.read(signature.size());
    if (head.size() != signature.size())
        throw EFileError(QStringLiteral("Stream read error"));
    return head == signature;
}

QString withoutTrailingDelimiter(const QString &path)
{
    QString p = path;
    // Stops at one character, so the root "/" stays a root instead of becoming an empty path;
    // "a//" gives "a".
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}

// Read-only entries are deleted all the same; on this platform a folder needs
// to be writable for its entries to go.
void makeOwnerWritable(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink() && !(info.permissions() & QFileDevice::WriteOwner))
        QFile::setPermissions(path, info.permissions() | QFileDevice::WriteOwner);
}

bool copyFileReplacing(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The bytes go to a temporary file that takes the target's place only in commit(), so a copy
    // that breaks off midway leaves an existing target as it was.
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

} // namespace

bool HasImageSignature(QIODevice &stream, const QString &extension)
{
    if (extension.toLower() == QLatin1String(".png"))
        return readSignature(stream, QByteArray("\x89PNG\r\n\x1A\n", 8));
    return readSignature(stream, QByteArray("\xFF\xD8", 2));
}

void DeleteTree(const QString &folder)
{
    const QString dir = IncludeTrailingPathDelimiter(folder);
    const QString bare = withoutTrailingDelimiter(folder);
    // Tested before anything is listed, on the path without its delimiter: with a trailing slash
    // the system would resolve the link and its target's contents would go.
    if (QFileInfo(bare).isSymLink()) {
        if (!QFile::remove(bare))
            throw Exception(QStringLiteral("Error removing") + dir);
        return;
    }
    makeOwnerWritable(bare);
    const QFileInfoList entries = QDir(bare).entryInfoList(kEveryEntry);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            DeleteTree(entry.absoluteFilePath());
            continue;
        }
        // Files, and links of any kind, which go without touching their target.
        if (!entry.isSymLink())
            makeOwnerWritable(entry.absoluteFilePath());
        if (!QFile::remove(entry.absoluteFilePath()))
            throw Exception(QStringLiteral("Error deleting  ") + dir + QStringLiteral(" \\ ") + entry.fileName());
    }
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (QDir().rmdir(bare))
            return;
        // The pause follows the last failed try as well, so a folder that stays costs 1500 ms
        // before the throw.
        Clock::sleepMs(kRetryPauseMs);
    }
    throw Exception(QStringLiteral("Error removing") + dir);
}

bool RemoveDirTree(const QString &folder)
{
    const QString bare = withoutTrailingDelimiter(folder);
    // exists() follows links and answers false for one whose target is gone; the second test still
    // finds such a link.
    auto present = [&bare] {
        const QFileInfo info(bare);
        return info.exists() || info.isSymLink();
    };
    if (!present())
        return true;
    const QString dir = IncludeTrailingPathDelimiter(folder);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        try {
            DeleteTree(dir);
        } catch (const Exception &) {
            // What the failed attempt did delete stays deleted, so the next one continues with the
            // rest.
            Clock::sleepMs(kRetryPauseMs);
            continue;
        }
        if (!present())
            break;
        Clock::sleepMs(kRetryPauseMs);
    }
    // The state on disk decides, not the last exception.
    if (present())
        throw Exception(QStringLiteral("Cannot removedir ") + dir);
    return true;
}

bool CopyFolderFiles(const QString &source, const QString &target, const ProgressEvent &progress)
{
    QDir().mkpath(target);
    const QDir from(source);
    const QStringList names = from.entryList(QDir::Files | QDir::Hidden);
    bool allCopied = true;
    const int n = static_cast<int>(names.size());
    for (int i = 0; i < n; ++i) {
        if (!copyFileReplacing(from.filePath(names[i]), safeJoin(target, names[i])))
            allCopied = false;
        // i counts from zero: four files report 0, 25, 50 and 75. With no files the loop never
        // runs, so n is not zero here.
        if (progress)
            progress(roundHalfEvenInt(static_cast<double>(i) / n * 100.0));
    }
    return allCopied;
}

qint64 FolderSize(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(withoutTrailingDelimiter(folder), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

QString FileNameNoExt(const QString &path, QChar separator)
{
    if (path.isEmpty())
        return QString();
    QString p = path;
    if (p.back() == separator)
        p.chop(1);
    return FileBaseName(p);
}

// h places the spring full moon, L leads on to the Sunday after it, and t packs month and day. For
// 2024: a = 10, h = 4, L = 5, m = 0, t = 123; 123 / 31 = 3 and 123 % 31 + 1 = 31, so 31 March.
TDateTime EasterSunday(int year)
{
    const int y = static_cast<quint16>(year);
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4;
    const int L = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * L) / 451;
    const int t = h + L - 7 * m + 114;
    return EncodeDate(y, t / 31, t % 31 + 1);
}
