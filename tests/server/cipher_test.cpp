#include "bodycipher.h"
#include "exceptions.h"
#include "gzipcodec.h"
#include "hookguards.h"
#include "labcipher.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QRandomGenerator>

namespace {

std::string str(const QByteArray &a)
{
    return a.toStdString();
}
QByteArray bytes(const std::string &s)
{
    return QByteArray::fromStdString(s);
}
QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

// Published Blowfish vectors (Eric Young's set), including the 20-byte key
// length that bodies use. With a zero IV one CBC block is the bare block cipher.
TEST(BodyCipher, PublishedBlowfishVectors)
{
    const struct
    {
        const char *key, *plain, *cipher;
    } vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F00", "FEDCBA9876543210", "03429E838CE2D14B"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F00112233", "FEDCBA9876543210", "10851C0E3858DA9F"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
    };
    const QByteArray zeroIv(8, '\0');
    for (const auto &v : vectors) {
        const QByteArray expected = zeroIv + hex(v.cipher);
        EXPECT_EQ(BodyCipher::Encipher(hex(v.key), hex(v.plain), zeroIv).toHex(), expected.toHex()) << v.key;
        EXPECT_EQ(bytes(labcipher::encipher(str(hex(v.key)), str(hex(v.plain)), str(zeroIv))).toHex(), expected.toHex())
            << v.key;
        EXPECT_EQ(BodyCipher::Decipher(hex(v.key), expected).toHex(), hex(v.plain).toHex());
    }
}

struct Vector
{
    QByteArray key, iv, plain, body;
};

// cipher-vectors.txt is made by make-cipher-vectors.sh with the openssl
// command only (see the script for its key choice).
std::vector<Vector> opensslVectors(QList<QPair<QByteArray, QByteArray>> *sha1 = nullptr)
{
    std::vector<Vector> out;
    const QList<QByteArray> lines =
        testsupport::readFile(testsupport::dataPath("server/cipher-vectors.txt")).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split(' ');
        if (line.startsWith('#') || f.size() < 3)
            continue;
        if (f[0] == "sha1") {
            if (sha1)
                sha1->append({f[1], f[2]});
            continue;
        }
        const auto field = [](const QByteArray &h) { return h == "-" ? QByteArray() : QByteArray::fromHex(h); };
        out.push_back({field(f[0]), field(f[1]), field(f[2]), field(f[3])});
    }
    return out;
}

TEST(BodyCipher, MatchesVectorsOfTheOpensslCommand)
{
    const auto vectors = opensslVectors();
    ASSERT_GE(vectors.size(), 10u);
    for (const auto &v : vectors) {
        const QString what = QStringLiteral("%1 bytes").arg(v.plain.size());
        EXPECT_EQ(BodyCipher::Encipher(v.key, v.plain, v.iv).toHex(), v.body.toHex()) << what.toStdString();
        EXPECT_EQ(BodyCipher::Decipher(v.key, v.body), v.plain) << what.toStdString();
        EXPECT_EQ(bytes(labcipher::encipher(str(v.key), str(v.plain), str(v.iv))).toHex(), v.body.toHex())
            << what.toStdString();
        EXPECT_EQ(bytes(labcipher::decipher(str(v.key), str(v.body))), v.plain) << what.toStdString();
    }
}

TEST(BodyCipher, KeyIsTheSha1OfThePassword)
{
    QList<QPair<QByteArray, QByteArray>> sha1;
    opensslVectors(&sha1);
    ASSERT_FALSE(sha1.isEmpty());
    for (const auto &[password, digest] : sha1) {
        EXPECT_EQ(BodyCipher::keyFromPassword(QString::fromLatin1(password)).toHex(), digest);
        EXPECT_EQ(bytes(labcipher::keyFromPassword(password.toStdString())).toHex(), digest);
    }
    EXPECT_EQ(BodyCipher::keyFromPassword(QStringLiteral("a\u00e9")), BodyCipher::keyFromPassword("a?"));
}

