// The zip extraction helper: bare names, and hostile entries refused before
// anything is written.
#include "../server/zipfixture.h"

#include "errorof.h"
#include "testsupport.h"
#include "ziparchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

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
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString zip = dir.filePath("a.zip");
        testsupport::writeFile(zip, zipfixture::makeZip(c.entries));
        const QString out = dir.filePath("out");
        const QString error = errorOf([&] { ExtractZipArchive(zip, out); });
        EXPECT_TRUE(error.startsWith(c.error)) << c.what << ": " << error.toStdString();
        EXPECT_FALSE(QDir(out).exists()) << c.what;
    }
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("bad.zip"), "not an archive");
    EXPECT_TRUE(errorOf([&] { ExtractZipArchive(dir.filePath("bad.zip"), dir.filePath("out")); })
                    .startsWith("Cannot open archive"));
}

} // namespace
