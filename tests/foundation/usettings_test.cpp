/*
 * Covers the installation configuration from signing to reading. signConfigFile, or the signconfig
 * command, computes two signatures over chosen values and puts them in the [SIGN] section;
 * ReadConfig loads the file into shared settings, checks both and leaves its outcome in
 * ConfigError and ConfigMessage. The tests mostly write a file, sign it, alter it if needed, and
 * read it again. Since the settings are shared, the values have to be checked before the next
 * ReadConfig.
 */
#include "ReadOnlyIniFiles.h"
#include "ansicodepage.h"
#include "configsigning.h"
#include "exceptions.h"
#include "testsupport.h"
#include "uappdata.h"
#include "usettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Every signed value is set, with comments, odd spacing and CRLF line ends
// that signing must keep.
const QString kConfig = QString::fromUtf8("; installation of the demo store\r\n"
                                          "[UNIQUESID]\r\n"
                                          "DOWNLOADID=DL-42\r\n"
                                          "[DIR]\r\n"
                                          "DIR1=c:\\photos\\\r\n"
                                          "[URL]\r\n"
                                          "URL1=https://lab.test/book/book_isapi.dll\r\n"
                                          "URL2 = https://backup.test/book/book_isapi.dll\r\n"
                                          "[STORE]\r\n"
                                          "ID=17\r\n"
                                          "LINKTYPE=2\r\n"
                                          "[SUBSTORE]\r\n"
                                          "ID=DEMO\r\n"
                                          "NAME=Fotolibro Año\r\n"
                                          "USED_R=300\r\n"
                                          "STROKE_CIRCLE=0\r\n"
                                          "BUTTONS_IDLE_BCK_R=300\r\n"
                                          "THUMBS_SELECT_R=200\r\n"
                                          "[DISTRIB]\r\n"
                                          "ID=9\r\n"
                                          "PROFESIONAL=true\r\n"
                                          "[PRICES]\r\n"
                                          "VATNOSHOW=1\r\n"
                                          "DESNOSHOW=0\r\n"
                                          "[HELP]\r\n"
                                          "TEMPLATESURL=https://help.test/templates\r\n"
                                          "[EDITOR]\r\n"
                                          "SAVEREMINDER=15\r\n"
                                          "EXTRAQ=-1\r\n"
                                          "[TEXT_INTRO1]\r\n"
                                          "es=Bienvenido%20a%20la%20tienda\r\n"
                                          "en=Welcome%20%E2%82%AC\r\n"
                                          "fr=\r\n");

// Gives each test its own folder with one configuration file. The helpers write that file and do
// not read it into the settings, so a test must call ReadConfig itself.
class Settings : public ::testing::Test
{
public:
    // Writes text in Windows-1252, signs it and answers the path.
    QString signedFile(const QString &text = kConfig)
    {
        writeFile(path, toAnsi(text));
        signConfigFile(path);
        return path;
    }
    // Replaces the first line that starts with from (after signing).
    void replaceLine(const QString &from, const QString &to)
    {
        // The search takes the first match anywhere in the text, even inside a line, so from must
        // be long enough: a bare "ID=" would hit DOWNLOADID=. The replacement ends before the line
        // break and may itself contain one, which adds a line.
        QString text = fromAnsi(readFile(path));
        const qsizetype at = text.indexOf(from);
        ASSERT_GE(at, 0) << qPrintable(from);
        const qsizetype end = text.indexOf(QLatin1String("\r\n"), at);
        text.replace(at, end - at, to);
        writeFile(path, toAnsi(text));
    }
    // The unsigned configuration with the given [SIGN] entries.
    void writeSign(const QString &id, const QString &id2)
    {
        // Lets a test choose the two entries freely. The signed values stay those of kConfig, so
        // signatures computed from it remain right.
        writeFile(path, toAnsi(kConfig + "[SIGN]\r\nID=" + id + "\r\nID2=" + id2 + "\r\n"));
    }

