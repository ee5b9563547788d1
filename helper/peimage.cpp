/*
 * Reads a Windows executable held in memory, takes its resources apart into a tree and lays the
 * program out again around a new resource section. readPeImage checks the headers and sections
 * that the later steps index without further tests. The tree's leaves point into the image's
 * bytes; after edits through remove and put it must be sorted before buildResourceSection
 * serialises it. replaceResourceSection answers a list of pieces, some of them also pointing into
 * the image, so those bytes must outlive both. PeChecksum sums the output while it is written.
 * Failures throw PeError.
 */
#include "peimage.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

uint16_t peLe16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t peLe32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void pePut16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void pePut32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Rounds up to a multiple: 0x2300 with 0x200 gives 0x2400, and a value that is a multiple already
// stays. The alignment must not be 0, which readPeImage ensures for those of the image.
uint64_t alignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

bool isPowerOfTwo(uint32_t v)
{
    return v && !(v & (v - 1));
}

std::string quoted(const std::string &name)
{
    return "\"" + name + "\"";
}

// The largest section this layout writes: offsets within it must fit the
// 31 bits that the resource directory gives them.
constexpr uint64_t MaxResourceSectionBytes = 0x7FFF0000;

} // namespace

// An index past the directories present reads as 0, so callers can ask for any directory without
// testing the count first.
uint32_t PeImage::directoryRva(uint32_t index) const
{
    return index < directoryCount ? peLe32(data + directoriesAt + 8 * index) : 0;
}

uint32_t PeImage::directorySize(uint32_t index) const
{
    return index < directoryCount ? peLe32(data + directoriesAt + 8 * index + 4) : 0;
}

// A section covers the larger of its two sizes, the same span that readPeImage tests for overlap,
// so at most one section holds a given address. The sum is made in 64 bits so that it cannot wrap.
int PeImage::sectionOfRva(uint32_t rva) const
{
    for (size_t i = 0; i < sections.size(); ++i) {
        const PeSection &s = sections[i];
        const uint64_t span = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && uint64_t(rva) < uint64_t(s.virtualAddress) + span)
            return int(i);
    }
    return -1;
}

// Succeeds only when all n bytes are stored in the file; what a section has in memory beyond
// rawSize has no bytes there. With address 0x2000, rawPointer 0x600 and rawSize 0x200, 16 bytes at
// 0x2010 lie at 0x610, but 16 bytes at 0x21F8 fail because 0x1F8 + 16 exceeds 0x200.
bool PeImage::rvaToFile(uint32_t rva, uint32_t n, size_t &offset) const
{
    const int i = sectionOfRva(rva);
    if (i < 0)
        return false;
    const PeSection &s = sections[size_t(i)];
    const uint64_t within = uint64_t(rva) - s.virtualAddress;
    if (within + n > s.rawSize)
        return false;
    offset = size_t(s.rawPointer + within);
    return true;
}

