/*
 * Converts text to and from numbers, booleans, colours, digests and percent-encoded forms, makes
 * identifiers, and takes file names and addresses apart. Number reading rests on parseInteger and
 * parseFloat: the Try functions report failure, the Default ones replace it with the caller's
 * value, and the plain ones throw EConvertError. The readers of stored UTF-8 try a quick byte
 * parser first and pass what it does not settle to the QString functions, so the two ways must
 * agree on what they accept. Shared state exists only for identifiers: a hook behind a mutex with
 * an atomic flag, and a page of random bytes per thread.
 */
#include "ustrutils.h"

#include "exceptions.h"
#include "regional.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QVarLengthArray>

// Must stand before the include: the header opens the Weak namespace, which MD2Hex names, only
// when this is defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#if defined(Q_OS_LINUX)
#include <pthread.h>
#include <sys/random.h>
#endif

// ------------------------------------------------------------------ numbers

char *floatToCharsGeneral(char *out, double value, QChar mark)
{
    // Copies without a terminating zero. The caller gets the end pointer instead and must supply a
    // buffer large enough for the longest form.
    auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    if (std::isnan(value)) {
        put("NAN");
        return out;
    }
    if (std::isinf(value)) {
        put(value > 0 ? "INF" : "-INF");
        return out;
    }
    // Minus zero compares equal to 0.0 too and is written without its sign. From here on the value
    // is finite and has a non-zero first digit.
    if (value == 0.0) {
        put("0");
        return out;
    }
    // The mark in UTF-8.
    char markBytes[3];
    size_t markLength = 0;
    const char16_t m = mark.unicode();
    if (m < 0x80) {
        markBytes[markLength++] = static_cast<char>(m);
    } else if (m < 0x800) {
        // For example U+066B becomes the two bytes D9 AB.
        markBytes[markLength++] = static_cast<char>(0xC0 | (m >> 6));
        markBytes[markLength++] = static_cast<char>(0x80 | (m & 0x3F));
    } else {
        markBytes[markLength++] = static_cast<char>(0xE0 | (m >> 12));
        markBytes[markLength++] = static_cast<char>(0x80 | ((m >> 6) & 0x3F));
        markBytes[markLength++] = static_cast<char>(0x80 | (m & 0x3F));
    }
    const std::string_view markText(markBytes, markLength);

    // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x. For a
    // normal double the shortest form that reads back as the value is that
    // rounding whenever it has at most 15 digits (the value lies within half
    // a unit of their last place), and it is quicker to find.
    char sci[32];
    // sciEnd equal to sci means that no usable short form has been found yet.
    const char *sciEnd = sci;
    // Values below DBL_MIN carry fewer significant bits, so their shortest form need not agree
    // with the rounding to 15 digits.
    if (std::fabs(value) >= DBL_MIN) {
        sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
        // Fifteen digits and the point take 16 characters before the "e", 17 with a minus. 0.1 +
        // 0.2 needs 17 digits, so it is formatted again with 14 decimals and comes out as 0.3.
        if (std::find(static_cast<const char *>(sci), sciEnd, 'e') - sci > (sci[0] == '-' ? 17 : 16))
            sciEnd = sci;
    }
    if (sciEnd == sci)
        sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14).ptr;
    const char *p = sci;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[15];
    int count = 0;
    for (; p < sciEnd && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    int exponent = 0; // power of ten of the first digit
    // from_chars accepts a "-" but not a "+", so a plus sign is stepped over.
    std::from_chars(p + 1 + (p[1] == '+'), sciEnd, exponent);
    // Trailing zeros carry no value, as the exponent keeps the magnitude; one digit is always
    // left.
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const std::string_view all(digits, static_cast<size_t>(count));

    // Plain notation from 0.00001 up to 15 digits before the mark.
    if (exponent >= 15 || exponent < -5) {
        *out++ = digits[0];
        // A lone digit gets no mark: 1e20 gives "1E20", while 1.5e20 gives "1.5E20" with "." as
        // the mark.
        if (count > 1) {
            put(markText);
            put(all.substr(1));
        }
        *out++ = 'E';
        return std::to_chars(out, out + 8, exponent).ptr;
    }
    // 0.00123 has exponent -3 and digits "123": after "0" and the mark come two zeros, then the
    // digits.
    if (exponent < 0) {
        *out++ = '0';
        put(markText);
        for (int i = 0; i < -exponent - 1; ++i)
            *out++ = '0';
        put(all);
        return out;
    }
    // 1234.5 has exponent 3, so four of its digits "12345" stand before the mark. 1200 has only
    // the digits "12" and is filled up with two zeros.
    const int intDigits = exponent + 1;
    if (count <= intDigits) {
        put(all);
        for (int i = count; i < intDigits; ++i)
            *out++ = '0';
    } else {
        put(all.substr(0, static_cast<size_t>(intDigits)));
        put(markText);
        put(all.substr(static_cast<size_t>(intDigits)));
    }
    return out;
}

