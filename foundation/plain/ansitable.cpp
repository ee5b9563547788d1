/*
 * Converts between Windows-1252 bytes and UTF-8 through one 32-entry table; outside 0x80..0x9F a
 * byte and its code point are equal. Both UTF-8 readers step through the text with the same strict
 * decoder, so the conversion and the fitting test agree on what is broken.
 */
#include "ansitable.h"

#include <array>

namespace {

// Code points of the bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kAnsiHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Lies above 0x10FFFF, so no decoded code point can equal it.
constexpr char32_t kBroken = 0xFFFFFFFF;

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        // Three bytes are enough because the callers pass 16-bit values: 0x20AC becomes E2 82 AC.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The code point at text[at], advancing at past it; kBroken for a broken
// sequence (at then advances by one byte).
char32_t nextCodePoint(std::string_view text, size_t &at)
{
    const auto b0 = static_cast<unsigned char>(text[at++]);
    if (b0 < 0x80)
        return b0;
    int extra = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        c = b0 & 0x1F;
        least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        c = b0 & 0x0F;
        least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        c = b0 & 0x07;
        least = 0x10000;
    } else {
        return kBroken;
    }
    // Checked before the loop reads ahead. Every failure leaves at just past the lead byte, so the
    // bytes after it are tried again as leads.
    if (text.size() - at < size_t(extra))
        return kBroken;
    for (int i = 0; i < extra; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80)
            return kBroken;
        c = c << 6 | (b & 0x3F);
    }
    // The least value refuses overlong forms: C0 80 decodes to 0, below 0x80.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kBroken;
    at += size_t(extra);
    return c;
}

} // namespace

char16_t ansiToUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kAnsiHigh[byte - 0x80] : char16_t(byte);
}

char ansiFromUnicode(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (size_t i = 0; i < kAnsiHigh.size(); ++i)
        if (kAnsiHigh[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

std::string ansiToUtf8(std::string_view ansi)
{
    std::string out;
    out.reserve(ansi.size() * 2);
    for (char ch : ansi)
        appendUtf8(out, ansiToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

std::string utf8ToAnsi(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, at);
        out += c == kBroken ? '?' : ansiFromUnicode(c);
    }
    return out;
}

bool fitsAnsi(std::string_view utf8)
{
    for (size_t at = 0; at < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, at);
        if (c == kBroken || (c != U'?' && ansiFromUnicode(c) == '?'))
            return false;
    }
    return true;
}
