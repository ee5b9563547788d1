/*
 * Unpacks an in-memory zip through libzip in two passes. The first walks the whole directory and
 * collects index and target path for each file, so a refused name or link stops the work while the
 * disk is still untouched. The second creates the folder and copies the entries in chunks of 64
 * KiB, counting the bytes of all entries against one limit. Failures leave as HelperError, after
 * the handles open at that moment have been closed.
 */
#include "zipextract.h"

#include "helperfiles.h"
#include "helpererror.h"

#include <memory>
#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

// Uses zip_discard, not zip_close: it drops the handle without writing anything back and releases
// the source that the archive took over.
struct ZipDiscarder
{
    void operator()(zip_t *z) const { zip_discard(z); }
};

bool entryIsLink(zip_t *z, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0)
        return false;
    // Unix hosts keep the file mode in the upper 16 bits: 0xA1FF0000 shifted gives 0xA1FF, whose
    // type bits 0xA000 mean a link.
    return system == ZIP_OPSYS_UNIX && S_ISLNK((attributes >> 16) & 0xFFFF);
}

// Names that would leave the folder if they were used as paths.
bool leavesFolder(const std::string &name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return true;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return true;
    size_t start = 0;
    // Runs one step past the end so that the last part is compared too: for "a/.." the check at i
    // = 4 sees "..". A name such as "a..b" passes, as only whole parts count.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\')
            continue;
        if (name.compare(start, i - start, "..") == 0)
            return true;
        start = i + 1;
    }
    return false;
}

// The part after the last separator; ".", ".." and nothing become "_".
std::string bareEntryName(const std::string &name)
{
    const size_t cut = name.find_last_of("/\\");
    std::string bare = cut == std::string::npos ? name : name.substr(cut + 1);
    return bare.empty() || bare == "." || bare == ".." ? std::string("_") : bare;
}

} // namespace

void extractZipInto(const uint8_t *archive, size_t size, const std::string &folder, uint64_t maxBytes)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *source = zip_source_buffer_create(archive, size, 0, &ze);
    std::unique_ptr<zip_t, ZipDiscarder> z(source ? zip_open_from_source(source, ZIP_RDONLY, &ze) : nullptr);
    if (!z) {
        const std::string message = zip_error_strerror(&ze);
        // Only a successful open hands the source to the archive; after a failed one it still has
        // to be freed here.
        if (source)
            zip_source_free(source);
        zip_error_fini(&ze);
        throw HelperError("Cannot open the archive: " + message);
    }
    zip_error_fini(&ze);

    struct Entry
    {
        zip_uint64_t index;
        std::string target;
    };
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            throw HelperError("Corrupt archive: entry " + std::to_string(i) + " has no name");
        const std::string name = raw;
        if (leavesFolder(name) || entryIsLink(z.get(), zip_uint64_t(i)))
            throw HelperError("Unsafe entry \"" + name + "\" in the archive");
        // Comes after the checks above, so even a folder entry named "../" fails the archive.
        if (!name.empty() && (name.back() == '/' || name.back() == '\\'))
            continue;
        // No separator is inserted, so folder must end with one. Entries "a/x.png" and "b/x.png"
        // share one target, and the later overwrites the earlier.
        entries.push_back({zip_uint64_t(i), folder + bareEntryName(name)});
    }

    makeFolders(folder);
    std::vector<char> chunk(1 << 16);
    uint64_t written = 0;
    for (const Entry &e : entries) {
        zip_file_t *zf = zip_fopen_index(z.get(), e.index, 0);
        if (!zf)
            throw HelperError("Cannot read an entry of the archive: " + std::string(zip_strerror(z.get())));
        // Written in place, as the program's own extraction does: an entry
        // cut short by a failure stays as far as it came.
        const int out = ::open(e.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out < 0) {
            const int error = errno;
            zip_fclose(zf);
            throw HelperError("Cannot create file \"" + e.target + "\": " + systemErrorText(error));
        }
        bool outClosed = false;
        try {
            for (;;) {
                const zip_int64_t n = zip_fread(zf, chunk.data(), chunk.size());
                if (n < 0)
                    throw HelperError("Corrupt archive: " + std::string(zip_error_strerror(zip_file_get_error(zf))));
                if (n == 0)
                    break;
                written += uint64_t(n);
                // Counts the bytes really unpacked, not the sizes the directory claims, and tests
                // before writing, so the chunk that crosses the limit never reaches the disk.
                if (written > maxBytes)
                    throw HelperError("The archive's files hold more than " + std::to_string(maxBytes) + " bytes");
                for (zip_int64_t done = 0; done < n;) {
                    const ssize_t w = ::write(out, chunk.data() + done, size_t(n - done));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        throw HelperError("Cannot write file \"" + e.target +
                                          "\": " + systemErrorText(w < 0 ? errno : ENOSPC));
                    done += w;
                }
            }
            // A bad checksum shows when the entry is closed.
            const int closed = zip_fclose(zf);
            // The handle is gone even when zip_fclose reports an error, so the catch block must
            // not close it again.
            zf = nullptr;
            if (closed != 0) {
                zip_error_t ce;
                zip_error_init_with_code(&ce, closed);
                const std::string message = zip_error_strerror(&ce);
                zip_error_fini(&ce);
                throw HelperError("Corrupt archive: " + message);
            }
            // Set before the call, so that a failing close is not repeated in the catch block.
            outClosed = true;
            if (::close(out) != 0)
                throw HelperError("Cannot write file \"" + e.target + "\": " + systemErrorText(errno));
        } catch (...) {
            if (zf)
                zip_fclose(zf);
            if (!outClosed)
                ::close(out);
            throw;
        }
    }
}
