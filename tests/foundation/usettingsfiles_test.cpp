/*
 * Checks the date, image signature, file name and folder helpers against real files in temporary
 * folders. Each folder test builds a small tree, calls one helper and then inspects what is left
 * on disk, along with any progress values or exception text. Tests that delete trees run on a
 * fixture whose hook records each requested pause, so retries can be counted without waiting.
 * Symbolic links point into a second temporary folder, which shows whether a helper strays outside
 * the tree it was given.
 */
#include "clock.h"
#include "exceptions.h"
#include "hookguards.h"
#include "testsupport.h"
#include "usettings.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Counts the pauses instead of sleeping.
class Pauses : public ::testing::Test
{
protected:
    // Requested pauses in milliseconds, in call order. A test that measures a second call clears
    // it first.
    QList<int> slept;
    // Declared after slept because members are destroyed in reverse order: the guard goes first,
    // while the list its lambda appends to still exists.
    SleepHookGuard sleeps{[this](int ms) { slept.append(ms); }};
    QTemporaryDir dir;
};

} // namespace

TEST(SettingsFiles, EasterSundayAcrossCenturies)
{
    // March 22 (1818, 2285) and April 25 (1943, 2038) are the earliest and latest dates Easter can
    // have. 1981, 2049 and 2076 are the years in which the plain Gauss formula lands a week late
    // and needs its exceptions.
    const struct
    {
        int year, month, day;
    } cases[] = {{1700, 4, 11}, {1818, 3, 22}, {1943, 4, 25}, {1981, 4, 19}, {2000, 4, 23}, {2025, 4, 20},
                 {2028, 4, 16}, {2038, 4, 25}, {2049, 4, 18}, {2076, 4, 19}, {2285, 3, 22}, {4099, 4, 19}};
    for (const auto &c : cases)
        EXPECT_EQ(EasterSunday(c.year), EncodeDate(c.year, c.month, c.day)) << c.year;
}

TEST(SettingsFiles, HasImageSignature)
{
    // The explicit length of 13 covers the 8 signature bytes and the 5 bytes of " rest".
    const QByteArray png("\x89PNG\r\n\x1A\n rest", 13);
    const QByteArray jpeg("\xFF\xD8\xFF\xE0", 4);
    // Data too short for a signature gives false, not an exception. The extension is compared
    // without regard to case, and an empty one still accepts JPEG bytes.
    const struct
    {
        QByteArray bytes;
        const char *ext;
        bool expected;
    } cases[] = {{"", ".png", false},  {"", ".jpg", false},          {jpeg, ".png", false},
                 {png, ".jpg", false}, {png, ".PNG", true},          {jpeg, ".jpg", true},
                 {jpeg, "", true},     {png.left(7), ".png", false}, {"\xFF", ".jpg", false}};
    for (const auto &c : cases) {
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(HasImageSignature(buffer, c.ext), c.expected) << c.ext << " " << c.bytes.toHex().constData();
    }

    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_TRUE(HasImageSignature(buffer, ".png"));
    // Of the 13 bytes, 5 are left, fewer than the 8 a PNG signature needs, so the next call
    // throws.
    EXPECT_EQ(buffer.pos(), 8); // left after the bytes read
    // Long enough, but the position leaves too few bytes.
    EXPECT_THROW(HasImageSignature(buffer, ".png"), EFileError);
}

TEST(SettingsFiles, FileNameNoExt)
{
    // One trailing separator is ignored and just the last extension is cut, so "photo.tar.gz"
    // keeps ".tar". A dot in a parent folder, as in "/a/b.c/file", does not count.
    const struct
    {
        const char *path;
        char separator;
        const char *expected;
    } cases[] = {{"/a/b/photo.tar.gz", '/', "photo.tar"},
                 {"/a/b/album/", '/', "album"},
                 {"", '/', ""},
                 {"name", '/', "name"},
                 {"/a/b.c/file", '/', "file"},
                 {"C:\\x\\y.z\\", '\\', "y"},
                 {"/a/b/", '\\', ""}};
    for (const auto &c : cases)
        EXPECT_EQ(FileNameNoExt(c.path, QLatin1Char(c.separator)), c.expected) << c.path;
}

TEST(SettingsFiles, FolderSizeCountsEveryFileBelow)
{
    QTemporaryDir dir;
    EXPECT_EQ(FolderSize(dir.path() + "/"), 0);
    writeFile(dir.filePath("a.bin"), QByteArray(10, 'a'));
    writeFile(dir.filePath(".hidden"), QByteArray(5, 'h'));
    writeFile(dir.filePath("sub/deeper/b.bin"), QByteArray(100, 'b'));
    QDir().mkpath(dir.filePath("empty"));
    QTemporaryDir outside;
    writeFile(outside.filePath("big.bin"), QByteArray(1000, 'x'));
    QFile::link(outside.path(), dir.filePath("linkdir"));
    QFile::link(outside.filePath("big.bin"), dir.filePath("link.bin"));
    // 10 + 5 + 100 bytes: hidden and nested files count, while the 1000 bytes behind the two links
    // do not.
    EXPECT_EQ(FolderSize(dir.path() + "/"), 115);
}

