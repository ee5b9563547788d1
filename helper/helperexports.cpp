// The library's C interface. Every export catches everything: a failure
// returns the documented value and leaves its text for helperLastError.
#include "photobookhelper.h"

#include "ansitable.h"
#include "antivirusprobe.h"
#include "filetrailer.h"
#include "helpererror.h"
#include "iconupdate.h"
#include "logodownload.h"
#include "signercheck.h"

#include <algorithm>
#include <cstring>

#define HELPER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Runs f and hands its int back; anything thrown becomes the failure value, with its text kept for
// this thread. The lambdas below answer their own success value, so success and failure are chosen
// at each call.
template<typename F>
int guarded(int failure, F &&f)
{
    // Cleared before f runs, so that after a successful call helperLastError answers an empty text
    // and not the failure of an earlier call.
    setHelperLastError(std::string());
    try {
        return f();
    } catch (const std::exception &e) {
        setHelperLastError(e.what());
    } catch (...) {
        setHelperLastError("Unexpected failure");
    }
    return failure;
}

// A path or name handed in: ANSI, turned into the file system's UTF-8.
std::string pathArgument(const char *ansi)
{
    // Null becomes an empty path, which readFileTrailer takes as "do not write this output". Where
    // a path is required, the caller tests for null before coming here.
    return ansi ? ansiToUtf8(ansi) : std::string();
}

void requireArgument(const void *p, const char *what)
{
    if (!p)
        throw HelperError(std::string("No ") + what + " was given");
}

// Writes text and its NUL into a buffer of capacity bytes, or fails with
// the buffer holding an empty text.
void writeResult(char *buffer, size_t capacity, const std::string &text, const char *what)
{
    // The NUL needs a byte as well: a text of 8 bytes needs a capacity of 9, and with 8 the
    // message says that it takes 8 bytes and the buffer holds 7.
    if (text.size() + 1 > capacity) {
        if (capacity > 0)
            buffer[0] = '\0';
        throw HelperError(std::string("The ") + what + " takes " + std::to_string(text.size()) +
                          " bytes; the buffer holds " + std::to_string(capacity > 0 ? capacity - 1 : 0));
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
}

// The name of the antivirus product installed, empty when none is.
std::string QueryAntivirusName()
{
    return findAntivirus(knownAntivirusProducts(), antivirusRoot()).name;
}

int antivirusInto(char *result, int size)
{
    return guarded(0, [&] {
        requireArgument(result, "result buffer");
        if (size < 1)
            throw HelperError("The result buffer has no room");
        // Emptied before the lookup, so that a throw from it leaves the caller an empty string and
        // not the buffer's former contents.
        result[0] = '\0';
        // Converted first, because the capacity must be compared with the ANSI bytes that are
        // copied, not with the UTF-8 length.
        writeResult(result, size_t(size), utf8ToAnsi(QueryAntivirusName()), "antivirus product's name");
        return 1;
    });
}

int trailerInto(const char *sourcePath, char *text, size_t textSize, const char *blockPath, const char *archivePath)
{
    // Success is 0 here and failure -1, unlike the exports that answer 1 for success and 0 for
    // failure.
    return guarded(-1, [&] {
        requireArgument(text, "text buffer");
        if (textSize < 1)
            throw HelperError("The text buffer has no room");
        // Done ahead of the source path's check, so that a missing source also leaves an empty
        // text.
        text[0] = '\0';
        requireArgument(sourcePath, "source file");
        // One byte is held back for the NUL; the test above keeps textSize - 1 from wrapping
        // around.
        const std::string found =
            readFileTrailer(pathArgument(sourcePath), pathArgument(blockPath), pathArgument(archivePath), textSize - 1);
        writeResult(text, textSize, found, "text");
        return 0;
    });
}

} // namespace

HELPER_EXPORT int IsCompanySigningCertificate(const char *fileName, const char *expectedName)
{
    return guarded(0, [&] {
        // A null argument answers 0 without an error text, as nothing is thrown; a check that
        // throws answers 0 too, but leaves its text.
        if (!fileName || !expectedName)
            return 0;
        return checkSignerOfFile(pathArgument(fileName), expectedName, std::nullopt) ? 1 : 0;
    });
}

HELPER_EXPORT int DownLoad(const char *baseAddress, const char *fileName, const char *targetPath)
{
    return guarded(0, [&] {
        requireArgument(baseAddress, "address");
        requireArgument(fileName, "file name");
        requireArgument(targetPath, "target path");
        downloadToFile(logoAddress(baseAddress, fileName), pathArgument(targetPath));
        return 1;
    });
}

HELPER_EXPORT int ChangeIconExe(const char *exePath, const char *iconPath)
{
    return guarded(0, [&] {
        requireArgument(exePath, "executable");
        requireArgument(iconPath, "icon file");
        ChangeIconOfExecutable(pathArgument(exePath), pathArgument(iconPath));
        return 1;
    });
}

HELPER_EXPORT void HasAntivirus(char *result)
{
    // The caller passes no size, so result must have room for HELPER_ANTIVIRUS_NAME_MAX bytes and
    // the NUL.
    antivirusInto(result, HELPER_ANTIVIRUS_NAME_MAX + 1);
}

HELPER_EXPORT int ZDecompressString(const char *sourcePath, char *text, const char *blockPath,
                                    const char *archivePath)
{
    return trailerInto(sourcePath, text, HELPER_TEXT_MAX + 1, blockPath, archivePath);
}

// Answers the full ANSI length without the NUL even when the copy was cut: with 40 bytes of text
// and size 16, 15 bytes and a NUL are copied and 40 comes back. A null buffer or a size of 0 only
// measures.
HELPER_EXPORT int helperLastError(char *buffer, int size)
{
    // Copying the text must not clear it.
    try {
        const std::string text = utf8ToAnsi(helperLastErrorText());
        if (buffer && size > 0) {
            const size_t n = std::min(text.size(), size_t(size - 1));
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
        }
        return int(std::min<size_t>(text.size(), 0x7FFFFFFF));
    } catch (...) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        return 0;
    }
}

HELPER_EXPORT int hasAntivirusSized(char *result, int size)
{
    return antivirusInto(result, size);
}

HELPER_EXPORT int zDecompressStringSized(const char *sourcePath, char *text, int textSize, const char *blockPath,
                                         const char *archivePath)
{
    // A size of 0 or less becomes 0, which trailerInto refuses; a bare cast would turn -1 into a
    // huge capacity.
    return trailerInto(sourcePath, text, textSize > 0 ? size_t(textSize) : 0, blockPath, archivePath);
}
