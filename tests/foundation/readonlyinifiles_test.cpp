/*
 * Pins down how TReadOnlyIniFile reads profile files: name matching, quotes, numbers, section
 * lists, encodings, binary data and regional formats. The tests on it write bytes to a file in the
 * fixture's temporary folder, build a reader on the path and compare results, mostly with a
 * default that the file does not contain, so that a fallback can be told from a value. The reader
 * looks at the file on each call, so one object sees later changes. A last test shows that the
 * base class throws on reads.
 */
#include "ReadOnlyIniFiles.h"
#include "ansicodepage.h"
#include "exceptions.h"
#include "hookguards.h"
#include "regional.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

using testsupport::writeFile;

namespace {

// Googletest builds a new fixture object for each test, so tests do not share a folder or see one
// another's files.
class IniFile : public ::testing::Test
{
protected:
    // Returns the path so that the call can stand directly in the reader's constructor.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("test.ini"))
    {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    QTemporaryDir dir;
};

// Line order matters: the first of two equal names wins, and the listing test checks entries by
// index. "[ main ]" repeats "[Main]" once case and blanks are ignored, which makes its key
// unreachable.
const QByteArray kProfile = "orphan=before any section\r\n"
                            "[Main]\r\n"
                            "; Name=commented out\r\n"
                            "Name = first \r\n"
                            "name=second\r\n"
                            "  Spaced  =   padded value   \r\n"
                            "Empty=\r\n"
                            "NoValue\r\n"
                            "Double=\"quoted value\"\r\n"
                            "Single='single'\r\n"
                            "Mixed=\"mixed'\r\n"
                            "Lone=\"\r\n"
                            "Inner=a \"b\" c\r\n"
                            "Equals=a=b\r\n"
                            "[ main ]\r\n"
                            "Other=from the second section of that name\r\n"
                            "[Empty Section]\r\n";

} // namespace

TEST_F(IniFile, ReadStringFollowsProfileRules)
{
    const TReadOnlyIniFile ini(write(kProfile));
    const struct
    {
        const char *section, *key, *expected;
    } cases[] = {
        {"Main", "Name", "first"},     // first key wins, trimmed
        {"MAIN", "NAME", "first"},     // names are case-blind
        {" main ", " name ", "first"}, // asked names are trimmed
        {"Main", "Spaced", "padded value"},
        {"Main", "Empty", ""},       // an empty value is a value
        {"Main", "NoValue", "dflt"}, // a line without "=" has none
        {"Main", "Double", "quoted value"},
        {"Main", "Single", "single"},
        {"Main", "Mixed", "\"mixed'"}, // quotes must match
        {"Main", "Lone", "\""},        // a single quote character stays
        {"Main", "Inner", "a \"b\" c"},
        {"Main", "Equals", "a=b"},
        {"Main", "Other", "dflt"},  // only the first section of a name counts
        {"Main", "; Name", "dflt"}, // comments are no keys
        {"Main", "Missing", "dflt"},
        {"Nowhere", "Name", "dflt"},
        {"", "orphan", "dflt"}, // keys before any section cannot be read
    };
    // "dflt" does not occur as a value in the profile, so getting it back means that nothing was
    // found.
    for (const auto &c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), QString::fromUtf8(c.expected)) << c.section << "/" << c.key;
}

TEST_F(IniFile, ListsSectionsKeysAndValues)
{
    const TReadOnlyIniFile ini(write(kProfile));
    // The old entry must vanish: this form of ReadSections replaces the list.
    QStringList list{"stale"};
    ini.ReadSections(list);
    // Listing shows both sections of the same name, although lookups stop at the first. Blanks
    // inside the brackets are trimmed, and the case is kept.
    EXPECT_EQ(list, QStringList({"Main", "main", "Empty Section"}));
    ini.ReadSection("main", list);
    // Repeated keys and the line without "=" are listed, while the commented line is not.
    EXPECT_EQ(list, QStringList({"Name", "name", "Spaced", "Empty", "NoValue", "Double", "Single", "Mixed", "Lone",
                                 "Inner", "Equals"}));
    ini.ReadSectionValues("Main", list);
    EXPECT_EQ(list.at(0), "Name=first");
    EXPECT_EQ(list.at(1), "name=first"); // each value read by name: the first wins
    EXPECT_EQ(list.at(4), "NoValue=");
    EXPECT_TRUE(ini.ValueExists("MAIN", "spaced"));
    // The key exists, but in the second section of that name, which lookups do not reach.
    EXPECT_FALSE(ini.ValueExists("Main", "Other"));
    EXPECT_TRUE(ini.SectionExists("main"));
    EXPECT_FALSE(ini.SectionExists("Empty Section")); // no keys
}

