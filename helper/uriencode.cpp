/*
 * Percent-encodes text for URLs; ANSI text is turned into UTF-8 first, so one accented letter
 * gives several escapes.
 */
#include "uriencode.h"

#include "ansitable.h"

std::string URIEncodeBytes(std::string_view bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        // Without the unsigned copy, bytes from 0x80 up could be negative and b >> 4 would index
        // outside hex.
        const auto b = static_cast<unsigned char>(ch);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out += char(b);
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

std::string URIEncode(std::string_view ansiText)
{
    return URIEncodeBytes(ansiToUtf8(ansiText));
}