// Ours and the laboratory's cipher read each other's bodies, for every
// layout: CFB-8 below a block, whole blocks, short tails.
TEST(BodyCipher, RoundTripsBothWaysWithTheLaboratory)
{
    const QByteArray key = BodyCipher::keyFromPassword("0123456789ABCDEF0123456789ABCDEF");
    const std::string labKey = labcipher::keyFromPassword("0123456789ABCDEF0123456789ABCDEF");
    ASSERT_EQ(str(key), labKey);
    auto *rng = QRandomGenerator::global();
    std::vector<int> lengths = {0, 1, 5, 7, 8, 9, 13, 16, 17, 100000};
    for (int i = 0; i < 40; ++i)
        lengths.push_back(int(rng->bounded(80)));
    for (int n : lengths) {
        QByteArray plain(n, '\0');
        for (auto &ch : plain)
            ch = char(rng->bounded(256));
        const QByteArray ours = BodyCipher::Encipher(key, plain);
        ASSERT_EQ(ours.size(), n == 0 ? 0 : n + 8) << n;
        EXPECT_EQ(BodyCipher::Decipher(key, ours), plain) << n;
        QByteArray inPlace = ours;
        BodyCipher::decipherInPlace(key, inPlace);
        EXPECT_EQ(inPlace, plain) << n;
        EXPECT_EQ(bytes(labcipher::decipher(labKey, str(ours))), plain) << n;
        const std::string theirs = labcipher::encipher(labKey, str(plain));
        EXPECT_EQ(BodyCipher::Decipher(key, bytes(theirs)), plain) << n;
        if (n >= 8) {
            // A fresh initialisation vector each time, and no integrity check:
            // a wrong key just gives other bytes.
            EXPECT_NE(BodyCipher::Encipher(key, plain).left(8), ours.left(8));
            EXPECT_NE(BodyCipher::Decipher(BodyCipher::keyFromPassword("other"), ours), plain);
        }
    }
}

TEST(BodyCipher, BodyShorterThanItsIvIsAnError)
{
    const QByteArray key = BodyCipher::keyFromPassword("K");
    for (int n = 1; n < 8; ++n) {
        EXPECT_THROW(BodyCipher::Decipher(key, QByteArray(n, 'x')), Exception) << n;
        QByteArray body(n, 'x');
        EXPECT_THROW(BodyCipher::decipherInPlace(key, body), Exception) << n;
    }
    EXPECT_TRUE(BodyCipher::Decipher(key, QByteArray(8, 'x')).isEmpty());
    QByteArray ivOnly(8, 'x');
    BodyCipher::decipherInPlace(key, ivOnly);
    EXPECT_TRUE(ivOnly.isEmpty());
}

// A body deciphered piece by piece, as a download to a file takes it, gives
// what the whole body gives, at every length (the short tail and the bodies
// shorter than a block included) and with pieces of every size.
TEST(BodyCipher, PiecesDecipherAsTheWhole)
{
    const QByteArray key = BodyCipher::keyFromPassword("4F2A9C0B7D1E");
    for (const int n : {0, 1, 7, 8, 9, 15, 16, 17, 23, 65536 + 8, 65536 + 21, 200003}) {
        QByteArray plain(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            plain[i] = char((i * 131 + i / 7) & 0xFF);
        const QByteArray body = BodyCipher::Encipher(key, plain, QByteArray("\1\2\3\4\5\6\7\x08", 8));
        for (const int piece : {1, 5, 8, 4096, 70000}) {
            QByteArray out;
            BodyCipher::Decipherer d(key, [&out](const char *data, qint64 size) { out.append(data, size); });
            for (qsizetype at = 0; at < body.size(); at += piece)
                d.add(body.constData() + at, std::min<qsizetype>(piece, body.size() - at));
            d.finish();
            EXPECT_TRUE(out == plain) << n << " in pieces of " << piece;
        }
    }
    BodyCipher::Decipherer shortBody(key, [](const char *, qint64) {});
    shortBody.add("abc", 3);
    EXPECT_THROW(shortBody.finish(), Exception);
}

// A gzip stream handed to a sink comes out whole, in pieces, and stops at
// its limit.
TEST(GzipCodec, ASinkTakesTheDataInPieces)
{
    QByteArray plain(600000, Qt::Uninitialized);
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char((i / 3) & 0xFF);
    const QByteArray gz = GzipCodec::Deflate(plain);
    QByteArray out;
    int pieces = 0;
    GzipCodec::Inflater inflater([&](const char *data, qint64 size) { out.append(data, size), ++pieces; }, plain.size());
    inflater.add(gz.constData(), gz.size());
    inflater.finish();
    EXPECT_TRUE(out == plain);
    EXPECT_GT(pieces, 1);

    GzipCodec::Inflater limited([](const char *, qint64) {}, plain.size() - 1);
    EXPECT_THROW(limited.add(gz.constData(), gz.size()), Exception);
}

TEST(GzipCodec, InflatesTheLaboratorysGzipAndRejectsDamage)
{
    QByteArray plain;
    for (int i = 0; i < 20000; ++i)
        plain += char('a' + i % 7);
    const QByteArray gz = bytes(labcipher::gzip(str(plain)));
    EXPECT_EQ(GzipCodec::Inflate(gz), plain);
    EXPECT_EQ(bytes(labcipher::gunzip(str(GzipCodec::Deflate(plain)))), plain);
    EXPECT_TRUE(GzipCodec::Inflate(bytes(labcipher::gzip(""))).isEmpty());

    QByteArray damaged = gz;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    // A trailer that tells another length (the room made from it is bounded).
    QByteArray longer = gz, shorter = gz;
    longer[longer.size() - 1] = char(0x7f);
    shorter[shorter.size() - 4] = char(shorter[shorter.size() - 4] - 1);
    const QByteArray inputs[] = {damaged, gz.left(gz.size() / 2), QByteArray("not gzip at all"), longer, shorter};
    for (const QByteArray &bad : inputs) {
        try {
            GzipCodec::Inflate(bad);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().startsWith("gzip: ")) << e.message().toStdString();
        }
    }
}

