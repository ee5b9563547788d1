/*
 * Checks the text helpers: numbers, booleans, colors, percent encoding, addresses, digests and
 * identifiers. Most tests run a table of inputs through one function and compare the exact text or
 * value, often with a second route to the same answer such as strtod or QString::fromUtf8. Where
 * the regional decimal mark could change a result, a guard sets it for the length of the scope.
 * Another guard replaces the source of new identifiers, and on Linux a forked child shows that
 * parent and child draw different ones.
 */
#include "exceptions.h"
#include "hookguards.h"
#include "regional.h"
#include "ustrutils.h"

#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#if defined(Q_OS_LINUX)
#include <sys/wait.h>
#include <unistd.h>
#endif

TEST(FloatForms, GeneralFormatOfWidenedSingles)
{
    // With a comma in force, the two functions must differ: FloatToStrDot ignores the regional
    // mark and FloatToStr follows it.
    DecimalMarkGuard guard(QLatin1Char(','));
    const struct
    {
        // The value is widened to double and written with up to 15 significant digits, so the
        // rounding error of the single shows: 12.3f gives 12.3000001907349, not 12.3.
        float value;
        const char *dot;
        const char *regional;
    } cases[] = {
        {12.3f, "12.3000001907349", "12,3000001907349"},
        {0.1f, "0.100000001490116", "0,100000001490116"},
        {0.0f, "0", "0"},
        {44197.0f, "44197", "44197"},
        {-2.5f, "-2.5", "-2,5"},
        {1.0e20f, "1.00000002004088E20", "1,00000002004088E20"},
        {1.0e-6f, "9.99999997475243E-7", "9,99999997475243E-7"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FloatToStrDot(c.value).toStdString(), c.dot);
        EXPECT_EQ(FloatToStr(c.value).toStdString(), c.regional);
    }
    // Exponent form starts at 1E15 and below 0.00001; the values on either side of both limits are
    // checked. The exponent has no plus sign and no leading zeros.
    EXPECT_EQ(FloatToStrGeneral(1e15, QLatin1Char('.')), "1E15");
    EXPECT_EQ(FloatToStrGeneral(999999999999999.0, QLatin1Char('.')), "999999999999999");
    EXPECT_EQ(FloatToStrGeneral(1.5e-7, QLatin1Char('.')), "1.5E-7");
    EXPECT_EQ(FloatToStrGeneral(0.00001, QLatin1Char('.')), "0.00001");
    EXPECT_EQ(FloatToStrGeneral(0.000009, QLatin1Char('.')), "9E-6");
}

TEST(FloatForms, StrToFloatDefaultAcceptsBothMarksUnderEitherRegion)
{
    for (QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
        DecimalMarkGuard guard(mark);
        EXPECT_FLOAT_EQ(StrToFloatDefault("1,5", 9), 1.5f);
        EXPECT_FLOAT_EQ(StrToFloatDefault("1.5", 9), 1.5f);
        // Two different marks are not read as a thousands separator and a decimal mark: the text
        // is rejected and the default 9 returned.
        EXPECT_FLOAT_EQ(StrToFloatDefault("1.234,5", 9), 9.0f);
        EXPECT_FLOAT_EQ(StrToFloatDefault("", 7), 7.0f);
        EXPECT_FLOAT_EQ(StrToFloatDefault("abc", 7), 7.0f);
        EXPECT_FLOAT_EQ(StrToFloatDefault(" -2.5E2 ", 7), -250.0f);
        // Reading back the 15 digits written for 12.3f gives the same single again.
        EXPECT_FLOAT_EQ(StrToFloatDefault("12.3000001907349", 0), 12.3f);
    }
}

