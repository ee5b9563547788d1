// The writer of the program's own INI files: one section changed in one
// write, everything else kept as it was, nothing lost to the code page.
#include "ReadOnlyIniFiles.h"
#include "exceptions.h"
#include "iniwriter.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using testsupport::readFile;
using testsupport::writeFile;

TEST(IniWriter, OneSectionChangesAndEverythingElseStays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.txt"));
    // The section is stored in lower case and asked for in upper case below. It holds one key to
    // change, a second copy of that key in other case, one key to remove and a quoted line that
    // must not be rewritten.
    writeFile(path, "; kept comment\r\n"
                    "[OTHER]\r\n"
                    "A=1\r\n"
                    "\r\n"
                    "[lastvalues]\r\n"
                    "Quoted=\"as written\"\r\n"
                    "STYLE=old\r\n"
                    "style=a later copy the reader never sees\r\n"
                    "GONE=x\r\n"
                    "\r\n"
                    "[TAIL]\r\n"
                    "B=2\r\n");
    writeIniValues(path, QStringLiteral("LASTVALUES"),
                   {{QStringLiteral("STYLE"), QStringLiteral("new")},
                    {QStringLiteral("GONE"), std::nullopt},
                    {QStringLiteral("ADDED"), QStringLiteral("yes")}});
    // The section keeps its own spelling and the first STYLE keeps its place, while the later copy
    // goes. The new key lands after the last entry but before the blank line, so the gap to the
    // next section stays.
    EXPECT_EQ(readFile(path), QByteArray("; kept comment\r\n"
                                         "[OTHER]\r\n"
                                         "A=1\r\n"
                                         "\r\n"
                                         "[lastvalues]\r\n"
                                         "Quoted=\"as written\"\r\n"
                                         "STYLE=new\r\n"
                                         "ADDED=yes\r\n"
                                         "\r\n"
                                         "[TAIL]\r\n"
                                         "B=2\r\n"));
}

TEST(IniWriter, ANewFileOrSectionAndRemovals)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the first real write has to create it as well.
    const QString path = dir.filePath(QStringLiteral("sub/config.txt"));
    // Only removals for a file without the section: nothing is written.
    writeIniValue(path, QStringLiteral("DATA"), QStringLiteral("1"), nullptr);
    EXPECT_FALSE(QFile::exists(path));
    const QString v = QStringLiteral("x=y");
    // The value holds a "=" itself and is stored without escaping, as "1=x=y"; the key ends at the
    // first "=".
    writeIniValue(path, QStringLiteral("DATA"), QStringLiteral("1"), &v);
    writeIniValue(path, QStringLiteral("MORE"), QStringLiteral("k"), &v);
    EXPECT_EQ(readFile(path), QByteArray("[DATA]\r\n1=x=y\r\n[MORE]\r\nk=x=y\r\n"));
    // Removing the last key of a section leaves its header in place. The name is again matched
    // without regard to case.
    writeIniValue(path, QStringLiteral("data"), QStringLiteral("1"), nullptr);
    EXPECT_EQ(readFile(path), QByteArray("[DATA]\r\n[MORE]\r\nk=x=y\r\n"));
}

TEST(IniWriter, TextsOutsideTheCodePageAreKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.txt"));
    // The ñ has a place in Windows-1252, the single byte F1, so the file stays in that code page
    // and gets no mark.
    const QString ansi = QStringLiteral("Año");
    writeIniValue(path, QStringLiteral("S"), QStringLiteral("A"), &ansi);
    EXPECT_EQ(readFile(path), QByteArray("[S]\r\nA=A\xF1o\r\n"));
    // A text Windows-1252 cannot hold turns the file into UTF-8 with a mark.
    const QString wide = QStringLiteral("https://example.com/\u0142\u00f3d\u017a");
    // Here ł and ź have no place in Windows-1252. The whole file changes its encoding, so the line
    // already stored with byte F1 has to be converted along with the new one.
    writeIniValue(path, QStringLiteral("S"), QStringLiteral("B"), &wide);
    EXPECT_TRUE(readFile(path).startsWith("\xEF\xBB\xBF[S]"));
    const TReadOnlyIniFile ini(path);
    // The older value is the one at risk: an F1 copied over unchanged would not be valid UTF-8 and
    // would not read back as ñ.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("A"), QString()), ansi);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("B"), QString()), wide);
}

TEST(IniWriter, AFileThatCannotBeWrittenKeepsTheOldOne)
{
    QTemporaryDir dir;
    // The folder the file should go into is a file: nothing can be written.
    writeFile(dir.filePath(QStringLiteral("GENERAL")), "not a folder");
    const QString v = QStringLiteral("1");
    // A plain file stands where the folder is needed, so the failure must come out as an
    // exception, and the file in the way must keep its content.
    EXPECT_THROW(writeIniValue(dir.filePath(QStringLiteral("GENERAL/config.txt")), QStringLiteral("S"),
                               QStringLiteral("A"), &v),
                 EFileError);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("GENERAL"))), QByteArray("not a folder"));
}
