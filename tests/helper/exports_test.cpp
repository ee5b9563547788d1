/*
 * Checks the helper's entry points through their plain C-style interface: byte strings in the ANSI
 * code page go in, mostly 1 or 0 comes back, and lastError then tells why a call failed. Downloads
 * run against a local laboratory server, whose recorded requests are examined along with the
 * stored file. Signed executables are made once and then altered, and antivirus products are
 * imitated under a temporary root. Certificate checks take their trust store from SSL_CERT_FILE,
 * so an environment guard has to be alive around each of those calls.
 */
#include "helpertest.h"
#include "hookguards.h"
#include "labserver_fixture.h"
#include "signedpe.h"
#include "testsupport.h"
#include "uriencode.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <cstring>
#include <thread>

using helpertest::ansi;
using helpertest::lastError;
using testsupport::readFile;
using testsupport::writeFile;

TEST(HelperUriEncode, EncodesTheUtf8BytesOfAnAnsiText)
{
    // The text goes from the code page to UTF-8 and only then to percent signs: the single byte E9
    // becomes C3 A9 and so %C3%A9. Letters, digits and - . _ ~ stay as they are; even the slash is
    // encoded, since the result is one value of a query.
    const struct
    {
        QByteArray ansi;
        std::string encoded;
    } cases[] = {
        {"logo.png", "logo.png"},
        {"my logo.png", "my%20logo.png"},
        {"caf\xE9.png", "caf%C3%A9.png"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a+b&c=d/e?f#g%h", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25h"},
        {"\x80", "%E2%82%AC"}, // the euro sign of the code page
        {"\x01\x7F", "%01%7F"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(URIEncode(std::string(c.ansi.constData(), size_t(c.ansi.size()))), c.encoded) << c.ansi.constData();
    // This variant takes the bytes as given, without the code page: FF is not valid UTF-8 and
    // still comes out as %FF.
    EXPECT_EQ(URIEncodeBytes("\xC3\xA9 \xFF"), "%C3%A9%20%FF");
}

namespace {

// The laboratory's logo action, serving "logo é.png" and "plain.png".
class HelperDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        target = dir.filePath("logo.png");
    }
    int download(const QByteArray &fileName, const QString &to)
    {
        // The converted strings are temporaries that live until the call returns, so the pointers
        // must not be kept beyond it.
        return DownLoad(ansi(server.baseUrl()).constData(), fileName.constData(), ansi(to).constData());
    }

    QTemporaryDir dir;
    // Has to stand before server, whose initialiser reads it: members are built in the order of
    // their declaration.
    const QByteArray logo = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(5000, 'L');
    testsupport::LabServerWithFiles server{{QString::fromUtf8("logo é.png"), logo}, {"plain.png", "PLAIN"}};
    QString target;
};

} // namespace

TEST_F(HelperDownload, StoresTheLogoThatTheFileNameNames)
{
    // The name carries a Windows folder and an é as the single byte E9. Only the part after the
    // folder may reach the server, as UTF-8.
    ASSERT_EQ(download("C:\\logos\\logo \xE9.png", target), 1) << lastError().toStdString();
    EXPECT_EQ(readFile(target), logo);
    EXPECT_EQ(lastError(), "");

    const QJsonArray requests = server.requests("GetLogoSubstore");
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests[0].toObject();
    EXPECT_EQ(request["query"].toString(), "FILE=logo%20%C3%A9.png");
    // The agent is the full address (the server's HTTP library hands header
    // values on percent-decoded).
    EXPECT_EQ(request["headers"].toObject()["user-agent"].toString(),
              QUrl::fromPercentEncoding((server.baseUrl() + "/GetLogoSubstore?FILE=logo%20%C3%A9.png").toUtf8()));

    // The folder part ends at the last "\", ":" or "/".
    for (const QByteArray name : {"D:plain.png", "/var/logos/plain.png", "x:\\a/b\\plain.png"}) {
        ASSERT_EQ(download(name, target), 1) << name.constData();
        EXPECT_EQ(readFile(target), "PLAIN");
    }
    EXPECT_EQ(server.requests("GetLogoSubstore").last().toObject()["query"].toString(), "FILE=plain.png");
    EXPECT_EQ(helpertest::filesIn(dir.path()), "logo.png")
        << "nothing is left beside the target";
}

// An error page is no logo: the target keeps what it held.
TEST_F(HelperDownload, AnErrorStatusStoresNothing)
{
    // Old content in the target shows whether a failed download has truncated or replaced it
    // before the status was known.
    writeFile(target, "OLD");
    const struct
    {
        const char *name;
        int status; // 0: the server's own answer
        QString error;
    } cases[] = {
        {"missing.png", 0, "server response=404"},
        {"plain.png", 500, "server response=500"},
        {"plain.png", 403, "server response=403"},
    };
    for (const auto &c : cases) {
        // A row with status 0 adds no rule, and it comes first so that no rule added for another
        // row can answer it: the server itself reports the missing file.
        if (c.status)
            server.addRule({{"action", "GetLogoSubstore"}, {"status", c.status}});
        EXPECT_EQ(download(c.name, target), 0) << c.name;
        EXPECT_EQ(lastError(), c.error);
        EXPECT_EQ(readFile(target), "OLD");
    }
    EXPECT_EQ(helpertest::filesIn(dir.path()), "logo.png");
}

TEST_F(HelperDownload, SpeaksOnlyHttpAndHttps)
{
    // The file really exists, so reading it would succeed; only the refusal of the scheme can make
    // the call fail.
    writeFile(dir.filePath("secret.txt"), "SECRET");
    const QByteArray fileBase = ansi("file://" + dir.path());
    EXPECT_EQ(DownLoad(fileBase.constData(), "secret.txt", ansi(target).constData()), 0);
    EXPECT_TRUE(lastError().contains("file")) << lastError().toStdString();
    EXPECT_EQ(DownLoad("ftp://127.0.0.1:9/lab", "plain.png", ansi(target).constData()), 0);
    EXPECT_TRUE(lastError().contains("ftp")) << lastError().toStdString();

    // Nor is a redirect followed elsewhere.
    server.addRule({{"action", "GetLogoSubstore"}, {"redirect", "file://" + dir.filePath("secret.txt")}});
    EXPECT_EQ(download("plain.png", target), 0);
    EXPECT_TRUE(lastError().contains("file")) << lastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));

    EXPECT_EQ(download("plain.png", dir.filePath("no/such/folder/logo.png")), 0);
    EXPECT_TRUE(lastError().startsWith("Cannot create file")) << lastError().toStdString();
    // A null address is reported as a failure with a text of its own.
    EXPECT_EQ(DownLoad(nullptr, "plain.png", ansi(target).constData()), 0);
    EXPECT_EQ(lastError(), "No address was given");
}

