#pragma once

// File access of the library: whole-file views, reads at an offset, and
// files written aside and renamed over their target, so that a failure
// never leaves a half-written target.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A file opened for reading; throws HelperError ("Cannot open file ...").
class ReadFile
{
public:
    explicit ReadFile(const std::string &path);
    ~ReadFile();
    ReadFile(const ReadFile &) = delete;
    ReadFile &operator=(const ReadFile &) = delete;

    uint64_t size() const { return m_size; }
    mode_t mode() const { return m_mode; }
    const std::string &path() const { return m_path; }
    // Exactly n bytes at offset into out; throws on a short read.
    void readAt(uint64_t offset, void *out, size_t n) const;
    std::vector<uint8_t> readAt(uint64_t offset, size_t n) const;
    // The whole file mapped into memory (read into it where it cannot be
    // mapped); valid while this object lives.
    const uint8_t *map();

private:
    std::string m_path;
    int m_fd = -1;
    uint64_t m_size = 0;
    mode_t m_mode = 0;
    void *m_map = nullptr;
    std::vector<uint8_t> m_copy;
};

// A new file beside target; commit() makes it the target, otherwise it is
// removed when the object goes. Throws HelperError on every failure.
class AsideFile
{
public:
    // mode: the permissions of the new file (the process's umask applies
    // unless exactMode).
    AsideFile(const std::string &target, mode_t mode, bool exactMode = false);
    ~AsideFile();
    AsideFile(const AsideFile &) = delete;
    AsideFile &operator=(const AsideFile &) = delete;

    void write(const void *data, size_t n);
    // Overwrites n bytes at offset of what was written.
    void writeAt(uint64_t offset, const void *data, size_t n);
    // Renames the file over the target, after flushing its bytes to disk
    // when durable (unpacked files that can be unpacked again skip it).
    void commit(bool durable = true);
    const std::string &target() const { return m_target; }

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
};

// Removes path when it exists; throws when it exists and cannot be removed.
void removeExisting(const std::string &path);
// The folder part of path with its trailing "/", or "" for a bare name.
std::string folderOf(const std::string &path);
// Creates folder and its missing parents; throws on failure.
void makeFolders(const std::string &folder);