PeImage readPeImage(const uint8_t *data, size_t size)
{
    PeImage pe;
    pe.data = data;
    pe.size = size;
    if (size < 0x40 || data[0] != 'M' || data[1] != 'Z')
        throw PeError("the file is not a Windows executable");
    const uint64_t nt = peLe32(data + 0x3C);
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header. The sum is 64 bits wide,
    // so a huge header offset fails the test instead of wrapping past it.
    if (nt + 24 > size || std::memcmp(data + nt, "PE\0\0", 4) != 0)
        throw PeError("the file has no PE header");
    pe.coffAt = size_t(nt + 4);
    const uint16_t sectionCount = peLe16(data + pe.coffAt + 2);
    pe.optionalSize = peLe16(data + pe.coffAt + 16);
    pe.optionalAt = pe.coffAt + 20;
    if (pe.optionalAt + pe.optionalSize > size || pe.optionalSize < 2)
        throw PeError("the optional header is cut off");
    const uint16_t magic = peLe16(data + pe.optionalAt);
    if (magic != 0x10B && magic != 0x20B)
        throw PeError("the optional header is neither PE32 nor PE32+");
    pe.plus = magic == 0x20B;
    // PE32+ has wider fields ahead of the directory count, which moves it from 92 to 108. The
    // fields read below at 32, 36 and 60 have the same offsets in both forms.
    const size_t countAt = pe.plus ? 108 : 92;
    // Beyond the count itself this guarantees at least 96 bytes, so the fixed fields read here and
    // patched by replaceResourceSection lie inside the header.
    if (pe.optionalSize < countAt + 4)
        throw PeError("the optional header is too short");
    pe.fileAlignment = peLe32(data + pe.optionalAt + 36);
    pe.sectionAlignment = peLe32(data + pe.optionalAt + 32);
    pe.sizeOfHeaders = peLe32(data + pe.optionalAt + 60);
    if (!isPowerOfTwo(pe.fileAlignment) || !isPowerOfTwo(pe.sectionAlignment) ||
        pe.sectionAlignment < pe.fileAlignment || pe.fileAlignment > 0x10000)
        throw PeError("the file and section alignments are not valid");
    pe.directoriesAt = pe.optionalAt + countAt + 4;
    const uint32_t declared = peLe32(data + pe.optionalAt + countAt);
    // The declared number is cut to 16 and to what the header has room for: a PE32+ header of 240
    // bytes leaves (240 - 108 - 4) / 8 = 16 entries.
    pe.directoryCount = uint32_t(std::min<uint64_t>({declared, 16, (pe.optionalSize - countAt - 4) / 8}));

    const uint64_t table = pe.optionalAt + pe.optionalSize;
    if (sectionCount > 96)
        throw PeError("the file declares " + std::to_string(sectionCount) + " sections (at most 96)");
    if (table + 40ull * sectionCount > size)
        throw PeError("the section table reaches past the end of the file");
    // The rewrite patches the section table in a copy of the first sizeOfHeaders bytes, so the
    // table must lie wholly within them and they within the file.
    if (table + 40ull * sectionCount > pe.sizeOfHeaders || pe.sizeOfHeaders > size)
        throw PeError("the section table does not fit the headers");
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint8_t *h = data + table + 40ull * i;
        PeSection s;
        // A name of exactly 8 characters has no NUL, hence the bounded length.
        s.name.assign(reinterpret_cast<const char *>(h), strnlen(reinterpret_cast<const char *>(h), 8));
        s.virtualSize = peLe32(h + 8);
        s.virtualAddress = peLe32(h + 12);
        s.rawSize = peLe32(h + 16);
        s.rawPointer = peLe32(h + 20);
        s.headerAt = size_t(table + 40ull * i);
        if (s.rawSize == 0)
            ; // no bytes in the file: the pointer means nothing
        else if (uint64_t(s.rawPointer) + s.rawSize > size)
            throw PeError("section " + quoted(s.name) + " reaches past the end of the file");
        else if (s.rawPointer < pe.sizeOfHeaders)
            throw PeError("section " + quoted(s.name) + " overlaps the headers");
        // Keeps the end of each section within 32 bits, so that address sums made later fit their
        // fields.
        if (uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize) > 0xFFFFFFFFull)
            throw PeError("section " + quoted(s.name) + " lies beyond the 4 GB address space");
        pe.sections.push_back(s);
    }
    // Sections in memory must not overlap one another.
    std::vector<const PeSection *> byAddress;
    for (const PeSection &s : pe.sections)
        byAddress.push_back(&s);
    // The section table may list sections in another order than their addresses. Only pointers are
    // sorted: pe.sections keeps the table's order, on which the indexes used elsewhere rest.
    std::sort(byAddress.begin(), byAddress.end(),
              [](const PeSection *a, const PeSection *b) { return a->virtualAddress < b->virtualAddress; });
    // Once sorted, comparing neighbours is enough: if each section ends at or before the next
    // one's start, no two can overlap.
    for (size_t i = 1; i < byAddress.size(); ++i) {
        const PeSection &a = *byAddress[i - 1];
        if (uint64_t(a.virtualAddress) + std::max(a.virtualSize, a.rawSize) > byAddress[i]->virtualAddress)
            throw PeError("sections " + quoted(a.name) + " and " + quoted(byAddress[i]->name) + " overlap");
    }
    return pe;
}

ResourceKey ResourceKey::number(uint16_t id)
{
    ResourceKey k;
    k.id = id;
    return k;
}

ResourceKey ResourceKey::text(const std::string &ascii)
{
    ResourceKey k;
    k.named = true;
    // The cast to unsigned char keeps a byte above 0x7F from being sign-extended into a wrong code
    // unit.
    for (char c : ascii)
        k.name += char16_t(static_cast<unsigned char>(c));
    return k;
}

// A named key does not match a numbered one. Names are compared without regard to case for a to z
// only; other letters must be the same code unit.
bool ResourceKey::matches(const ResourceKey &other) const
{
    if (named != other.named)
        return false;
    if (!named)
        return id == other.id;
    if (name.size() != other.name.size())
        return false;
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    for (size_t i = 0; i < name.size(); ++i)
        if (upper(name[i]) != upper(other.name[i]))
            return false;
    return true;
}

// Named keys come before numbered ones, as the resource directory format wants them; openTable
// relies on this when it writes only how many of each there are. Names are ordered by code unit,
// without the case folding of matches.
bool operator<(const ResourceKey &a, const ResourceKey &b)
{
    if (a.named != b.named)
        return a.named;
    return a.named ? a.name < b.name : a.id < b.id;
}

// The pointer leads into the tree's vectors, so a later put, remove or sort can leave it dangling;
// copy what is needed before changing the tree.
ResourceEntry *ResourceTree::find(const ResourceKey &type, const ResourceKey &name)
{
    for (ResourceType &t : types)
        if (t.type.matches(type))
            for (ResourceEntry &e : t.entries)
                if (e.name.matches(name))
                    return &e;
    return nullptr;
}

// Takes out one language of one name and answers whether it was there. The arguments must not
// refer into the tree: erasing shifts or destroys the keys that such references name.
bool ResourceTree::remove(const ResourceKey &type, const ResourceKey &name, const ResourceKey &language)
{
    for (auto t = types.begin(); t != types.end(); ++t) {
        if (!t->type.matches(type))
            continue;
        for (auto e = t->entries.begin(); e != t->entries.end(); ++e) {
            if (!e->name.matches(name))
                continue;
            auto l = std::find_if(e->languages.begin(), e->languages.end(),
                                  [&](const ResourceLeaf &leaf) { return leaf.language.matches(language); });
            if (l == e->languages.end())
                return false;
            e->languages.erase(l);
            // A name without languages and a type without names go too.
            if (e->languages.empty())
                t->entries.erase(e);
            // e is invalid after its erase, but t still stands, because only its inner vector
            // changed. Erasing t then ends the use of both iterators, so the function returns at
            // once.
            if (t->entries.empty())
                types.erase(t);
            return true;
        }
    }
    return false;
}