// Certificates are verified against OpenSSL's trust store, which
// SSL_CERT_FILE can name.
TEST(HelperDownloadTls, VerifiesTheServersCertificate)
{
    QTemporaryDir dir;
    const testsupport::TestTls tls = testsupport::makeTestTls(dir.path());
    QTemporaryDir data;
    writeFile(data.filePath("plain.png"), "TLS-LOGO");
    testsupport::LabServerProcess server({data.path(), tls.certFile, tls.keyFile, tls.caFile});
    ASSERT_TRUE(server.start());
    const QByteArray base = ansi(server.baseUrl());
    const QByteArray target = ansi(dir.filePath("logo.png"));
    {
        // With an empty store the test's CA is unknown, so the download must fail. The inner block
        // ends the guard before the next one sets the real CA.
        EnvironmentGuard noStore("SSL_CERT_FILE", ansi(dir.filePath("empty.pem")));
        writeFile(dir.filePath("empty.pem"), "");
        EXPECT_EQ(DownLoad(base.constData(), "plain.png", target.constData()), 0);
        EXPECT_FALSE(lastError().isEmpty());
    }
    EnvironmentGuard store("SSL_CERT_FILE", ansi(tls.caFile));
    // Server, file and target are the same as in the failed call, so the trust store alone makes
    // the difference.
    ASSERT_EQ(DownLoad(base.constData(), "plain.png", target.constData()), 1) << lastError().toStdString();
    EXPECT_EQ(readFile(dir.filePath("logo.png")), "TLS-LOGO");
}

