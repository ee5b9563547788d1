/*
 * Runs ChangeIconExe on programs built in memory and reads the result back in two ways: with
 * wrestool and objdump, and with readPeImage and readResourceTree. programSpec and testpe::build
 * make the program, threeImageIcon the icon file; change() hands both over as paths in a temporary
 * folder and gives 1 for success or 0 for failure, with the reason in lastError(). Where a change
 * is refused, the program is compared with its former bytes. The last test also calls the
 * functions that build and replace the resource section directly.
 */
#include "helpertest.h"
#include "peimage.h"
#include "signedpe.h"
#include "testpe.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using helpertest::ansi;
using helpertest::lastError;
using helpertest::runTool;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

constexpr quint16 RtIcon = 3, RtGroupIcon = 14, RtRcData = 10, RtManifest = 24;
// The program's main icon is Spanish and the replacement is written in English, so an old entry
// left in place would show up in a listing by language.
constexpr quint16 Spanish = 3082, English = 1033;

// A pattern in which moved or mixed-up data shows. i * 131 alone would repeat every 256 bytes;
// adding i >> 8 makes each such stretch differ from the one before, so a shift by a whole 256
// bytes is noticed too. With seed 7, byte 0 is 119 and byte 256 is 120. The pattern repeats after
// 65,536 bytes.
QByteArray bytesOf(int n, int seed)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
    return b;
}

// An icon group naming the given images.
QByteArray groupOf(const QList<quint16> &ids)
{
    // A group has a 6-byte header and 14 bytes for each image. It ends each entry with the image's
    // two-byte resource number, where an icon file has a four-byte offset and so needs 16 bytes.
    // The number of the second image lies at 6 + 14 + 12 = 32.
    QByteArray g(6 + 14 * int(ids.size()), 0);
    testpe::put16(g, 2, 1);
    testpe::put16(g, 4, quint16(ids.size()));
    for (int i = 0; i < ids.size(); ++i) {
        g[6 + 14 * i] = 32;
        g[7 + 14 * i] = 32;
        testpe::put16(g, 6 + 14 * i + 4, 1);
        testpe::put16(g, 6 + 14 * i + 6, 32);
        testpe::put32(g, 6 + 14 * i + 8, 100);
        testpe::put16(g, 6 + 14 * i + 12, ids[i]);
    }
    return g;
}

// A program with a main icon of images 7 and 8 (Spanish) and other
// resources: a second icon group with image 9, data and a manifest.
testpe::Spec programSpec(bool plus, bool relocations, bool withMainIcon = true)
{
    testpe::Spec spec;
    spec.plus = plus;
    spec.relocations = relocations;
    spec.resources = {
        {RtIcon, {}, 7, Spanish, bytesOf(100, 7)},
        {RtIcon, {}, 8, Spanish, bytesOf(100, 8)},
        {RtIcon, {}, 9, English, bytesOf(60, 9)},
        {RtRcData, "CONFIG", 0, English, "store=demo\n"},
        {RtGroupIcon, "SMALLICON", 0, English, groupOf({9})},
        {RtManifest, {}, 1, English, "<assembly/>"},
    };
    // Index 4 puts the main icon right before SMALLICON and leaves the images at 0 to 2.
    // ReplacesTheMainIcon relies on that when it takes image 9 from resources[2].
    if (withMainIcon)
        spec.resources.insert(4, {RtGroupIcon, "MAINICON", 0, Spanish, groupOf({7, 8})});
    return spec;
}

QByteArray threeImageIcon(int imageBytes)
{
    // Each image has its own size and seed, so swapped images or sizes cannot go unnoticed: 200
    // gives images of 200, 240 and 280 bytes.
    return testpe::iconFile({{16, 16, 32, bytesOf(imageBytes, 1)},
                             {32, 32, 32, bytesOf(imageBytes + 40, 2)},
                             {48, 48, 32, bytesOf(imageBytes + 80, 3)}});
}

