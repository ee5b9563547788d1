/*
 * Builds files that end in a data trailer and checks what ZDecompressString and
 * zDecompressStringSized make of them. A Trailer holds the blocks, bytes() joins them with their
 * lengths, and setupFile puts the result behind a small program. The fixture's read() writes that
 * file into a temporary folder, calls the library and keeps the text in a member buffer. The tests
 * then look at the return value (0 or -1), the text, the failure text and the files left in the
 * folder.
 */
#include "../server/zipfixture.h"
#include "helpertest.h"
#include "testpe.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zlib.h>

using helpertest::ansi;
using helpertest::lastError;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

QByteArray zlibOf(const QByteArray &bytes, int level = Z_BEST_COMPRESSION)
{
    // compressBound gives the most room the data can need, so compress2 cannot run out of space. n
    // goes in as that capacity and comes back as the bytes written, which is why the array is cut
    // afterwards. Level 0 stores without compressing, which lets a test reach an exact block size.
    uLongf n = compressBound(uLong(bytes.size()));
    QByteArray out(int(n), 0);
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(bytes.constData()),
              uLong(bytes.size()), level);
    out.resize(int(n));
    return out;
}

QByteArray le(quint32 v, int bytes)
{
    // Lowest byte first: le(300, 2) gives 2C 01. Bytes beyond the width are dropped, so a two-byte
    // length can say at most 65535. The width must not pass 4, since shifting a 32-bit value by 32
    // is undefined.
    QByteArray b(bytes, 0);
    for (int i = 0; i < bytes; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// The blocks of a trailer as stored, lengths after each.
struct Trailer
{
    QByteArray text; // zlib
    QByteArray firstSkipped;
    QByteArray file;
    QByteArray secondSkipped;
    QByteArray archive; // zlib of a zip

    QByteArray bytes() const
    {
        // Each length stands behind its block, so a reader has to start at the end: the last four
        // bytes give the archive's size, and stepping back over the archive leads to the next
        // length. Changing an order or a width here shifts every block that lies before it.
        return text + le(quint32(text.size()), 2) + firstSkipped + le(quint32(firstSkipped.size()), 2) + file +
               le(quint32(file.size()), 4) + secondSkipped + le(quint32(secondSkipped.size()), 2) + archive +
               le(quint32(archive.size()), 4);
    }
};

// ok_idle.png lies in a subfolder here but is expected directly in RES, so this entry shows that
// unpacking drops the folders.
const QByteArray resources = zipfixture::makeZip({{"style1.style", "colour=blue"},
                                                  {"buttons/", {}},
                                                  {"buttons/ok_idle.png", "PNG-OK"},
                                                  {"logo.png", QByteArray(3000, 'L')}});

// A program the tests build, with the trailer appended.
QByteArray setupFile(const Trailer &t)
{
    testpe::Spec spec;
    spec.resources = {{14, "MAINICON", 0, 1033, QByteArray(6, 0)}};
    return testpe::build(spec) + t.bytes();
}

class HelperTrailer : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    int read(const QByteArray &file, const QString &block, const QString &archive)
    {
        writeFile(path("setup.exe"), file);
        // The fill makes sure that an expected empty text comes from a zero the call wrote, not
        // from what the buffer held before.
        std::memset(text, 'x', sizeof text);
        // An unwanted block goes over as an empty string, an unwanted archive as a null pointer.
        // The temporary ANSI arrays live until the end of the full expression, so their pointers
        // hold during the call.
        return ZDecompressString(ansi(path("setup.exe")).constData(), text,
                                 block.isEmpty() ? "" : ansi(block).constData(),
                                 archive.isEmpty() ? nullptr : ansi(archive).constData());
    }
    std::string folder(const QString &name) const { return helpertest::filesIn(path(name)); }

    QTemporaryDir dir;
    char text[HELPER_TEXT_MAX + 1];
};

} // namespace