QString FloatToStrGeneral(double value, QChar mark)
{
    char buf[kFloatCharsLength];
    const char *end = floatToCharsGeneral(buf, value, mark);
    return QString::fromUtf8(buf, end - buf);
}

QString FloatToStr(double value)
{
    return FloatToStrGeneral(value, decimalMark());
}

QString FloatToStrDot(float value)
{
    // Widening keeps the float's exact value, so its rounding error shows within the 15 digits:
    // 0.1f gives "0.100000001490116".
    return FloatToStrGeneral(static_cast<double>(value), QLatin1Char('.'));
}

QString BoolToStr(bool value)
{
    // utf8ToBool and utf8ToBoolDefault recognise these two forms directly from the bytes.
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

QString BoolToLowerStr(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString ColorToHtml(quint32 argb)
{
    // The mask drops alpha and the width of 6 keeps leading zeros: 0xFF00AB0C gives "#00AB0C".
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

quint32 HtmlToColor(const QString &text, qint64 def)
{
    QString s = text;
    // "$" is the prefix parseInteger knows for hexadecimal. Text without "#" or "$" is read as a
    // decimal number.
    const int hash = s.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        s[hash] = QLatin1Char('$');
    // The short form doubles each digit: "#1af" becomes "$11aaff".
    if (s.size() == 4 && s.at(0) == QLatin1Char('$')) {
        QString wide(QStringLiteral("$"));
        for (int i = 1; i < 4; ++i)
            wide += QString(2, s.at(i));
        s = wide;
    }
    const qint64 v = StrToInt64Default(s, def);
    // Alpha is forced to opaque whatever was read, and for def as well: a def of 0 gives
    // 0xFF000000.
    return (static_cast<quint32>(v) & 0x00FFFFFFu) | 0xFF000000u;
}

namespace {

// Reads an optionally signed decimal or "$"-hexadecimal integer the way the
// run-time conversion does: leading blanks allowed, nothing after the digits.
// Hexadecimal values may use the full unsigned width and wrap.
bool parseInteger(QStringView text, int bits, qint64 &out)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= n)
        return false;
    // Largest value the hexadecimal form may reach: 0xFFFFFFFF for 32 bits, which is then read as
    // -1.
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
            // Tested before the shift, because a value with its top four bits in use would lose
            // them. Leading zeros do no harm, as the value counts and not the number of digits.
            if (v > (limitUnsigned >> 4))
                return false;
            v = (v << 4) | static_cast<quint64>(digit);
        }
        qint64 s;
        if (bits == 32)
            s = static_cast<qint32>(static_cast<quint32>(v));
        else
            s = static_cast<qint64>(v);
        // Negated in unsigned arithmetic: "-$8000000000000000" negates the
        // smallest 64-bit value, which wraps to itself as the run-time
        // conversion gives it.
        out = negative ? static_cast<qint64>(0 - static_cast<quint64>(s)) : s;
        return true;
    }
    // The negative range reaches one further: "-2147483648" is read for 32 bits, "2147483648" is
    // refused.
    const quint64 limit = negative ? (quint64(1) << (bits - 1)) : (quint64(1) << (bits - 1)) - 1;
    quint64 v = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return false;
        const quint64 digit = c - '0';
        // Asks whether v * 10 + digit stays within limit without computing it, so nothing can
        // overflow. For 32 bits and v = 214748364 a 7 passes, and an 8 is refused because
        // (2147483647 - 8) / 10 is 214748363.
        if (v > (limit - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    // Negated as unsigned, since the magnitude of the smallest value does not fit the signed type.
    out = negative ? static_cast<qint64>(0 - v) : static_cast<qint64>(v);
    return true;
}

// strtod as the "C" locale has it, whatever locale the process runs under
// (the application object takes the user's, whose mark may be ",").
double strtodC(const char *text, char **end)
{
    // Created once, on the first call, and kept for the life of the process; the language makes
    // this initialisation safe across threads.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text, end, c);
}

// Float syntax of the run-time conversion with a given decimal mark:
// blanks around, optional sign, digits with at most one mark, optional
// exponent. With commaToo, "," stands for the mark as well.
bool parseFloat(QStringView text, QChar mark, double &out, bool commaToo = false)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Up to 15 digits without an exponent: the digits as an integer and the
    // power of ten are exact doubles, so one division gives the correctly
    // rounded value, which is what strtod gives.
    {
        static const double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const bool negative = t.at(0) == QLatin1Char('-');
        qsizetype i = negative || t.at(0) == QLatin1Char('+') ? 1 : 0;
        quint64 whole = 0;
        // fraction is -1 until the mark is met and counts the digits after it from then on, so a
        // second mark ends the loop.
        int digits = 0, fraction = -1;
        for (; i < t.size(); ++i) {
            const char16_t c = t.at(i).unicode();
            if (c >= '0' && c <= '9') {
                // May wrap on a long text, which does no harm: the result is used only for up to
                // 15 digits.
                whole = whole * 10 + (c - '0');
                ++digits;
                if (fraction >= 0)
                    ++fraction;
            } else if ((c == mark || (commaToo && c == u',')) && fraction < 0) {
                fraction = 0;
            } else {
                break;
            }
        }
        // "12.345" gives whole = 12345 and fraction = 3, hence 12345 / 1000. An exponent, a stray
        // character or too many digits leaves the block without touching out, and the text is read
        // again below.
        if (i == t.size() && digits > 0 && digits <= 15) {
            const double v = double(whole) / powersOfTen[std::max(fraction, 0)];
            out = negative ? -v : v;
            return true;
        }
    }
    // The characters strtod reads; longer texts are read in a heap copy.
    QVarLengthArray<char, 64> ascii;
    // This pass checks the syntax itself and copies only what it has accepted, with the mark
    // turned into ".". That keeps out the words and hexadecimal floats strtod would also take.
    int i = 0;
    const int n = int(t.size());
    if (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))
        ascii.append(static_cast<char>(t.at(i++).unicode()));
    int digits = 0;
    bool seenMark = false;
    for (; i < n; ++i) {
        const QChar c = t.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            ascii.append(static_cast<char>(c.unicode()));
            ++digits;
        } else if ((c == mark || (commaToo && c == QLatin1Char(','))) && !seenMark) {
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
        // An "e" without digits after it makes the whole text invalid; strtod alone would stop
        // before the "e".
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    const qsizetype length = ascii.size();
    ascii.append('\0');
    char *end = nullptr;
    const double v = strtodC(ascii.constData(), &end);
    // The end must be reached exactly, and a value too large for a double, such as "1e999", counts
    // as a failed reading. One too small simply becomes zero or nearly so.
    if (end != ascii.constData() + length || std::isinf(v))
        return false;
    out = v;
    return true;
}

// Either "." or "," as the mark (at most one of them).
bool parseEitherMark(QStringView text, double &out)
{
    return parseFloat(text, QLatin1Char('.'), out, true);
}

// The readings of stored bytes: the plain forms that writers give are read
// here; anything else (blanks, other scripts' digits, "$" and "#" forms,
// overflow) is Unsure and goes to the readings of the text, so both read
// every text alike.
enum class Reading { Read, Unsure };

// [+-]digits[mark digits][e[+-]digits] with "." or "," as mark and at least
// one digit, as parseEitherMark accepts it.
Reading readPlainFloat(const char *text, double &out)
{
    // Holds the text as from_chars wants it. It needs no terminating zero, because the end is
    // passed along.
    char ascii[64];
    size_t n = 0;
    const char *p = text;
    // A minus is copied, a plus is only skipped: from_chars does not accept a leading "+".
    const bool negative = *p == '-';
    if (negative)
        ascii[n++] = *p++;
    else if (*p == '+')
        ++p;
    int digits = 0;
    bool seenMark = false;
    // The digits as a whole number and the count of those after the mark.
    quint64 mantissa = 0;
    int fractionDigits = 0;
    bool mantissaExact = true;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            ++digits;
            // Past this bound the next step could go beyond 53 bits or, later, wrap. The flag then
            // rules out the quick way for good, and the digits in ascii are used instead.
            if (mantissa > (quint64(1) << 53) / 10)
                mantissaExact = false;
            mantissa = mantissa * 10 + static_cast<quint64>(*p - '0');
            fractionDigits += seenMark;
        } else if ((*p == '.' || *p == ',') && !seenMark) {
            seenMark = true;
        } else {
            break;
        }
        if (n == sizeof ascii)
            return Reading::Unsure;
        ascii[n++] = *p == ',' ? '.' : *p;
    }
    if (digits == 0)
        return Reading::Unsure;
    int exponent = 0;
    if (*p == 'e' || *p == 'E') {
        // Leaves room for the "e" and a possible minus at once; the digits that follow are checked
        // one by one.
        if (n + 2 > sizeof ascii)
            return Reading::Unsure;
        ascii[n++] = 'e';
        ++p;
        const bool negativeExponent = *p == '-';
        if (negativeExponent)
            ascii[n++] = *p++;
        else if (*p == '+')
            ++p;
        int expDigits = 0;
        for (; *p >= '0' && *p <= '9'; ++p, ++expDigits) {
            if (n == sizeof ascii)
                return Reading::Unsure;
            ascii[n++] = *p;
            // Stops growing soon after 10000, so a long run of digits cannot overflow the int.
            // Such an exponent lies far outside the table below in any case.
            if (exponent < 10000)
                exponent = exponent * 10 + (*p - '0');
        }
        if (expDigits == 0)
            return Reading::Unsure;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (*p != 0)
        return Reading::Unsure;
    // A whole number of at most 53 bits times or over a power of ten that a
    // double holds exactly: one rounding, the correctly rounded value.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // "1.25e3" gives mantissa 125 with 2 fraction digits, so power = 3 - 2 = 1 and the value is
    // 125 * 10 = 1250.
    const int power = exponent - fractionDigits;
    // The mantissa is compared again because the test in the loop lets the last step end slightly
    // above 2^53: 900719925474099 followed by a 9 is still marked exact.
    if (mantissaExact && mantissa <= (quint64(1) << 53) && power >= -22 && power <= 22) {
        const double m = static_cast<double>(mantissa);
        const double v = power < 0 ? m / kPowers[-power] : m * kPowers[power];
        if (!std::isinf(v)) {
            out = negative ? -v : v;
            return Reading::Read;
        }
    }
    // Out-of-range values are reported as an error here and become Unsure, which leaves the
    // decision to the reading of the text.
    const auto [end, ec] = std::from_chars(ascii, ascii + n, out);
    if (ec != std::errc() || end != ascii + n || std::isinf(out))
        return Reading::Unsure;
    return Reading::Read;
}

