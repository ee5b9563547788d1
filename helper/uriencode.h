#pragma once

#include <string>
#include <string_view>

// Percent encoding of bytes: ASCII letters, digits, "-", ".", "_" and "~"
// stay; every other byte becomes "%" and two upper-case hex digits.
std::string URIEncodeBytes(std::string_view bytes);
// URIEncodeBytes of an ANSI text's UTF-8 form.
std::string URIEncode(std::string_view ansiText);