    // Must be declared before path, which is initialised from it.
    QTemporaryDir dir;
    const QString path = dir.filePath("book_config.txt");
};

} // namespace

// A missing file counts as an error, yet the settings remain usable because they hold the built-in
// values.
TEST_F(Settings, MissingFileKeepsDefaults)
{
    ReadConfig(dir.filePath("missing.txt"));
    EXPECT_TRUE(ConfigError());
    EXPECT_EQ(ConfigMessage(), "fileexists=FALSE");
    const BookConfigValues &c = bookConfig();
    EXPECT_EQ(c.URL1, GetUrl1());
    EXPECT_FALSE(c.URL1.isEmpty());
    EXPECT_EQ(c.DIR1, "d:\\book\\");
    EXPECT_EQ(c.STORE_ID, "1");
    EXPECT_EQ(c.LINKTYPE, 3);
    EXPECT_EQ(c.SUBSTORE_ID, "QALFOTO");
    EXPECT_EQ(c.SUBSTORE_NAME, "Brelvano Plus");
    EXPECT_EQ(c.SUBSTORE_EXT, "bvz");
    EXPECT_EQ(c.DISTRIB_ID, "6");
    EXPECT_EQ(c.GUI_FONT, "Arial");
    EXPECT_TRUE(c.STROKE_CIRCLE);
    EXPECT_EQ(GetTextIntro1("es"), "");
}

TEST_F(Settings, SignedFileReadsClean)
{
    signedFile();
    ReadConfig(path);
    EXPECT_FALSE(ConfigError()) << qPrintable(ConfigMessage());
    // On success the message is not empty: it names the file that was read and the value of DIR1.
    EXPECT_EQ(ConfigMessage(), "ReadConfig:OK:" + path + ":c:\\photos\\");
    const BookConfigValues &c = bookConfig();
    EXPECT_EQ(c.DOWNLOADID, "DL-42");
    // The file has blanks around the equals sign of URL2, and they are not part of the value.
    EXPECT_EQ(GetUrl2(), "https://backup.test/book/book_isapi.dll");
    EXPECT_EQ(GetInitUrl1(), "https://lab.test/book/book_isapi.dll");
    EXPECT_EQ(GetInitUrl2(), GetUrl2());
    EXPECT_EQ(c.SUBSTORE_NAME, QString::fromUtf8("Fotolibro Año"));
    EXPECT_EQ(c.USED_R, 44);              // a byte key keeps the low 8 bits of 300
    EXPECT_EQ(c.BUTTONS_IDLE_BCK_R, 300); // the holder takes the low byte
    EXPECT_FALSE(c.STROKE_CIRCLE);
    EXPECT_TRUE(c.PROFESIONAL);
    EXPECT_TRUE(c.VATNOSHOW);
    EXPECT_FALSE(c.DESNOSHOW);
    EXPECT_EQ(c.SAVEREMINDER, 15);
    // The file says -1, which counts as true just like 1.
    EXPECT_TRUE(c.EXTRAQ);
    EXPECT_EQ(c.TEMPLATESURL, "https://help.test/templates");
}