// [-]digits, at most nine of them.
Reading readPlainInt(const char *text, qint32 &out)
{
    const char *p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    qint32 v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        // Nine digits always fit, as 999999999 is below 2147483647. A tenth might not, so
        // parseInteger with its limit check takes over.
        if (digits == 9)
            return Reading::Unsure;
        v = v * 10 + (*p - '0');
    }
    if (digits == 0 || *p != 0)
        return Reading::Unsure;
    out = negative ? -v : v;
    return Reading::Read;
}

} // namespace

namespace {

// A value read from stored bytes: def for a missing or empty text, the plain
// reading when it is sure, the reading of the text otherwise.
template<class T, class Plain, class Text>
T readStored(const char *text, T def, Plain &&plain, Text &&fromText)
{
    if (!text || !*text)
        return def;
    // Has no value until plain sets it, and counts only when plain returns true. Whatever plain
    // accepts it must read exactly as fromText would.
    T v;
    if (plain(text, v))
        return v;
    return fromText(QString::fromUtf8(text));
}

} // namespace

bool utf8ToBoolDefault(const char *text, bool def)
{
    return readStored(
        text, def,
        [](const char *t, bool &v) {
            // Set before the form is known; it is used only if the next line confirms "0" or "-1".
            // Other forms, such as "true" or "1", go to StrToBoolDefault.
            v = t[0] == '-';
            return (t[0] == '0' && t[1] == 0) || (t[0] == '-' && t[1] == '1' && t[2] == 0);
        },
        [def](const QString &t) { return StrToBoolDefault(t, def); });
}

