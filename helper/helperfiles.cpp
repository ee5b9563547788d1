/*
 * Wraps POSIX file calls so that a failure becomes a HelperError naming the path and the system's
 * reason. Reading keeps one descriptor for the object's life and serves positioned reads or a view
 * of the whole file, made at the first request. Writing goes to a uniquely named file beside the
 * target, which commit closes and renames over it. While m_fd is not negative the destructor
 * closes and deletes that file, so leaving early by an exception cleans up. The free functions
 * delete a file, cut off a folder part and create chains of folders.
 */
#include "helperfiles.h"

#include "helpererror.h"

#include <atomic>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The error number is handed in because a close or unlink made before this call could change
// errno.
[[noreturn]] void failWithErrno(const std::string &what, const std::string &path, int error)
{
    throw HelperError(what + " \"" + path + "\": " + systemErrorText(error));
}

} // namespace

ReadFile::ReadFile(const std::string &path) : m_path(path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        failWithErrno("Cannot open file", path, errno);
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        const int error = errno;
        ::close(m_fd);
        failWithErrno("Cannot open file", path, error);
    }
    // Only regular files pass, since the size is relied on for reads and mapping. EISDIR is
    // reported for devices and pipes too, not just for folders.
    if (!S_ISREG(st.st_mode)) {
        ::close(m_fd);
        failWithErrno("Cannot open file", path, EISDIR);
    }
    m_size = uint64_t(st.st_size);
    m_mode = st.st_mode & 07777;
}

ReadFile::~ReadFile()
{
    if (m_map)
        ::munmap(m_map, size_t(m_size));
    if (m_fd >= 0)
        ::close(m_fd);
}

void ReadFile::readAt(uint64_t offset, void *out, size_t n) const
{
    auto *p = static_cast<uint8_t *>(out);
    size_t got = 0;
    while (got < n) {
        // pread may deliver fewer bytes than asked, so the loop goes on from got. An answer of 0
        // means the file ends early, for example because it shrank after its size was taken.
        const ssize_t r = ::pread(m_fd, p + got, n - got, off_t(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            failWithErrno("Cannot read file", m_path, errno);
        if (r == 0)
            throw HelperError("Cannot read file \"" + m_path + "\": it ends before the data it announces");
        got += size_t(r);
    }
}

std::vector<uint8_t> ReadFile::readAt(uint64_t offset, size_t n) const
{
    std::vector<uint8_t> out(n);
    readAt(offset, out.data(), n);
    return out;
}

const uint8_t *ReadFile::map()
{
    if (m_map)
        return static_cast<const uint8_t *>(m_map);
    // A filled m_copy comes from an earlier call that could not map. An empty file is answered
    // here because mmap refuses a length of 0; the pointer may then be null and must not be read
    // through.
    if (!m_copy.empty() || m_size == 0)
        return m_copy.data();
    void *p = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, m_fd, 0);
    if (p != MAP_FAILED) {
        m_map = p;
        return static_cast<const uint8_t *>(p);
    }
    m_copy = readAt(0, size_t(m_size));
    return m_copy.data();
}

AsideFile::AsideFile(const std::string &target, mode_t mode, bool exactMode) : m_target(target)
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        // The process id keeps processes apart and the counter keeps objects of this process
        // apart. Should the name exist all the same, O_EXCL makes open fail with EEXIST and the
        // next attempt takes a new counter value.
        m_temp = target + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                 std::to_string(stamp % 1000000007);
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd < 0 && errno != EEXIST)
            failWithErrno("Cannot create file", m_temp, errno);
    }
    if (m_fd < 0)
        failWithErrno("Cannot create file", m_temp, EEXIST);
    // The umask cuts the mode given to open but not the one given to fchmod. No destructor runs
    // for a constructor that throws, so this branch closes and deletes the file itself.
    if (exactMode && ::fchmod(m_fd, mode) != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_temp.c_str());
        failWithErrno("Cannot set the permissions of file", m_temp, error);
    }
}

AsideFile::~AsideFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.c_str());
    }
}

void AsideFile::write(const void *data, size_t n)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        const ssize_t w = ::write(m_fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        // A write that takes 0 bytes would repeat forever, so it is reported as a full disk.
        if (w <= 0)
            failWithErrno("Cannot write file", m_target, w < 0 ? errno : ENOSPC);
        p += w;
        n -= size_t(w);
    }
}

void AsideFile::writeAt(uint64_t offset, const void *data, size_t n)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(m_fd, p, n, off_t(offset));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            failWithErrno("Cannot write file", m_target, w < 0 ? errno : ENOSPC);
        p += w;
        n -= size_t(w);
        offset += uint64_t(w);
    }
}

void AsideFile::commit(bool durable)
{
    // m_fd is still set when this throws, so the destructor deletes the temporary file.
    if (durable && ::fdatasync(m_fd) != 0)
        failWithErrno("Cannot write file", m_target, errno);
    const int fd = m_fd;
    // Given up before close, so that the destructor does not close the same number again. From
    // here on each failure deletes the temporary file itself.
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(m_temp.c_str());
        failWithErrno("Cannot write file", m_target, error);
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        ::unlink(m_temp.c_str());
        failWithErrno("Cannot replace file", m_target, error);
    }
}

void removeExisting(const std::string &path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        failWithErrno("Cannot delete file", path, errno);
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void makeFolders(const std::string &folder)
{
    std::string partial;
    size_t at = 0;
    // For "a/b" the passes create "a" and then "a/b"; for "/a" the first part is empty and
    // skipped. A trailing slash tries the whole path once more, which ends in EEXIST.
    while (at <= folder.size()) {
        const size_t slash = folder.find('/', at);
        const size_t end = slash == std::string::npos ? folder.size() : slash;
        partial = folder.substr(0, end);
        at = end + 1;
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            failWithErrno("Cannot create folder", partial, errno);
    }
    struct stat st;
    // mkdir answers EEXIST for a plain file as well, so the result is checked to be a folder.
    if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        failWithErrno("Cannot create folder", folder, ENOTDIR);
}