TEST_F(HelperTrailer, ReadsTextFileAndArchive)
{
    // 0xF3 and 0x80 as they stand here are not valid UTF-8, so a conversion on the way would
    // change the bytes.
    const QByteArray ansiText = "Hola, m\xF3n \x80 10";
    QDir().mkpath(path("x"));
    writeFile(path("x/res.zip"), "an older archive");
    writeFile(path("x/block.bin"), "an older block");
    const Trailer t{zlibOf(ansiText), QByteArray(17, '\xFF'), "the stored file\0with a NUL", QByteArray(300, 'E'),
                    zlibOf(resources)};
    ASSERT_EQ(read(setupFile(t), path("x/block.bin"), path("x/res.zip")), 0) << lastError().toStdString();
    EXPECT_EQ(QByteArray(text), ansiText) << "the text stays in the ANSI code page";
    EXPECT_EQ(readFile(path("x/block.bin")), t.file);
    // RES comes first because the sort by name puts capitals before small letters.
    EXPECT_EQ(folder("x"), "RES,block.bin") << "the archive is not left behind";
    EXPECT_EQ(folder("x/RES"), "logo.png,ok_idle.png,style1.style");
    EXPECT_EQ(readFile(path("x/RES/style1.style")), "colour=blue");
    EXPECT_EQ(readFile(path("x/RES/logo.png")), QByteArray(3000, 'L'));
}

// The lengths of the skipped blocks move the reading positions only.
TEST_F(HelperTrailer, BlocksOfEverySize)
{
    // At level 0 zlib adds 11 bytes: 2 of header, 5 for the stored block and 4 of checksum. 4086 +
    // 11 = 4097, the longest text block that is accepted.
    const QByteArray longText(4086, 'T');
    const QByteArray stored = zlibOf(longText, 0);
    ASSERT_EQ(stored.size(), 4097);
    const struct
    {
        const char *what;
        Trailer trailer;
        QByteArray text;
    } cases[] = {
        {"C = 0", {{}, "ab", "F", "cd", zlibOf(resources)}, ""},
        {"empty skipped blocks", {zlibOf("t"), {}, "F", {}, zlibOf(resources)}, "t"},
        {"skipped blocks of any bytes", {zlibOf("t"), QByteArray(65535, '\0'), {}, QByteArray(1, '\x01'), zlibOf(resources)}, "t"},
        {"a text block of 4097 bytes", {stored, "x", "F", "y", zlibOf(resources)}, longText},
        {"a text of 65,535 bytes", {zlibOf(QByteArray(65535, 'z')), {}, "F", {}, zlibOf(resources)}, QByteArray(65535, 'z')},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(read(setupFile(c.trailer), path("block.bin"), {}), 0) << c.what << ": " << lastError().toStdString();
        EXPECT_EQ(QByteArray(text), c.text) << c.what;
        EXPECT_EQ(readFile(path("block.bin")), c.trailer.file) << c.what;
    }
    EXPECT_EQ(folder(""), "block.bin,setup.exe") << "no archive path: nothing unpacked";
}

