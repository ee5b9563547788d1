#pragma once

// Windows executables (PE32 and PE32+) as the icon replacement reads and
// rewrites them: the headers, the section table and the resource tree of
// ".rsrc". Nothing the file says is trusted: every offset, size and
// directory is checked inside the file, and a damaged file fails with a
// PeError that says what is wrong.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class PeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct PeSection
{
    std::string name;
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawPointer = 0;
    size_t headerAt = 0; // where its 40-byte header lies in the file
};

struct PeImage
{
    const uint8_t *data = nullptr;
    size_t size = 0;
    bool plus = false; // PE32+
    size_t coffAt = 0;
    size_t optionalAt = 0;
    size_t optionalSize = 0;
    size_t directoriesAt = 0;
    uint32_t directoryCount = 0;
    uint32_t fileAlignment = 0;
    uint32_t sectionAlignment = 0;
    uint32_t sizeOfHeaders = 0;
    std::vector<PeSection> sections;

    uint32_t directoryRva(uint32_t index) const;
    uint32_t directorySize(uint32_t index) const;
    // The section whose virtual range holds rva; -1 when none.
    int sectionOfRva(uint32_t rva) const;
    // The file offset of [rva, rva + n) when it lies in one section's raw
    // data; false otherwise.
    bool rvaToFile(uint32_t rva, uint32_t n, size_t &offset) const;
};

constexpr uint32_t PeResourceDirectory = 2;
constexpr uint32_t PeCertificateDirectory = 4;
constexpr uint32_t PeRelocationDirectory = 5;
constexpr uint32_t PeDebugDirectory = 6;

// Reads the headers and the section table of the file's bytes (which must
// outlive the result).
PeImage readPeImage(const uint8_t *data, size_t size);

// A resource's type, name or language: a number or a name (UTF-16).
struct ResourceKey
{
    bool named = false;
    uint16_t id = 0;
    std::u16string name;

    static ResourceKey number(uint16_t id);
    static ResourceKey text(const std::string &ascii);
    // Names match without regard to the case of ASCII letters, as the
    // system's resource look-up does.
    bool matches(const ResourceKey &other) const;
};
// The order of a resource directory: names (by code unit) before numbers.
bool operator<(const ResourceKey &a, const ResourceKey &b);

struct ResourceLeaf
{
    ResourceKey language;
    uint32_t codePage = 0;
    const uint8_t *data = nullptr; // into the file or into what owner keeps
    size_t size = 0;
    std::shared_ptr<const void> owner;
};

struct ResourceEntry
{
    ResourceKey name;
    std::vector<ResourceLeaf> languages;
};

struct ResourceType
{
    ResourceKey type;
    std::vector<ResourceEntry> entries;
};

class ResourceTree
{
public:
    std::vector<ResourceType> types;

    ResourceEntry *find(const ResourceKey &type, const ResourceKey &name);
    // Whether a resource of that type, name and language was there.
    bool remove(const ResourceKey &type, const ResourceKey &name, const ResourceKey &language);
    // Adds the resource or replaces its data.
    void put(const ResourceKey &type, const ResourceKey &name, const ResourceKey &language,
             std::shared_ptr<const std::vector<uint8_t>> data);
    // The same for n bytes at data, which owner keeps alive.
    void put(const ResourceKey &type, const ResourceKey &name, const ResourceKey &language, const uint8_t *data,
             size_t n, std::shared_ptr<const void> owner);
    // Every directory in its order, for writing.
    void sort();
};

// Whether the file names a resource directory (at an address other than 0).
bool hasResourceDirectory(const PeImage &image);
// The tree of the file's resource directory (empty when it has none).
ResourceTree readResourceTree(const PeImage &image);

// The bytes of a resource section holding tree at the virtual address rva.
std::vector<uint8_t> buildResourceSection(const ResourceTree &tree, uint32_t rva);

// A rewritten executable as pieces of the old file and new bytes, written
// one after the other. The header's checksum field holds 0: the writer
// computes the checksum (PeChecksum) as the bytes go out.
struct PeOutput
{
    struct Piece
    {
        const uint8_t *data;
        size_t size;
    };
    std::vector<Piece> pieces;
    std::vector<std::shared_ptr<std::vector<uint8_t>>> owned;
    uint64_t size = 0;
    uint64_t checksumAt = 0; // where the 4-byte checksum field lies
};

// The image with its resource section replaced by section (from
// buildResourceSection at the old section's address): sections after it
// move in the file, a relocation section after it also in memory when the
// new one needs the room; a certificate table, which the change would
// invalidate, is dropped; the header's sizes are set anew.
PeOutput replaceResourceSection(const PeImage &image, std::vector<uint8_t> section);

// The checksum of an image as the system computes it, over its bytes fed
// in order: the little-endian 16-bit words summed with their carries
// folded, the checksum field counted as zero, plus the file's length.
class PeChecksum
{
public:
    explicit PeChecksum(uint64_t checksumAt) : m_field(checksumAt) {}
    void add(const uint8_t *data, size_t n);
    uint32_t value() const;

private:
    uint64_t m_field;
    uint64_t m_position = 0;
    uint64_t m_sum = 0;
    int m_pendingByte = -1; // a byte left over from bytes of odd length
};
