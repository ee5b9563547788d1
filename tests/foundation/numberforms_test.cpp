// The stored number and boolean forms, value by value, against the forms as
// they were first written (kept below as the reference): every float form the
// model writes and every reading of a stored number, boolean or colour.
#include "hookguards.h"
#include "languagelocale.h"
#include "regional.h"
#include "ustrutils.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// ------------------------------------------------- the reference forms

QString referenceFloatToStrGeneral(double value, QChar mark)
{
    // Not-a-number and the infinities are settled first, because the digit handling below expects
    // a text with digits and an exponent.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // -0.0 equals 0.0, so negative zero is written as "0" and loses its sign.
    if (value == 0.0)
        return QStringLiteral("0");

    // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x
    char buf[40];
    // One digit before the point and 14 after it make 15. The longest text, with a sign and a
    // three-digit exponent, has 22 characters and fits the buffer.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const char *p = buf;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    QByteArray digits;
    while (*p && *p != 'e') {
        // Only "." is left out of the digits, so this reference needs a C library locale that
        // writes a point. The locale test at the end therefore compares with literal texts
        // instead.
        if (*p != '.')
            digits.append(*p);
        ++p;
    }
    const int exponent = std::atoi(p + 1); // power of ten of the first digit
    // Trailing zeros go, but one digit always stays, so that digits.at(0) below exists.
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QString out;
    if (negative)
        out += QLatin1Char('-');
    // Plain notation from 0.00001 up to 15 digits before the mark.
    if (exponent >= 15 || exponent < -5) {
        // For example 1e15 gives "1E15" and 0.000009 gives "9E-6". The mark is written only if a
        // second digit follows, and the exponent has neither a plus sign nor leading zeros.
        out += QLatin1Char(digits.at(0));
        if (digits.size() > 1) {
            out += mark;
            out += QString::fromLatin1(digits.mid(1));
        }
        out += QLatin1Char('E');
        out += QString::number(exponent);
        return out;
    }
    // For 0.00125 the digits are "125" and the exponent is -3, so -(-3) - 1 = 2 zeros go between
    // the mark and the digits.
    if (exponent < 0) {
        out += QLatin1Char('0');
        out += mark;
        out += QString(-exponent - 1, QLatin1Char('0'));
        out += QString::fromLatin1(digits);
        return out;
    }
    const int intDigits = exponent + 1;
    // The zeros cut off above come back where they hold a place: 1200 has the digits "12" and
    // intDigits 4, so two zeros are added. 12.5 has "125" and intDigits 2 and takes the other
    // branch, "12", mark, "5".
    if (digits.size() <= intDigits) {
        out += QString::fromLatin1(digits);
        out += QString(intDigits - digits.size(), QLatin1Char('0'));
    } else {
        out += QString::fromLatin1(digits.left(intDigits));
        out += mark;
        out += QString::fromLatin1(digits.mid(intDigits));
    }
    return out;
}