// "--type=14 --name=MAINICON --language=1033" for every resource, one a line.
std::string wrestoolList(const QString &file)
{
    const helpertest::ToolRun r = runTool("wrestool", {"-l", file});
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList list;
    // Only the first three fields are kept: whatever wrestool prints behind them would change with
    // the layout. Quotes around names are removed below.
    static const QRegularExpression line("^(--type=\\S+ --name=\\S+ --language=\\S+)");
    for (const QByteArray &l : r.out.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(l));
        if (m.hasMatch())
            list.append(m.captured(1).remove('\''));
    }
    // Sorted as text, so type 10 comes before type 3; the expected lists have to follow that
    // order.
    list.sort();
    return list.join('\n').toStdString();
}

// The resource's bytes as our reader finds them.
QByteArray resourceData(const QByteArray &file, quint16 type, const ResourceKey &name, quint16 language)
{
    const PeImage image = readPeImage(reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()));
    ResourceTree tree = readResourceTree(image);
    const ResourceEntry *e = tree.find(ResourceKey::number(type), name);
    if (!e)
        return {};
    // A resource that is missing in this language gives an empty array, the same as one without
    // data. Callers therefore compare with contents that are not empty.
    for (const ResourceLeaf &l : e->languages)
        if (l.language.matches(ResourceKey::number(language)))
            return QByteArray(reinterpret_cast<const char *>(l.data), qsizetype(l.size));
    return {};
}

class HelperIcon : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    int change(const QString &exe, const QString &icon)
    {
        // The converted paths are temporaries that live until the call has returned, so the
        // library gets valid pointers.
        return ChangeIconExe(ansi(exe).constData(), ansi(icon).constData());
    }

    QTemporaryDir dir;
};

} // namespace

// The checks of the icon file come before the executable is touched.
TEST_F(HelperIcon, IconFileValidation)
{
    const QByteArray program = testpe::build(programSpec(false, false));
    const QString invalid = "Resource update error: [] Icon file is invalid";
    // The header takes 6 bytes and the one entry 16, so the image is 22 bytes short of 1 MB and
    // the whole file is exactly 0x100000 bytes, the largest size accepted.
    QByteArray limit = testpe::iconFile({{48, 48, 32, QByteArray(0x100000 - 22, 'i')}});
    QByteArray tooMany = testpe::iconFile({{16, 16, 32, "abcd"}});
    // The file now claims three entries, which need 6 + 3 * 16 = 54 bytes, but it holds only 26.
    testpe::put16(tooMany, 4, 3);
    QByteArray pastEnd = testpe::iconFile({{16, 16, 32, "abcd"}});
    // The image starts at offset 22 and has 4 bytes; a size of 5 ends at 27, one past the end of
    // the file.
    testpe::put32(pastEnd, 6 + 8, 5);
    QByteArray overflow = testpe::iconFile({{16, 16, 32, "abcd"}});
    testpe::put32(overflow, 6 + 8, 0x20);
    // 0xFFFFFFF0 + 0x20 is 0x100000010. In 32 bits that wraps to 16, which lies inside the 26-byte
    // file, so the end has to be computed in a wider type or compared without adding.
    testpe::put32(overflow, 6 + 12, 0xFFFFFFF0u);
    // The case with zero images must stay last: the check after the loop reads the program it
    // leaves behind.
    const struct
    {
        const char *what;
        QByteArray icon;
        QString error; // empty: accepted
    } cases[] = {
        {"exactly 1,048,576 bytes", limit, ""},
        {"one byte more", limit + "x", "Resource update error: [IUPDATE] Icon file is too large"},
        {"5 bytes", "\0\0\1\0\0", invalid},
        {"an executable", "MZ" + QByteArray(100, 0), invalid},
        {"more entries than fit", tooMany, invalid},
        {"an entry past the end", pastEnd, invalid},
        {"an entry overflowing 32 bits", overflow, invalid},
        {"zero images", testpe::iconFile({}), ""},
    };
    ASSERT_EQ(limit.size(), 0x100000);
    for (const auto &c : cases) {
        // Each case starts from a fresh program, since an accepted icon changes it.
        writeFile(path("app.exe"), program);
        writeFile(path("icon.ico"), c.icon);
        const int result = change(path("app.exe"), path("icon.ico"));
        if (c.error.isEmpty()) {
            EXPECT_EQ(result, 1) << c.what << ": " << lastError().toStdString();
            continue;
        }
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(lastError(), c.error) << c.what;
        EXPECT_EQ(readFile(path("app.exe")), program) << c.what;
    }
    // The last one: a group that names no image.
    const QByteArray group = resourceData(readFile(path("app.exe")), RtGroupIcon, ResourceKey::text("MAINICON"), English);
    // An icon group's header alone: reserved 0, type 1, count 0. The explicit length is needed
    // because the bytes begin with a NUL.
    EXPECT_EQ(group, QByteArray("\0\0\1\0\0\0", 6));
}