float utf8ToFloatDefault(const char *text, float def)
{
    return readStored(
        text, def,
        [](const char *t, float &v) {
            double d;
            if (readPlainFloat(t, d) != Reading::Read)
                return false;
            // StrToFloatDefault narrows from double in the same way, so both ways give the same
            // float.
            v = static_cast<float>(d);
            return true;
        },
        [def](const QString &t) { return StrToFloatDefault(t, def); });
}

int utf8ToIntDefault(const char *text, int def)
{
    return readStored(
        text, def, [](const char *t, int &v) { return readPlainInt(t, v) == Reading::Read; },
        [def](const QString &t) { return StrToIntDefault(t, def); });
}

bool utf8ToBool(const char *text)
{
    if (text && text[0] == '0' && text[1] == 0)
        return false;
    if (text && text[0] == '-' && text[1] == '1' && text[2] == 0)
        return true;
    // A null or empty text arrives here as an empty string, which StrToBool refuses with
    // EConvertError.
    return StrToBool(QString::fromUtf8(text));
}

int utf8ToInt(const char *text)
{
    qint32 v;
    if (text && *text && readPlainInt(text, v) == Reading::Read)
        return v;
    // Null, empty and ten-digit texts come here along with malformed ones; StrToInt throws for
    // what it cannot read.
    return StrToInt(QString::fromUtf8(text));
}

quint32 utf8HtmlToColor(const char *text, qint64 def)
{
    if (!text || !*text)
        return HtmlToColor(QString(), def);
    qint32 v;
    // A plain decimal number is a colour value too and gets the same opaque alpha that HtmlToColor
    // would give it.
    if (readPlainInt(text, v) == Reading::Read)
        return (static_cast<quint32>(v) & 0x00FFFFFFu) | 0xFF000000u;
    // "#RRGGBB", as colours are written, straight from the bytes.
    if (text[0] == '#') {
        quint32 rgb = 0;
        int digits = 0;
        // Goes one digit past six, so that a longer text ends with digits = 7 and is not mistaken
        // for "#RRGGBB". Short forms like "#1af" end with 3; both go on to HtmlToColor.
        for (const char *p = text + 1; *p && digits <= 6; ++p, ++digits) {
            const int d = hexDigitValue(static_cast<uchar>(*p));
            if (d < 0) {
                // Can never equal 6, so a bad digit also leads to the full reading and, from
                // there, to def.
                digits = -1;
                break;
            }
            rgb = rgb << 4 | static_cast<quint32>(d);
        }
        if (digits == 6)
            return rgb | 0xFF000000u;
    }
    return HtmlToColor(QString::fromUtf8(text), def);
}

