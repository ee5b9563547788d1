#include "buildsettings.h"
#include "uEncrypt.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}
} // namespace

TEST(Scrambler, RoundTripsEverySizeAndKey)
{
    const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9+/]*$"));
    for (int size : {0, 1, 2, 3, 4, 5, 100, 65535, 65536, 65537, 70000}) {
        for (int key : {0, 1, 0x1234, 0xFFFF, -1, 123456789}) {
            const QByteArray plain = pattern(size);
            const QString text = ScrambleText(plain, key);
            EXPECT_EQ(text.size(), size / 3 * 4 + (size % 3 ? size % 3 + 1 : 0)) << size;
            EXPECT_TRUE(alphabet.match(text).hasMatch());
            EXPECT_EQ(UnscrambleText(text, key), plain) << size << " " << key;
        }
    }
}

TEST(Scrambler, OnlyTheFirstBytesModulo65536AreXored)
{
    // Exactly 65536 bytes pass unchanged: every key gives the same text.
    const QByteArray full = pattern(65536);
    EXPECT_EQ(ScrambleText(full, 1), ScrambleText(full, 999));
    // One more byte: only the first is keyed, the tail is shared.
    const QByteArray more = pattern(65537);
    const QString a = ScrambleText(more, 1), b = ScrambleText(more, 999);
    EXPECT_NE(a.left(2), b.left(2));
    EXPECT_EQ(a.mid(4), b.mid(4));
}

TEST(Scrambler, KeysAndDecodingEdges)
{
    const QByteArray plain = pattern(36);
    EXPECT_EQ(ScrambleText(plain, 42), ScrambleText(plain, 42 + 65536));
    EXPECT_EQ(ScrambleText(plain, -1), ScrambleText(plain, 0xFFFF));

    const QString text = ScrambleText(plain, 42);
    ASSERT_EQ(text.size() % 4, 0);
    EXPECT_EQ(UnscrambleText(text + "Q", 42), plain); // a lone last character adds nothing
    const QByteArray wrong = UnscrambleText(text, 43);
    EXPECT_EQ(wrong.size(), plain.size());
    EXPECT_NE(wrong, plain);
    // Characters outside the alphabet count as 0.
    EXPECT_EQ(UnscrambleText("!!!!", 0), UnscrambleText("AAAA", 0));
    EXPECT_EQ(ScrambleText({}, 5), "");
    EXPECT_EQ(UnscrambleText("", 5), "");
}

TEST(Scrambler, KnownVectorOfTheDefaultConstants)
{
    if (PHOTOBOOK_SCRAMBLE_MULT != 52845 || PHOTOBOOK_SCRAMBLE_ADD != 22719)
        GTEST_SKIP() << "built with other scrambler constants";
    // "AB", key 0x0100: 0x41^0x01 = 0x40, r = ((0x40 + 0x100) * 52845 + 22719) mod 65536 = 0x60FF,
    // 0x42^0x60 = 0x22; 0x2240 in 6-bit groups, low first: 0, 9, 2 = "AJC".
    EXPECT_EQ(ScrambleText("AB", 0x0100), "AJC");
    EXPECT_EQ(UnscrambleText("AJC", 0x0100), "AB");
}