// Images 7 and 8 of "MAINICON" give way to images 1, 2 and 3 in English;
// every other resource stays; the tools of the trade read the result.
TEST_F(HelperIcon, ReplacesTheMainIcon)
{
    // The layouts vary what makes rewriting hard: the header format, a section behind the
    // resources that may have to move, growth, and bytes after the last section. In the final one
    // the code begins at 0x400 and takes 0x1FFA00 bytes, so the resources start at 0x1FFE00, 512
    // bytes before the 2 MB edge.
    const struct
    {
        const char *what;
        bool plus;
        bool relocations;
        int imageBytes; // large images need more room than the section had
        int codeBytes = 0x200;
        QByteArray overlay = {};
    } layouts[] = {
        {"PE32, resources last", false, false, 200},
        {"PE32+, resources last", true, false, 200},
        {"PE32, relocations after the resources", false, true, 200},
        {"PE32+, relocations after the resources, which must move", true, true, 300000},
        {"PE32, resources last, growing", false, false, 300000},
        // The new program goes out through a buffer of 1 MB: every part of
        // it lands across one of the buffer's edges somewhere.
        {"PE32+, 3 MB of code, relocations and bytes after the sections", true, true, 300000, 0x300000 + 0x1234,
         bytesOf(0x12345, 5)},
        {"PE32, 2 MB of code and bytes after the sections", false, false, 100000, 0x200000 - 0x600,
         bytesOf(0x100001, 6)},
    };
    for (const auto &l : layouts) {
        SCOPED_TRACE(l.what);
        testpe::Spec spec = programSpec(l.plus, l.relocations);
        spec.codeBytes = l.codeBytes;
        spec.overlay = l.overlay;
        const QByteArray before = testpe::build(spec);
        const QByteArray icon = threeImageIcon(l.imageBytes);
        writeFile(path("app.exe"), before);
        writeFile(path("icon.ico"), icon);
        ASSERT_EQ(change(path("app.exe"), path("icon.ico")), 1) << lastError().toStdString();
        const QByteArray after = readFile(path("app.exe"));

        // Images 7 and 8 are gone and the new ones have taken 1 to 3. Image 9 keeps its number
        // because SMALLICON refers to it.
        EXPECT_EQ(wrestoolList(path("app.exe")), "--type=10 --name=CONFIG --language=1033\n"
                                                 "--type=14 --name=MAINICON --language=1033\n"
                                                 "--type=14 --name=SMALLICON --language=1033\n"
                                                 "--type=24 --name=1 --language=1033\n"
                                                 "--type=3 --name=1 --language=1033\n"
                                                 "--type=3 --name=2 --language=1033\n"
                                                 "--type=3 --name=3 --language=1033\n"
                                                 "--type=3 --name=9 --language=1033");
        QFile::remove(path("out.ico")); // wrestool writes over a file without shortening it
        const helpertest::ToolRun extracted =
            runTool("wrestool", {"-x", "--type=14", "--name=MAINICON", "-o", path("out.ico"), path("app.exe")});
        EXPECT_EQ(extracted.exitCode, 0) << extracted.err.toStdString();
        // wrestool pads what it writes with zeros (16 bytes an image).
        const QByteArray out = readFile(path("out.ico"));
        // A plain comparison in EXPECT_TRUE, since EXPECT_EQ would print both arrays on failure,
        // and these can be close to a megabyte.
        EXPECT_TRUE(out.left(icon.size()) == icon) << "the icon comes out as it went in";
        EXPECT_EQ(out.mid(icon.size()), QByteArray(out.size() - icon.size(), '\0'));
        EXPECT_LE(out.size(), icon.size() + 16 * 3);
        QFile::remove(path("out.ico"));

        // The other resources, byte for byte.
        EXPECT_EQ(resourceData(after, RtIcon, ResourceKey::number(9), English), spec.resources[2].data);
        EXPECT_EQ(resourceData(after, RtRcData, ResourceKey::text("CONFIG"), English), "store=demo\n");
        EXPECT_EQ(resourceData(after, RtGroupIcon, ResourceKey::text("SMALLICON"), English), groupOf({9}));
        EXPECT_EQ(resourceData(after, RtManifest, ResourceKey::number(1), English), "<assembly/>");
        // In the file a section is rounded up to 0x200 bytes: 0x301234 bytes of code take
        // 0x301400. The comparison starts at 0x400, behind the headers, which do change.
        const qsizetype codeRaw = testpe::alignTo(l.codeBytes, 0x200);
        EXPECT_TRUE(after.mid(0x400, codeRaw) == before.mid(0x400, codeRaw)) << "the code stays where it was";
        EXPECT_TRUE(after.endsWith(l.overlay)) << "the bytes after the sections stay last";

        const helpertest::ToolRun dump = runTool("objdump", {"-p", path("app.exe")});
        EXPECT_EQ(dump.exitCode, 0) << dump.err.toStdString();
        EXPECT_TRUE(dump.err.isEmpty()) << dump.err.toStdString();
        // The checksum lies 64 bytes into the optional header in both PE32 and PE32+, so one
        // offset serves all layouts.
        const quint32 checksum = testpe::le32(after, testpe::optionalHeaderAt(after) + 64);
        EXPECT_EQ(checksum, testpe::checksumOf(after));
        EXPECT_TRUE(dump.out.contains(QByteArray("CheckSum\t\t") + QByteArray::number(checksum, 16).rightJustified(8, '0')))
            << "objdump reads the same checksum";
        if (l.relocations) {
            // The relocation block is where its directory says.
            const PeImage image =
                readPeImage(reinterpret_cast<const uint8_t *>(after.constData()), size_t(after.size()));
            size_t at = 0;
            // The block is looked up through the directory and not at a fixed place, because
            // growing resources can push its section to another address. Twelve bytes are an
            // 8-byte block header and two entries of two bytes.
            ASSERT_TRUE(image.rvaToFile(image.directoryRva(PeRelocationDirectory), 12, at));
            EXPECT_EQ(testpe::le32(after, qsizetype(at)), 0x1000u);
            EXPECT_EQ(testpe::le32(after, qsizetype(at) + 4), 12u);
            EXPECT_TRUE(dump.out.contains("Virtual Address: 00001000 Chunk size 12"));
        }
    }
}

