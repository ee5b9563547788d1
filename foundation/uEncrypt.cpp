/*
 * Turns bytes into keyed text and back. Scrambling XORs a copy first and then writes three bytes
 * as four characters; unscrambling decodes the characters first and then runs the same XOR routine
 * in its other direction. Both must use the same key, multiplier and addend.
 */
#include "uEncrypt.h"

#include "buildsettings.h"

namespace {

constexpr quint16 kMultiplier = PHOTOBOOK_SCRAMBLE_MULT;
constexpr quint16 kAddend = PHOTOBOOK_SCRAMBLE_ADD;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabetValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return 0;
}

// The key advances with the scrambled byte in both directions, which makes
// the two directions inverse to each other.
void rollingXor(QByteArray &bytes, int key, bool scrambling)
{
    quint16 r = static_cast<quint16>(key);
    const qsizetype n = bytes.size() % 65536;
    for (qsizetype i = 0; i < n; ++i) {
        const auto in = static_cast<quint8>(bytes[i]);
        const auto out = static_cast<quint8>(in ^ (r >> 8));
        bytes[i] = static_cast<char>(out);
        const quint8 scrambled = scrambling ? out : in;
        // The sum is made unsigned before the multiplication, so a large product wraps instead of
        // overflowing a signed int; the low 16 bits that are kept stay right.
        r = static_cast<quint16>((static_cast<quint32>(scrambled + r) * kMultiplier + kAddend) & 0xFFFF);
    }
}

} // namespace

QString ScrambleText(const QByteArray &bytes, int key)
{
    QByteArray b = bytes;
    rollingXor(b, key, true);
    QString out;
    out.reserve((b.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < b.size(); i += 3) {
        const qsizetype group = std::min<qsizetype>(3, b.size() - i);
        quint32 v = 0;
        for (qsizetype j = 0; j < group; ++j)
            v |= static_cast<quint32>(static_cast<quint8>(b[i + j])) << (8 * j);
        // A group writes one character more than it has bytes: the single byte 65 has the 6-bit
        // parts 1 and 1 and becomes "BB".
        for (qsizetype j = 0; j <= group; ++j)
            out += QLatin1Char(kAlphabet[(v >> (6 * j)) & 63]);
    }
    return out;
}

QByteArray UnscrambleText(const QString &text, int key)
{
    QByteArray out;
    out.reserve(text.size() / 4 * 3 + 2);
    for (qsizetype i = 0; i < text.size(); i += 4) {
        const qsizetype group = std::min<qsizetype>(4, text.size() - i);
        quint32 v = 0;
        for (qsizetype j = 0; j < group; ++j)
            v |= static_cast<quint32>(alphabetValue(text[i + j])) << (6 * j);
        // The reverse count: "BB" gives 1 + (1 << 6) = 65, one byte, and the unused high bits are
        // dropped.
        for (qsizetype j = 0; j < group - 1; ++j)
            out.append(static_cast<char>((v >> (8 * j)) & 0xFF));
    }
    rollingXor(out, key, false);
    return out;
}
