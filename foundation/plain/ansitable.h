#pragma once

// The "ANSI code page" of the stored formats and of the installer's texts is
// Windows-1252. This is the one table that converts it, free of Qt so that
// the installer helper library uses the same one as the program.

#include <string>
#include <string_view>

// The code point of one Windows-1252 byte. The five unassigned bytes of
// 0x80..0x9F map to the C1 control of the same value, as the system's
// conversion does.
char16_t ansiToUnicode(unsigned char byte);
// The Windows-1252 byte of a code point; "?" for one the code page cannot
// hold, as the system's conversion does.
char ansiFromUnicode(char32_t codePoint);

// Windows-1252 bytes as UTF-8 and back. A code point that Windows-1252
// cannot hold, and each byte of a broken UTF-8 sequence, becomes "?".
std::string ansiToUtf8(std::string_view ansi);
std::string utf8ToAnsi(std::string_view utf8);
// Whether every code point of the UTF-8 text has a Windows-1252 byte (and
// the text is well-formed UTF-8).
bool fitsAnsi(std::string_view utf8);