// Short numbers are read without strtod: the edges where that stops, and
// forms that only look like numbers, read exactly as strtod reads them.
TEST(FloatForms, NumbersReadAsStrtodReadsThem)
{
    DecimalMarkGuard guard(QLatin1Char('.'));
    // The list pairs 15 digits with 16 and includes 9007199254740993, which is 2^53 + 1. No double
    // holds that value, so it must round to 9007199254740992 just as strtod does.
    const char *texts[] = {"0",     "-0",   "+3",    "007",    " 12 ",   "-1",     "123456789012345", "1234567890123456",
                           "9007199254740993", "99999999999999999999", "1e3",    "12.",    "1,",     "-",      "+",
                           "1 2",   "10.5", "0,12",  "19,95",  "-0.0",   ".5",     "0.1",    "2.675",  "123456789012.345",
                           "1234567890123.456", "0.000000000000001", "1.2.3", "1,2.3", "."};
    for (const char *t : texts) {
        char *end = nullptr;
        // strtod gets the text trimmed and with a point for a comma, since the tested function
        // accepts both.
        const QByteArray trimmed = QByteArray(t).trimmed().replace(',', '.');
        const double expected = std::strtod(trimmed.constData(), &end);
        // strtod stops at the first character it cannot use, so the text is a number only if it
        // was consumed to the end. For "1 2" it stops after the 1, and the default 77 is expected.
        const bool valid = !trimmed.isEmpty() && end == trimmed.constData() + trimmed.size();
        const double got = strToDoubleDefault(QString::fromLatin1(t), 77.0);
        EXPECT_EQ(got, valid ? expected : 77.0) << t;
        // -0.0 compares equal to 0.0, so the sign of "-0" needs its own check.
        if (valid)
            EXPECT_EQ(std::signbit(got), std::signbit(expected)) << t;
        EXPECT_EQ(StrToFloatDefault(QString::fromLatin1(t), 77.0f), valid ? float(expected) : 77.0f) << t;
    }
}

