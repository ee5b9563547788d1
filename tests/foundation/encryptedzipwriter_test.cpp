// The writer of stored, password-encrypted archives: what it writes is read
// back by libzip (our extractor) and by the zip tools, only with the right
// password, and a failed or cancelled archive leaves nothing behind.
#include "encryptedzipwriter.h"

#include "exceptions.h"
#include "testsupport.h"
#include "ziparchive.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

#include <zip.h>

namespace encryptedzipwritertest {

QByteArray randomBytes(qint64 n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32 *>(b.data()), n / 4);
    for (qint64 i = n / 4 * 4; i < n; ++i)
        b[i] = char(gen.bounded(256));
    return b;
}

QString runTool(const QString &program, const QStringList &args, int *code)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(-1);
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

struct File
{
    QString name;
    QByteArray bytes;
};

const QByteArray password = "Álbum_K7Q2M9X4B1R8T5W3N6pZ";

TEST(EncryptedZipWriter, EntriesComeBackWithTheRightPasswordOnly)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    QDir().mkpath(source);
    // An empty file, a UTF-8 name, a photo-sized file, one of several MB
    // written in one piece and one that crosses the writer's buffers at an
    // odd offset (the keystream must run on across them); then photos of
    // many sizes, from a few bytes up, encrypted side by side and ending
    // apart from each other.
    QList<File> files{{"empty.txt", {}},
                      {"Fotó ñ.jpg", randomBytes(300 * 1024 + 7, 1)},
                      {"five.bin", randomBytes(5 * 1024 * 1024 + 3, 2)},
                      {"large.bin", randomBytes(19 * 1024 * 1024 + 12345, 3)}};
    for (int i = 0; i < 21; ++i)
        files.append(File{QString("photo%1.jpg").arg(i), randomBytes(i < 5 ? i + 1 : 40000 + 9973 * (i % 7) + i, 10 + i)});
    files.append(File{"0123456789ABCDEF0123456789ABCDEF.xml", "<doc/>"});
    const QDateTime stamp(QDate(2021, 6, 15), QTime(10, 20, 30));
    for (const File &f : files) {
        testsupport::writeFile(source + "/" + f.name, f.bytes);
        QFile file(source + "/" + f.name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    const QString target = dir.filePath("out.bvz");
    testsupport::writeFile(target, "an older archive");
    QList<qint64> reported;
    {
        EncryptedZipWriter writer(target, password, [&reported](qint64 done) {
            reported << done;
            return false;
        });
        for (const File &f : files)
            writer.addFile(source + "/" + f.name, f.name);
        EXPECT_EQ(testsupport::readFile(target), "an older archive") << "replaced only on commit";
        writer.commit();
    }
    // The small files before the large one are written first, then the
    // large one buffer by buffer, then the rest.
    qint64 before = 0, total = 0;
    for (int i = 0; i < files.size(); ++i)
        (i < 3 ? before : total) += files[i].bytes.size();
    total += before;
    ASSERT_GE(reported.size(), 5);
    EXPECT_EQ(reported.mid(0, 4), (QList<qint64>{before, before + (8 << 20), before + (16 << 20),
                                                 before + files[3].bytes.size()}));
    EXPECT_EQ(reported.last(), total);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.bvz"});

    // libzip sees every entry stored, encrypted, with its size and time.
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(target).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(z, nullptr) << error;
    ASSERT_EQ(zip_get_num_entries(z, 0), files.size());
    for (int i = 0; i < files.size(); ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(z, zip_uint64_t(i), 0, &st), 0);
        EXPECT_EQ(QString::fromUtf8(st.name), files[i].name);
        EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
        EXPECT_EQ(st.encryption_method, ZIP_EM_TRAD_PKWARE);
        EXPECT_EQ(qint64(st.size), files[i].bytes.size());
        EXPECT_EQ(qint64(st.comp_size), files[i].bytes.size() + 12);
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(st.mtime), stamp);
    }
    zip_discard(z);

    // Our extractor: the right password gives the bytes, a wrong one nothing.
    const QString wrong = dir.filePath("wrong");
    EXPECT_THROW(ExtractZipArchive(target, wrong, "wrong password"), Exception);
    EXPECT_FALSE(QFileInfo::exists(wrong));
    const QString right = dir.filePath("right");
    const QStringList written = ExtractZipArchive(target, right, QString::fromUtf8(password));
    ASSERT_EQ(written.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(written[i], right + "/" + files[i].name);
        EXPECT_TRUE(testsupport::readFile(written[i]) == files[i].bytes) << files[i].name.toStdString();
    }

    // The zip tools agree.
    int code = -1;
    const QString info = runTool("zipinfo", {"-v", target}, &code);
    EXPECT_EQ(code, 0) << info.toStdString();
    EXPECT_EQ(info.count("none (stored)"), files.size());
    EXPECT_EQ(info.count("file security status:                           encrypted"), files.size());
    const QString unzipped = dir.filePath("unzipped");
    runTool("unzip", {"-q", "-P", "wrong", target, "-d", dir.filePath("w")}, &code);
    EXPECT_NE(code, 0);
    const QString out = runTool("unzip", {"-q", "-P", QString::fromUtf8(password), target, "-d", unzipped}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    for (const File &f : files)
        EXPECT_TRUE(testsupport::readFile(unzipped + "/" + f.name) == f.bytes) << f.name.toStdString();
}

TEST(EncryptedZipWriter, AFailedOrCancelledArchiveLeavesNothingBehind)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("a.jpg"), randomBytes(100000, 4));
    QFile::link(dir.filePath("gone.jpg"), dir.filePath("dangling.jpg"));
    struct Case
    {
        const char *what;
        QString file;
        bool cancel;
        QString message;
    };
    for (const Case &c : {Case{"unreadable file", dir.filePath("dangling.jpg"), false, "Cannot read \""},
                          Case{"cancelled", dir.filePath("a.jpg"), true, "Cannot write archive \""}}) {
        SCOPED_TRACE(c.what);
        const QString target = dir.filePath("out.bvz");
        testsupport::writeFile(target, "kept");
        QString message;
        try {
            EncryptedZipWriter writer(target, password, [&](qint64) { return c.cancel; });
            writer.addFile(dir.filePath("a.jpg"), "a.jpg");
            writer.addFile(c.file, "b.jpg");
            writer.commit();
        } catch (const Exception &e) {
            message = e.message();
        }
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_FALSE(message.contains(QString::fromUtf8(password)));
        EXPECT_EQ(testsupport::readFile(target), "kept");
        EXPECT_TRUE(QDir(dir.path()).entryList({"out.bvz.*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
    // A folder that does not exist cannot take the archive.
    EXPECT_THROW(EncryptedZipWriter(dir.filePath("missing/out.bvz"), password), EFileError);
}

} // namespace encryptedzipwritertest