TEST_F(IniFile, ReadIntegerAndReadBool)
{
    // "hex" and "HEX" are one key to the reader, so the first value, 0x1F = 31, is returned for
    // it.
    const TReadOnlyIniFile ini(write("[N]\nhex=0x1F\nHEX=1\nupper=0X1f\nprefix=0x\ndec=42\nneg=-7\nword=abc\nempty=\n"
                                     "dollar=$10\nbig=4294967296\nTRUE=TRUE\ntwo=2\nzero=0\nminus=-1\nhexone=0x1\n"));
    const struct
    {
        const char *key;
        // The default -5 comes back for anything that is no whole number in range: text, a bare
        // "0x", or 4294967296, which is 2^32 and too large for an int. "$10" is read as
        // hexadecimal, giving 16.
        int expected;
    } ints[] = {{"hex", 31},  {"upper", 31}, {"prefix", -5}, {"dec", 42}, {"neg", -7},
                {"word", -5}, {"empty", -5}, {"dollar", 16}, {"big", -5}, {"missing", -5}};
    for (const auto &c : ints)
        EXPECT_EQ(ini.ReadInteger("N", c.key, -5), c.expected) << c.key;

    const struct
    {
        const char *key;
        // Asking with both defaults separates a real value from a fallback. Booleans are read as
        // integers, so 2 and -1 are true, but the word "TRUE" is no number and yields the default.
        bool whenDefaultFalse, whenDefaultTrue;
    } bools[] = {{"TRUE", false, true}, {"two", true, true},    {"zero", false, false},
                 {"minus", true, true}, {"hexone", true, true}, {"missing", false, true}};
    for (const auto &c : bools) {
        EXPECT_EQ(ini.ReadBool("N", c.key, false), c.whenDefaultFalse) << c.key;
        EXPECT_EQ(ini.ReadBool("N", c.key, true), c.whenDefaultTrue) << c.key;
    }
}

TEST_F(IniFile, LongValuesAreCutAndLongKeyListsReadWhole)
{
    QByteArray text = "[Long]\nvalue=" + QByteArray(3000, 'x') + "\nquoted=\"" + QByteArray(2100, 'q') + "\"\n";
    QStringList keys;
    for (int i = 0; i < 300; ++i) {
        // Names of 15 characters, 300 of them, make 4500 characters, well past the 2047 at which
        // values are cut.
        keys << QStringLiteral("key_number_%1").arg(i, 4, 10, QLatin1Char('0'));
        text += keys.last().toLatin1() + "=v\n";
    }
    const TReadOnlyIniFile ini(write(text));
    EXPECT_EQ(ini.ReadString("Long", "value", ""), QString(2047, 'x'));
    // The quotes come off before the cut. Cutting first would lose the closing quote and leave the
    // opening one in the result.
    EXPECT_EQ(ini.ReadString("Long", "quoted", ""), QString(2047, 'q'));
    QStringList read;
    ini.ReadSection("Long", read);
    // Skips the two keys "value" and "quoted" that precede the generated ones.
    EXPECT_EQ(read.mid(2), keys);
}

TEST_F(IniFile, SubSections)
{
    const TReadOnlyIniFile ini(write("[A]\nk=1\n[A\\B]\nk=1\n[A\\B\\C]\nk=1\n[AB]\nk=1\n[Other]\nk=1\n"));
    QStringList list;
    ini.ReadSubSections("A", list);
    // The prefix and one more character are removed, so "A\B" gives "B" and "AB" gives an empty
    // name. "A\B\C" is left out because its rest still contains a backslash.
    EXPECT_EQ(list, QStringList({"B", ""})); // "AB" is longer than "A" and starts with it
    list.clear();
    // The third argument lets deeper levels in; the lower-case "a" shows that the prefix is
    // case-blind.
    ini.ReadSubSections("a", list, true);
    EXPECT_EQ(list, QStringList({"B", "B\\C", ""}));
    list.clear();
    ini.ReadSections("A", list);
    EXPECT_EQ(list, QStringList({"A", "A\\B", "A\\B\\C", "AB"}));
    list = {"kept"};
    ini.ReadSections("", list);
    // The kept entry plus the five sections. Unlike the form without a prefix, this one does not
    // clear the list.
    EXPECT_EQ(list.size(), 6); // appended to what was there
}