// The old file is replaced as a whole, with its permissions: a second name
// for it still shows the old program.
TEST_F(HelperIcon, WritesAsideAndRenames)
{
    const QByteArray before = testpe::build(programSpec(false, true));
    writeFile(path("app.exe"), before);
    ::chmod(QFile::encodeName(path("app.exe")).constData(), 0751);
    // A hard link gives the same file a second name. Writing into app.exe in place would change
    // old.exe too; renaming a new file over app.exe leaves old.exe with the old contents.
    ASSERT_EQ(::link(QFile::encodeName(path("app.exe")).constData(), QFile::encodeName(path("old.exe")).constData()), 0);
    writeFile(path("icon.ico"), threeImageIcon(50));
    ASSERT_EQ(change(path("app.exe"), path("icon.ico")), 1) << lastError().toStdString();
    EXPECT_EQ(readFile(path("old.exe")), before);
    EXPECT_NE(readFile(path("app.exe")), before);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path("app.exe")).constData(), &st), 0);
    // The mask removes the file type and leaves the permission bits. 0751 is unusual enough that a
    // new file's default mode would not match it by chance.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    // The listing also shows that the file written aside is not left in the folder.
    EXPECT_EQ(helpertest::filesIn(dir.path()), "app.exe,icon.ico,old.exe");
}