void ResourceTree::put(const ResourceKey &type, const ResourceKey &name, const ResourceKey &language,
                       std::shared_ptr<const std::vector<uint8_t>> data)
{
    // Read before data is moved from. The move hands over ownership only; the vector and its bytes
    // stay where they are.
    const uint8_t *bytes = data->data();
    const size_t n = data->size();
    put(type, name, language, bytes, n, std::move(data));
}

// Adds a leaf or replaces the one with the same keys. The bytes are not copied: the leaf stores
// the pointer, and owner is what keeps them alive. A replaced leaf keeps its language key and code
// page. New items go to the end, so the order holds again only after sort.
void ResourceTree::put(const ResourceKey &type, const ResourceKey &name, const ResourceKey &language,
                       const uint8_t *data, size_t n, std::shared_ptr<const void> owner)
{
    auto t = std::find_if(types.begin(), types.end(), [&](const ResourceType &x) { return x.type.matches(type); });
    if (t == types.end()) {
        types.push_back({type, {}});
        // push_back may have moved the vector, so the iterator is taken afresh.
        t = types.end() - 1;
    }
    auto e = std::find_if(t->entries.begin(), t->entries.end(),
                          [&](const ResourceEntry &x) { return x.name.matches(name); });
    if (e == t->entries.end()) {
        t->entries.push_back({name, {}});
        e = t->entries.end() - 1;
    }
    auto l = std::find_if(e->languages.begin(), e->languages.end(),
                          [&](const ResourceLeaf &x) { return x.language.matches(language); });
    if (l == e->languages.end()) {
        e->languages.push_back({});
        l = e->languages.end() - 1;
        l->language = language;
    }
    l->data = data;
    l->size = n;
    l->owner = std::move(owner);
}

// Brings all three levels into the order of operator<. Needed after put and before
// buildResourceSection, whose tables do not record which entries are named beyond their counts.
void ResourceTree::sort()
{
    for (ResourceType &t : types) {
        for (ResourceEntry &e : t.entries)
            std::stable_sort(e.languages.begin(), e.languages.end(),
                             [](const ResourceLeaf &a, const ResourceLeaf &b) { return a.language < b.language; });
        std::stable_sort(t.entries.begin(), t.entries.end(),
                         [](const ResourceEntry &a, const ResourceEntry &b) { return a.name < b.name; });
    }
    std::stable_sort(types.begin(), types.end(),
                     [](const ResourceType &a, const ResourceType &b) { return a.type < b.type; });
}

namespace {

// Reads the three levels of the resource directory inside the section's
// raw bytes [base, base + span).
class ResourceReader
{
public:
    // base is where the root directory starts in the file, and span the raw bytes left from there
    // to the section's end. Offsets inside the tree count from base.
    ResourceReader(const PeImage &image, size_t base, size_t span) : m_image(image), m_base(base), m_span(span) {}

    ResourceTree read()
    {
        ResourceTree tree;
        // Level 0 lists the types, level 1 the names of a type and level 2 the languages of a
        // name; an entry's offset leads to the table one level down, or from level 2 to a data
        // entry.
        for (const Entry &t : directory(0, 0)) {
            ResourceType type{t.key, {}};
            for (const Entry &n : directory(t.offset, 1)) {
                ResourceEntry entry{n.key, {}};
                for (const Entry &l : directory(n.offset, 2))
                    entry.languages.push_back(leaf(l));
                type.entries.push_back(std::move(entry));
            }
            tree.types.push_back(std::move(type));
        }
        return tree;
    }

private:
    struct Entry
    {
        ResourceKey key;
        uint32_t offset;
        bool isDirectory;
    };

    // The gate for reading tree structures: the caller gets a pointer only if n bytes from offset
    // lie inside the span. Offsets come from 32-bit fields, so the 64-bit sum cannot wrap.
    const uint8_t *at(uint64_t offset, uint64_t n) const
    {
        if (offset + n > m_span)
            throw PeError("the resource tree points outside its section");
        return m_image.data + m_base + offset;
    }

    std::vector<Entry> directory(uint32_t offset, int level)
    {
        // Each table may be read once only. That stops cycles, and it also refuses two entries
        // sharing one table, so the work stays bounded by the section's size.
        if (!m_seen.insert(offset).second)
            throw PeError("the resource tree runs in a loop");
        const uint8_t *h = at(offset, 16);
        // The two halves of the count are the named and the numbered entries. Their sum can exceed
        // 16 bits, so it is kept in 32.
        const uint32_t count = uint32_t(peLe16(h + 12)) + peLe16(h + 14);
        const uint8_t *p = at(uint64_t(offset) + 16, 8ull * count);
        std::vector<Entry> entries;
        entries.reserve(count);
        for (uint32_t i = 0; i < count; ++i, p += 8) {
            const uint32_t name = peLe32(p);
            const uint32_t target = peLe32(p + 4);
            Entry e;
            // A set top bit means that the low 31 bits are the offset of a string: a 16-bit length
            // in characters, then that many UTF-16 units without a NUL.
            if (name & 0x80000000u) {
                const uint32_t stringAt = name & 0x7FFFFFFFu;
                const uint16_t length = peLe16(at(stringAt, 2));
                const uint8_t *chars = at(uint64_t(stringAt) + 2, 2ull * length);
                e.key.named = true;
                for (uint16_t c = 0; c < length; ++c)
                    e.key.name += char16_t(peLe16(chars + 2 * c));
            } else {
                e.key.id = uint16_t(name);
            }
            e.isDirectory = (target & 0x80000000u) != 0;
            e.offset = target & 0x7FFFFFFFu;
            // Exactly three levels are accepted: levels 0 and 1 must lead to further tables and
            // level 2 to data. This also bounds the depth of the reading.
            if (e.isDirectory != (level < 2))
                throw PeError(level < 2 ? "the resource tree has fewer than three levels"
                                        : "the resource tree has more than three levels");
            entries.push_back(std::move(e));
        }
        return entries;
    }

