// The zip extraction helper: bare names, and hostile entries refused before
// anything is written.
#include "../server/zipfixture.h"

#include "errorof.h"
#include "hookguards.h"
#include "testsupport.h"
#include "ziparchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>

namespace {

// Sets a 32-bit field of the named entry in both its local header and its
// central directory record (offsets from each header's signature).
QByteArray patchEntry(QByteArray zip, const QByteArray &name, int localOffset, int centralOffset, quint32 value)
{
    const auto put = [&zip, value](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4)) {
        const int len = quint8(zip[at + 26]) | quint8(zip[at + 27]) << 8;
        if (zip.mid(at + 30, len) == name)
            put(at + localOffset);
    }
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        const int len = quint8(zip[at + 28]) | quint8(zip[at + 29]) << 8;
        if (zip.mid(at + 46, len) == name)
            put(at + centralOffset);
    }
    return zip;
}
// The size an entry declares, and its checksum.
QByteArray withDeclaredSize(const QByteArray &zip, const QByteArray &name, quint32 size)
{
    return patchEntry(zip, name, 22, 24, size);
}
QByteArray withChecksum(const QByteArray &zip, const QByteArray &name, quint32 crc)
{
    return patchEntry(zip, name, 14, 16, crc);
}

QByteArray noise(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(n);
    for (char &c : b)
        c = char(gen.bounded(256));
    return b;
}

// Every file under folder (hidden ones too) with its bytes.
std::map<QString, QByteArray> folderContents(const QString &folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path)] = QFileInfo(path).isDir() ? "<dir>" : testsupport::readFile(path);
    }
    return out;
}

TEST(ZipArchive, ExtractsEveryFileUnderItsBareName)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath("a.zip");
    testsupport::writeFile(zip, zipfixture::makeZip({{"doc.xml", "<doc/>"},
                                                     {"pics/", {}},
                                                     {"pics/x.jpg", QByteArray(70000, 'x')},
                                                     {"empty.txt", ""}}));
    const QString out = dir.filePath("out");
    const QStringList written = ExtractZipArchive(zip, out);
    EXPECT_EQ(written, QStringList({out + "/doc.xml", out + "/x.jpg", out + "/empty.txt"}));
    EXPECT_EQ(testsupport::readFile(out + "/x.jpg"), QByteArray(70000, 'x'));
    EXPECT_EQ(testsupport::readFile(out + "/empty.txt"), "");
    EXPECT_FALSE(QDir(out + "/pics").exists());

    // From memory, the same.
    const QString mem = dir.filePath("mem");
    EXPECT_EQ(ExtractZipArchiveData(testsupport::readFile(zip), mem).size(), 3);
    EXPECT_EQ(testsupport::readFile(mem + "/x.jpg"), QByteArray(70000, 'x'));
    EXPECT_TRUE(errorOf([&] { ExtractZipArchiveData("not an archive", mem); }).startsWith("Cannot open archive"));
}

// Dots in a name are no parent part unless they are the whole part.
TEST(ZipArchive, DotsInsideANameAreSafe)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath("a.zip");
    testsupport::writeFile(zip, zipfixture::makeZip({{"..x.jpg", "1"}, {"a../b...jpg", "2"}, {".../c..", "3"}}));
    const QString out = dir.filePath("out");
    EXPECT_EQ(ExtractZipArchive(zip, out), QStringList({out + "/..x.jpg", out + "/b...jpg", out + "/c.."}));
    EXPECT_EQ(testsupport::readFile(out + "/c.."), "3");
}

TEST(ZipArchive, HostileOrBrokenArchivesWriteNothing)
{
    const struct
    {
        const char *what;
        QList<zipfixture::Entry> entries;
        QString error;
    } cases[] = {
        {"symbolic link", {{"ok.txt", "1"}, {"l.jpg", "/etc/passwd", true}}, "Unsafe entry \"l.jpg\""},
        {"absolute name", {{"ok.txt", "1"}, {"/tmp/x.jpg", "2"}}, "Unsafe entry \"/tmp/x.jpg\""},
        {"parent part", {{"ok.txt", "1"}, {"a/../../x.jpg", "2"}}, "Unsafe entry \"a/../../x.jpg\""},
        {"backslash parent part", {{"ok.txt", "1"}, {"..\\x.jpg", "2"}}, "Unsafe entry \"..\\x.jpg\""},
        {"parent part last", {{"ok.txt", "1"}, {"a\\..", "2"}}, "Unsafe entry \"a\\..\""},
        {"drive name", {{"ok.txt", "1"}, {"C:\\x.jpg", "2"}}, "Unsafe entry \"C:\\x.jpg\""},
        // Names the file system cannot hold: a bad archive, not a disk that
        // refuses to be written.
        {"name of 256 bytes", {{"ok.txt", "1"}, {QString(252, u'n') + ".jpg", "2"}},
         "Entry \"" + QString(252, u'n') + ".jpg\" of archive"},
        {"name of 130 letters in 256 bytes", {{"ok.txt", "1"}, {QString(126, u'\u00f1') + ".jpg", "2"}},
         "Entry \"" + QString(126, u'\u00f1') + ".jpg\" of archive"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString zip = dir.filePath("a.zip");
        testsupport::writeFile(zip, zipfixture::makeZip(c.entries));
        const QString out = dir.filePath("out");
        const QString error = errorOf([&] { ExtractZipArchive(zip, out); });
        EXPECT_TRUE(error.startsWith(c.error)) << c.what << ": " << error.toStdString();
        EXPECT_FALSE(QDir(out).exists()) << c.what;
        // Into a folder that was there, nothing is left behind either.
        QDir().mkpath(out);
        testsupport::writeFile(out + "/kept.txt", "kept");
        EXPECT_TRUE(errorOf([&] { ExtractZipArchive(zip, out); }).startsWith(c.error)) << c.what;
        EXPECT_EQ(folderContents(out), (std::map<QString, QByteArray>{{"kept.txt", "kept"}})) << c.what;
    }
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("bad.zip"), "not an archive");
    EXPECT_TRUE(errorOf([&] { ExtractZipArchive(dir.filePath("bad.zip"), dir.filePath("out")); })
                    .startsWith("Cannot open archive"));
}

