#include "iconupdate.h"

#include "helperfiles.h"
#include "helpererror.h"
#include "peimage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

constexpr uint16_t RtIcon = 3;
constexpr uint16_t RtGroupIcon = 14;
constexpr uint16_t EnglishUnitedStates = 1033;

uint32_t iconLe32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t iconLe16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// The first language of a resource, as the system enumerates them; null
// when it has none.
const ResourceLeaf *GetResourceLanguage(ResourceTree &tree, uint16_t type, const ResourceKey &name)
{
    ResourceEntry *e = tree.find(ResourceKey::number(type), name);
    return e && !e->languages.empty() ? &e->languages.front() : nullptr;
}

// The output goes out in pieces of this size, each at an offset that is a
// multiple of it: the page cache then holds the new file in large folios,
// which makes writing it (and dropping it once it is replaced) far cheaper
// than the same bytes written in small, unaligned pieces.
constexpr size_t OutputChunk = 1 << 20;

// Kept per thread: a new megabyte at every call would be mapped and faulted
// in afresh.
uint8_t *outputBuffer()
{
    thread_local std::unique_ptr<uint8_t[]> buffer;
    if (!buffer)
        buffer.reset(new uint8_t[OutputChunk]);
    return buffer.get();
}

// Writes the rewritten program and its checksum. The old program's bytes
// are read from the file straight into the output buffer, as a copy reads
// them, rather than through its mapping, whose page faults would cost more
// than the copy.
void writeExecutable(const PeOutput &out, const ReadFile &source, const PeImage &image, AsideFile &aside)
{
    PeChecksum checksum(out.checksumAt);
    uint8_t *buffer = outputBuffer();
    size_t fill = 0;
    auto flush = [&] {
        checksum.add(buffer, fill);
        aside.write(buffer, fill);
        fill = 0;
    };
    for (const PeOutput::Piece &piece : out.pieces) {
        const bool fromSource = piece.data >= image.data && piece.data < image.data + image.size;
        const uint64_t sourceAt = fromSource ? uint64_t(piece.data - image.data) : 0;
        for (size_t done = 0; done < piece.size;) {
            const size_t n = std::min(piece.size - done, OutputChunk - fill);
            if (fromSource)
                source.readAt(sourceAt + done, buffer + fill, n);
            else
                std::memcpy(buffer + fill, piece.data + done, n);
            fill += n;
            done += n;
            if (fill == OutputChunk)
                flush();
        }
    }
    if (fill > 0)
        flush();
    uint8_t value[4];
    const uint32_t sum = checksum.value();
    for (int i = 0; i < 4; ++i)
        value[i] = uint8_t(sum >> (8 * i));
    aside.writeAt(out.checksumAt, value, 4);
}

} // namespace

void RaiseUpdateError(const std::string &text)
{
    throw HelperError("Resource update error: " + text);
}

void RaiseUpdateErrorWithSystemText(const std::string &text, const std::string &reason)
{
    throw HelperError("Resource update error: " + text + "(" + reason + ")");
}

bool IsValidIconFile(const uint8_t *data, size_t size)
{
    if (size < 6)
        return false;
    if (data[0] == 'M' && data[1] == 'Z')
        return false;
    const uint64_t count = iconLe16(data + 4);
    if (6 + 16 * count > size)
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t *entry = data + 6 + 16 * i;
        const uint64_t end = uint64_t(iconLe32(entry + 12)) + iconLe32(entry + 8);
        if (end > 0xFFFFFFFFull || end > size)
            return false;
    }
    return true;
}

