#include "ansicodepage.h"
#include "hookguards.h"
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

// A minimal 32-bit PE image: headers and one 512-byte code section.
QByteArray minimalPe()
{
    QByteArray pe(0x400, 0);
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, pe.data() + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, pe.data() + at); };
    pe[0] = 'M';
    pe[1] = 'Z';
    put32(0x3C, 0x40);
    memcpy(pe.data() + 0x40, "PE\0\0", 4);
    const int coff = 0x44;
    put16(coff, 0x14C);
    put16(coff + 2, 1);
    put16(coff + 16, 224);
    put16(coff + 18, 0x0102);
    const int opt = coff + 20;
    put16(opt, 0x10B);
    put32(opt + 4, 0x200);
    put32(opt + 16, 0x1000);
    put32(opt + 20, 0x1000);
    put32(opt + 24, 0x2000);
    put32(opt + 28, 0x400000);
    put32(opt + 32, 0x1000);
    put32(opt + 36, 0x200);
    put16(opt + 40, 4);
    put16(opt + 48, 4);
    put32(opt + 56, 0x2000);
    put32(opt + 60, 0x200);
    put16(opt + 68, 3);
    put32(opt + 72, 0x100000);
    put32(opt + 76, 0x1000);
    put32(opt + 80, 0x100000);
    put32(opt + 84, 0x1000);
    put32(opt + 92, 16);
    const int section = opt + 224;
    memcpy(pe.data() + section, ".text", 5);
    put32(section + 8, 0x200);
    put32(section + 12, 0x1000);
    put32(section + 16, 0x200);
    put32(section + 20, 0x200);
    put32(section + 36, 0x60000020);
    for (int i = 0; i < 0x200; ++i)
        pe[0x200 + i] = char(i * 31 + 7);
    pe[0x200] = char(0xC3);
    return pe;
}

// Where the certificate table lies, from the PE32 header above.
constexpr int CertDirectory = 0x44 + 20 + 96 + 4 * 8;

class SignerCheck : public ::testing::Test
{
protected:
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
        makeLeaf("untrusted", "/CN=Velmora, S.L.", "otherca");
        writeFile(p("app.exe"), minimalPe());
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
    static void run(const QString &program, const QStringList &args)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAll().toStdString();
    }
    static void makeCa(const QString &name, const QString &subject)
    {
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
    SigningTrustStoreGuard trustStore{p("ca.crt")};
};

QTemporaryDir *SignerCheck::dir = nullptr;

} // namespace

TEST_F(SignerCheck, TrustedSignatureOfTheExpectedSigner)
{
    EXPECT_TRUE(check(p("signed.exe")));
}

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
    ASSERT_EQ(table + size, quint32(bytes.size()));
    // The same valid entry twice.
    QByteArray twice = bytes + bytes.mid(table, size);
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
    const QString dir = out.mid(13, out.size() - 14);
    EXPECT_EQ(signingTrustStore(), dir + "/cert.pem");
}
