#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest icon file the replacement reads.
constexpr uint64_t MaxIconFileBytes = 0x100000;

// Whether the bytes form an icon file whose every image lies inside them:
// at least 6 bytes, not an executable ("MZ"), the directory of n entries
// inside, and each entry's offset + size without 32-bit overflow and inside.
// n = 0 is valid.
bool IsValidIconFile(const uint8_t *data, size_t size);

// The executable's icon group "MAINICON" and the images it names replaced
// by the icon file's images (identifiers 1 .. n, language 1033). The file is
// written aside and renamed over the executable; every failure throws
// HelperError with "Resource update error: ..." and leaves the executable
// as it was. Paths are file-system names.
void ChangeIconOfExecutable(const std::string &exePath, const std::string &iconPath);

// "Resource update error: " + text, with the reason in parentheses when
// there is one.
[[noreturn]] void RaiseUpdateError(const std::string &text);
[[noreturn]] void RaiseUpdateErrorWithSystemText(const std::string &text, const std::string &reason);