// A signature over the old bytes would no longer hold: the certificate
// table goes and the checksum is computed anew.
TEST_F(HelperIcon, DropsTheCertificateTableItWouldInvalidate)
{
    testsupport::PeSigningKit kit(dir.path());
    ASSERT_TRUE(kit.makeCa());
    kit.makeSigner("velmora", "Velmora, S.L.");
    const QByteArray program = testpe::build(programSpec(false, false));
    writeFile(path("unsigned.exe"), program);
    testsupport::runSigningTool("osslsigncode", {"sign", "-certs", kit.path("velmora.crt"), "-key",
                                                 kit.path("velmora.key"), "-h", "sha256", "-in",
                                                 path("unsigned.exe"), "-out", path("program.exe")});
    const QByteArray signedProgram = readFile(path("program.exe"));
    // Each directory entry is 8 bytes, an address and a size; the certificate table is entry 4.
    // Its address is an offset in the file, not a memory address as in the other entries, so it
    // can be used below to cut out the old table.
    const int certDirectory = testpe::directoriesAt(signedProgram) + 8 * 4;
    ASSERT_NE(testpe::le32(signedProgram, certDirectory + 4), 0u);
    EnvironmentGuard trust("SSL_CERT_FILE", ansi(kit.caFile()));
    // The signed program has to pass first; otherwise the 0 after the change would prove nothing.
    ASSERT_EQ(IsCompanySigningCertificate(ansi(path("program.exe")).constData(), "Velmora, S.L."), 1);

    writeFile(path("icon.ico"), threeImageIcon(50));
    ASSERT_EQ(change(path("program.exe"), path("icon.ico")), 1) << lastError().toStdString();
    const QByteArray after = readFile(path("program.exe"));
    EXPECT_EQ(testpe::le32(after, certDirectory), 0u);
    EXPECT_EQ(testpe::le32(after, certDirectory + 4), 0u);
    // The three small images have 50 + 90 + 130 = 270 bytes, so 400 leaves them some room, while a
    // kept certificate table would add its full size to that of the grown program.
    EXPECT_LT(after.size(), signedProgram.size() + 400) << "no table is left at the end";
    // Looks for 64 bytes of the old signature anywhere in the file, so that a table merely cut
    // loose from its directory is found as well. The 8 skipped bytes are the table entry's own
    // header.
    EXPECT_FALSE(after.contains(signedProgram.mid(int(testpe::le32(signedProgram, certDirectory)) + 8, 64)));
    EXPECT_EQ(testpe::le32(after, testpe::optionalHeaderAt(after) + 64), testpe::checksumOf(after));
    EXPECT_EQ(IsCompanySigningCertificate(ansi(path("program.exe")).constData(), "Velmora, S.L."), 0);
    EXPECT_EQ(runTool("objdump", {"-p", path("program.exe")}).exitCode, 0);
}