// Reads leading spaces, a sign, and then either decimal digits or "$" with hex digits up to the
// very end of the text. On failure out is left as it was, which referenceHtmlToColor can rely on
// for its default.
bool referenceParseInteger(const QString &text, int bits, qint64 &out)
{
    int i = 0;
    const int n = text.size();
    // Only the plain space is skipped, and only in front. A tab, or a space after the digits,
    // makes the text invalid, unlike in the float reading.
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= n)
        return false;
    // 64 bits need their own case because shifting a 64-bit value by 64 is undefined.
    const quint64 limitUnsigned = bits == 64 ? ~quint64(0) : (quint64(1) << bits) - 1;
    if (text.at(i) == QLatin1Char('$')) {
        ++i;
        if (i >= n)
            return false;
        quint64 v = 0;
        for (; i < n; ++i) {
            const int digit = hexDigitValue(text.at(i).unicode());
            if (digit < 0)
                return false;
            // Checked before the shift, so no digit is pushed out at the top. With 32 bits the
            // bound is 0x0FFFFFFF: "$100000000" has reached 0x10000000 before its last digit and
            // is refused.
            if (v > (limitUnsigned >> 4))
                return false;
            v = (v << 4) | static_cast<quint64>(digit);
        }
        qint64 s;
        // Hex digits give a bit pattern, not a magnitude: "$FFFFFFFF" is -1 when read with 32 bits
        // and 4294967295 when read with 64.
        if (bits == 32)
            s = static_cast<qint32>(static_cast<quint32>(v));
        else
            s = static_cast<qint64>(v);
        // The negation is done unsigned because the most negative value has no positive partner
        // and would overflow. "-$80000000" with 32 bits leaves +2147483648 in out.
        out = negative ? static_cast<qint64>(0 - static_cast<quint64>(s)) : s;
        return true;
    }
    // The negative side reaches one further: with 32 bits the limit is 2147483648 behind a minus
    // and 2147483647 otherwise.
    const quint64 limit = negative ? (quint64(1) << (bits - 1)) : (quint64(1) << (bits - 1)) - 1;
    quint64 v = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return false;
        const quint64 digit = c - '0';
        // Tests v * 10 + digit against the limit without computing it. For "2147483648" v is
        // 214748364 before the last digit and (2147483647 - 8) / 10 is 214748363, so it is
        // refused; a last digit of 7 gives 214748364 and passes.
        if (v > (limit - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    out = negative ? static_cast<qint64>(0 - v) : static_cast<qint64>(v);
    return true;
}

// Checks the form itself and copies it into ASCII with "." as the mark, and only then lets strtod
// compute the value. That keeps out forms strtod would accept, such as "inf", "NaN" and "0x10". On
// failure out is untouched.
bool referenceParseFloat(const QString &text, QChar mark, double &out)
{
    // trimmed() removes every kind of white space at both ends, including tabs, line ends and the
    // no-break space.
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    QByteArray ascii;
    ascii.reserve(t.size());
    int i = 0;
    const int n = t.size();
    if (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))
        ascii.append(static_cast<char>(t.at(i++).unicode()));
    // Counts digits on both sides of the mark together, so "5." and ".5" are numbers while "-" or
    // a mark alone is not.
    int digits = 0;
    bool seenMark = false;
    for (; i < n; ++i) {
        const QChar c = t.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            ascii.append(static_cast<char>(c.unicode()));
            ++digits;
        } else if (c == mark && !seenMark) {
            // A second mark no longer comes in here: it ends the loop and the text is refused
            // below for not being used up, as with "1.5.3".
            seenMark = true;
            ascii.append('.');
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        ascii.append('e');
        ++i;
        if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
            ascii.append(static_cast<char>(t.at(i++).unicode()));
        int expDigits = 0;
        for (; i < n && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9'; ++i, ++expDigits)
            ascii.append(static_cast<char>(t.at(i).unicode()));
        // An exponent letter needs digits behind it, so "1e" is refused as a whole instead of
        // being read as 1.
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    char *end = nullptr;
    const double v = std::strtod(ascii.constData(), &end);
    // Too large is a failure, too small is not: "1e400" becomes infinite and is refused, "1e-400"
    // becomes 0 and is accepted.
    if (end != ascii.constData() + ascii.size() || std::isinf(v))
        return false;
    out = v;
    return true;
}

bool referenceParseEitherMark(const QString &text, double &out)
{
    QString t = text;
    // Both marks become the same one, so "1,5" and "1.5" read alike, and "1,5.3" has two marks and
    // is refused.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return referenceParseFloat(t, QLatin1Char('.'), out);
}

bool referenceTryStrToBool(const QString &text, bool &value)
{
    double v;
    // A number is tried first and anything but zero is true, so "2" and "-1" are true. It is read
    // with the regional mark, so "1,5" is a boolean only where the mark is a comma. The words are
    // not trimmed: " true" is no boolean.
    if (referenceParseFloat(text, decimalMark(), v))
        value = v != 0.0;
    else if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        value = true;
    else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        value = false;
    else
        return false;
    return true;
}

quint32 referenceHtmlToColor(const QString &text, qint64 def)
{
    QString s = text;
    // The first "#" is exchanged wherever it stands. "12#3456" becomes "12$3456", which is no
    // integer, so the default is used.
    const int hash = s.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        s[hash] = QLatin1Char('$');
    // The short form doubles each digit: "#abc" becomes "$aabbcc". Other lengths are not widened,
    // so "#12" is simply the number 0x12.
    if (s.size() == 4 && s.at(0) == QLatin1Char('$')) {
        QString wide(QStringLiteral("$"));
        for (int i = 1; i < 4; ++i)
            wide += QString(2, s.at(i));
        s = wide;
    }
    qint64 v = def;
    if (!referenceParseInteger(s, 64, v))
        v = def;
    // Only the low 24 bits count and the top byte is always set. "#1234567" gives 0xFF234567, a
    // default of 0 gives 0xFF000000 and one of -1 gives 0xFFFFFFFF.
    return (static_cast<quint32>(v) & 0x00FFFFFFu) | 0xFF000000u;
}

// ------------------------------------------------------ the values

float floatFromBits(quint32 bits)
{
    // Copying the bytes keeps the bit pattern exactly; a cast would convert the number and reading
    // through a pointer of the other type is undefined.
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double doubleFromBits(quint64 bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A deterministic source, so a failure names the same value every run.
quint64 nextRandom(quint64 &state)
{
    // The state is also the result and is carried on by the caller. It must not start at 0, since
    // shifts and exclusive-ors of 0 stay 0 for good.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Values the model stores in 32 bits: they are written widened.
std::vector<float> singleValues()
{
    std::vector<float> v = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            0.1f,
                            12.3f,
                            297.0f,
                            420.0f,
                            0.5f,
                            -2.5f,
                            44197.0f,
                            16777216.0f,
                            16777215.0f,
                            FLT_MAX,
                            -FLT_MAX,
                            FLT_MIN,
                            FLT_EPSILON,
                            FLT_TRUE_MIN,
                            -FLT_TRUE_MIN,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    // Powers of ten and their neighbours in float precision.
    for (int e = -45; e <= 38; ++e) {
        // Each power comes with the next float below and above it, where the number of digits or
        // the choice of notation can change.
        const float p = std::pow(10.0f, static_cast<float>(e));
        for (float x : {p, std::nextafter(p, 0.0f), std::nextafter(p, FLT_MAX)}) {
            v.push_back(x);
            v.push_back(-x);
        }
    }
    // Halves and quarters, and sums of a power of two and a tiny one: their
    // widened value is an exact decimal that can end right after the 15th
    // digit on a 5, the tie the rounding must break as before.
    for (int k = -300; k <= 300; ++k)
        v.push_back(static_cast<float>(k) / 4.0f);
    // For a = 0 and b = 15 the sum is exactly 1.000030517578125, 16 digits ending in 5. The tie
    // goes to the even digit and 1.00003051757812 is written.
    for (int a = -10; a <= 24; ++a)
        for (int b = 1; b <= 24; ++b)
            v.push_back(std::ldexp(1.0f, a) + std::ldexp(1.0f, a - b));
    // The steps around the limits of float precision.
    for (float base : {1.0f, 0.1f, 100.0f, 8388608.0f, 16777216.0f, 1e-38f, 3e38f}) {
        // The first loop takes the base and seven steps up, the second starts again from the base
        // and takes eight steps towards zero.
        float x = base;
        for (int i = 0; i < 8; ++i) {
            v.push_back(x);
            x = std::nextafter(x, FLT_MAX);
        }
        x = base;
        for (int i = 0; i < 8; ++i) {
            x = std::nextafter(x, 0.0f);
            v.push_back(x);
        }
    }
    // Denormals.
    for (quint32 bits = 1; bits < 0x00800000u; bits = bits * 3 + 1)
        v.push_back(floatFromBits(bits));
    // Millimetres and fractions as a page holds them.
    for (int i = 0; i < 1000; ++i)
        v.push_back(static_cast<float>(i) * 0.37f - 100.0f);
    // Random bit patterns reach every exponent and can also give infinities and not-a-numbers.
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 2000; ++i)
        v.push_back(floatFromBits(static_cast<quint32>(nextRandom(state))));
    return v;
}

// Values written in full 64 bits (dates, and whatever a caller hands in).
std::vector<double> doubleValues()
{
    // 999999999999999.4 and .5 lie on either side of a change of notation: the first rounds down
    // to 15 nines, the second is a tie that rounds up to 1e15 and is written "1E15". The entry
    // just under 0.00001 likewise rounds up into plain notation.
    std::vector<double> v = {0.0,
                             -0.0,
                             45000.5,
                             46011.500694444444,
                             1e15,
                             999999999999999.0,
                             999999999999999.4,
                             999999999999999.5,
                             0.00001,
                             0.000009,
                             0.0000099999999999999995,
                             1000000000000005.0,
                             1000000000000015.0,
                             100000000000000.5,
                             0.30000000000000004,
                             DBL_MAX,
                             -DBL_MAX,
                             DBL_MIN,
                             DBL_EPSILON,
                             DBL_TRUE_MIN,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (int e = -324; e <= 308; ++e) {
        // The lowest power, 1e-324, is already 0 as a double, and its upper neighbour is the
        // smallest denormal.
        const double p = std::pow(10.0, e);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, DBL_MAX)}) {
            v.push_back(x);
            v.push_back(-x);
        }
    }
    // Whole numbers of 16 digits ending in 5: exact ties at the 15th digit.
    for (qint64 k = 1000000000000005; k < 10000000000000000; k += 777777777777770)
        v.push_back(static_cast<double>(k));
    // Runs through the denormals in growing steps, from the smallest up to the first pattern that
    // is a normal number.
    for (quint64 bits = 1; bits < 0x0010000000000000ull; bits = bits * 5 + 3)
        v.push_back(doubleFromBits(bits));
    quint64 state = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 2000; ++i)
        v.push_back(doubleFromBits(nextRandom(state)));
    // Decimals of 13 to 16 digits: their shortest form is as long, right
    // around the 15 digits written.
    for (int i = 0; i < 2000; ++i) {
        // One random number supplies three choices: its lowest two bits the length, the bits from
        // 4 up the digits, the top byte the exponent.
        const quint64 r = nextRandom(state);
        const int digits = 13 + static_cast<int>(r % 4);
        quint64 low = 1;
        for (int k = 1; k < digits; ++k)
            low *= 10;
        // Low is the smallest number of that length, so the sum has exactly that many digits: for
        // 13 it runs from 10^12 to 10^13 - 1. The exponent then lies between -40 and 20.
        const quint64 mantissa = low + (r >> 4) % (9 * low);
        char text[48];
        std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(mantissa),
                      static_cast<int>((r >> 56) % 61) - 40);
        v.push_back(std::strtod(text, nullptr));
    }
    return v;
}

