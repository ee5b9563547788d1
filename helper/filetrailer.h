#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The data trailer appended to a file, read backwards from its end (all
// lengths little-endian, each after its block):
//   text block (C, zlib) | C:2 | skipped (D) | D:2 | file block (A) | A:4 |
//   skipped (E) | E:2 | archive block (Z, a zlib-compressed zip) | Z:4

// The most the text block may hold.
constexpr uint32_t MaxTrailerTextBlock = 4097;
// The most the archive block may inflate to, and the archive's files may
// hold together.
constexpr uint64_t MaxTrailerInflatedBytes = 512ull << 20;

// Reads the trailer of sourcePath: every length is checked against the file
// before anything is read or written. The file block goes to blockPath (when
// not empty; a file there is deleted first), the archive's files into the
// folder "RES/" beside archivePath (when not empty; a file at archivePath is
// deleted). Answers the inflated text, which may hold at most maxText
// bytes. Paths are file-system names. Throws HelperError.
std::string readFileTrailer(const std::string &sourcePath, const std::string &blockPath,
                            const std::string &archivePath, size_t maxText);