    // The data entry gives an address relative to the image, unlike the section offsets used so
    // far, so it goes through rvaToFile and may lie in any section. The leaf gets no owner: it is
    // valid only while the image's bytes are.
    ResourceLeaf leaf(const Entry &e)
    {
        const uint8_t *d = at(e.offset, 16);
        ResourceLeaf leaf;
        leaf.language = e.key;
        const uint32_t rva = peLe32(d);
        const uint32_t size = peLe32(d + 4);
        leaf.codePage = peLe32(d + 8);
        size_t fileAt = 0;
        if (!m_image.rvaToFile(rva, size, fileAt))
            throw PeError("resource data lies outside the file");
        leaf.data = m_image.data + fileAt;
        leaf.size = size;
        // Resources that share their bytes must not make the rewrite
        // take more than the file holds.
        m_total += size;
        // In a file of 1 MB, two leaves that each name the same 600 KB add up to 1.2 MB and are
        // refused, although each lies inside the file.
        if (m_total > m_image.size || m_total > MaxResourceSectionBytes)
            throw PeError("the resources add up to more than the file holds");
        return leaf;
    }

    const PeImage &m_image;
    size_t m_base;
    size_t m_span;
    std::set<uint32_t> m_seen;
    uint64_t m_total = 0;
};

} // namespace

bool hasResourceDirectory(const PeImage &image)
{
    // A directory at address 0 is none, as the system reads it.
    return image.directoryRva(PeResourceDirectory) != 0 && image.directorySize(PeResourceDirectory) != 0;
}

ResourceTree readResourceTree(const PeImage &image)
{
    const uint32_t rva = image.directoryRva(PeResourceDirectory);
    if (!hasResourceDirectory(image))
        return {};
    // No directory at all gives an empty tree, whereas one that is declared but lies outside the
    // sections is an error.
    const int i = image.sectionOfRva(rva);
    if (i < 0)
        throw PeError("the resource directory lies in no section");
    const PeSection &s = image.sections[size_t(i)];
    const uint64_t within = uint64_t(rva) - s.virtualAddress;
    if (within >= s.rawSize)
        throw PeError("the resource directory lies outside the file");
    // The span ends with the section's raw bytes and not with the size the directory declares,
    // since strings and data entries are placed by offset.
    return ResourceReader(image, size_t(s.rawPointer + within), size_t(s.rawSize - within)).read();
}