std::string describe(double value)
{
    char buf[64];
    // 17 significant digits are enough to tell any two doubles apart, and the hex form shows the
    // exact bits.
    std::snprintf(buf, sizeof buf, "%.17g (%a)", value, value);
    return buf;
}

} // namespace

TEST(NumberForms, EveryFloatFormAsBefore)
{
    const std::vector<float> singles = singleValues();
    const std::vector<double> doubles = doubleValues();
    // A region may also use a mark beyond ASCII.
    for (const QChar mark : {QChar(u'.'), QChar(u','), QChar(u'\u066B')}) {
        // FloatToStr is expected to follow the mark set here, FloatToStrDot to keep the point
        // whatever the mark is. The guard lives for one round of the loop.
        DecimalMarkGuard guard(mark);
        for (const float f : singles) {
            const double widened = f;
            const QString expected = referenceFloatToStrGeneral(widened, mark);
            ASSERT_EQ(FloatToStr(f), expected) << describe(widened);
            ASSERT_EQ(FloatToStrDot(f), referenceFloatToStrGeneral(widened, QLatin1Char('.'))) << describe(widened);
        }
        for (const double d : doubles) {
            ASSERT_EQ(FloatToStr(d), referenceFloatToStrGeneral(d, mark)) << describe(d);
            ASSERT_EQ(FloatToStrGeneral(d, QLatin1Char('.')), referenceFloatToStrGeneral(d, QLatin1Char('.')))
                << describe(d);
        }
    }
}