TEST(SettingsFiles, CopyFolderFilesReportsProgressAndFailures)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("src/"), target = dir.filePath("out/new/");
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        writeFile(source + name, QByteArray("data of ") + name);
    writeFile(source + "sub/skipped.txt", "not copied");
    writeFile(target + "a.txt", "old contents");

    QList<int> reports;
    EXPECT_TRUE(CopyFolderFiles(source, target, [&](int p) { reports.append(p); }));
    // Each value is the number of files already handled over the total, so with four files the
    // last is 3 * 100 / 4 = 75 and 100 is not reported. A counted subfolder would have made the
    // steps 20.
    EXPECT_EQ(reports, QList<int>({0, 25, 50, 75}));
    EXPECT_EQ(readFile(target + "a.txt"), "data of a.txt"); // replaced
    EXPECT_EQ(readFile(target + "d.txt"), "data of d.txt");
    EXPECT_FALSE(QFileInfo::exists(target + "sub"));

    // A copy that cannot be made is reported; the others still happen.
    const QString third = dir.filePath("third/");
    QDir().mkpath(third + "b.txt"); // a folder where a file should go
    reports.clear();
    EXPECT_FALSE(CopyFolderFiles(source, third, [&](int p) { reports.append(p); }));
    // The failed file still gets its progress report.
    EXPECT_EQ(reports.size(), 4);
    EXPECT_EQ(readFile(third + "c.txt"), "data of c.txt");

    QDir().mkpath(dir.filePath("none"));
    reports.clear();
    // An empty source is a success, with no report and so no division by a zero count.
    EXPECT_TRUE(CopyFolderFiles(dir.filePath("none/"), dir.filePath("none2/"), [&](int p) { reports.append(p); }));
    EXPECT_TRUE(reports.isEmpty());
    // Three files: 0, 33.33 and 66.67 round to 0, 33 and 67.
    QTemporaryDir three;
    for (const char *name : {"1", "2", "3"})
        writeFile(three.filePath(name), "x");
    // The list is still empty from the check above, so it needs no clearing here.
    EXPECT_TRUE(CopyFolderFiles(three.path() + "/", dir.filePath("t3/"), [&](int p) { reports.append(p); }));
    EXPECT_EQ(reports, QList<int>({0, 33, 67}));
}

TEST_F(Pauses, DeleteTreeRemovesEverythingButFollowsNoLink)
{
    const QString root = dir.filePath("tree");
    writeFile(root + "/a.txt", "a");
    writeFile(root + "/.hidden", "h");
    writeFile(root + "/sub/deep/b.txt", "b");
    QFile::setPermissions(root + "/sub/deep/b.txt", QFileDevice::ReadOwner);
    // On Unix, removing an entry needs write permission on its folder, so for an ordinary user the
    // deletion works only if the folder is made writable first.
    QFile::setPermissions(root + "/sub/deep", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QTemporaryDir outside;
    writeFile(outside.filePath("keep.txt"), "precious");
    QFile::link(outside.path(), root + "/linkdir");
    QFile::link(outside.filePath("keep.txt"), root + "/sub/link.txt");
    // QFileInfo::exists follows links and is false for a broken one, so a deletion relying on it
    // would leave this entry behind and the root could not be removed.
    QFile::link(dir.filePath("nowhere"), root + "/broken");

    DeleteTree(root); // no trailing separator needed
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(readFile(outside.filePath("keep.txt")), "precious");
    EXPECT_TRUE(slept.isEmpty());

    // A link given as the folder itself goes, its target stays.
    QFile::link(outside.path(), dir.filePath("toplink"));
    // The trailing separator matters: the system resolves such a path to the link's target, so it
    // has to be dropped before the link can be removed.
    EXPECT_TRUE(RemoveDirTree(dir.filePath("toplink/")));
    EXPECT_FALSE(QFileInfo(dir.filePath("toplink")).isSymLink());
    EXPECT_EQ(readFile(outside.filePath("keep.txt")), "precious");
}

TEST_F(Pauses, RemoveDirTreeRetriesThenFails)
{
    // A missing folder counts as removed, at once and without a pause.
    EXPECT_TRUE(RemoveDirTree(dir.filePath("never-there")));
    EXPECT_TRUE(slept.isEmpty());

    // A plain file in place of the folder cannot be removed as a folder.
    const QString file = dir.filePath("plain");
    writeFile(file, "x");
    try {
        DeleteTree(file);
        FAIL() << "DeleteTree should fail";
    } catch (const Exception &e) {
        // The path in the message ends in a separator although the caller gave none.
        EXPECT_EQ(e.message(), "Error removing" + file + "/");
    }
    EXPECT_EQ(slept, QList<int>({500, 500, 500}));

    slept.clear();
    try {
        RemoveDirTree(file);
        FAIL() << "RemoveDirTree should fail";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Cannot removedir " + file + "/");
    }
    // 3 * (3 + 1) = 12, where DeleteTree alone made 3 pauses.
    EXPECT_EQ(slept.size(), 12); // three attempts of three tries and one pause each
    EXPECT_TRUE(QFileInfo::exists(file));
}