// What is signed is the value as read and not the text of the line. A different spelling that
// reads as the same value therefore stays clean, for instance 015 for 15. LINKTYPE is covered by
// the second signature, the other signed values by the first.
TEST_F(Settings, EachSignedValueChangedBreaksItsSignature)
{
    const struct
    {
        // A null message marks a change that must leave the file clean.
        const char *line, *changed, *message;
    } cases[] = {
        {"URL1=", "URL1=https://evil.test/book/book_isapi.dll", "signature 1 error"},
        {"URL2 =", "URL2=", "signature 1 error"},
        {"ID=17", "ID=18", "signature 1 error"},
        {"ID=DEMO", "ID=DEMO2", "signature 1 error"},
        {"ID=9", "ID=1", "signature 1 error"},
        {"PROFESIONAL=", "PROFESIONAL=0", "signature 1 error"},
        {"VATNOSHOW=", "VATNOSHOW=false", "signature 1 error"},
        {"DESNOSHOW=", "DESNOSHOW=1", "signature 1 error"},
        {"SAVEREMINDER=", "SAVEREMINDER=16", "signature 1 error"},
        {"EXTRAQ=", "EXTRAQ=0", "signature 1 error"},
        {"LINKTYPE=", "LINKTYPE=1", "signature 2 error"},
        // A CA bundle added to a file signed without one.
        {"URL2 =", "URL2 = https://backup.test/book/book_isapi.dll\r\nCAFILE=/tmp/own-ca.pem", "signature 1 error"},
        // Unsigned values and equivalent spellings of a signed flag keep it clean.
        {"NAME=", "NAME=Another name", nullptr},
        {"PROFESIONAL=", "PROFESIONAL=1", nullptr},
        {"PROFESIONAL=", "PROFESIONAL=-1", nullptr},
        {"VATNOSHOW=", "VATNOSHOW=TRUE", nullptr},
        {"SAVEREMINDER=", "SAVEREMINDER=015", nullptr},
        {"LINKTYPE=", "LINKTYPE=258", nullptr}, // the byte is still 2
    };
    for (const auto &c : cases) {
        // Signs afresh in each pass, as the file still holds the change of the pass before. Clean
        // cases follow failing ones, so ReadConfig must also clear an earlier error.
        signedFile();
        replaceLine(c.line, c.changed);
        ReadConfig(path);
        if (c.message) {
            EXPECT_TRUE(ConfigError()) << c.changed;
            EXPECT_EQ(ConfigMessage(), c.message) << c.changed;
        } else {
            EXPECT_FALSE(ConfigError()) << c.changed << ": " << qPrintable(ConfigMessage());
        }
    }
}