// Works in two passes: the first adds up the sizes and fixes where each area starts, the second
// fills them with one running offset per area. One numbered type, name and language with 5 bytes
// of data take three tables of 24 bytes, a data entry at 72 and the data at 88, padded to 8: 96
// bytes in all. The two passes must count alike, or the areas would run into each other.
std::vector<uint8_t> buildResourceSection(const ResourceTree &tree, uint32_t rva)
{
    // Layout: every directory table (root, types, names), the data entries,
    // the names' strings, then the data, each aligned to 8 bytes.
    uint64_t tables = 16 + 8ull * tree.types.size();
    uint64_t leaves = 0, strings = 0, data = 0;
    // Counts what nameField will write: a 2-byte length and 2 bytes for each unit, so "MAINICON"
    // takes 18. Numbered keys need no string.
    auto countString = [&](const ResourceKey &k) {
        if (k.named)
            strings += 2 + 2ull * k.name.size();
    };
    for (const ResourceType &t : tree.types) {
        countString(t.type);
        tables += 16 + 8ull * t.entries.size();
        for (const ResourceEntry &e : t.entries) {
            countString(e.name);
            tables += 16 + 8ull * e.languages.size();
            for (const ResourceLeaf &l : e.languages) {
                countString(l.language);
                ++leaves;
                data += alignUp(l.size, 8);
            }
        }
    }
    const uint64_t leavesAt = tables;
    const uint64_t stringsAt = leavesAt + 16 * leaves;
    // The strings may end off an 8-byte boundary, so the data's start is rounded up; from there
    // each leaf's size is rounded, which keeps the rest aligned.
    const uint64_t dataAt = alignUp(stringsAt + strings, 8);
    const uint64_t total = dataAt + data;
    // Tested before the buffer is allocated. The limit also keeps table offsets below the top bit,
    // which serves as a flag in the entries.
    if (total > MaxResourceSectionBytes || uint64_t(rva) + total > 0xFFFFFFFFull)
        throw PeError("the resources would take more than 2 GB");

    // The zeros also serve as the padding and as the fields left unwritten, such as the first 12
    // bytes of each table header.
    std::vector<uint8_t> out(size_t(total), 0);
    uint64_t nextTable = 0, nextLeaf = leavesAt, nextString = stringsAt, nextData = dataAt;
    // Answers the value for an entry's name field. A named key also has its string written and
    // advances nextString, so it must be called exactly once per key, as the first pass counted.
    auto nameField = [&](const ResourceKey &k) -> uint32_t {
        if (!k.named)
            return k.id;
        const uint64_t at = nextString;
        if (k.name.size() > 0xFFFF)
            throw PeError("a resource name is too long");
        pePut16(out.data() + at, uint16_t(k.name.size()));
        for (size_t c = 0; c < k.name.size(); ++c)
            pePut16(out.data() + at + 2 + 2 * c, uint16_t(k.name[c]));
        nextString += 2 + 2ull * k.name.size();
        return 0x80000000u | uint32_t(at);
    };
    // Reserves a table with room for count entries, writes its two counts and answers where the
    // entries begin, 16 bytes after its start. The named entries must be the first ones in the
    // list; only sort provides that.
    auto openTable = [&](size_t named, size_t count) -> uint64_t {
        const uint64_t at = nextTable;
        pePut16(out.data() + at + 12, uint16_t(named));
        pePut16(out.data() + at + 14, uint16_t(count - named));
        nextTable += 16 + 8ull * count;
        return at + 16;
    };
    auto countNamed = [](const auto &items, auto key) {
        size_t n = 0;
        for (const auto &item : items)
            n += key(item).named;
        return n;
    };
    if (tree.types.size() > 0xFFFF)
        throw PeError("too many resource types");

    const uint64_t rootEntries =
        openTable(countNamed(tree.types, [](const ResourceType &t) -> const ResourceKey & { return t.type; }),
                  tree.types.size());
    for (size_t ti = 0; ti < tree.types.size(); ++ti) {
        const ResourceType &t = tree.types[ti];
        if (t.entries.size() > 0xFFFF)
            throw PeError("too many resources of one type");
        uint8_t *rootEntry = out.data() + rootEntries + 8 * ti;
        pePut32(rootEntry, nameField(t.type));
        // nextTable is where the following openTable will put this type's table, so it has to be
        // read before that call moves it on. The top bit marks the target as a table.
        pePut32(rootEntry + 4, 0x80000000u | uint32_t(nextTable));
        const uint64_t typeEntries = openTable(
            countNamed(t.entries, [](const ResourceEntry &e) -> const ResourceKey & { return e.name; }),
            t.entries.size());
        for (size_t ei = 0; ei < t.entries.size(); ++ei) {
            const ResourceEntry &e = t.entries[ei];
            if (e.languages.size() > 0xFFFF)
                throw PeError("too many languages of one resource");
            uint8_t *typeEntry = out.data() + typeEntries + 8 * ei;
            pePut32(typeEntry, nameField(e.name));
            pePut32(typeEntry + 4, 0x80000000u | uint32_t(nextTable));
            const uint64_t nameEntries = openTable(
                countNamed(e.languages, [](const ResourceLeaf &l) -> const ResourceKey & { return l.language; }),
                e.languages.size());
            for (size_t li = 0; li < e.languages.size(); ++li) {
                const ResourceLeaf &l = e.languages[li];
                uint8_t *nameEntry = out.data() + nameEntries + 8 * li;
                pePut32(nameEntry, nameField(l.language));
                // No top bit here: the target is a data entry and not another table.
                pePut32(nameEntry + 4, uint32_t(nextLeaf));
                uint8_t *leaf = out.data() + nextLeaf;
                // This field is an address in the image, hence rva is added; the offsets in the
                // tables count from the section's start. The tree is therefore valid only when the
                // section is loaded at rva.
                pePut32(leaf, uint32_t(rva + nextData));
                pePut32(leaf + 4, uint32_t(l.size));
                pePut32(leaf + 8, l.codePage);
                nextLeaf += 16;
                // An empty leaf may have a null pointer, which memcpy must not get even for 0
                // bytes.
                if (l.size)
                    std::memcpy(out.data() + nextData, l.data, l.size);
                nextData += alignUp(l.size, 8);
            }
        }
    }
    return out;
}