bool TryStrToInt(const QString &text, int &value)
{
    return TryStrToInt(QStringView(text), value);
}

bool TryStrToInt(QStringView text, int &value)
{
    qint64 v;
    // value is written only on success; on failure the caller's variable keeps what it had.
    if (!parseInteger(text, 32, v))
        return false;
    value = static_cast<int>(v);
    return true;
}

bool TryStrToInt64(const QString &text, qint64 &value)
{
    return parseInteger(text, 64, value);
}

int StrToInt(const QString &text)
{
    int v;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToIntDefault(const QString &text, int def)
{
    return StrToIntDefault(QStringView(text), def);
}

int StrToIntDefault(QStringView text, int def)
{
    int v;
    return TryStrToInt(text, v) ? v : def;
}

qint64 StrToInt64Default(const QString &text, qint64 def)
{
    qint64 v;
    return TryStrToInt64(text, v) ? v : def;
}

bool tryStrToFloatRegional(const QString &text, double &value)
{
    // Accepts the regional mark alone. With "," in force "1.5" is refused here, whereas the
    // Default functions take either mark.
    return parseFloat(text, decimalMark(), value);
}

float StrToFloatDefault(const QString &text, float def)
{
    return StrToFloatDefault(QStringView(text), def);
}

float StrToFloatDefault(QStringView text, float def)
{
    double v;
    if (!parseEitherMark(text, v))
        return def;
    // The text is read as a double first and rounded to float afterwards; readStored relies on
    // this being the same for stored bytes.
    return static_cast<float>(v);
}

double strToDoubleDefault(const QString &text, double def)
{
    double v;
    return parseEitherMark(text, v) ? v : def;
}

bool TryStrToBool(const QString &text, bool &value)
{
    return TryStrToBool(QStringView(text), value);
}

bool TryStrToBool(QStringView text, bool &value)
{
    // Neither a number nor a word: the usual case of an absent attribute.
    if (text.isEmpty())
        return false;
    // Numbers are tried first, in the regional format, and any value other than zero is true.
    // Blanks around a number are allowed, around the words they are not.
    double v;
    if (parseFloat(text, decimalMark(), v))
        value = v != 0.0;
    else if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        value = true;
    else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        value = false;
    else
        return false;
    return true;
}

bool StrToBoolDefault(const QString &text, bool def)
{
    return StrToBoolDefault(QStringView(text), def);
}

bool StrToBoolDefault(QStringView text, bool def)
{
    bool v;
    return TryStrToBool(text, v) ? v : def;
}

bool StrToBool(const QString &text)
{
    bool v;
    if (!TryStrToBool(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    return v;
}

double StrToFloat(const QString &text)
{
    double v;
    if (!tryStrToFloatRegional(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

double DecimalStrToFloat(const QString &text)
{
    QString s = text;
    // A "." is turned into "," so that one search finds either mark. Only the first mark is
    // removed; a second one makes the integer reading fail.
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        s[dot] = QLatin1Char(',');
    int k = 0;
    const int comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        // Counts the characters after the mark: "12.50" gives k = 2 and "1250", hence 1250 / 100 =
        // 12.5.
        k = s.size() - comma - 1;
        s.remove(comma, 1);
    }
    qint64 v;
    if (!TryStrToInt64(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    // The power is taken in single precision, exact up to 10^10.
    const float power = std::pow(10.0f, static_cast<float>(k));
    return static_cast<double>(v) / static_cast<double>(power);
}

int hexDigitValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString asciiUpperCase(const QString &text)
{
    QString out = text;
    // Only a to z change, so the length stays the same. toUpper() would also convert other letters
    // and can lengthen the text, as with "ß".
    for (QChar &c : out)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    return out;
}

// ------------------------------------------------------- identifiers, digests

namespace {
std::mutex g_guidMutex;
// Read and written only with g_guidMutex held.
std::function<QString()> g_guidHook;
std::atomic<bool> g_guidHooked{false}; // spares the lock while no hook is set

// The system's random bytes for identifiers, fetched a page at a time: the
// processor's generator, which QRandomGenerator::system() asks 8 bytes at a
// time, costs more per identifier than the kernel's does per page. Each
// thread keeps its own page; a forked child drops the one it inherits, so
// that it never hands out its parent's bytes.
struct GuidRandomPage
{
    uchar bytes[4096];
    // Starts out as fully used, so a thread's first request fills the page.
    size_t used = sizeof bytes;
};
thread_local GuidRandomPage t_guidRandom;

void fillGuidRandomPage(GuidRandomPage &page)
{
#if defined(Q_OS_LINUX)
    static const bool forkHandled = [] {
        // Registered once per process through the static initialiser. After a fork the child has
        // just the forking thread, so marking that thread's page as used is enough.
        pthread_atfork(nullptr, nullptr, [] { t_guidRandom.used = sizeof t_guidRandom.bytes; });
        return true;
    }();
    Q_UNUSED(forkHandled);
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal; the loop
    // then asks for what is still lacking.
    while (got < sizeof page.bytes) {
        const ssize_t n = getrandom(page.bytes + got, sizeof page.bytes - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            // No kernel generator: the rest from Qt's.
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(page.bytes + got),
                                                  static_cast<qsizetype>((sizeof page.bytes - got) / 4));
            break;
        }
    }
#else
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(page.bytes),
                                          static_cast<qsizetype>(sizeof page.bytes / 4));
#endif
    // Reset last, when the whole page holds new bytes.
    page.used = 0;
}

void takeGuidRandomBytes(uchar (&out)[16])
{
    GuidRandomPage &page = t_guidRandom;
    // A page serves 4096 / 16 = 256 identifiers and is then refilled; no bytes are handed out
    // twice within a thread.
    if (page.used + sizeof out > sizeof page.bytes)
        fillGuidRandomPage(page);
    std::memcpy(out, page.bytes + page.used, sizeof out);
    page.used += sizeof out;
}

QByteArray oneBytePerUnit(const QString &text)
{
    QByteArray bytes;
    bytes.resize(text.size());
    char *d = bytes.data();
    for (QChar c : text)
        *d++ = c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?';
    return bytes;
}
} // namespace

QString NewGuidString()
{
    if (g_guidHooked.load(std::memory_order_acquire)) {
        // The flag is only a hint, so the hook is tested again under the lock, as it may have been
        // removed meanwhile. It runs with the mutex held and therefore must not call
        // NewGuidString, setNewGuidHook or newGuidHook, which would wait for the same mutex.
        std::lock_guard lock(g_guidMutex);
        if (g_guidHook)
            return g_guidHook();
    }
    // A version 4 identifier (RFC 4122) as QUuid::createUuid makes one, in
    // upper-case hexadecimal written straight into the text: objects are made
    // by the thousand when a project is read.
    uchar bytes[16];
    takeGuidRandomBytes(bytes);
    // As a result the 13th digit of the text is "4" and the 17th is one of 8, 9, A and B.
    bytes[6] = static_cast<uchar>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<uchar>((bytes[8] & 0x3F) | 0x80); // the RFC's variant
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    // Two digits for each of the 16 bytes, without hyphens or braces. The text starts
    // uninitialised, so the loop has to fill all 32 places.
    QString out(32, Qt::Uninitialized);
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    for (const uchar b : bytes) {
        *p++ = kHex[b >> 4];
        *p++ = kHex[b & 15];
    }
    return out;
}

void AssignNewGuidString(QString &target)
{
    target = NewGuidString();
}

// Reuses the memory target already has when the new text is plain ASCII and fits, which spares an
// allocation. utf8 must point to a zero-terminated text, because its length is measured first.
void assignUtf8(QString &target, const char *utf8)
{
    const size_t n = std::strlen(utf8);
    // A buffer shared with another string must not be written in place; resizing it would make a
    // copy anyway.
    if (target.isDetached() && n <= static_cast<size_t>(target.capacity())) {
        size_t ascii = 0;
        while (ascii < n && static_cast<unsigned char>(utf8[ascii]) < 0x80)
            ++ascii;
        // Each ASCII byte becomes exactly one UTF-16 unit, so n is also the length of the result.
        if (ascii == n) {
            target.resize(static_cast<qsizetype>(n));
            char16_t *out = reinterpret_cast<char16_t *>(target.data());
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<char16_t>(utf8[i]);
            return;
        }
    }
    target = QString::fromUtf8(utf8, static_cast<qsizetype>(n));
}

void setNewGuidHook(std::function<QString()> hook)
{
    std::lock_guard lock(g_guidMutex);
    g_guidHook = std::move(hook);
    // Stored inside the lock and after the hook, so that a thread which sees the flag finds the
    // hook in place. An empty hook clears the flag and brings back the random identifiers.
    g_guidHooked.store(static_cast<bool>(g_guidHook), std::memory_order_release);
}

std::function<QString()> newGuidHook()
{
    std::lock_guard lock(g_guidMutex);
    // Returns a copy taken under the lock, which the caller can go on using whatever is set later.
    return g_guidHook;
}

QString MD2Hex(const QString &text)
{
    const QByteArray bytes = oneBytePerUnit(text);
    CryptoPP::Weak::MD2 md2;
    CryptoPP::byte digest[CryptoPP::Weak::MD2::DIGESTSIZE];
    md2.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte *>(bytes.constData()), bytes.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex()).toUpper();
}

QString MD5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(oneBytePerUnit(text), QCryptographicHash::Md5).toHex())
        .toUpper();
}

// ------------------------------------------------------------ percent encoding

QString PercentEncodeBytes(const QByteArray &bytes)
{
    return PercentEncodeBytes(bytes, QByteArray());
}

namespace {

bool isUnreservedByte(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
           b == '_' || b == '~';
}

} // namespace

QString PercentEncodeBytes(const QByteArray &bytes, const QByteArray &alsoKept)
{
    static const char hex[] = "0123456789ABCDEF";
    const auto kept = [&alsoKept](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up are escaped even if alsoKept lists them: they are parts of multi-byte
        // characters and would not stand for themselves in the text.
        return isUnreservedByte(b) || (b < 0x80 && alsoKept.contains(ch));
    };
    if (bytes.isEmpty()) {
        QString none;
        none.reserve(0);
        return none;
    }
    // The first pass finds the exact length, the second writes into it unchecked, so both must use
    // the same test. "a b" needs 1 + 3 + 1 = 5 places for "a%20b".
    qsizetype size = 0;
    for (char ch : bytes)
        size += kept(ch) ? 1 : 3;
    QString out(size, Qt::Uninitialized);
    QChar *w = out.data();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (kept(ch)) {
            *w++ = QLatin1Char(static_cast<char>(b));
        } else {
            *w++ = QLatin1Char('%');
            *w++ = QLatin1Char(hex[b >> 4]);
            *w++ = QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

QString PercentEncode(const QString &text)
{
    // Nothing to escape (a file name, an identifier): the text as it is.
    if (!text.isEmpty() &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && isUnreservedByte(uchar(c.unicode())); }))
        return text;
    // Escapes work on UTF-8 bytes, not on characters: "é" becomes "%C3%A9".
    return PercentEncodeBytes(text.toUtf8());
}

QString PercentDecodeUTF8(const QString &text)
{
    return percentDecodeUtf8Bytes(text.toUtf8());
}

QString percentDecodeUtf8Bytes(QByteArrayView in)
{
    if (in.isEmpty())
        return QString();
    // Nothing escaped: the bytes are the text.
    if (!std::memchr(in.data(), '%', size_t(in.size())))
        return QString::fromUtf8(in);
    // Decoded on the stack: a text line of a page is short, and its bytes
    // are only a step on the way to the QString.
    QVarLengthArray<char, 512> out(in.size());
    // Decoding never lengthens the text, as three characters become one byte, so a buffer of the
    // input's size is enough.
    char *w = out.data();
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c != '%') {
            *w++ = c;
            continue;
        }
        // Two more characters must follow the "%". The check comes before they are read, so a text
        // ending in "%4" throws instead of reading past the end.
        if (in.size() - i - 1 < 2)
            throw EConvertError(QStringLiteral("String to be decoded contains invalid % escape sequence"));
        const int hi = hexDigitValue(static_cast<uchar>(in.at(i + 1)));
        const int lo = hexDigitValue(static_cast<uchar>(in.at(i + 2)));
        if (hi < 0 || lo < 0)
            throw EConvertError(QStringLiteral("String to be decoded contains invalid % escape sequence"));
        *w++ = static_cast<char>((hi << 4) | lo);
        // Together with the loop's own step this passes over the whole escape. A decoded "%" is
        // thus not looked at again: "%2541" gives "%41". A "+" stays a plus.
        i += 2;
    }
    // Converted only when all bytes are decoded, because one character may be spread over several
    // escapes. Sequences that are not valid UTF-8 become replacement characters.
    return QString::fromUtf8(out.constData(), w - out.constData());
}