// Lengths are checked against the file before anything is read or written.
TEST_F(HelperTrailer, DamagedTrailersFailCleanly)
{
    const QString damaged = "The data trailer of \"" + path("setup.exe") + "\" is damaged: ";
    const Trailer good{zlibOf("t"), {}, "F", {}, zlibOf(resources)};
    Trailer longText = good;
    // 4098 + 11 = 4109 bytes, cut to 4098: one over the limit and also incomplete as zlib data.
    // The expected message names the size, so that check has to come before inflating.
    longText.text = zlibOf(QByteArray(4098, 'x'), 0).left(4098);
    // The good entry comes first, so that unpacking entry by entry would leave fine.txt behind.
    QByteArray zipTraversal = zlibOf(zipfixture::makeZip({{"fine.txt", "ok"}, {"../evil.txt", "x"}}));
    QByteArray zipAbsolute = zlibOf(zipfixture::makeZip({{"/tmp/evil.txt", "x"}}));
    // The entry's name is harmless; it has to be refused for being a link.
    QByteArray zipLink = zlibOf(zipfixture::makeZip({{"fine.txt", "ok"}, {"link", "/etc/passwd", true}}));
    // In the second case 3 bytes remain where 1000 are claimed. 0xFFFFFFF0 would be -16 as a
    // signed 32-bit number and pass a signed comparison. The case without an archive path shows
    // that the archive is inflated and checked even when nobody asks for it.
    const struct
    {
        const char *what;
        QByteArray file;
        QString archive;
        QString error;
    } cases[] = {
        {"a text block over 4097 bytes", setupFile(longText), "res.zip",
         damaged + "the text block holds 4098 bytes (at most 4097)"},
        {"an archive longer than the file", QByteArray("abc") + le(1000, 4), "res.zip",
         damaged + "the archive block (1000 bytes) reaches before the start of the file"},
        {"a file block longer than the file", zlibOf("t") + le(9, 2) + le(0, 2) + le(0xFFFFFFF0u, 4) + le(0, 2) + le(0, 4),
         "res.zip", damaged + "the file block (4294967280 bytes) reaches before the start of the file"},
        {"too short for a length", "ab", "res.zip",
         damaged + "the length of the archive block (4 bytes) reaches before the start of the file"},
        {"bad zlib and no archive path", setupFile({zlibOf("t"), {}, "F", {}, "garbage!"}), "",
         "zlib: the archive block does not inflate (incorrect header check)"},
        {"cut zlib", setupFile({zlibOf("t"), {}, "F", {}, zlibOf(resources).left(20)}), "res.zip",
         "zlib: the archive block does not inflate (the data end too soon)"},
        {"bad zlib text", setupFile({"nonsense", {}, "F", {}, zlibOf(resources)}), "res.zip",
         "zlib: the text block does not inflate (incorrect header check)"},
        {"an archive that is no zip", setupFile({zlibOf("t"), {}, "F", {}, zlibOf("not a zip")}), "res.zip",
         "Cannot open the archive: Not a zip archive"},
        {"an entry with ..", setupFile({zlibOf("t"), {}, "F", {}, zipTraversal}), "res.zip",
         "Unsafe entry \"../evil.txt\" in the archive"},
        {"an absolute entry", setupFile({zlibOf("t"), {}, "F", {}, zipAbsolute}), "res.zip",
         "Unsafe entry \"/tmp/evil.txt\" in the archive"},
        {"a link", setupFile({zlibOf("t"), {}, "F", {}, zipLink}), "res.zip", "Unsafe entry \"link\" in the archive"},
        {"a text beyond 65,535 bytes", setupFile({zlibOf(QByteArray(65536, 'z')), {}, "F", {}, zlibOf(resources)}), "",
         "zlib: the text block inflates to more than 65535 bytes"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(read(c.file, {}, c.archive.isEmpty() ? QString() : path(c.archive)), -1) << c.what;
        EXPECT_EQ(lastError(), c.error) << c.what;
        // The text is emptied even where its own block was sound and only the archive failed.
        EXPECT_STREQ(text, "") << c.what;
        EXPECT_EQ(folder(""), "setup.exe") << c.what << ": nothing written";
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/../evil.txt"));
    EXPECT_EQ(read("x", {}, {}), -1);
    EXPECT_EQ(ZDecompressString(ansi(path("missing.exe")).constData(), text, nullptr, nullptr), -1);
    EXPECT_EQ(lastError(), "Cannot open file \"" + path("missing.exe") + "\": No such file or directory");
}

TEST_F(HelperTrailer, TheSizedCallTakesItsBuffersSize)
{
    const QByteArray file = setupFile({zlibOf(QByteArray(70000, 'z')), {}, "F", {}, zlibOf(resources)});
    writeFile(path("setup.exe"), file);
    const QByteArray source = ansi(path("setup.exe"));
    // 70,000 characters and the terminator fill this exactly. With a size of 70000 below, only
    // 69,999 are left for the text, and the call fails.
    std::vector<char> big(70001, 'x');
    ASSERT_EQ(zDecompressStringSized(source.constData(), big.data(), int(big.size()), nullptr, nullptr), 0)
        << lastError().toStdString();
    EXPECT_EQ(QByteArray(big.data()), QByteArray(70000, 'z'));
    EXPECT_EQ(zDecompressStringSized(source.constData(), big.data(), 70000, nullptr, nullptr), -1);
    EXPECT_EQ(big[0], '\0');
    EXPECT_EQ(lastError(), "zlib: the text block inflates to more than 69999 bytes");
    // The same large buffer does not help here: this call is not told its size and keeps to its
    // fixed limit, which 70,000 bytes exceed.
    EXPECT_EQ(ZDecompressString(source.constData(), big.data(), nullptr, nullptr), -1);
    EXPECT_EQ(zDecompressStringSized(source.constData(), nullptr, 10, nullptr, nullptr), -1);
    EXPECT_EQ(lastError(), "No text buffer was given");
}