TEST(FloatForms, DecimalStrToFloat)
{
    EXPECT_DOUBLE_EQ(DecimalStrToFloat("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(DecimalStrToFloat("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(DecimalStrToFloat("-0.25"), -0.25);
    EXPECT_DOUBLE_EQ(DecimalStrToFloat("44197"), 44197.0);
    // There is no default to fall back on here, so empty text and a second mark raise an
    // exception.
    EXPECT_THROW(DecimalStrToFloat(""), EConvertError);
    EXPECT_THROW(DecimalStrToFloat("1.2,5"), EConvertError);
}

TEST(BoolAndIntForms, Conversions)
{
    DecimalMarkGuard guard(QLatin1Char(','));
    EXPECT_TRUE(StrToBoolDefault("-1", false));
    EXPECT_TRUE(StrToBoolDefault("1", false));
    EXPECT_FALSE(StrToBoolDefault("0", true));
    EXPECT_TRUE(StrToBoolDefault("TRUE", false));
    EXPECT_FALSE(StrToBoolDefault("False", true));
    // Any number other than zero is true, and the fraction is not cut off first: 0,5 would
    // otherwise become 0 and false.
    EXPECT_TRUE(StrToBoolDefault("0,5", false));
    // Text that is neither a number nor true or false gives the default, shown with both defaults.
    EXPECT_TRUE(StrToBoolDefault("yes", true));
    EXPECT_FALSE(StrToBoolDefault("yes", false));
    EXPECT_TRUE(StrToBool("-1"));
    EXPECT_FALSE(StrToBool("fAlSe"));
    for (const char *bad : {"", "yes", "1.2.3"}) {
        try {
            StrToBool(bad);
            // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would leave the
            // test.
            ADD_FAILURE() << bad;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid boolean value").arg(bad));
        }
    }
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");

    EXPECT_EQ(StrToIntDefault("42", 0), 42);
    EXPECT_EQ(StrToIntDefault("-42", 0), -42);
    EXPECT_EQ(StrToIntDefault("$1F", 0), 31);
    // Eight hexadecimal digits are taken as a 32-bit pattern, so all bits set is -1. The decimal
    // 2147483648 below is one above the largest int and gives the default.
    EXPECT_EQ(StrToIntDefault("$FFFFFFFF", 0), -1);
    EXPECT_EQ(StrToIntDefault("2147483648", 5), 5);
    EXPECT_EQ(StrToIntDefault("-2147483648", 5), INT_MIN);
    // Unlike the floating-point readers, this one does not trim a trailing space.
    EXPECT_EQ(StrToIntDefault("12 ", 5), 5);
    EXPECT_EQ(StrToIntDefault("0x1F", 5), 5);
    EXPECT_EQ(StrToInt64Default("9223372036854775807", 0), Q_INT64_C(9223372036854775807));
}

// The edges of both widths. A negated hexadecimal value wraps as the run-time
// conversion does ("-$8000000000000000" is the smallest value itself), while
// decimal values out of range are errors.
TEST(BoolAndIntForms, SignedAndHexadecimalEdges)
{
    constexpr qint64 min64 = std::numeric_limits<qint64>::min(), max64 = std::numeric_limits<qint64>::max();
    const struct
    {
        const char *text;
        // An empty optional means the conversion must report failure.
        std::optional<qint64> as64;
        // Width is judged before negation: "-$FFFFFFFFFFFFFFFF" is 1 in 64 bits but fails as an
        // int, though 1 would fit. "-$FFFFFFFF" is accepted, and its pattern of -1 negates to 1,
        // while in 64 bits it stays -4294967295.
        std::optional<int> as32;
    } cases[] = {
        {"-$8000000000000000", min64, std::nullopt},
        {"$8000000000000000", min64, std::nullopt},
        {"-$FFFFFFFFFFFFFFFF", 1, std::nullopt},
        {"-$7FFFFFFFFFFFFFFF", -max64, std::nullopt},
        {"$10000000000000000", std::nullopt, std::nullopt},
        {"-$80000000", -0x80000000LL, INT_MIN},
        {"-$FFFFFFFF", -0xFFFFFFFFLL, 1},
        {"-9223372036854775808", min64, std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"-2147483648", -2147483648LL, INT_MIN},
        {"-2147483649", -2147483649LL, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"-$", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        qint64 v64 = 7;
        EXPECT_EQ(TryStrToInt64(c.text, v64), c.as64.has_value()) << c.text;
        if (c.as64)
            EXPECT_EQ(v64, *c.as64) << c.text;
        int v32 = 7;
        EXPECT_EQ(TryStrToInt(c.text, v32), c.as32.has_value()) << c.text;
        if (c.as32)
            EXPECT_EQ(v32, *c.as32) << c.text;
    }
    // The low 24 bits of the smallest value are zero, which gives opaque black. Had the text been
    // rejected, the default 5 would have given 0xFF000005.
    EXPECT_EQ(HtmlToColor("-$8000000000000000", 5), 0xFF000000u);
}

TEST(BoolAndIntForms, hexDigitValue)
{
    // The rejected characters border the valid ranges: '/' and ':' around the digits, '@' and '`'
    // before the letters, 'G' and 'g' after F. U+00E1 would become 'a' if its high bit were
    // dropped, and U+FF21 is the fullwidth A.
    const struct
    {
        char16_t c;
        int value;
    } cases[] = {{u'0', 0},  {u'9', 9},  {u'a', 10}, {u'F', 15}, {u'f', 15},    {u'g', -1},     {u'G', -1},
                 {u'/', -1}, {u':', -1}, {u'@', -1}, {u'`', -1}, {u'\xE1', -1}, {u'\uFF21', -1}};
    for (const auto &c : cases)
        EXPECT_EQ(hexDigitValue(c.c), c.value) << int(c.c);
}

TEST(ColorForms, HtmlToColorAndBack)
{
    // Each digit of the short form is doubled, F0A becoming FF00AA, and the alpha is set to FF.
    EXPECT_EQ(HtmlToColor("#F0A", 0x123), 0xFFFF00AAu);
    EXPECT_EQ(HtmlToColor("#ff8000", 0), 0xFFFF8000u);
    EXPECT_EQ(HtmlToColor("#FF8000", 0), 0xFFFF8000u);
    // Without "#" the text is a decimal number: 1234 is 0x4D2.
    EXPECT_EQ(HtmlToColor("1234", 0), 0xFF0004D2u);
    EXPECT_EQ(HtmlToColor("255", 0), 0xFF0000FFu);
    // The default gets an alpha of FF as well, so the result is opaque even when the text is
    // unreadable.
    EXPECT_EQ(HtmlToColor("zz", 0x00123456), 0xFF123456u);
    // The alpha is dropped, so a half-transparent color does not survive the round trip.
    EXPECT_EQ(ColorToHtml(0x80FF0000u), "#FF0000");
    EXPECT_EQ(ColorToHtml(0xFF0A0B0Cu), "#0A0B0C");
}

TEST(PercentEncoding, RoundTripAndStrictErrors)
{
    const QString text = QString::fromUtf8("a b/é~");
    const QString enc = PercentEncode(text);
    // The text is encoded as UTF-8 first, so é becomes the two escapes C3 and A9. The slash is
    // escaped and the tilde kept.
    EXPECT_EQ(enc, "a%20b%2F%C3%A9~");
    EXPECT_EQ(PercentDecode(enc), text);
    // A plus sign is literal and not a form-encoded space.
    EXPECT_EQ(PercentDecode("a+b"), "a+b");
    EXPECT_EQ(PercentEncode("Plain-name_1.png~"), "Plain-name_1.png~");
    EXPECT_EQ(PercentEncode(""), "");
    EXPECT_EQ(PercentDecode(QString::fromUtf8("ñ%41")), QString::fromUtf8("ñA"));
    // The escapes are cut off after none or one of their digits, or have a wrong digit in either
    // place.
    for (const char *bad : {"abc%", "abc%4", "%G1", "%4G"}) {
        try {
            PercentDecode(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), "String to be decoded contains invalid % escape sequence");
        }
    }
    // The lenient variant hands back its input where PercentDecode would throw.
    EXPECT_EQ(percentDecodeOrRaw("100%"), "100%");

    // Texts without escapes come back as they are; the UTF-8 round trip
    // still writes a lone surrogate as "?" and keeps a NUL.
    EXPECT_TRUE(PercentDecode(QStringLiteral("")).isNull());
    EXPECT_EQ(PercentDecode(QString::fromUtf8("caf\u00e9 \U0001D11E")), QString::fromUtf8("caf\u00e9 \U0001D11E"));
    EXPECT_EQ(PercentDecode(QString(QChar(0xD800)) + "a"), "?a");
    EXPECT_EQ(PercentDecode(QString(QChar(0xDC00)) + "%41"), "?A");
    EXPECT_EQ(PercentDecode(QStringLiteral("a") + QChar(0) + "b%00c"), QStringLiteral("a") + QChar(0) + "b" + QChar(0) + "c");
    // Escapes are gathered as bytes and only then read as UTF-8, since E2, 82 and AC make a
    // character only together. Lower-case digits are accepted.
    EXPECT_EQ(PercentDecode("%C3%A9%e2%82%ac"), QString::fromUtf8("\u00e9\u20ac"));
}

// Decoding straight from a value's UTF-8 bytes gives what decoding its text
// gives, damaged UTF-8 included (replaced before decoding, as the text has it).
TEST(PercentEncoding, FromUtf8BytesAsFromTheirText)
{
    // In "\xC3%A9" the raw byte is damaged UTF-8 and is replaced first. Decoding the escape before
    // that would wrongly join C3 and A9 into é.
    const char *values[] = {"", "plain", "a%20b", "%C3%A9t%C3%A9", "caf\xC3\xA9%20", "\xC3%A9", "\xFF%41", "%E2%82",
                            "%zz",  "50%"};
    for (const char *v : values) {
        // An exception leaves the optional empty, so one comparison covers both equal texts and
        // failure on both sides.
        std::optional<QString> expected, got;
        try {
            expected = PercentDecode(QString::fromUtf8(v));
        } catch (const EConvertError &) {
        }
        try {
            got = percentDecodeUtf8Text(v);
        } catch (const EConvertError &) {
        }
        EXPECT_EQ(got, expected) << v;
        // QString treats null and empty as equal, so nullness is compared separately.
        if (expected)
            EXPECT_EQ(got->isNull(), expected->isNull()) << v;
    }
}

// Extra kept characters are ASCII only: a byte of a multi-byte character is
// escaped even when the kept set happens to hold it.
TEST(PercentEncoding, ExtraKeptCharacters)
{
    const struct
    {
        QByteArray in, kept;
        const char *out;
    } cases[] = {
        {"a b/c?d", "", "a%20b%2Fc%3Fd"}, {"a b/c?d", "/?", "a%20b/c?d"},     {"-._~", "", "-._~"},
        {"x&y=z", "&", "x&y%3Dz"},        {"\xC3\xA9", "\xC3\xA9", "%C3%A9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PercentEncodeBytes(c.in, c.kept), c.out) << c.in.constData();
    // An empty kept set must act like the omitted argument.
    EXPECT_EQ(PercentEncodeBytes("a b/c", {}), PercentEncodeBytes("a b/c"));
}

TEST(Addresses, FileNamesAndHosts)
{
    EXPECT_EQ(UrlFileName("http://host/dir/pic.jpg"), "pic.jpg");
    EXPECT_EQ(UrlFileExt("http://host/dir/pic.jpg"), ".jpg");
    EXPECT_EQ(UrlFileName("c:\\a\\b.txt"), "b.txt");
    // Without a delimiter there is no name to take, so a new 32-character one is made on each
    // call.
    const QString fresh = UrlFileName("nodelimiter");
    EXPECT_EQ(fresh.size(), 32);
    EXPECT_NE(fresh, UrlFileName("nodelimiter"));
    EXPECT_EQ(UrlFileExt("nodelimiter.txt"), "");
    EXPECT_EQ(UrlHost("https://www.example.com/a/b"), "www.example.com");
    EXPECT_EQ(UrlHost("http://www.example.com/a"), "www.example.com");
    // The host is what lies before the next slash; with no slash after it, the result is empty.
    EXPECT_EQ(UrlHost("https://www.example.com"), "");
    EXPECT_EQ(FileBaseName("/x/y/archive.tar.gz"), "archive.tar");
    // Outer spaces are replaced by underscores, not trimmed away.
    EXPECT_EQ(SafeFileName(" a:b?c "), "_a_b_c_");
    EXPECT_EQ(SafeFileName("name."), "name_");
    // Only the last character is subject to the rule on endings: the space becomes an underscore,
    // and the dot, no longer last, stays.
    EXPECT_EQ(SafeFileName("name. "), "name._");
    EXPECT_EQ(SafeFileName(""), "");
}

TEST(Email, StateMachine)
{
    // The domain needs a dot, may not end in one, and takes a hyphen inside a label but not at its
    // start. Underscores are refused there, and the part before the @ may be quoted but not empty
    // or hold two dots in a row.
    const struct
    {
        const char *text;
        bool valid;
    } cases[] = {
        {"john.smith@example.com", true},
        {"\"quoted name\"@example.com", true},
        {"a@b-c.de", true},
        {"a@example", false},
        {"a@example.com.", false},
        {"a@-example.com", false},
        {"a..b@example.com", false},
        {"@example.com", false},
        {"a@exa_mple.com", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(Digests, Md2VectorsAndOneBytePerUnit)
{
    // RFC 1319 appendix A.5
    const struct
    {
        const char *in, *out;
    } md2[] = {
        {"", "8350E5A3E24C153DF2275C9F80692773"},
        {"a", "32EC01EC4A6DAC72C0AB96FB34C0B5D1"},
        {"abc", "DA853B0D3F88D99B30283A69E6DED6BB"},
        {"message digest", "AB4F496BFB2A530B219FF33031FE06B0"},
        {"abcdefghijklmnopqrstuvwxyz", "4E8DDFF3650292AB5A4108C3AA47940B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "DA33DEF2A42DF13975352846C30338CD"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "D5976F79D83D3A0DC9806C3C66F3EFD8"},
    };
    for (const auto &c : md2)
        EXPECT_EQ(MD2Hex(c.in), c.out) << c.in;
    EXPECT_EQ(MD5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // é would fit in one Latin-1 byte, yet it is hashed as "?". The euro sign below also counts as
    // a single "?", not as its three UTF-8 bytes.
    EXPECT_EQ(MD2Hex(QString::fromUtf8("caf\u00e9")), MD2Hex("caf?"));
    EXPECT_EQ(MD5Hex(QString::fromUtf8("\u20ac1")), MD5Hex("?1"));
}

TEST(Identifiers, FreshUpperCaseHex)
{
    const QString a = NewGuidString();
    const QString b = NewGuidString();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 32);
    EXPECT_EQ(a, a.toUpper());
    // The bytes of a random identifier in their standard order.
    const QByteArray bytes = QByteArray::fromHex(a.toLatin1());
    // fromHex skips characters that are not hexadecimal, so only a full round trip proves that all
    // 32 are digits.
    EXPECT_EQ(bytes.toHex().toUpper(), a.toLatin1());
    const QUuid uuid = QUuid::fromRfc4122(bytes);
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_EQ(uuid.variant(), QUuid::DCE);
    // The replacement is used as it is, without a check of length or form, and AssignNewGuidString
    // draws from the same source.
    NewGuidHookGuard fixed([] { return QStringLiteral("FIXED"); });
    QString c;
    AssignNewGuidString(c);
    EXPECT_EQ(c, "FIXED");
}

// A stored identifier replacing a fresh one gives what fromUtf8 gives, in
// the target's own storage only when it is not shared; a copy sharing it
// keeps its text.
TEST(Identifiers, AssignUtf8AsFromUtf8)
{
    // Against a target of 32 characters the texts are equally long, shorter, empty, non-ASCII,
    // invalid and longer, so both overwriting and resizing are covered.
    const char *texts[] = {"ABCDEF0123456789ABCDEF0123456789", "A", "", "a\xC3\xB1o", "\xFF\xFE",
                           "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"};
    for (const char *t : texts) {
        const QString expected = QString::fromUtf8(t);
        QString own = NewGuidString();
        assignUtf8(own, t);
        EXPECT_EQ(own, expected) << t;
        EXPECT_EQ(own.isNull(), expected.isNull()) << t;

        QString shared = NewGuidString();
        // The copy shares its storage with the target, so writing in place would change both.
        const QString copy = shared;
        assignUtf8(shared, t);
        EXPECT_EQ(shared, expected) << t;
        EXPECT_EQ(copy.size(), 32) << t;
        // The size alone would not reveal an overwritten copy when the new text also has 32
        // characters.
        EXPECT_NE(copy, expected) << t;

        QString null;
        assignUtf8(null, t);
        EXPECT_EQ(null, expected) << t;
    }
    QString own = NewGuidString();
    // constData does not detach the string, so the pointer can show whether the storage was
    // reused.
    const QChar *storage = own.constData();
    assignUtf8(own, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(own.constData(), storage);
    EXPECT_EQ(own, "0123456789ABCDEF0123456789ABCDEF");
}

// Identifiers come from pages of random bytes: across many pages they stay
// distinct and of version 4, and a forked child never repeats its parent's.
TEST(Identifiers, DistinctAcrossPagesAndForks)
{
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = NewGuidString();
        const QUuid uuid = QUuid::fromRfc4122(QByteArray::fromHex(id.toLatin1()));
        ASSERT_EQ(uuid.version(), QUuid::Random) << id.toStdString();
        ASSERT_EQ(uuid.variant(), QUuid::DCE) << id.toStdString();
        seen.insert(id);
    }
    // A set drops duplicates, so its size equals the number of rounds only if no identifier came
    // twice.
    EXPECT_EQ(seen.size(), 1000);
#if defined(Q_OS_LINUX)
    NewGuidString(); // the page is begun: the child inherits the rest
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const QByteArray id = NewGuidString().toLatin1();
        // 32 bytes are within what a pipe writes in one piece, so the parent can expect them from
        // a single read.
        const bool written = write(fds[1], id.constData(), 32) == 32;
        // _exit ends the child without exit handlers and without flushing output buffers copied
        // from the parent, and keeps it from running the remaining tests.
        _exit(written ? 0 : 1);
    }
    // The parent must close its own write end, or the read would block forever if the child died
    // before writing.
    close(fds[1]);
    char childId[32];
    const bool read32 = read(fds[0], childId, 32) == 32;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Checked only after the pipe is closed and the child reaped, because a failed ASSERT leaves
    // the test at once.
    ASSERT_TRUE(read32);
    // This is the parent's first identifier since the fork, as the child's was. Had both gone on
    // with the same inherited page, the two would be equal.
    EXPECT_NE(QString::fromLatin1(childId, 32), NewGuidString());
#endif
}