// Adds the next n bytes to a sum of 16-bit little-endian words. Calls must come in file order
// without gaps, but may cut the file anywhere: an odd byte waits in m_pendingByte for the next
// call. The four bytes of the checksum field count as 0, whatever they hold.
void PeChecksum::add(const uint8_t *p, size_t n)
{
    auto byteAt = [&](size_t i) -> uint8_t {
        const uint64_t at = m_position + i;
        return at >= m_field && at < m_field + 4 ? 0 : p[i];
    };
    size_t i = 0;
    // Joins the byte left over from the last call, as the low half of the word, to the first byte
    // of this one. From then on i stands at an even file position again.
    if (m_pendingByte >= 0 && n > 0) {
        m_sum += uint32_t(m_pendingByte) | uint32_t(byteAt(0)) << 8;
        m_pendingByte = -1;
        i = 1;
    }
    // A block that overlaps the checksum field takes the slow loop throughout, because only byteAt
    // blanks the field.
    const bool touchesField = m_position + n > m_field && m_position < m_field + 4;
    if (!touchesField) {
        // The fast path: 2^16 leaves 1 modulo 0xFFFF, so 32-bit halves of
        // each 8 bytes sum to what their 16-bit words sum to once folded;
        // four sums keep the additions independent.
        uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (; i + 16 <= n; i += 16) {
            uint64_t v, w;
            std::memcpy(&v, p + i, 8);
            std::memcpy(&w, p + i + 8, 8);
            // The bytes 01 00 02 00 03 00 04 00 give the halves 0x00020001 and 0x00040003; their
            // sum 0x00060004 folds to 6 + 4 = 10, the same as 1 + 2 + 3 + 4.
            s0 += uint32_t(v);
            s1 += v >> 32;
            s2 += uint32_t(w);
            s3 += w >> 32;
        }
        m_sum += (s0 & 0xFFFFFFFF) + (s0 >> 32) + (s1 & 0xFFFFFFFF) + (s1 >> 32) + (s2 & 0xFFFFFFFF) + (s2 >> 32) +
                 (s3 & 0xFFFFFFFF) + (s3 >> 32);
    }
    // Takes the whole block when it touches the field, otherwise what the fast path left, fewer
    // than 16 bytes.
    for (; i + 2 <= n; i += 2)
        m_sum += uint32_t(byteAt(i)) | uint32_t(byteAt(i + 1)) << 8;
    if (i < n)
        m_pendingByte = byteAt(i);
    m_position += n;
    // Folded now and then, so that no sum can overflow.
    while (m_sum >> 32)
        m_sum = (m_sum & 0xFFFFFFFF) + (m_sum >> 32);
}

// An odd last byte counts as a word with a zero high half. The sum is folded to 16 bits, so
// 0x1FFFF becomes 0x10000 and then 1, and the file's length is added. As m_position is that
// length, all bytes must have been added before.
uint32_t PeChecksum::value() const
{
    uint64_t sum = m_sum + (m_pendingByte >= 0 ? uint32_t(m_pendingByte) : 0);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint32_t(sum + m_position);
}

namespace {

// Replaces bytes [at, at + n) of the output, wherever its pieces lie.
void patchOutput(PeOutput &out, uint64_t at, const uint8_t *bytes, size_t n)
{
    auto copy = std::make_shared<std::vector<uint8_t>>(bytes, bytes + n);
    std::vector<PeOutput::Piece> pieces;
    uint64_t position = 0;
    bool placed = false;
    for (const PeOutput::Piece &piece : out.pieces) {
        const uint64_t start = position, end = position + piece.size;
        position = end;
        // Patching 4 bytes at 100 in a piece that covers 0 to 200 leaves three pieces: 0 to 100,
        // the new bytes, and 104 to 200. Pieces wholly outside the range stay as they are, and the
        // total length does not change.
        if (end <= at || start >= at + n) {
            pieces.push_back(piece);
            continue;
        }
        if (start < at)
            pieces.push_back({piece.data, size_t(at - start)});
        // A range that crosses a border meets several pieces; the new bytes go in at the first of
        // them, and the others only lose their overlap.
        if (!placed) {
            pieces.push_back({copy->data(), n});
            placed = true;
        }
        if (end > at + n)
            pieces.push_back({piece.data + (at + n - start), size_t(end - at - n)});
    }
    out.pieces = std::move(pieces);
    // The piece added above points into this copy, so the output has to own it.
    out.owned.push_back(std::move(copy));
}

} // namespace