TEST_F(IniFile, EncodingsReadAlike)
{
    const QString text = QString::fromUtf8("[Sección]\r\nNombre=Año €5\r\n");
    // Byte order marks, which tell the two UTF-16 files apart.
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (QChar c : text) {
        // The euro sign, U+20AC, becomes AC 20 in the first array and 20 AC in the second.
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const struct
    {
        const char *name;
        QByteArray bytes;
    } files[] = {{"ansi", toAnsi(text)}, {"utf16le", le}, {"utf16be", be}, {"utf8bom", "\xEF\xBB\xBF" + text.toUtf8()}};
    for (const auto &f : files) {
        const TReadOnlyIniFile ini(write(f.bytes, f.name));
        // The capital accented letter checks that case is ignored beyond ASCII too.
        EXPECT_EQ(ini.ReadString(QString::fromUtf8("SECCIÓN"), "nombre", ""), QString::fromUtf8("Año €5")) << f.name;
    }
}

TEST_F(IniFile, MissingFileHasNoSectionsAndNothingIsCached)
{
    const QString path = dir.filePath("later.ini");
    // The reader is built before the file exists, and the same object is used throughout.
    const TReadOnlyIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("S", "k", 9), 9);
    QStringList list{"x"};
    ini.ReadSections(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(ini.SectionExists("S"));

    write("[S]\nk=1\n", "later.ini");
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "1");
    write("[S]\nk=2\n", "later.ini");
    // Had the earlier read been remembered, this would still return 1.
    EXPECT_EQ(ini.ReadInteger("S", "k", 9), 2);
}

TEST_F(IniFile, BinaryStreams)
{
    const TReadOnlyIniFile ini(write("[B]\nbytes=00FF10ab\nodd=0102030\nbad=01zz02\nempty=\n"));
    QBuffer buffer;
    buffer.setData("head");
    buffer.open(QIODevice::ReadWrite);
    // Decoded bytes go in at the current position, here just after "head".
    buffer.seek(4);
    EXPECT_EQ(ini.ReadBinaryStream("B", "bytes", buffer), 4);
    EXPECT_EQ(buffer.data(), QByteArray("head\x00\xFF\x10\xAB", 8));
    EXPECT_EQ(buffer.pos(), 4); // back where the bytes begin
    EXPECT_EQ(ini.ReadBinaryStream("B", "empty", buffer), 0);
    // An empty value writes nothing, so the size is still 4 + 4.
    EXPECT_EQ(buffer.size(), 8);

    QFile file(dir.filePath("out.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_EQ(ini.ReadBinaryStream("B", "odd", file), 3); // the odd last digit is ignored
    // The count is half the text length, 6 / 2 = 3, even though just the first byte could be
    // converted.
    EXPECT_EQ(ini.ReadBinaryStream("B", "bad", file), 3); // conversion stops at "zz"
    file.seek(0);
    // The second result follows the first, so on a file the position stays behind the written
    // bytes, unlike on the buffer. The bytes from "zz" onwards come out as zero.
    EXPECT_EQ(file.readAll(), QByteArray("\x01\x02\x03\x01\x00\x00", 6));
}

TEST_F(IniFile, FloatsAndDatesUseRegionalSettings)
{
    const TReadOnlyIniFile ini(write("[F]\ncomma=1,5\ndot=1.5\nword=x\ndate=3/14/2021\ndt=3/14/2021 6:30:00 PM\n"
                                     "time=6:30:00 PM\nbaddate=31/31/2021\n"));
    {
        // The inner braces end the guard's life before the dates are read.
        DecimalMarkGuard comma(QLatin1Char(','));
        EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "comma", -1), 1.5);
        EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "dot", -1), -1); // not the regional form
        EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "word", -1), -1);
    }

    // The dates are written month first, and 3/14 is a valid date only in that order.
    DefaultLocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_DOUBLE_EQ(ini.ReadDate("F", "date", -1), EncodeDate(2021, 3, 14));
    // Date and time parts are added, so a moment is a single number.
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("F", "dt", -1), EncodeDate(2021, 3, 14) + EncodeTime(18, 30, 0, 0));
    EXPECT_DOUBLE_EQ(ini.ReadTime("F", "time", -1), EncodeTime(18, 30, 0, 0));
    // 31/31 is invalid in either order, so the default is returned.
    EXPECT_DOUBLE_EQ(ini.ReadDate("F", "baddate", -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadDate("F", "missing", -1), -1);
}

TEST(CustomIniFile, AbstractReadsThrow)
{
    // The class can be instantiated, so its reads fail at run time, not at compile time. Building
    // it and asking for the name do not need the file.
    const TCustomReadOnlyIniFile base("/nonexistent.ini");
    EXPECT_THROW(base.ReadString("S", "k", ""), EAbstractError);
    EXPECT_THROW(base.ReadInteger("S", "k", 0), EAbstractError);
    QStringList list;
    EXPECT_THROW(base.ReadSections(list), EAbstractError);
    EXPECT_EQ(base.FileName(), "/nonexistent.ini");
}
