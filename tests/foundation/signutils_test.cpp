/*
 * Checks CheckSigningCertificate against programs that are really signed while the suite runs. The
 * suite setup creates two root certificates, three signing certificates and three signed copies of
 * one small image in a shared temporary folder, using the openssl and osslsigncode commands. The
 * tests then vary the file, the expected name or the trust store and look at the yes or no that
 * comes back. A last test outside the fixture compares the default trust store with the folder
 * that openssl itself reports.
 */
#include "ansicodepage.h"
#include "hookguards.h"
#include "signedpe.h"
#include "signutils.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Where the certificate table lies in the minimal image's PE32 header.
constexpr int CertDirectory = 0x44 + 20 + 96 + 4 * 8;

class SignerCheck : public ::testing::Test
{
protected:
    // Runs once, and the tests share its results. The order matters: p() needs the folder, the
    // leaves need leaf.ext and their root, and signing needs app.exe.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_FALSE(QStandardPaths::findExecutable("openssl").isEmpty());
        ASSERT_FALSE(QStandardPaths::findExecutable("osslsigncode").isEmpty());
        writeFile(p("leaf.ext"), "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
        writeFile(p("ca.ext"), "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n");
        makeCa("ca", "/CN=Throwaway Test Root");
        makeCa("otherca", "/CN=Another Root");
        makeLeaf("velmora", "/O=Velmora/CN=Velmora, S.L.", "ca");
        makeLeaf("other", "/CN=Other Company, S.L.", "ca");
        // Bears the expected name but is issued by the other root, so a refusal of its signature
        // comes from the chain and not from the name.
        makeLeaf("untrusted", "/CN=Velmora, S.L.", "otherca");
        writeFile(p("app.exe"), testsupport::minimalPeImage());
        sign("velmora", "signed.exe");
        sign("other", "signed-other.exe");
        sign("untrusted", "signed-untrusted.exe");
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static QString p(const QString &name) { return dir->path() + QLatin1Char('/') + name; }
    static void run(const QString &program, const QStringList &args) { testsupport::runSigningTool(program, args); }
    static void makeCa(const QString &name, const QString &subject)
    {
        // With -nodes the key is stored without a passphrase, so that the later commands can read
        // it with nobody there to type one.
        run("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                        p(name + ".key"), "-out", p(name + ".crt"), "-subj", subject, "-days", "2", "-extensions",
                        "v3_ca", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }
    static void makeLeaf(const QString &name, const QString &subject, const QString &ca)
    {
        run("openssl", {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                        p(name + ".key"), "-out", p(name + ".csr"), "-subj", subject});
        run("openssl", {"x509", "-req", "-in", p(name + ".csr"), "-CA", p(ca + ".crt"), "-CAkey", p(ca + ".key"),
                        "-set_serial", "7", "-days", "2", "-extfile", p("leaf.ext"), "-out", p(name + ".crt")});
    }
    static void sign(const QString &leaf, const QString &out)
    {
        run("osslsigncode", {"sign", "-certs", p(leaf + ".crt"), "-key", p(leaf + ".key"), "-h", "sha256", "-n",
                             "Setup", "-in", p("app.exe"), "-out", p(out)});
    }
    static bool check(const QString &file, const QByteArray &name = "Velmora, S.L.")
    {
        return CheckSigningCertificate(toAnsi(file), name);
    }

    static QTemporaryDir *dir;
    // Built anew with the fixture for each test, so a test that switches the trust store does not
    // change what the next one starts with.
    SigningTrustStoreGuard trustStore{p("ca.crt")};
};

QTemporaryDir *SignerCheck::dir = nullptr;

} // namespace

TEST_F(SignerCheck, TrustedSignatureOfTheExpectedSigner)
{
    EXPECT_TRUE(check(p("signed.exe")));
}

// The name compared is the common name: "Velmora" alone is the certificate's organisation and is
// refused, as are other capitals and a missing final dot.
TEST_F(SignerCheck, NameMustMatchByteForByte)
{
    EXPECT_FALSE(check(p("signed.exe"), "VELMORA, S.L."));
    EXPECT_FALSE(check(p("signed.exe"), "Velmora, S.L"));
    EXPECT_FALSE(check(p("signed.exe"), "Velmora"));
    EXPECT_FALSE(check(p("signed-other.exe")));
    EXPECT_TRUE(check(p("signed-other.exe"), "Other Company, S.L."));
}

TEST_F(SignerCheck, ChangedBodyFails)
{
    QByteArray bytes = readFile(p("signed.exe"));
    // Authenticode leaves the header checksum and the certificate table's directory entry out of
    // its digest, so the flipped bytes must avoid both. CertDirectory is 216, and 216 - 20 = 196
    // lies in an earlier directory entry.
    for (int at : {0x2A0, 0x10, CertDirectory - 20}) {
        QByteArray changed = bytes;
        changed[at] = char(changed[at] ^ 0x01);
        writeFile(p("changed.exe"), changed);
        EXPECT_FALSE(check(p("changed.exe"))) << "byte " << at;
    }
    // Bytes appended after the signature are not covered by it.
    writeFile(p("appended.exe"), bytes + QByteArray(16, 'x'));
    EXPECT_FALSE(check(p("appended.exe")));
}

TEST_F(SignerCheck, ChainMustLeadToTheTrustStore)
{
    EXPECT_FALSE(check(p("signed-untrusted.exe")));
    setSigningTrustStore(p("otherca.crt"));
    EXPECT_TRUE(check(p("signed-untrusted.exe")));
    EXPECT_FALSE(check(p("signed.exe")));
    setSigningTrustStore(p("missing.pem"));
    EXPECT_FALSE(check(p("signed.exe")));
}

TEST_F(SignerCheck, ExactlyOneCertificateEntry)
{
    QByteArray bytes = readFile(p("signed.exe"));
    const quint32 table = qFromLittleEndian<quint32>(bytes.constData() + CertDirectory);
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + CertDirectory + 4);
    // The first field is an offset in the file, unlike in the other directories. The table has to
    // end the file, or the copy appended below would not follow the first entry directly.
    ASSERT_EQ(table + size, quint32(bytes.size()));
    // The same valid entry twice.
    QByteArray twice = bytes + bytes.mid(table, size);
    // Without the doubled size the second entry would lie outside the table, which is the case of
    // appended bytes and not that of two entries.
    qToLittleEndian<quint32>(size * 2, twice.data() + CertDirectory + 4);
    writeFile(p("twice.exe"), twice);
    EXPECT_FALSE(check(p("twice.exe")));
}

TEST_F(SignerCheck, UnsignedMissingOrNotAnExecutable)
{
    EXPECT_FALSE(check(p("app.exe")));
    EXPECT_FALSE(check(p("missing.exe")));
    writeFile(p("text.exe"), "MZ but nothing else");
    EXPECT_FALSE(check(p("text.exe")));
    writeFile(p("empty.exe"), "");
    EXPECT_FALSE(check(p("empty.exe")));
}

// The default is the system's bundle as OpenSSL knows it: the file
// "cert.pem" in the folder that the openssl command reports as OPENSSLDIR.
TEST(SignerTrustStore, DefaultsToTheSystemBundle)
{
    QProcess openssl;
    openssl.start("openssl", {"version", "-d"});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(openssl.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(out.startsWith("OPENSSLDIR: \"") && out.endsWith('"')) << qPrintable(out);
    // The prefix up to the opening quote is 13 characters long and the closing quote is one more.
    // For OPENSSLDIR: "/usr/lib/ssl" the size is 26, and mid(13, 12) gives /usr/lib/ssl.
    const QString dir = out.mid(13, out.size() - 14);
    EXPECT_EQ(signingTrustStore(), dir + "/cert.pem");
}