// A file that is not what the replacement needs fails with the reason and
// stays byte for byte as it was.
TEST_F(HelperIcon, DamagedOrUnsuitableProgramsStayAsTheyWere)
{
    const QByteArray good = testpe::build(programSpec(false, true));
    const int opt = testpe::optionalHeaderAt(good);
    // 224 is the size of a PE32 optional header: 96 bytes and 16 directories of 8. The section
    // table follows it with 40 bytes a section, and the resources are the second one. These
    // offsets hold only for a program built without plus.
    const int sections = opt + 224;
    const int rsrcHeader = sections + 40;
    const quint32 rsrcRaw = testpe::le32(good, rsrcHeader + 20);
    const QString prefix = "Resource update error: ";

    QByteArray pastEnd = good;
    // Offset 16 of a section header is its size in the file and offset 20 its position; a size of
    // 1 MB goes far past the end.
    testpe::put32(pastEnd, rsrcHeader + 16, 0x100000);
    QByteArray loop = good;
    // The first type's directory points back at the root.
    testpe::put32(loop, int(rsrcRaw) + 16 + 4, 0x80000000u);
    QByteArray outside = good;
    testpe::put32(outside, int(rsrcRaw) + 16 + 4, 0x80000000u | 0x7FFFFF00u);
    QByteArray dataOutside = good;
    {
        // The first data entry lies after the three tables' entries: find it
        // through the first language entry.
        const int typeDir = int(testpe::le32(good, int(rsrcRaw) + 20) & 0x7FFFFFFF);
        // Follows the first entry on each level, type, name and language. The mask removes the
        // subdirectory bit; the language entry has none and leads straight to the data entry.
        const int nameDir = int(testpe::le32(good, int(rsrcRaw) + typeDir + 20) & 0x7FFFFFFF);
        const int leaf = int(testpe::le32(good, int(rsrcRaw) + nameDir + 20));
        // The first field of a data entry is the address of the data. The tree itself stays
        // intact, so only the check of the data can refuse this program.
        testpe::put32(dataOutside, int(rsrcRaw) + leaf, 0x7FFF0000u);
    }
    QByteArray tooDeep = good;
    {
        const int typeDir = int(testpe::le32(good, int(rsrcRaw) + 20) & 0x7FFFFFFF);
        const int nameDir = int(testpe::le32(good, int(rsrcRaw) + typeDir + 20) & 0x7FFFFFFF);
        // The language entry now names a directory where data should be. It leads back to the
        // type's directory and so closes a loop as well, yet the expected message is the one about
        // the levels.
        testpe::put32(tooDeep, int(rsrcRaw) + nameDir + 20, 0x80000000u | quint32(typeDir));
    }
    // Every resource made to share the program's 64 KB of code.
    testpe::Spec bigCode = programSpec(false, true);
    bigCode.codeBytes = 0x10000;
    QByteArray shared = testpe::build(bigCode);
    {
        const int raw = int(testpe::le32(shared, rsrcHeader + 20));
        // Gives the targets of all entries of one directory. Offset 12 counts the entries with
        // names and offset 14 those with numbers; both kinds follow each other in one table, so
        // the sum is needed. The lambda reads shared by reference, but the loops below change only
        // data entries, never the directories it walks.
        auto entries = [&](int dir) {
            QList<int> at;
            const int n = testpe::le16(shared, raw + dir + 12) + testpe::le16(shared, raw + dir + 14);
            for (int i = 0; i < n; ++i)
                at.append(int(testpe::le32(shared, raw + dir + 16 + 8 * i + 4) & 0x7FFFFFFF));
            return at;
        };
        for (int type : entries(0))
            for (int name : entries(type))
                for (int leaf : entries(name)) {
                    // Each data entry on its own is valid, since 0x1000 is where the code lies and
                    // 0x10000 is its size. Seven of them claim 458,752 bytes from a file that has
                    // little more than 64 KB, so only a check of the sum can stop it.
                    testpe::put32(shared, raw + leaf, 0x1000);
                    testpe::put32(shared, raw + leaf + 4, 0x10000);
                }
    }
    // The name in each message tells the stage that failed: LoadLibraryEx for headers and
    // sections, FindResource for the tree and its data. The case without a main icon is a sound
    // program that still has images 7 and 8, but no group that names them.
    const struct
    {
        const char *what;
        QByteArray program;
        QString error;
    } cases[] = {
        {"resources sharing more bytes than the file holds", shared,
         prefix + "[] FindResource failed (1)(the resources add up to more than the file holds)"},
        {"no main icon", testpe::build(programSpec(false, true, false)),
         prefix + "[] FindResource failed (1)(the file has no icon group \"MAINICON\")"},
        {"truncated headers", good.left(0x100), prefix + "[] LoadLibraryEx failed (1)(the optional header is cut off)"},
        {"not a program", "MZ" + QByteArray(200, 'x'), prefix + "[] LoadLibraryEx failed (1)(the file has no PE header)"},
        {"a section past the end", pastEnd,
         prefix + "[] LoadLibraryEx failed (1)(section \".rsrc\" reaches past the end of the file)"},
        {"a resource tree in a loop", loop, prefix + "[] FindResource failed (1)(the resource tree runs in a loop)"},
        {"a resource tree pointing outside", outside,
         prefix + "[] FindResource failed (1)(the resource tree points outside its section)"},
        {"resource data outside the file", dataOutside,
         prefix + "[] FindResource failed (1)(resource data lies outside the file)"},
        {"a tree of four levels", tooDeep,
         prefix + "[] FindResource failed (1)(the resource tree has more than three levels)"},
    };
    writeFile(path("icon.ico"), threeImageIcon(50));
    for (const auto &c : cases) {
        writeFile(path("app.exe"), c.program);
        EXPECT_EQ(change(path("app.exe"), path("icon.ico")), 0) << c.what;
        EXPECT_EQ(lastError(), c.error) << c.what;
        // Compared after every refusal, so a change that fails halfway may not have written to the
        // program.
        EXPECT_EQ(readFile(path("app.exe")), c.program) << c.what;
    }
    EXPECT_EQ(change(path("missing.exe"), path("icon.ico")), 0);
    EXPECT_EQ(lastError(), prefix + "[] BeginUpdateResource failed (1)(No such file or directory)");
    // Neither an unfinished copy nor a missing.exe may appear in the folder after the failures.
    EXPECT_EQ(helpertest::filesIn(dir.path()), "app.exe,icon.ico");
}

