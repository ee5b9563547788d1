#include "filetrailer.h"

#include "helperfiles.h"
#include "helpererror.h"
#include "zipextract.h"

#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct FreeDeleter
{
    void operator()(uint8_t *p) const { std::free(p); }
};

// Bytes taken without being cleared first: the blocks are large and every
// byte is written before it is read.
struct UninitialisedBytes
{
    std::unique_ptr<uint8_t, FreeDeleter> data;
    size_t size = 0;
};
using InflatedBytes = UninitialisedBytes;

UninitialisedBytes readBlock(const ReadFile &file, uint64_t at, size_t n)
{
    UninitialisedBytes block;
    block.data.reset(static_cast<uint8_t *>(std::malloc(std::max<size_t>(n, 1))));
    if (!block.data)
        throw HelperError("Out of memory reading \"" + file.path() + "\"");
    file.readAt(at, block.data.get(), n);
    block.size = n;
    return block;
}

// Inflates a zlib stream of what into at most limit bytes.
InflatedBytes inflateBlock(const uint8_t *in, size_t n, uint64_t limit, const std::string &what)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw HelperError("zlib: cannot start inflating the " + what);
    // Room for about as much as went in (zip archives of pictures hardly
    // shrink), doubled as needed.
    size_t capacity = size_t(std::min<uint64_t>(uint64_t(n) + n / 8 + 4096, limit + 1));
    InflatedBytes out;
    out.data.reset(static_cast<uint8_t *>(std::malloc(capacity)));
    if (!out.data) {
        inflateEnd(&z);
        throw HelperError("Out of memory inflating the " + what);
    }
    size_t fed = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (out.size == capacity) {
            if (capacity > limit)
                break;
            const size_t grown = size_t(std::min<uint64_t>(uint64_t(capacity) * 2, limit + 1));
            auto *p = static_cast<uint8_t *>(std::realloc(out.data.get(), grown));
            if (!p) {
                inflateEnd(&z);
                throw HelperError("Out of memory inflating the " + what);
            }
            out.data.release();
            out.data.reset(p);
            capacity = grown;
        }
        const size_t feed = std::min<size_t>(n - fed, 1u << 30);
        z.next_in = const_cast<Bytef *>(in + fed);
        z.avail_in = uInt(feed);
        z.next_out = out.data.get() + out.size;
        z.avail_out = uInt(std::min<size_t>(capacity - out.size, 1u << 30));
        const uInt outBefore = z.avail_out;
        result = inflate(&z, Z_NO_FLUSH);
        fed += feed - z.avail_in;
        out.size += outBefore - z.avail_out;
        if (result == Z_BUF_ERROR && fed == n && out.size < capacity)
            break; // the input ended before the stream did
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            const std::string message = z.msg ? z.msg : "data error";
            inflateEnd(&z);
            throw HelperError("zlib: the " + what + " does not inflate (" + message + ")");
        }
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END || out.size > limit) {
        if (out.size > limit)
            throw HelperError("zlib: the " + what + " inflates to more than " + std::to_string(limit) + " bytes");
        throw HelperError("zlib: the " + what + " does not inflate (the data end too soon)");
    }
    return out;
}

// The trailer's fields, taken from the end of the file towards its start.
class TrailerCursor
{
public:
    TrailerCursor(const ReadFile &file) : m_file(file), m_end(file.size()) {}

    // The position of the last n bytes not yet taken.
    uint64_t take(uint64_t n, const char *what)
    {
        if (n > m_end)
            throw HelperError("The data trailer of \"" + m_file.path() + "\" is damaged: the " + what + " (" +
                              std::to_string(n) + " bytes) reaches before the start of the file");
        m_end -= n;
        return m_end;
    }
    uint32_t number(unsigned bytes, const char *what)
    {
        uint8_t b[4] = {0, 0, 0, 0};
        m_file.readAt(take(bytes, what), b, bytes);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }

private:
    const ReadFile &m_file;
    uint64_t m_end;
};

} // namespace

std::string readFileTrailer(const std::string &sourcePath, const std::string &blockPath,
                            const std::string &archivePath, size_t maxText)
{
    if (!blockPath.empty())
        removeExisting(blockPath);
    const ReadFile source(sourcePath);

    // Every length is checked against the file before a block is read.
    TrailerCursor cursor(source);
    const uint32_t archiveLength = cursor.number(4, "length of the archive block");
    const uint64_t archiveAt = cursor.take(archiveLength, "archive block");
    const uint32_t secondSkipped = cursor.number(2, "length of the second skipped block");
    cursor.take(secondSkipped, "second skipped block");
    const uint32_t fileLength = cursor.number(4, "length of the file block");
    const uint64_t fileAt = cursor.take(fileLength, "file block");
    const uint32_t firstSkipped = cursor.number(2, "length of the first skipped block");
    cursor.take(firstSkipped, "first skipped block");
    const uint32_t textLength = cursor.number(2, "length of the text block");
    if (textLength > MaxTrailerTextBlock)
        throw HelperError("The data trailer of \"" + sourcePath + "\" is damaged: the text block holds " +
                          std::to_string(textLength) + " bytes (at most " + std::to_string(MaxTrailerTextBlock) +
                          ")");
    const uint64_t textAt = cursor.take(textLength, "text block");

    const InflatedBytes archive = [&] {
        const UninitialisedBytes block = readBlock(source, archiveAt, archiveLength);
        return inflateBlock(block.data.get(), block.size, MaxTrailerInflatedBytes, "archive block");
    }();
    // The text is inflated before anything is written, so that a bad text
    // leaves nothing behind.
    std::string text;
    if (textLength != 0) {
        const UninitialisedBytes block = readBlock(source, textAt, textLength);
        const InflatedBytes inflated = inflateBlock(block.data.get(), block.size, maxText, "text block");
        text.assign(reinterpret_cast<const char *>(inflated.data.get()), inflated.size);
    }

    if (!blockPath.empty()) {
        const UninitialisedBytes block = readBlock(source, fileAt, fileLength);
        AsideFile out(blockPath, 0666);
        out.write(block.data.get(), block.size);
        out.commit();
    }
    if (!archivePath.empty()) {
        // The archive is unpacked from memory; a file of its name goes, as
        // the archive itself never stays.
        removeExisting(archivePath);
        extractZipInto(archive.data.get(), archive.size, folderOf(archivePath) + "RES/", MaxTrailerInflatedBytes);
    }
    return text;
}