QString percentDecodeUtf8Text(const char *utf8)
{
    const QByteArrayView bytes(utf8);
    // ASCII is its own UTF-8 either way; other bytes take the way through
    // UTF-16, which replaces what is not valid UTF-8 first.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return PercentDecodeUTF8(QString::fromUtf8(bytes));
    return percentDecodeUtf8Bytes(bytes);
}

QString PercentDecode(const QString &text)
{
    return PercentDecodeUTF8(text);
}

QString percentDecodeOrRaw(const QString &text)
{
    try {
        return PercentDecodeUTF8(text);
    } catch (const EConvertError &) {
        // One bad escape leaves the whole text undecoded, including the escapes that were well
        // formed.
        return text;
    }
}

// ------------------------------------------------------ addresses, file names

namespace {
// Gives -1 when there is neither delimiter. The callers add 1 to it, so ExtractFileName then
// returns the whole path and ExtractFilePath an empty one.
qsizetype lastDelimiter(const QString &path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}
} // namespace

// An address without a delimiter gets a new identifier as its name, so two calls give different
// results. One that ends in a delimiter gives an empty name.
QString UrlFileName(const QString &address)
{
    const qsizetype d = lastDelimiter(address);
    if (d < 0)
        return NewGuidString();
    return address.mid(d + 1);
}

