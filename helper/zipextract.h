#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Unpacks a zip archive held in memory into folder (created with its
// parents). Every entry goes into folder under its bare name; the whole
// directory is checked first, and an entry that is a symbolic link, has an
// absolute name or a ".." part fails the archive before anything is
// written. Folder entries are skipped. The files together may hold at most
// maxBytes. Throws HelperError; files written before a failure stay.
void extractZipInto(const uint8_t *archive, size_t size, const std::string &folder, uint64_t maxBytes);