// Inputs the fuzzers found: programs that name no resource directory (no
// data directories at all; one at address 0) and have a first section at
// address 0, which is not to be taken for the resources.
TEST(HelperPeFuzzFindings, AProgramWithoutResourceDirectoryIsNotRewritten)
{
    for (const QString name : {"helper-pe-no-resource-directory.exe", "helper-pe-resource-directory-at-zero.exe"}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray program = readFile(testsupport::dataPath("fuzz/" + name));
        const PeImage image =
            readPeImage(reinterpret_cast<const uint8_t *>(program.constData()), size_t(program.size()));
        EXPECT_TRUE(readResourceTree(image).types.empty());
        ResourceTree tree;
        // One made-up icon group gives buildResourceSection something to build, so a refusal is
        // due to the program and not to an empty tree.
        tree.put(ResourceKey::number(14), ResourceKey::text("MAINICON"), ResourceKey::number(1033),
                 std::make_shared<std::vector<uint8_t>>(6, 0));
        try {
            // Called directly because ChangeIconExe stops earlier, at the absent icon group, and
            // would not reach this check.
            replaceResourceSection(image, buildResourceSection(tree, 0));
            // Reached only when nothing was thrown; without this line a silent success would pass
            // the test.
            ADD_FAILURE() << "a section was taken for the resources";
        } catch (const PeError &e) {
            EXPECT_STREQ(e.what(), "the file has no resource directory");
        }

        QTemporaryDir dir;
        writeFile(dir.filePath("app.exe"), program);
        writeFile(dir.filePath("icon.ico"), threeImageIcon(10));
        // The same program through the exported function: it reports the absent icon group, and
        // the file has to stay as it was.
        EXPECT_EQ(
            ChangeIconExe(ansi(dir.filePath("app.exe")).constData(), ansi(dir.filePath("icon.ico")).constData()), 0);
        EXPECT_EQ(lastError(),
                  "Resource update error: [] FindResource failed (1)(the file has no icon group \"MAINICON\")");
        EXPECT_EQ(readFile(dir.filePath("app.exe")), program);
    }
}