TEST(ZipArchive, LimitsHaveTheirDefaults)
{
    const ZipLimits l = zipLimits();
    EXPECT_EQ(l.maxEntries, 10000);
    EXPECT_EQ(l.maxEntryBytes, qint64(1) << 30);
    EXPECT_EQ(l.maxRatio, 100);
    EXPECT_EQ(l.maxTotalBytes, qint64(4) << 30);
}

// An archive beyond a limit, by the sizes it declares or by the bytes that
// actually come out, or one that fails half-way, is refused with a clear
// error and leaves the folder as it was: an earlier file of the same name
// keeps its bytes and nothing new appears.
TEST(ZipArchive, ArchivesBeyondTheLimitsOrFailingHalfWayChangeNothing)
{
    ZipLimits small;
    small.maxEntries = 3;
    small.maxEntryBytes = 40000;
    small.maxRatio = 100;
    small.ratioFloorBytes = 1024;
    small.maxTotalBytes = 50000;
    const ZipLimitsGuard limits(small);

    const QByteArray zeros(300000, '\0');
    const struct
    {
        const char *what;
        QByteArray zip;
        QString error;
    } cases[] = {
        {"too many entries",
         zipfixture::makeZip({{"keep.txt", "new"}, {"b", "1"}, {"c", "2"}, {"d", "3"}}),
         "Archive \"%1\" has 4 entries (the limit is 3)"},
        {"one entry too large",
         zipfixture::makeZip({{"keep.txt", "new"}, {"big.bin", noise(40001)}}),
         "Entry \"big.bin\" of archive \"%1\" unpacks to more than 40000 bytes"},
        {"too large for its packed size",
         zipfixture::makeZip({{"keep.txt", "new"}, {"zeros.bin", QByteArray(30000, '\0')}}),
         "Entry \"zeros.bin\" of archive \"%1\" unpacks to more than"},
        {"too much in all",
         zipfixture::makeZip({{"keep.txt", "new"}, {"a.bin", noise(30000)}, {"b.bin", noise(30000)}}),
         "Archive \"%1\" unpacks to more than 50000 bytes"},
        {"declares less than it holds",
         withDeclaredSize(zipfixture::makeZip({{"keep.txt", "new"}, {"lie.bin", zeros}}), "lie.bin", 500),
         "Entry \"lie.bin\" of archive \"%1\" unpacks to more than"},
        {"bad checksum of the last entry",
         withChecksum(zipfixture::makeZip({{"keep.txt", "new"}, {"last.txt", "last"}}), "last.txt", 1),
         "Corrupt archive \"%1\""},
    };
    for (const auto &c : cases) {
        for (const bool fromMemory : {false, true}) {
            QTemporaryDir dir;
            const QString zip = dir.filePath("a.zip");
            testsupport::writeFile(zip, c.zip);
            const QString out = dir.filePath("out");
            QDir().mkpath(out);
            testsupport::writeFile(out + "/keep.txt", "old");
            const auto before = folderContents(out);
            const QString error = errorOf([&] {
                fromMemory ? ExtractZipArchiveData(c.zip, out) : ExtractZipArchive(zip, out);
            });
            const QString expected = QString(c.error).arg(fromMemory ? "(memory)" : zip);
            EXPECT_TRUE(error.startsWith(expected)) << c.what << ": " << error.toStdString();
            EXPECT_EQ(folderContents(out), before) << c.what;
        }
    }

    // A folder the failing call would have made is not left behind.
    QTemporaryDir dir;
    const QString fresh = dir.filePath("fresh");
    EXPECT_NE(errorOf([&] { ExtractZipArchiveData(cases[4].zip, fresh); }), "<no error>");
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

// Two entries that would land on one file (folders dropped, letter case
// ignored) refuse the archive before anything is written.
TEST(ZipArchive, EntriesOfOneBareNameAreRefused)
{
    const struct
    {
        QList<zipfixture::Entry> entries;
        QString name;
    } cases[] = {
        {{{"a/x.txt", "1"}, {"b/x.txt", "2"}}, "x.txt"},
        {{{"Photo.JPG", "1"}, {"pics/photo.jpg", "2"}}, "photo.jpg"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        const QString error = errorOf([&] { ExtractZipArchiveData(zipfixture::makeZip(c.entries), out); });
        EXPECT_EQ(error, "Archive \"(memory)\" holds two entries named \"" + c.name + "\"");
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

} // namespace
