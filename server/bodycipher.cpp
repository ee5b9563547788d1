#include "bodycipher.h"

#include "clock.h"
#include "exceptions.h"

#include <cryptopp/blowfish.h>

#include <QCryptographicHash>

#include <cstring>

namespace BodyCipher {

namespace {

using CryptoPP::byte;

byte *bytes(QByteArray &a)
{
    return reinterpret_cast<byte *>(a.data());
}
const byte *bytes(const QByteArray &a)
{
    return reinterpret_cast<const byte *>(a.constData());
}

void xorInto(byte *dst, const byte *a, const byte *b, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = a[i] ^ b[i];
}

// 8-bit CFB: each byte is masked with the first byte of E(register), and the
// cipher byte is shifted into the register (the cipher runs forwards both ways).
void cfb8(const QByteArray &key, const byte *iv, const byte *in, byte *out, qsizetype n, bool enciphering)
{
    CryptoPP::Blowfish::Encryption enc(bytes(key), key.size());
    byte reg[BlockSize], o[BlockSize];
    std::memcpy(reg, iv, BlockSize);
    for (qsizetype i = 0; i < n; ++i) {
        enc.ProcessBlock(reg, o);
        const byte c = enciphering ? byte(in[i] ^ o[0]) : in[i];
        out[i] = in[i] ^ o[0];
        std::memmove(reg, reg + 1, BlockSize - 1);
        reg[BlockSize - 1] = c;
    }
}

void checkArguments(const QByteArray &key)
{
    if (key.size() < int(CryptoPP::Blowfish::MIN_KEYLENGTH) || key.size() > int(CryptoPP::Blowfish::MAX_KEYLENGTH))
        throw Exception(QStringLiteral("Blowfish key of %1 bytes").arg(key.size()));
}

} // namespace

QByteArray keyFromPassword(const QString &password)
{
    QByteArray single(password.size(), '?');
    for (qsizetype i = 0; i < password.size(); ++i) {
        const char16_t u = password.at(i).unicode();
        if (u < 0x80)
            single[i] = char(u);
    }
    return QCryptographicHash::hash(single, QCryptographicHash::Sha1);
}

QByteArray randomIv()
{
    QByteArray iv(BlockSize, '\0');
    for (int i = 0; i < BlockSize; ++i)
        iv[i] = char(Clock::random(256));
    return iv;
}

QByteArray Encipher(const QByteArray &key, const QByteArray &plain)
{
    return Encipher(key, plain, randomIv());
}

QByteArray Encipher(const QByteArray &key, const QByteArray &plain, const QByteArray &iv)
{
    checkArguments(key);
    if (iv.size() != BlockSize)
        throw Exception(QStringLiteral("initialisation vector of %1 bytes").arg(iv.size()));
    const qsizetype n = plain.size();
    if (n == 0)
        return {};
    QByteArray out(BlockSize + n, Qt::Uninitialized);
    std::memcpy(out.data(), iv.constData(), BlockSize);
    byte *body = bytes(out) + BlockSize;
    const byte *p = bytes(plain);
    if (n < BlockSize) {
        cfb8(key, bytes(iv), p, body, n, true);
        return out;
    }

    CryptoPP::Blowfish::Encryption enc(bytes(key), key.size());

    const qsizetype tail = n % BlockSize;
    // Blocks chained plainly: all of them, or all but the last two when the
    // last is short.
    const qsizetype cbcBlocks = tail == 0 ? n / BlockSize : n / BlockSize - 1;
    const byte *prev = bytes(iv);
    byte x[BlockSize];
    for (qsizetype b = 0; b < cbcBlocks; ++b) {
        xorInto(x, p + b * BlockSize, prev, BlockSize);
        enc.ProcessBlock(x, body + b * BlockSize);
        prev = body + b * BlockSize;
    }
    if (tail == 0)
        return out;

    // Short tail: Y = E(Pn-1 ^ Cn-2), Z = E((Pn | last 8-L of Y) ^ Cn-2);
    // the body ends with Z and the first L bytes of Y.
    const qsizetype at = cbcBlocks * BlockSize;
    byte y[BlockSize], z[BlockSize], last[BlockSize];
    xorInto(x, p + at, prev, BlockSize);
    enc.ProcessBlock(x, y);
    std::memcpy(last, p + at + BlockSize, tail);
    std::memcpy(last + tail, y + tail, BlockSize - tail);
    xorInto(x, last, prev, BlockSize);
    enc.ProcessBlock(x, z);
    std::memcpy(body + at, z, BlockSize);
    std::memcpy(body + at + BlockSize, y, tail);
    return out;
}

namespace {

void checkBody(const QByteArray &body)
{
    if (body.size() < BlockSize)
        throw Exception(
            QStringLiteral("ciphered body of %1 bytes is shorter than its initialisation vector").arg(body.size()));
}

// Deciphers the n bytes at c, which the initialisation vector directly
// precedes, into p; p may be c itself.
void decipherInto(const QByteArray &key, const byte *c, byte *p, qsizetype n)
{
    const byte *iv = c - BlockSize;
    if (n < BlockSize) {
        byte plain[BlockSize];
        cfb8(key, iv, c, plain, n, false);
        std::memcpy(p, plain, size_t(n));
        return;
    }
    CryptoPP::Blowfish::Decryption dec(bytes(key), key.size());
    const qsizetype tail = n % BlockSize;
    const qsizetype cbcBlocks = tail == 0 ? n / BlockSize : n / BlockSize - 1;
    // The short tail first: it reads the block before it, which the chain
    // below overwrites when deciphering in place.
    if (tail != 0) {
        const qsizetype at = cbcBlocks * BlockSize;
        const byte *prev = c + at - BlockSize;
        byte w[BlockSize], y[BlockSize], x[BlockSize];
        dec.ProcessBlock(c + at, w);
        xorInto(w, w, prev, BlockSize);
        std::memcpy(y, c + at + BlockSize, tail);
        std::memcpy(y + tail, w + tail, BlockSize - tail);
        std::memcpy(p + at + BlockSize, w, tail);
        dec.ProcessBlock(y, x);
        xorInto(p + at, x, prev, BlockSize);
    }
    // Pi = D(Ci) ^ Ci-1, and the initialisation vector stands right before
    // C1, so the whole chain is one pass with the body itself as xor input;
    // in place, from the last block back, so each Ci-1 is still there.
    if (cbcBlocks > 0)
        dec.AdvancedProcessBlocks(c, iv, p, size_t(cbcBlocks) * BlockSize,
                                  p == c ? CryptoPP::BlockTransformation::BT_ReverseDirection : 0);
}

} // namespace

QByteArray Decipher(const QByteArray &key, const QByteArray &body)
{
    checkArguments(key);
    if (body.isEmpty())
        return {};
    checkBody(body);
    const qsizetype n = body.size() - BlockSize;
    QByteArray out(n, Qt::Uninitialized);
    if (n > 0)
        decipherInto(key, bytes(body) + BlockSize, bytes(out), n);
    return out;
}

void decipherInPlace(const QByteArray &key, QByteArray &body)
{
    checkArguments(key);
    if (body.isEmpty())
        return;
    checkBody(body);
    const qsizetype n = body.size() - BlockSize;
    if (n > 0)
        decipherInto(key, bytes(body) + BlockSize, bytes(body) + BlockSize, n);
    // Dropping the front of an array only moves its start.
    body.remove(0, BlockSize);
}

Decipherer::Decipherer(const QByteArray &key, Sink sink) : m_key(key), m_sink(std::move(sink))
{
    checkArguments(m_key);
}

void Decipherer::add(const char *data, qint64 size)
{
    // Deciphered in runs of this many bytes at least.
    constexpr qint64 Run = 64 * 1024;
    m_pending.append(data, qsizetype(size));
    const qint64 waiting = m_pending.size() - BlockSize;
    if (waiting < Run + 2 * BlockSize)
        return;
    process((waiting - 2 * BlockSize) / BlockSize * BlockSize);
}

// Deciphers the first bytes (whole blocks) behind the kept block.
void Decipherer::process(qint64 count)
{
    m_plain.resize(qsizetype(count));
    decipherInto(m_key, bytes(m_pending) + BlockSize, bytes(m_plain), count);
    m_pending.remove(0, qsizetype(count));
    m_sink(m_plain.constData(), count);
}

void Decipherer::finish()
{
    if (m_pending.isEmpty())
        return;
    checkBody(m_pending);
    const qint64 n = m_pending.size() - BlockSize;
    if (n > 0)
        process(n);
    m_pending.clear();
}

} // namespace BodyCipher