void ChangeIconOfExecutable(const std::string &exePath, const std::string &iconPath)
{
    // The icon file, whole (mapped: its images go into the program from
    // there).
    auto iconFile = std::make_shared<ReadFile>(iconPath);
    if (iconFile->size() > MaxIconFileBytes)
        RaiseUpdateError("[IUPDATE] Icon file is too large");
    const uint8_t *icon = iconFile->map();
    const size_t iconSize = size_t(iconFile->size());
    if (!IsValidIconFile(icon, iconSize))
        RaiseUpdateError("[] Icon file is invalid");
    const uint16_t count = iconLe16(icon + 4);

    // The executable must be ours to replace.
    if (::access(exePath.c_str(), W_OK) != 0)
        RaiseUpdateErrorWithSystemText("[] BeginUpdateResource failed (1)", LastSystemErrorText());
    std::unique_ptr<ReadFile> exe;
    try {
        exe = std::make_unique<ReadFile>(exePath);
    } catch (const HelperError &e) {
        RaiseUpdateErrorWithSystemText("[] BeginUpdateResource failed (1)", e.what());
    }

    PeImage image;
    try {
        image = readPeImage(exe->map(), size_t(exe->size()));
    } catch (const PeError &e) {
        RaiseUpdateErrorWithSystemText("[] LoadLibraryEx failed (1)", e.what());
    }
    ResourceTree tree;
    try {
        tree = readResourceTree(image);
    } catch (const PeError &e) {
        RaiseUpdateErrorWithSystemText("[] FindResource failed (1)", e.what());
    }

    const ResourceKey mainIcon = ResourceKey::text("MAINICON");
    const ResourceLeaf *group = GetResourceLanguage(tree, RtGroupIcon, mainIcon);
    if (!group)
        RaiseUpdateErrorWithSystemText("[] FindResource failed (1)", "the file has no icon group \"MAINICON\"");
    if (group->size < 6 || 6 + 14ull * iconLe16(group->data + 4) > group->size)
        RaiseUpdateErrorWithSystemText("[IUPDATE] LoadResource failed (1)", "the icon group \"MAINICON\" is damaged");
    const std::vector<uint8_t> oldGroup(group->data, group->data + group->size);
    const ResourceKey groupLanguage = group->language;

    // The old group and the images it names go.
    tree.remove(ResourceKey::number(RtGroupIcon), mainIcon, groupLanguage);
    const uint16_t oldCount = iconLe16(oldGroup.data() + 4);
    for (uint16_t i = 0; i < oldCount; ++i) {
        const ResourceKey id = ResourceKey::number(iconLe16(oldGroup.data() + 6 + 14 * i + 12));
        if (const ResourceLeaf *old = GetResourceLanguage(tree, RtIcon, id)) {
            const ResourceKey language = old->language;
            tree.remove(ResourceKey::number(RtIcon), id, language);
        }
    }

    // The new group: reserved and type as before, entry i the first 12 bytes
    // of the icon's directory entry i and the identifier i + 1.
    auto newGroup = std::make_shared<std::vector<uint8_t>>(6 + 14ull * count);
    std::memcpy(newGroup->data(), oldGroup.data(), 4);
    (*newGroup)[4] = uint8_t(count);
    (*newGroup)[5] = uint8_t(count >> 8);
    const ResourceKey english = ResourceKey::number(EnglishUnitedStates);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t *entry = icon + 6 + 16 * i;
        uint8_t *out = newGroup->data() + 6 + 14 * i;
        std::memcpy(out, entry, 12);
        out[12] = uint8_t(i + 1);
        out[13] = uint8_t((i + 1) >> 8);
        const uint32_t size = iconLe32(entry + 8);
        const uint32_t offset = iconLe32(entry + 12);
        tree.put(ResourceKey::number(RtIcon), ResourceKey::number(uint16_t(i + 1)), english, icon + offset, size,
                 iconFile);
    }
    tree.put(ResourceKey::number(RtGroupIcon), mainIcon, english, std::move(newGroup));
    tree.sort();

    try {
        const PeSection &rsrc = image.sections[size_t(image.sectionOfRva(image.directoryRva(PeResourceDirectory)))];
        const PeOutput out = replaceResourceSection(image, buildResourceSection(tree, rsrc.virtualAddress));
        AsideFile aside(exePath, exe->mode(), true);
        writeExecutable(out, *exe, image, aside);
        aside.commit();
    } catch (const std::exception &e) {
        RaiseUpdateErrorWithSystemText("[] EndUpdateResource failed", e.what());
    }
}