QString UrlFileExt(const QString &address)
{
    return ExtractFileExt(UrlFileName(address));
}

QString UrlHost(const QString &address)
{
    const QString rest = address.contains(QLatin1String("http://")) ? address.mid(7) : address.mid(8);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rest.left(slash);
}

QString ExtractFileName(const QString &path)
{
    return path.mid(lastDelimiter(path) + 1);
}

QString ExtractFileExt(const QString &path)
{
    // The dot is looked for in the name alone, so "a.b/c" has no extension. The result includes
    // the dot, and for ".profile" it is the whole name.
    const QString name = ExtractFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString ExtractFilePath(const QString &path)
{
    return path.left(lastDelimiter(path) + 1);
}

QString ChangeFileExt(const QString &path, const QString &ext)
{
    const qsizetype d = lastDelimiter(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot counts only if it comes after the last delimiter: "a.b/c" with ".txt" gives
    // "a.b/c.txt". With neither dot nor delimiter both are -1, and ext is appended. ext must bring
    // its own dot.
    if (dot > d)
        return path.left(dot) + ext;
    return path + ext;
}

QString FileBaseName(const QString &path)
{
    // Only the last extension goes: "a.tar.gz" gives "a.tar".
    return ChangeFileExt(ExtractFileName(path), QString());
}

QString SafeFileName(const QString &text)
{
    QString s = text;
    for (QChar &c : s) {
        // These are the printable characters Windows does not allow in file names. Each is
        // replaced by one "_", so the length stays, but different texts can end up with the same
        // name.
        switch (c.unicode()) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    // front() and back() may not be called on an empty string.
    if (!s.isEmpty()) {
        if (s.front() == QLatin1Char(' '))
            s.front() = QLatin1Char('_');
        if (s.back() == QLatin1Char(' '))
            s.back() = QLatin1Char('_');
        // Only the very last character is looked at: "a.." becomes "a._". A trailing blank has
        // already become "_" by now, so "a. " gives "a._".
        if (s.back() == QLatin1Char('.'))
            s.back() = QLatin1Char('_');
    }
    return s;
}

// ---------------------------------------------------------------- validation

bool IsValidEmail(const QString &text)
{
    // States of a scanner that reads the text once, a unit at a time. The part before the "@"
    // consists of atoms or quoted strings joined by single dots; the part after it consists of
    // labels of ASCII letters, digits and inner hyphens.
    enum State { Start, Atom, Quoted, QuotedEscape, QuoteEnd, LocalDot, DomainStart, DomainLabel, Hyphen };
    auto isAtom = [](char16_t c) {
        // Leaves out control characters, the blank and units above 255; letters such as "é" are
        // accepted before the "@".
        if (c < 33 || c > 255 || c == 127)
            return false;
        switch (c) {
        case '"':
        case '@':
        case '(':
        case ')':
        case ',':
        case '.':
        case '/':
        case ':':
        case ';':
        case '<':
        case '>':
        case '[':
        case '\\':
        case ']':
            return false;
        default:
            return true;
        }
    };
    // Inside quotes blanks, dots and "@" are ordinary characters. The quote and the backslash are
    // handled by the state itself before this test is reached.
    auto isQuoted = [](char16_t c) { return c <= 255 && c != 13 && c != '"' && c != '\\'; };
    auto isDomain = [](char16_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };

    State state = Start;
    int parts = 1;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        bool ok = true;
        switch (state) {
        case Start:
            if (isAtom(c))
                state = Atom;
            else if (c == '"')
                state = Quoted;
            else
                ok = false;
            break;
        case Atom:
            if (c == '@')
                state = DomainStart;
            else if (c == '.')
                state = LocalDot;
            else if (!isAtom(c))
                ok = false;
            break;
        case Quoted:
            if (c == '\\')
                state = QuotedEscape;
            else if (c == '"')
                state = QuoteEnd;
            else if (!isQuoted(c))
                ok = false;
            break;
        // Whatever follows the backslash is accepted, even a quote, and does not end the string.
        case QuotedEscape:
            state = Quoted;
            break;
        case QuoteEnd:
            if (c == '@')
                state = DomainStart;
            else if (c == '.')
                state = LocalDot;
            else
                ok = false;
            break;
        case LocalDot:
            if (isAtom(c))
                state = Atom;
            else if (c == '"')
                state = Quoted;
            else
                ok = false;
            break;
        case DomainStart:
            if (isDomain(c))
                state = DomainLabel;
            else
                ok = false;
            break;
        case DomainLabel:
            if (c == '.') {
                state = DomainStart;
                // Counts the labels, starting from 1 for the first, so "b.c" after the "@" gives
                // 2.
                ++parts;
            } else if (c == '-') {
                state = Hyphen;
            } else if (!isDomain(c)) {
                ok = false;
            }
            break;
        // Several hyphens may follow one another, but a letter or digit must come before the next
        // dot or the end.
        case Hyphen:
            if (isDomain(c))
                state = DomainLabel;
            else if (c != '-')
                ok = false;
            break;
        }
        // Leaves i at the refused character, so the comparison with the size below fails.
        if (!ok)
            break;
    }
    // Ending in DomainLabel refuses an empty text, a missing "@", and a domain that ends in a dot
    // or hyphen. The count refuses a domain of a single label.
    return i == text.size() && state == DomainLabel && parts >= 2;
}