// Lays out the program with section as its new resource section, without changing image. It first
// settles the addresses in memory, then the positions in the file, then patches a copy of the
// headers and lists the pieces. The bytes must have been built for the address of the present
// resource section, which stays the same.
PeOutput replaceResourceSection(const PeImage &image, std::vector<uint8_t> section)
{
    if (!hasResourceDirectory(image))
        throw PeError("the file has no resource directory");
    const uint32_t rsrcRva = image.directoryRva(PeResourceDirectory);
    const int rsrcIndex = image.sectionOfRva(rsrcRva);
    // The directory must start its section: the whole section is replaced, so data ahead of the
    // directory would be lost.
    if (rsrcIndex < 0 || image.sections[size_t(rsrcIndex)].virtualAddress != rsrcRva)
        throw PeError("the resources do not have a section of their own");
    const PeSection &rsrc = image.sections[size_t(rsrcIndex)];
    if (rsrc.rawSize == 0)
        throw PeError("the resource section has no bytes in the file");
    const uint64_t fa = image.fileAlignment, sa = image.sectionAlignment;
    const uint64_t newDataSize = section.size();
    const uint64_t newRawSize = alignUp(newDataSize, fa);

    // Nothing but the resource directory may point into the old section.
    for (uint32_t d = 0; d < image.directoryCount; ++d) {
        // The certificate directory is left out because its first field is a file offset and not
        // an address, so looking it up among the sections would mean nothing.
        if (d == PeResourceDirectory || d == PeCertificateDirectory || image.directorySize(d) == 0)
            continue;
        if (image.sectionOfRva(image.directoryRva(d)) == rsrcIndex)
            throw PeError("other data of the program lie in the resource section");
    }

    // In memory: the section may grow up to the next one; relocation
    // sections after it (nothing refers to them but their directory) move up
    // when it needs more room.
    std::vector<uint32_t> newAddress(image.sections.size());
    for (size_t i = 0; i < image.sections.size(); ++i)
        newAddress[i] = image.sections[i].virtualAddress;
    std::vector<size_t> after;
    for (size_t i = 0; i < image.sections.size(); ++i)
        if (image.sections[i].virtualAddress > rsrc.virtualAddress)
            after.push_back(i);
    std::sort(after.begin(), after.end(), [&](size_t a, size_t b) {
        return image.sections[a].virtualAddress < image.sections[b].virtualAddress;
    });
    // With the resources at 0x5000, 0x2300 new bytes and an alignment of 0x1000, the section ends
    // at 0x8000. A relocation section at 0x7000 is then in the way and moves to 0x8000, a shift of
    // 0x1000.
    const uint64_t rsrcEnd = uint64_t(rsrc.virtualAddress) + alignUp(std::max<uint64_t>(newDataSize, 1), sa);
    uint32_t relocationShift = 0;
    bool relocationMoved = false;
    if (!after.empty() && rsrcEnd > image.sections[after.front()].virtualAddress) {
        uint64_t cursor = rsrcEnd;
        // Each section after the resources must be the one that holds the relocation directory and
        // no other directory. Only one section can hold it, so growing past the next section works
        // only when nothing else follows; code or data cannot move, as addresses throughout the
        // program refer to them.
        for (size_t i : after) {
            const PeSection &s = image.sections[i];
            bool onlyRelocations = image.directorySize(PeRelocationDirectory) != 0 &&
                                   image.sectionOfRva(image.directoryRva(PeRelocationDirectory)) == int(i);
            for (uint32_t d = 0; d < image.directoryCount && onlyRelocations; ++d)
                if (d != PeRelocationDirectory && d != PeCertificateDirectory && image.directorySize(d) != 0 &&
                    image.sectionOfRva(image.directoryRva(d)) == int(i))
                    onlyRelocations = false;
            if (!onlyRelocations)
                throw PeError("the resource section cannot grow: section " + quoted(s.name) + " follows it");
            if (cursor + std::max(s.virtualSize, s.rawSize) > 0xFFFFFFFFull)
                throw PeError("the resources would take more than the 4 GB address space");
            newAddress[i] = uint32_t(cursor);
            // Kept as a difference, since the directory may start somewhere inside its section.
            relocationShift = uint32_t(cursor - s.virtualAddress);
            relocationMoved = true;
            cursor = alignUp(cursor + std::max<uint64_t>(std::max(s.virtualSize, s.rawSize), 1), sa);
        }
    }

    // In the file: what follows the old section's bytes moves by delta; a
    // certificate table in it is dropped.
    const uint64_t oldRawEnd = uint64_t(rsrc.rawPointer) + rsrc.rawSize;
    // Where the part that is kept after the resources begins: the lowest start of a section stored
    // behind them or, with none, the end of the old bytes. A gap before the first such section is
    // not carried over.
    uint64_t restStart = oldRawEnd;
    bool sectionsFollow = false;
    for (const PeSection &s : image.sections) {
        if (&s == &rsrc || s.rawSize == 0)
            continue;
        const uint64_t start = s.rawPointer, end = uint64_t(s.rawPointer) + s.rawSize;
        // Bytes used by two sections could not be replaced for one of them alone.
        if (start < oldRawEnd && end > rsrc.rawPointer)
            throw PeError("section " + quoted(s.name) + " shares bytes with the resource section");
        if (start >= oldRawEnd) {
            restStart = sectionsFollow ? std::min<uint64_t>(restStart, start) : start;
            sectionsFollow = true;
        }
    }
    const uint64_t newRestStart =
        sectionsFollow ? alignUp(uint64_t(rsrc.rawPointer) + newRawSize, fa) : uint64_t(rsrc.rawPointer) + newRawSize;
    // With the old bytes at 0x3000 to 0x3800, a section following at once and a new raw size of
    // 0x2400, the rest goes from 0x3800 to 0x5400, a delta of 0x1C00. Smaller resources make delta
    // negative, hence the signed arithmetic.
    const int64_t delta = int64_t(newRestStart) - int64_t(restStart);
    // For this directory the address field holds a position in the file, so it is compared with
    // restStart directly.
    const uint64_t certAt = image.directoryRva(PeCertificateDirectory);
    const uint64_t certSize = image.directorySize(PeCertificateDirectory);
    const bool dropCertificates = certSize != 0 && certAt >= restStart && certAt + certSize <= image.size;

    PeOutput out;
    // A copy, because the image's bytes must stay as they are. readPeImage has made sure that the
    // section table and the optional header lie within it.
    auto headers = std::make_shared<std::vector<uint8_t>>(image.data, image.data + image.sizeOfHeaders);
    uint8_t *h = headers->data();
    auto sectionHeader = [&](size_t i) { return h + image.sections[i].headerAt; };

    // The section table.
    for (size_t i = 0; i < image.sections.size(); ++i) {
        const PeSection &s = image.sections[i];
        uint8_t *sh = sectionHeader(i);
        if (int(i) == rsrcIndex) {
            // The size in memory is the exact length, while the size in the file is rounded up to
            // the file alignment; address and file position stay.
            pePut32(sh + 8, uint32_t(newDataSize));
            pePut32(sh + 16, uint32_t(newRawSize));
            continue;
        }
        pePut32(sh + 12, newAddress[i]);
        // A section without bytes in the file keeps its position field, which means nothing.
        if (s.rawSize != 0 && s.rawPointer >= restStart)
            pePut32(sh + 20, uint32_t(int64_t(s.rawPointer) + delta));
    }
    // The directories and the sizes of the optional header.
    const size_t dirs = image.directoriesAt;
    pePut32(h + dirs + 8 * PeResourceDirectory + 4, uint32_t(newDataSize));
    if (relocationMoved && image.directoryCount > PeRelocationDirectory)
        pePut32(h + dirs + 8 * PeRelocationDirectory,
                image.directoryRva(PeRelocationDirectory) + relocationShift);
    // A signature covers the file's contents and cannot match after the change, so the directory
    // entry is emptied and the program counts as unsigned.
    if (certSize != 0) {
        pePut32(h + dirs + 8 * PeCertificateDirectory, 0);
        pePut32(h + dirs + 8 * PeCertificateDirectory + 4, 0);
    }
    uint64_t imageEnd = 0;
    for (size_t i = 0; i < image.sections.size(); ++i) {
        const PeSection &s = image.sections[i];
        const uint64_t span = int(i) == rsrcIndex ? std::max<uint64_t>(newDataSize, 1)
                                                  : std::max<uint64_t>(std::max(s.virtualSize, s.rawSize), 1);
        // The image ends after its highest section at the new addresses, rounded to the section
        // alignment. It is computed anew because either the resources or a moved relocation
        // section may be the last.
        imageEnd = std::max(imageEnd, alignUp(uint64_t(newAddress[i]) + span, sa));
    }
    const size_t opt = image.optionalAt;
    pePut32(h + opt + 56, uint32_t(std::max<uint64_t>(imageEnd, alignUp(image.sizeOfHeaders, sa))));
    // The header's total of initialised data changes by the difference of the raw sizes. The clamp
    // keeps a wrong total in the old header from wrapping below 0 or beyond 32 bits.
    const int64_t initialised = int64_t(peLe32(h + opt + 8)) + int64_t(newRawSize) - int64_t(rsrc.rawSize);
    pePut32(h + opt + 8, uint32_t(std::clamp<int64_t>(initialised, 0, 0xFFFFFFFF)));
    // The COFF symbol table is also found by file position; 0 means that there is none.
    const uint32_t symbols = peLe32(h + image.coffAt + 8);
    if (symbols != 0 && symbols >= restStart)
        pePut32(h + image.coffAt + 8, uint32_t(int64_t(symbols) + delta));

    // The pieces: headers, what lies before the section, the new section and
    // its padding, what follows it (less the certificate table).
    out.owned.push_back(headers);
    out.pieces.push_back({headers->data(), headers->size()});
    if (rsrc.rawPointer > image.sizeOfHeaders)
        out.pieces.push_back({image.data + image.sizeOfHeaders, size_t(rsrc.rawPointer - image.sizeOfHeaders)});
    auto body = std::make_shared<std::vector<uint8_t>>(std::move(section));
    // Fills up to newRestStart. That is never less than the start plus the body's size rounded up,
    // so the subtraction cannot wrap.
    auto padding = std::make_shared<std::vector<uint8_t>>(size_t(newRestStart - rsrc.rawPointer) - body->size(), 0);
    out.owned.push_back(body);
    out.owned.push_back(padding);
    out.pieces.push_back({body->data(), body->size()});
    if (!padding->empty())
        out.pieces.push_back({padding->data(), padding->size()});
    auto addRest = [&](uint64_t from, uint64_t to) {
        if (to > from)
            out.pieces.push_back({image.data + from, size_t(to - from)});
    };
    if (dropCertificates) {
        addRest(restStart, certAt);
        addRest(certAt + certSize, image.size);
    } else {
        addRest(restStart, image.size);
    }
    for (const PeOutput::Piece &p : out.pieces)
        out.size += p.size;

    // Debug data after the section moved with it in the file.
    const uint32_t debugRva = image.directoryRva(PeDebugDirectory);
    const uint32_t debugSize = image.directorySize(PeDebugDirectory);
    size_t debugAt = 0;
    // A debug directory is an array of 28-byte entries. If the size is no multiple of that, or the
    // bytes are not in the file, it is left alone.
    if (debugSize != 0 && debugSize % 28 == 0 && image.rvaToFile(debugRva, debugSize, debugAt)) {
        for (uint32_t e = 0; e < debugSize / 28; ++e) {
            // The last 4 bytes of an entry are the file position of its debug data. It is read
            // from the old image, so field is an old position that still has to be mapped to the
            // output.
            const size_t field = debugAt + 28 * e + 24;
            const uint32_t pointer = peLe32(image.data + field);
            if (pointer == 0 || pointer < restStart)
                continue;
            uint8_t moved[4];
            pePut32(moved, uint32_t(int64_t(pointer) + delta));
            // Where the field lies in the output.
            uint64_t outAt = field;
            // An entry stored behind the resources has itself moved by delta; one stored before
            // them lies where it was.
            if (field >= restStart)
                outAt = uint64_t(int64_t(field) + delta);
            else if (field >= rsrc.rawPointer)
                continue; // inside the old resources: gone
            patchOutput(out, outAt, moved, 4);
        }
    }

    // The field is left at 0 here. Whoever writes the pieces sums them with PeChecksum and then
    // puts the result at checksumAt, since the sum is known only after the last byte.
    out.checksumAt = opt + 64;
    pePut32(h + out.checksumAt, 0);
    return out;
}
