#pragma once

// The EXIF reading of imageprobe.cpp, done by exiv2 in a module of its own
// (libphotobook_exif.so) that the program loads when it first reads a
// photo's metadata: linked into the program, exiv2's loading, relocation and
// tables would cost every start-up, and the first step reads no photo.
// Module and program come from one build: the types below cross between
// them as they are.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace exifmodule {

enum class Outcome {
    NotAPicture, // exiv2 does not take the bytes for a picture
    NoExif,
    Found,
    Damaged // the picture's metadata cannot be read: error says why
};

// What is wanted of a key: its first value as a whole number, its text, or
// its first three values as fractions.
enum class Want { Long, Text, Rationals };

struct Request
{
    const char *key;
    Want want;
};

struct Value
{
    bool present = false;
    long count = 0;
    long number = 0;                                    // Want::Long, when count > 0
    std::string text;                                   // Want::Text
    std::vector<std::pair<int32_t, int32_t>> rationals; // Want::Rationals, up to 3
};

// Reads the metadata of a whole picture held in memory and the requested
// keys' values (values has n elements).
using ReadFunction = Outcome (*)(const char *bytes, long size, const Request *requests, int n, Value *values,
                                 std::string *error);

constexpr const char *ReadSymbol = "photobookReadExif";

} // namespace exifmodule