namespace {

// Stored texts a reader meets: the written forms, and the forms other
// writers, older files and damage bring.
QStringList storedTexts()
{
    // Among them are the values on both sides of the 32-bit and 64-bit limits, 16777217 as the
    // first whole number a float cannot hold, spaces and digits outside ASCII, and texts with a
    // NUL in front or behind.
    QStringList t = {"",
                     " ",
                     "0",
                     "-0",
                     "-1",
                     "1",
                     "2",
                     "true",
                     "FALSE",
                     "True",
                     "yes",
                     "1.5",
                     "1,5",
                     "-1,25",
                     " 2.5 ",
                     "+3",
                     "1e3",
                     "1E-3",
                     "1e",
                     "1.5.3",
                     "1,5,3",
                     "1,5.3",
                     ".5",
                     "5.",
                     ",5",
                     "-",
                     "+",
                     "$FF",
                     "$ff",
                     "#ABCDEF",
                     "#abc",
                     "#12",
                     "#1234567",
                     "##123",
                     "$",
                     "0x10",
                     "12abc",
                     "1e400",
                     "-1e400",
                     "1e-400",
                     "1e-40",
                     "1e-320",
                     "4.9e-324",
                     "2.5e-45",
                     "3.4028235e38",
                     "3.5e38",
                     "16777217",
                     "16777216.5",
                     "2147483647",
                     "2147483648",
                     "-2147483648",
                     "-2147483649",
                     "9223372036854775807",
                     "9223372036854775808",
                     "-9223372036854775808",
                     "4294967295",
                     "$FFFFFFFF",
                     "$100000000",
                     "$7FFFFFFF",
                     "$80000000",
                     "-$80000000",
                     "-$1",
                     "$FFFFFFFFFFFFFFFF",
                     "$10000000000000000",
                     "1\t",
                     "\t1",
                     "\n1",
                     "1\r\n",
                     "1 ",
                     "  -1",
                     "- 1",
                     QString::fromUtf8("\u00a01"),
                     QString::fromUtf8("1\u00a0"),
                     QString::fromUtf8("\u2003" "2.5"),
                     QString::fromUtf8("\u0661\u0662"),
                     QString::fromUtf8("\uff11"),
                     QString::fromUtf8("\u20ac"),
                     "NaN",
                     "inf",
                     "%41",
                     "0.1",
                     "123456789012345678",
                     "99999999999999999999999",
                     "1e-5",
                     "0.00001",
                     "1e15",
                     "1E15",
                     "123.456e2",
                     "00012",
                     "0,0",
                     "-0.0",
                     "0.",
                     "-.5",
                     "+.5e-1",
                     "1.0e",
                     "e5",
                     "1..",
                     "1e+5",
                     "1e-05",
                     "TRUE ",
                     " true",
                     "-1.0",
                     "0,00",
                     "12.3000001907349",
                     "12,3000001907349",
                     "45000.5",
                     "0.333333333333333314829616256247",
                     "-99999.99999",
                     "1.00000002004088E20",
                     "9,99999997475243E-7",
                     QString(QChar(0)) + "1",
                     "1" + QString(QChar(0))};
    // What the writer gives for the values above, with either mark.
    for (const float f : singleValues())
        for (const QChar mark : {QLatin1Char('.'), QLatin1Char(',')})
            t.append(referenceFloatToStrGeneral(f, mark));
    // A fixed start value here too, so the texts are the same in every run.
    quint64 state = 0xD1B54A32D192ED03ull;
    for (int i = 0; i < 500; ++i) {
        const quint64 r = nextRandom(state);
        // The shift of 0 to 63 places varies the length of the numbers. It works on a signed
        // value, so negative ones stay negative.
        t.append(QString::number(static_cast<qint64>(r) >> (r % 64)));
        t.append(QStringLiteral("$") + QString::number(r >> (r % 64), 16));
        // Colours as written, and near them.
        const QString hex = QString::number(r, 16).right(static_cast<int>(r % 9));
        // r % 9 keeps 0 to 8 hex digits, so the three- and six-digit forms appear along with
        // lengths that are too short or too long.
        t.append(QStringLiteral("#") + hex);
        t.append(QStringLiteral("#") + hex.toUpper());
    }
    t.append({"#FFFFFF", "#ffffff", "#000000", "#12345G", "#1234567", "##123456", "#-12345", "#+12345", "# 12345",
              "#12 345", "12#3456", "#123456#"});
    return t;
}

} // namespace