// A CA bundle named in [URL] is signed with the addresses: changing it or
// taking it away breaks the signature; the signing tool signs it.
TEST_F(Settings, CaBundleIsSignedWithTheAddresses)
{
    // Placing the line just before [STORE] makes it the last one of [URL]. The search text
    // includes the opening bracket, so [SUBSTORE] does not match, and the copy is needed because
    // replace changes the string it is called on.
    const QString withCa = QString(kConfig).replace("[STORE]\r\n", "CAFILE=/etc/book/ca.pem\r\n[STORE]\r\n");
    signedFile(withCa);
    ReadConfig(path);
    EXPECT_FALSE(ConfigError()) << qPrintable(ConfigMessage());
    EXPECT_EQ(bookConfig().CAFILE, "/etc/book/ca.pem");

    // Another path, an empty value, and a comment in place of the key: all three differ from the
    // signed path.
    for (const char *changed : {"CAFILE=/tmp/own-ca.pem", "CAFILE=", "; CAFILE taken away"}) {
        signedFile(withCa);
        replaceLine("CAFILE=", changed);
        ReadConfig(path);
        EXPECT_TRUE(ConfigError()) << changed;
        EXPECT_EQ(ConfigMessage(), "signature 1 error") << changed;
    }

    const QString tool = QStringLiteral(PHOTOBOOK_BUILD_DIR "/tools/signconfig/signconfig");
    writeFile(path, toAnsi(withCa));
    QProcess p;
    p.start(tool, {path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    ReadConfig(path);
    EXPECT_FALSE(ConfigError()) << qPrintable(ConfigMessage());
    // The clean result above could also come from a tool that leaves the bundle out; this change
    // shows that its signature covers the bundle.
    replaceLine("CAFILE=", "CAFILE=/tmp/own-ca.pem");
    ReadConfig(path);
    EXPECT_EQ(ConfigMessage(), "signature 1 error");
}

// The entries are compared with case, and configSignKeyword() is accepted in place of a signature.
// When both entries are wrong, the message is that of the second.
TEST_F(Settings, SignatureEntries)
{
    const QString keyword = configSignKeyword();
    const struct
    {
        const char *name;
        // Gets the two right signatures and rewrites the file from them. The case "empty entries"
        // does nothing, because the loop has already written empty ones.
        std::function<void(Settings &, const ConfigSignatures &)> change;
        const char *message;
    } cases[] = {
        {"no SIGN section", [](Settings &s, const ConfigSignatures &) { writeFile(s.path, toAnsi(kConfig)); },
         "signature 2 error"},
        {"empty entries", [](Settings &, const ConfigSignatures &) {}, "signature 2 error"},
        {"keyword as ID", [&](Settings &s, const ConfigSignatures &sig) { s.writeSign(keyword, sig.id2); }, nullptr},
        {"keyword as both", [&](Settings &s, const ConfigSignatures &) { s.writeSign(keyword, keyword); }, nullptr},
        {"keyword in lower case",
         [&](Settings &s, const ConfigSignatures &sig) { s.writeSign(keyword.toLower(), sig.id2); },
         "signature 1 error"},
        {"lower-case ID", [](Settings &s, const ConfigSignatures &sig) { s.writeSign(sig.id.toLower(), sig.id2); },
         "signature 1 error"},
        {"lower-case ID2", [](Settings &s, const ConfigSignatures &sig) { s.writeSign(sig.id, sig.id2.toLower()); },
         "signature 2 error"},
    };
    for (const auto &c : cases) {
        writeSign("", "");
        BookConfigValues cfg;
        readBookConfigValues(TReadOnlyIniFile(path), cfg);
        // Computed from the values read from the file itself, the first over the joined values and
        // the second over LINKTYPE. The [SIGN] entries are not part of either text, so filling
        // them in later does not make the signatures wrong.
        const ConfigSignatures sig{ConfigSignature(configSignedText(cfg)), ConfigSignature(ConfigSignedLinkType(cfg))};
        c.change(*this, sig);
        ReadConfig(path);
        EXPECT_EQ(ConfigError(), c.message != nullptr) << c.name;
        if (c.message) {
            EXPECT_EQ(ConfigMessage(), c.message) << c.name;
        }
        // Reading goes on after a signature error.
        EXPECT_EQ(bookConfig().DOWNLOADID, "DL-42") << c.name;
        EXPECT_EQ(GetTextIntro1("en"), QString::fromUtf8("Welcome €")) << c.name;
    }
}

TEST_F(Settings, SignatureIsUpperCaseSha1OfValueLabelAndSalt)
{
    const QString sig = ConfigSignature("abc");
    // SHA-1 gives 20 bytes, written as 40 hexadecimal digits.
    EXPECT_EQ(sig.size(), 40);
    EXPECT_EQ(sig, sig.toUpper());
    EXPECT_NE(sig, ConfigSignature("abd"));
    BookConfigValues cfg;
    cfg.URL1 = "u1";
    cfg.URL2 = "u2";
    cfg.STORE_ID = "s";
    cfg.SUBSTORE_ID = "ss";
    cfg.DISTRIB_ID = "d";
    cfg.PROFESIONAL = true;
    cfg.SAVEREMINDER = -3;
    cfg.EXTRAQ = true;
    // The values follow each other without separators, a true flag as -1 and a false one as 0.
    // After u1, u2, s, ss and d come -1 for PROFESIONAL, 0 and 0 for the two price flags, -3 for
    // SAVEREMINDER and -1 for EXTRAQ. An empty CAFILE adds nothing, so files without a bundle keep
    // their signature.
    EXPECT_EQ(configSignedText(cfg), QByteArray("u1u2sssd-100-3-1"));
    cfg.URL2 = QString::fromUtf8("é€");
    // The addresses are signed in Windows-1252, where the two characters take one byte each, E9
    // and 80.
    EXPECT_EQ(configSignedText(cfg), QByteArray("u1\xE9\x80sssd-100-3-1"));
    // A CA bundle follows in UTF-8.
    cfg.CAFILE = QString::fromUtf8("/ca/ü€.pem");
    // Here the euro sign takes three bytes, E2 82 AC, while the one in URL2 is still the single
    // byte 80. The two encodings meet in one signed text, so it cannot be converted as a whole.
    EXPECT_EQ(configSignedText(cfg), QByteArray("u1\xE9\x80sssd-100-3-1/ca/\xC3\xBC\xE2\x82\xAC.pem"));
    cfg.LINKTYPE = 200;
    EXPECT_EQ(ConfigSignedLinkType(cfg), "200");
}

TEST_F(Settings, StartScreenTexts)
{
    // The key is in capitals and is asked for in small letters below, since the language is
    // matched without regard to case.
    signedFile(kConfig + "[TEXT_REMPWD]\r\nES=Recordar\r\n");
    ReadConfig(path);
    ASSERT_FALSE(ConfigError()) << qPrintable(ConfigMessage());
    const struct
    {
        // A pointer to the getter, so that one table can cover the four texts.
        QString (*get)(const QString &);
        const char *lang, *expected;
    } cases[] = {
        {GetTextIntro1, "EN", "Welcome €"},
        {GetTextIntro1, "es", "Bienvenido a la tienda"},
        {GetTextIntro1, "de", "Bienvenido a la tienda"}, // no entry: the first one
        {GetTextIntro1, "fr", "Bienvenido a la tienda"}, // empty entry: the first one
        {GetTextIntro2, "es", ""},                       // no section
        {GetTextNewReg, "es", ""},
        {GetTextRemPwd, "es", "Recordar"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.get(c.lang), QString::fromUtf8(c.expected)) << c.lang;
}

TEST_F(Settings, BadPercentEncodingStopsReading)
{
    // The percent sign at the end has no two digits after it. The file is signed with this value
    // in it, so the error reported is that of decoding and not of a signature.
    signedFile(kConfig + "[TEXT_INTRO2]\r\nes=100%\r\n[TEXT_NEWREG]\r\nes=Nuevo\r\n");
    ReadConfig(path);
    EXPECT_TRUE(ConfigError());
    EXPECT_EQ(ConfigMessage(), "String to be decoded contains invalid % escape sequence");
    EXPECT_EQ(GetTextIntro1("en"), QString::fromUtf8("Welcome €")); // read before
    // The texts are read in a fixed order, with the second introduction before this one. The
    // failure there leaves it empty although the file has a valid value.
    EXPECT_EQ(GetTextNewReg("es"), "");                             // never reached
}

TEST_F(Settings, SigningKeepsEveryOtherByte)
{
    // An existing [SIGN] section in the middle, with stale entries, other keys
    // and a comment.
    const QString before = kConfig.left(kConfig.indexOf("[DISTRIB]"));
    const QString after = kConfig.mid(kConfig.indexOf("[DISTRIB]"));
    // The section name and the key "id" are in small letters and must still be recognised;
    // otherwise a second section or entry would be added.
    writeFile(path, toAnsi(before + "[sign]\r\n; keep me\r\nid = stale\r\nOTHER=x\r\nID2=stale2\r\n" + after));
    const ConfigSignatures sig = signConfigFile(path);
    // The stale entries are replaced where they stand and written as ID= and ID2= without blanks.
    // The comment, the key between them and the spelling of the section name stay as they were.
    EXPECT_EQ(fromAnsi(readFile(path)),
              before + "[sign]\r\n; keep me\r\nID=" + sig.id + "\r\nOTHER=x\r\nID2=" + sig.id2 + "\r\n" + after);
    ReadConfig(path);
    EXPECT_FALSE(ConfigError()) << qPrintable(ConfigMessage());

    // Missing entries join the section; a missing section is appended.
    writeFile(path, "[STORE]\nID=5\n[SIGN]\nID2=x\n[DIR]\nDIR1=/x/");
    const ConfigSignatures sig2 = signConfigFile(path);
    // The new ID goes to the end of its section and not to the end of the file, where it would
    // belong to [DIR]. It takes the file's own line end, a plain \n, and the last line still has
    // none.
    EXPECT_EQ(readFile(path),
              "[STORE]\nID=5\n[SIGN]\nID2=" + sig2.id2.toLatin1() + "\nID=" + sig2.id.toLatin1() + "\n[DIR]\nDIR1=/x/");
    writeFile(path, "[STORE]\nID=5");
    const ConfigSignatures sig3 = signConfigFile(path);
    // The last line had no line end and receives one first, or the section heading would become
    // part of the value 5.
    EXPECT_EQ(readFile(path),
              "[STORE]\nID=5\n[SIGN]\nID=" + sig3.id.toLatin1() + "\nID2=" + sig3.id2.toLatin1() + "\n");
    ReadConfig(path);
    EXPECT_FALSE(ConfigError()) << qPrintable(ConfigMessage());
}

TEST_F(Settings, SigningKeepsUtf16Files)
{
    // FF FE marks little-endian UTF-16, so the loop writes the low byte of each character first:
    // ñ, 0x00F1, becomes F1 00.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : kConfig)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    writeFile(path, bytes);
    signConfigFile(path);
    const QByteArray signedBytes = readFile(path);
    // The file has no [SIGN] section, so signing can only add to the end, and the original bytes
    // must remain a prefix of the result.
    EXPECT_TRUE(signedBytes.startsWith(bytes));
    ReadConfig(path);
    EXPECT_FALSE(ConfigError()) << qPrintable(ConfigMessage());
    EXPECT_EQ(bookConfig().SUBSTORE_NAME, QString::fromUtf8("Fotolibro Año"));
}

TEST_F(Settings, SigningRefusesWhatItCannotKeepOrRead)
{
    // The first three bytes mark the file as UTF-8, in which the byte FF cannot occur. Decoding
    // and writing it back would lose that byte, so signing throws and leaves the file as it was.
    writeFile(path, "\xEF\xBB\xBF[STORE]\nID=\xFF\n");
    EXPECT_THROW(signConfigFile(path), EFileError);
    EXPECT_EQ(readFile(path), "\xEF\xBB\xBF[STORE]\nID=\xFF\n");
    EXPECT_THROW(signConfigFile(dir.filePath("none.txt")), EFileError);
}

// Runs the command as a process of its own and lets ReadConfig judge the result. The program has
// to be built before this test runs.
TEST_F(Settings, SignconfigCommandSignsFiles)
{
    const QString tool = QStringLiteral(PHOTOBOOK_BUILD_DIR "/tools/signconfig/signconfig");
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << qPrintable(tool);
    writeFile(path, toAnsi(kConfig));
    QProcess p;
    p.start(tool, {path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    ReadConfig(path);
    EXPECT_FALSE(ConfigError()) << qPrintable(ConfigMessage());

    // The process object can be started again because its first run has finished. A file that does
    // not exist gives exit code 1.
    p.start(tool, {dir.filePath("none.txt")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
}

TEST_F(Settings, ModuleStartsFromTheProgramFolder)
{
    // Sets the program path and folder and reads the configuration from that folder, so no
    // ReadConfig call is needed here.
    initSettingsModule();
    EXPECT_EQ(programPath(), QCoreApplication::applicationFilePath());
    // The folder ends in a slash, so a file name can be appended to it directly.
    EXPECT_EQ(programFolder(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_TRUE(ConfigError()); // no book_config.txt beside the test program
    EXPECT_EQ(ConfigMessage(), "fileexists=FALSE");
    finalizeSettingsModule();
    // Finalizing clears the message left by the reading above.
    EXPECT_EQ(ConfigMessage(), "");
}