namespace {

// The CA, the signer and the signed image are made once for the whole suite and shared; tests
// alter copies of signedBytes. The trust guard belongs to each test and reads kit->caFile(), which
// works because SetUpTestSuite runs before the first fixture object is built.
class HelperSigner : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        kit = new testsupport::PeSigningKit(dir->path());
        ASSERT_TRUE(kit->makeCa());
        kit->makeSigner("velmora", "Velmora, S.L.");
        signedBytes = kit->sign("velmora");
    }
    static void TearDownTestSuite()
    {
        // The kit works in the folder of dir, so it goes first and the folder is removed after it.
        delete kit;
        delete dir;
    }
    // Writes the bytes to candidate.exe, replacing the one from the call before, because the
    // function under test takes a path and not the content.
    static int check(const QByteArray &bytes, const QByteArray &name = "Velmora, S.L.")
    {
        const QString path = dir->filePath("candidate.exe");
        writeFile(path, bytes);
        return IsCompanySigningCertificate(ansi(path).constData(), name.constData());
    }

    static QTemporaryDir *dir;
    static testsupport::PeSigningKit *kit;
    static QByteArray signedBytes;
    // The library trusts OpenSSL's default paths; the test's CA stands there.
    EnvironmentGuard trust{"SSL_CERT_FILE", ansi(kit->caFile())};
};

QTemporaryDir *HelperSigner::dir = nullptr;
testsupport::PeSigningKit *HelperSigner::kit = nullptr;
QByteArray HelperSigner::signedBytes;

} // namespace

TEST_F(HelperSigner, OneTrustedSignatureOfTheExpectedSigner)
{
    EXPECT_EQ(check(signedBytes), 1);
    const QString named = dir->filePath(QString::fromUtf8("instal·lador é.exe"));
    writeFile(named, signedBytes);
    EXPECT_EQ(IsCompanySigningCertificate(ansi(named).constData(), "Velmora, S.L."), 1)
        << "the path arrives in the ANSI code page";
}

