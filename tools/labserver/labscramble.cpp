/*
 * Converts log and login texts between plain bytes and their scrambled text form. Each direction
 * has two steps in opposite order: scrambling runs the rolling XOR and then writes the bytes as
 * characters, unscrambling reads the characters and then runs the XOR. The log and login pairs
 * share rolling and differ in text form, keys, constants and how much of the text is covered.
 */
#include "labscramble.h"

#include "buildsettings.h"

#include <cstdint>
#include <stdexcept>

namespace labscramble {

namespace {

const char kSixBitAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A character outside the alphabet counts as 0, just like 'A', and is not refused.
int sixBitValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 0;
}

// Each output byte is the input XOR the key's high byte; the key then moves
// on with the scrambled byte, so both directions share one routine.
std::string rolling(const std::string &in, std::uint16_t key, std::uint16_t mult, std::uint16_t add, bool scrambling,
                    bool sixteenBitCounter)
{
    std::string out = in;
    // The log scrambler counts positions in 16 bits: only the first
    // (n mod 65536) bytes are scrambled.
    const std::size_t n = sixteenBitCounter ? out.size() % 65536 : out.size();
    // With the 16-bit counter a text of 70000 bytes has its first 4464 scrambled and one of 65536
    // none; the rest stays as it came.
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<std::uint8_t>(out[i]);
        const auto x = static_cast<std::uint8_t>(b ^ (key >> 8));
        out[i] = static_cast<char>(x);
        const std::uint8_t scrambled = scrambling ? x : b;
        // The byte in scrambled form feeds the key, x or b by direction, so both sides walk
        // through the same keys. The arithmetic keeps the low 16 bits.
        key = static_cast<std::uint16_t>((static_cast<std::uint32_t>(scrambled + key) * mult + add) & 0xFFFF);
    }
    return out;
}

std::uint16_t loginKey(bool password)
{
    return static_cast<std::uint16_t>(password ? PHOTOBOOK_LOGIN_PWD_KEY : PHOTOBOOK_LOGIN_USER_KEY);
}

} // namespace

std::string unscrambleLog(const std::string &text)
{
    std::string bytes;
    // Four characters carry three bytes, the lowest six bits first, unlike ordinary Base64. A last
    // group of two gives one byte, of three two bytes, and a single leftover character none.
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const std::size_t group = std::min<std::size_t>(4, text.size() - i);
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < group; ++j)
            v |= static_cast<std::uint32_t>(sixBitValue(text[i + j])) << (6 * j);
        for (std::size_t j = 0; j + 1 < group; ++j)
            bytes.push_back(static_cast<char>((v >> (8 * j)) & 0xFF));
    }
    return rolling(bytes, PHOTOBOOK_SESSION_LOG_KEY, PHOTOBOOK_SCRAMBLE_MULT, PHOTOBOOK_SCRAMBLE_ADD, false, true);
}

std::string scrambleLog(const std::string &plain)
{
    const std::string b =
        rolling(plain, PHOTOBOOK_SESSION_LOG_KEY, PHOTOBOOK_SCRAMBLE_MULT, PHOTOBOOK_SCRAMBLE_ADD, true, true);
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 3) {
        const std::size_t group = std::min<std::size_t>(3, b.size() - i);
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < group; ++j)
            v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[i + j])) << (8 * j);
        // One character more than the group has bytes, and no padding: the single byte 0x41
        // becomes "BB", from 1 and 1.
        for (std::size_t j = 0; j <= group; ++j)
            out.push_back(kSixBitAlphabet[(v >> (6 * j)) & 63]);
    }
    return out;
}

std::string unscrambleLogin(const std::string &hex, bool password)
{
    // Checked first, since the loop reads digits in pairs.
    if (hex.size() % 2 != 0)
        throw std::invalid_argument("odd length");
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        auto digit = [](char c) {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            // Lower-case digits land here too.
            throw std::invalid_argument("not a hexadecimal digit");
        };
        bytes.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
    }
    return rolling(bytes, loginKey(password), PHOTOBOOK_LOGIN_MULT, PHOTOBOOK_LOGIN_ADD, false, false);
}

std::string scrambleLogin(const std::string &plain, bool password)
{
    const std::string b =
        rolling(plain, loginKey(password), PHOTOBOOK_LOGIN_MULT, PHOTOBOOK_LOGIN_ADD, true, false);
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : b) {
        const auto u = static_cast<std::uint8_t>(c);
        out.push_back(hexDigits[u >> 4]);
        out.push_back(hexDigits[u & 15]);
    }
    return out;
}

} // namespace labscramble