// A reply inflated as its pieces arrive gives what the whole reply gives,
// however it is cut, and fails as the whole one does.
TEST(GzipCodec, PiecesInflateAsTheWhole)
{
    QByteArray plain(300000, Qt::Uninitialized);
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char(i % 3 ? 'a' + i % 11 : rng->bounded(256));
    const QByteArray gz = GzipCodec::Deflate(plain);
    const auto inPieces = [](const QByteArray &data, int piece) {
        QByteArray out;
        GzipCodec::Inflater inflater(out, data.size());
        for (qsizetype at = 0; at < data.size(); at += piece)
            inflater.add(data.constData() + at, std::min<qsizetype>(piece, data.size() - at));
        inflater.finish();
        return out;
    };
    for (const int piece : {1, 7, 4096, 65536, int(gz.size())})
        EXPECT_EQ(inPieces(gz, piece), plain) << piece;
    // Bytes after the end of the stream are left alone.
    EXPECT_EQ(inPieces(gz + "trailing", 1000), plain);

    QByteArray damaged = gz;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    for (const QByteArray &bad : {damaged, gz.left(gz.size() / 2), QByteArray("not gzip at all"), QByteArray()}) {
        QString whole, pieces;
        try {
            GzipCodec::Inflate(bad);
        } catch (const Exception &e) {
            whole = e.message();
        }
        try {
            inPieces(bad, 100);
        } catch (const Exception &e) {
            pieces = e.message();
        }
        EXPECT_TRUE(whole.startsWith("gzip: ")) << whole.toStdString();
        EXPECT_EQ(pieces, whole);
    }
}

// The fuzzers' gzip of 4 MiB of zeros (about 1000:1): it inflates up to the
// limit of a reply in memory and no further, with an error that says why.
TEST(GzipCodec, InflatedSizeIsCappedByTheReplyLimit)
{
    const MaxReplyBytesGuard guard(THttpClient::MaxReplyBytes());
    EXPECT_EQ(GzipCodec::MaxInflatedSize(), qint64(128) << 20);
    const QByteArray gz = testsupport::readFile(testsupport::dataPath("fuzz/gzip-4mib-zeros.gz"));
    ASSERT_LT(gz.size(), 8192);
    const qint64 size = 4 << 20;
    EXPECT_EQ(GzipCodec::Inflate(gz), QByteArray(size, '\0'));

    THttpClient::SetMaxReplyBytes(size);
    EXPECT_EQ(GzipCodec::Inflate(gz).size(), size);
    for (const qint64 limit : {size - 1, qint64(1) << 20, qint64(0)}) {
        THttpClient::SetMaxReplyBytes(limit);
        try {
            GzipCodec::Inflate(gz);
            ADD_FAILURE() << limit;
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("gzip: the data inflates to more than %1 bytes").arg(limit));
        }
    }
    // An empty stream fits any limit.
    EXPECT_TRUE(GzipCodec::Inflate(bytes(labcipher::gzip(""))).isEmpty());
}

} // namespace
