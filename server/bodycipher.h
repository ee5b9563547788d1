#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The ciphered body shared by the laboratory's replies and the cache files:
// an 8-byte initialisation vector in clear, then the data enciphered with
// Blowfish exactly as long as the plain data (no padding). Whole blocks are
// CBC; a short last block is handled by the tail rule below; bodies shorter
// than one block use 8-bit CFB. No integrity check: a wrong key gives
// unreadable bytes that the reader of the reply rejects.
namespace BodyCipher {

constexpr int BlockSize = 8;

// The 20-byte Blowfish key of a password: SHA-1 of its characters taken as
// single bytes (above 0x7F as "?").
QByteArray keyFromPassword(const QString &password);

// Eight bytes drawn through the clock's random hook.
QByteArray randomIv();

// key is a raw Blowfish key of 4 to 56 bytes; iv has 8 bytes. An empty plain
// text gives an empty body.
QByteArray Encipher(const QByteArray &key, const QByteArray &plain, const QByteArray &iv);
// The same with a new random initialisation vector.
QByteArray Encipher(const QByteArray &key, const QByteArray &plain);
// Throws Exception for a non-empty body shorter than its initialisation vector.
QByteArray Decipher(const QByteArray &key, const QByteArray &body);
// The same within body's own bytes, which become the plain data.
void decipherInPlace(const QByteArray &key, QByteArray &body);

// Decipher for a body that arrives in pieces: the plain data goes to sink
// as it comes out, so only a piece is ever held. finish() after the last
// piece; it throws as Decipher does.
class Decipherer
{
public:
    using Sink = std::function<void(const char *data, qint64 size)>;
    Decipherer(const QByteArray &key, Sink sink);
    void add(const char *data, qint64 size);
    void finish();

private:
    void process(qint64 bytes);

    QByteArray m_key;
    Sink m_sink;
    // The cipher block before the next one (the vector at first), then the
    // bytes not yet deciphered: the last two blocks wait for the tail rule.
    QByteArray m_pending;
    QByteArray m_plain;
};

} // namespace BodyCipher