TEST_F(HelperSigner, AnythingElseIsNotTheSigner)
{
    // The place of the certificate entry in the PE data directory: 68 + 20 for the COFF header +
    // 96 for the PE32 fields before the directories + 4 entries of 8 bytes = 216. It holds for
    // images laid out like the kit's.
    const int certDirectory = 0x44 + 20 + 96 + 4 * 8;
    // For this directory entry the address is an offset in the file, not a memory address, so it
    // can be used directly with mid().
    const quint32 table = qFromLittleEndian<quint32>(signedBytes.constData() + certDirectory);
    const quint32 size = qFromLittleEndian<quint32>(signedBytes.constData() + certDirectory + 4);
    // The table is appended once more at the end and its size in the directory doubled, so both
    // copies are read as entries of one table. Each is a genuine signature, yet exactly one is
    // accepted.
    QByteArray twice = signedBytes + signedBytes.mid(table, size);
    qToLittleEndian<quint32>(size * 2, twice.data() + certDirectory + 4);
    QByteArray changed = signedBytes;
    // Flips the lowest bit of a single byte, so the file keeps its length and structure but no
    // longer matches what was signed.
    changed[0x2A0] = char(changed[0x2A0] ^ 0x01);

    const struct
    {
        const char *what;
        QByteArray bytes;
        QByteArray name;
    } cases[] = {
        {"unsigned", testsupport::minimalPeImage(), "Velmora, S.L."},
        {"two certificate entries", twice, "Velmora, S.L."},
        {"a name differing in case", signedBytes, "VELMORA, S.L."},
        {"one changed byte", changed, "Velmora, S.L."},
        {"not an executable", "MZ", "Velmora, S.L."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(check(c.bytes, c.name), 0) << c.what;
    EXPECT_EQ(IsCompanySigningCertificate(ansi(dir->filePath("missing.exe")).constData(), "Velmora, S.L."), 0);
    EXPECT_EQ(IsCompanySigningCertificate(nullptr, "Velmora, S.L."), 0);
}

TEST_F(HelperSigner, TrustsOnlyTheSystemsStore)
{
    // Replaces the fixture's own setting for this test, with a file that is never written. The
    // same bytes are accepted when the CA is in the store.
    EnvironmentGuard systemStore("SSL_CERT_FILE", ansi(dir->filePath("missing.pem")));
    EXPECT_EQ(check(signedBytes), 0) << "the test's CA is nowhere in the store";
}

namespace {

// A fake root with executables where products install their daemons.
void installDaemon(const QString &root, const QString &path, bool executable = true)
{
    const QString file = root + path;
    QDir().mkpath(QFileInfo(file).path());
    writeFile(file, "#!/bin/sh\n");
    QFile::setPermissions(file, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           : QFile::ReadOwner | QFile::WriteOwner);
}

QString antivirusName()
{
    char name[HELPER_ANTIVIRUS_NAME_MAX + 1];
    // Filled with x so that leftovers would show: HasAntivirus has to write an ending zero even
    // when it finds nothing, or the name would not compare as empty.
    std::memset(name, 'x', sizeof name);
    HasAntivirus(name);
    return fromAnsi(QByteArray(name));
}

} // namespace

TEST(HelperAntivirus, TheLastKnownProductFoundWins)
{
    QTemporaryDir root;
    AntivirusRootGuard guard(root.path());
    EXPECT_EQ(antivirusName(), "") << "none installed";

    installDaemon(root.path(), "/opt/microsoft/mdatp/sbin/wdavdaemon", false);
    EXPECT_EQ(antivirusName(), "") << "a file that does not run is no daemon";

    installDaemon(root.path(), "/usr/sbin/clamd");
    EXPECT_EQ(antivirusName(), "ClamAV");
    // Writes the daemon from before again, now executable, so two products are present at once.
    installDaemon(root.path(), "/opt/microsoft/mdatp/sbin/wdavdaemon");
    EXPECT_EQ(antivirusName(), "Microsoft Defender") << "two known: the last one";

    // Seven characters and the ending zero. The name needs 18 and a zero, so the call fails and
    // leaves an empty string rather than a cut name.
    char room[8] = "xxxxxxx";
    EXPECT_EQ(hasAntivirusSized(room, sizeof room), 0);
    EXPECT_STREQ(room, "");
    EXPECT_EQ(lastError(), "The antivirus product's name takes 18 bytes; the buffer holds 7");
    // Exactly 18 characters and the ending zero, the smallest buffer that works.
    char enough[19];
    EXPECT_EQ(hasAntivirusSized(enough, sizeof enough), 1);
    EXPECT_STREQ(enough, "Microsoft Defender");
    EXPECT_EQ(lastError(), "") << "each call clears the failure text";
}

TEST(HelperLastError, CopiesTheCallingThreadsTextWithASize)
{
    // Both files are missing, and the text names the icon.
    EXPECT_EQ(ChangeIconExe("/no/such/file.exe", "/no/such/icon.ico"), 0);
    const QByteArray full = "Cannot open file \"/no/such/icon.ico\": No such file or directory";
    char buffer[128];
    EXPECT_EQ(helperLastError(buffer, sizeof buffer), full.size());
    EXPECT_EQ(QByteArray(buffer), full);
    char small[7];
    // The result is the length of the whole text without its ending zero, even when the copy is
    // cut. Seven bytes hold "Cannot" and the zero, so a caller can see that the buffer was too
    // small.
    EXPECT_EQ(helperLastError(small, sizeof small), full.size());
    EXPECT_EQ(QByteArray(small), "Cannot");
    // No buffer and size 0 just ask for the length, to allocate that much and one more for the
    // zero.
    EXPECT_EQ(helperLastError(nullptr, 0), full.size());

    // Another thread has a text of its own.
    int other = -1;
    // The count starts at -1, so a 0 shows that the thread really asked and found no text. join()
    // comes before the value is read.
    std::thread([&] { other = helperLastError(nullptr, 0); }).join();
    EXPECT_EQ(other, 0);
}
