#pragma once

// Signed Windows executables made at test time: a minimal PE image, a
// throwaway CA, code-signing certificates under it, and osslsigncode.

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace testsupport {

// A minimal 32-bit PE image: headers and one 512-byte code section.
inline QByteArray minimalPeImage()
{
    QByteArray pe(0x400, 0);
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, pe.data() + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, pe.data() + at); };
    pe[0] = 'M';
    pe[1] = 'Z';
    put32(0x3C, 0x40);
    std::memcpy(pe.data() + 0x40, "PE\0\0", 4);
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
    std::memcpy(pe.data() + section, ".text", 5);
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

// Runs a tool in dir; fails the current test when it fails.
inline void runSigningTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ASSERT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAll().toStdString();
}

// In dir: "ca.crt" (the trust store to use) and one code-signing
// certificate per signer. sign() writes a signed copy of the minimal image.
class PeSigningKit
{
public:
    explicit PeSigningKit(QString dir) : m_dir(std::move(dir)) {}

    QString path(const QString &name) const { return m_dir + QLatin1Char('/') + name; }
    QString caFile() const { return path("ca.crt"); }

    // Makes the CA; false (and a test failure) when the tools are missing.
    bool makeCa()
    {
        EXPECT_FALSE(QStandardPaths::findExecutable("openssl").isEmpty());
        EXPECT_FALSE(QStandardPaths::findExecutable("osslsigncode").isEmpty());
        writeFile(path("leaf.ext"), "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
        runSigningTool("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                   "-keyout", path("ca.key"), "-out", path("ca.crt"), "-subj", "/CN=Throwaway Test Root",
                                   "-days", "2", "-extensions", "v3_ca", "-addext",
                                   "keyUsage=critical,keyCertSign,cRLSign"});
        writeFile(path("app.exe"), minimalPeImage());
        return !::testing::Test::HasFailure();
    }
    // A code-signing certificate "<leaf>.crt" for the common name cn.
    void makeSigner(const QString &leaf, const QString &cn)
    {
        runSigningTool("openssl", {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                   "-keyout", path(leaf + ".key"), "-out", path(leaf + ".csr"), "-subj",
                                   "/CN=" + cn});
        runSigningTool("openssl", {"x509", "-req", "-in", path(leaf + ".csr"), "-CA", path("ca.crt"), "-CAkey",
                                   path("ca.key"), "-set_serial", "7", "-days", "2", "-extfile", path("leaf.ext"),
                                   "-out", path(leaf + ".crt")});
    }
    // The minimal image signed by leaf.
    QByteArray sign(const QString &leaf)
    {
        const QString out = path("signed-" + leaf + ".exe");
        runSigningTool("osslsigncode", {"sign", "-certs", path(leaf + ".crt"), "-key", path(leaf + ".key"), "-h",
                                        "sha256", "-n", "Setup", "-in", path("app.exe"), "-out", out});
        return readFile(out);
    }

private:
    QString m_dir;
};

} // namespace testsupport