TEST(NumberForms, EveryReadingAsBefore)
{
    const QStringList texts = storedTexts();
    for (const QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
        DecimalMarkGuard guard(mark);
        for (const QString &s : texts) {
            const std::string shown = s.toStdString();
            double d = 0;
            // This reading takes both marks, so its result must be the same in both rounds of the
            // mark loop.
            const bool either = referenceParseEitherMark(s, d);
            // The fallback of -7 cannot be mistaken for the 0 that a wrong reading might give.
            const float f = StrToFloatDefault(s, -7.0f);
            // The text is read as a double and then narrowed, two roundings in a row. Reading it
            // straight into a float could differ in the last bit.
            const float expectedF = either ? static_cast<float>(d) : -7.0f;
            // Bytes are compared because == takes -0.0 and 0.0 for equal, and "-0" has to keep its
            // sign. Not-a-numbers may differ in their bits, so they are matched separately.
            ASSERT_TRUE(std::memcmp(&f, &expectedF, sizeof f) == 0 || (std::isnan(f) && std::isnan(expectedF)))
                << shown;
            const double g = strToDoubleDefault(s, -7.0);
            const double expectedG = either ? d : -7.0;
            ASSERT_TRUE(std::memcmp(&g, &expectedG, sizeof g) == 0) << shown;

            double r = 0;
            const bool regional = referenceParseFloat(s, mark, r);
            double mine = 0;
            ASSERT_EQ(tryStrToFloatRegional(s, mine), regional) << shown;
            // After a refusal both variables only hold their start values, so there is nothing to
            // compare.
            if (regional) {
                ASSERT_TRUE(std::memcmp(&mine, &r, sizeof r) == 0) << shown;
            }

            bool b = false;
            const bool isBool = referenceTryStrToBool(s, b);
            // Asked with both defaults: a text that is no boolean must follow the default, and a
            // real one must ignore it.
            ASSERT_EQ(StrToBoolDefault(s, false), isBool ? b : false) << shown;
            ASSERT_EQ(StrToBoolDefault(s, true), isBool ? b : true) << shown;

            qint64 i32 = 0;
            const bool isInt = referenceParseInteger(s, 32, i32);
            // The two widths part on texts such as "4294967295", too large for 32 bits but valid
            // in 64, and "$FFFFFFFF", which is -1 in one and 4294967295 in the other.
            ASSERT_EQ(StrToIntDefault(s, -7), isInt ? static_cast<int>(i32) : -7) << shown;
            qint64 i64 = 0;
            const bool isInt64 = referenceParseInteger(s, 64, i64);
            ASSERT_EQ(StrToInt64Default(s, -7), isInt64 ? i64 : -7) << shown;

            ASSERT_EQ(HtmlToColor(s, 0), referenceHtmlToColor(s, 0)) << shown;
            ASSERT_EQ(HtmlToColor(s, -1), referenceHtmlToColor(s, -1)) << shown;

            // From the stored bytes, which end at their first NUL.
            const QByteArray bytes = s.toUtf8();
            // Without a length fromUtf8 stops at the first NUL, just as a reader of the bytes
            // must. "1" followed by NUL is refused as a whole text above but reads as 1 here, so
            // the expected values are worked out again from the shortened text.
            const QString stored = QString::fromUtf8(bytes.constData());
            double e = 0;
            const bool storedEither = referenceParseEitherMark(stored, e);
            const float fromBytes = utf8ToFloatDefault(bytes.constData(), -7.0f);
            const float expectedFromBytes = storedEither ? static_cast<float>(e) : -7.0f;
            ASSERT_TRUE(std::memcmp(&fromBytes, &expectedFromBytes, sizeof fromBytes) == 0) << shown;
            const bool storedIsBool = referenceTryStrToBool(stored, b);
            ASSERT_EQ(utf8ToBoolDefault(bytes.constData(), false), storedIsBool ? b : false) << shown;
            ASSERT_EQ(utf8ToBoolDefault(bytes.constData(), true), storedIsBool ? b : true) << shown;
            const bool storedIsInt = referenceParseInteger(stored, 32, i32);
            ASSERT_EQ(utf8ToIntDefault(bytes.constData(), -7), storedIsInt ? static_cast<int>(i32) : -7) << shown;
            ASSERT_EQ(utf8HtmlToColor(bytes.constData(), 0), referenceHtmlToColor(stored, 0)) << shown;
        }
    }
    // A missing attribute reads as an empty text.
    EXPECT_EQ(utf8ToFloatDefault(nullptr, 2.5f), 2.5f);
    EXPECT_TRUE(utf8ToBoolDefault(nullptr, true));
    EXPECT_EQ(utf8ToIntDefault(nullptr, 7), 7);
    EXPECT_EQ(utf8HtmlToColor(nullptr, 0), 0xFF000000u);
}

// The process may run under a locale whose C library writes and reads
// numbers with ","; the stored forms do not follow it.
TEST(NumberForms, TheProcessLocaleDoesNotChangeTheForms)
{
    // Copied into a string at once, because the text setlocale returns may be overwritten by the
    // next call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // A variable that is not set comes back as a null array, one set to nothing as an empty array.
    // The difference decides below between removing it and putting it back.
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    QTemporaryDir dir;
    const char *names[] = {"de_DE.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8"};
    bool comma = false;
    for (const char *name : names)
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = true;
            break;
        }
    if (!comma && !QStandardPaths::findExecutable("localedef").isEmpty()) {
        // Built for the test where the machine has none.
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
        // The C library looks for locales in this folder, so the variable has to be set before
        // setlocale is called with the new name.
        qputenv("LOCPATH", dir.path().toLocal8Bit());
        comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // Having the locale is not enough: the mark it really uses is checked, otherwise the test
    // could pass without trying a comma.
    if (comma)
        comma = *std::localeconv()->decimal_point == ',';
    if (!comma) {
        // GTEST_SKIP leaves the test at once, so the number locale has to be put back before it.
        std::setlocale(LC_NUMERIC, before.c_str());
        GTEST_SKIP() << "no locale with a decimal comma";
    }
    DecimalMarkGuard guard(QLatin1Char('.'));
    // All results are gathered while the comma locale is active and compared only after it has
    // been put back, so no check runs under the changed locale.
    const QString written = FloatToStr(12.5);
    const QString widened = FloatToStrDot(12.3f);
    const float plain = StrToFloatDefault("12.5", -1);
    const float spaced = StrToFloatDefault(" 2.25 ", -1);
    const float stored = utf8ToFloatDefault("0.1", -1);
    const double regional = StrToFloat("1.5");
    std::setlocale(LC_NUMERIC, before.c_str());
    if (oldLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocPath);
    EXPECT_EQ(written, "12.5");
    // 12.3f is really 12.30000019073486..., so the widened value written with 15 digits shows the
    // float's own error.
    EXPECT_EQ(widened, "12.3000001907349");
    EXPECT_EQ(plain, 12.5f);
    EXPECT_EQ(spaced, 2.25f);
    EXPECT_EQ(stored, 0.1f);
    EXPECT_EQ(regional, 1.5);
}

// Dates shown to the customer follow the program's language, not the
// machine's; a code no locale knows falls back to Spanish.
TEST(NumberForms, DatesFollowTheProgramsLanguage)
{
    // A day above 12 cannot pass for a month, and an hour above 12 shows whether the 24-hour clock
    // is used. The seconds do not appear in any short form.
    const QDateTime when(QDate(2026, 12, 15), QTime(22, 37, 9));
    // "EN" is expected in the British order, day first with a four-digit year. "es" shows that
    // case does not matter, and "XX" and the empty code must match the Spanish line.
    const struct
    {
        const char *code;
        const char *shown;
    } cases[] = {
        {"ES", "15/12/26 22:37"}, {"es", "15/12/26 22:37"}, {"EN", "15/12/2026 22:37"},
        {"DE", "15.12.26 22:37"}, {"FR", "15/12/2026 22:37"}, {"XX", "15/12/26 22:37"}, {"", "15/12/26 22:37"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(languageLocale(QString::fromLatin1(c.code)).toString(when, QLocale::ShortFormat), c.shown)
            << c.code;
}
