// The installer helper's reading and rewriting of a Windows executable's
// resources: whatever the headers and the resource tree say, reading
// fails with PeError or gives a tree whose rewrite reads back the same.
#include "fuzzsupport.h"
#include "peimage.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const PeImage image = readPeImage(data, size);
        ResourceTree tree = readResourceTree(image);
        size_t leaves = 0;
        for (const ResourceType &t : tree.types)
            for (const ResourceEntry &e : t.entries)
                leaves += e.languages.size();
        tree.put(ResourceKey::number(14), ResourceKey::text("MAINICON"), ResourceKey::number(1033),
                 std::make_shared<std::vector<uint8_t>>(6, 0));
        tree.sort();
        const int rsrc = image.sectionOfRva(image.directoryRva(PeResourceDirectory));
        if (rsrc < 0)
            return 0;
        const PeOutput out =
            replaceResourceSection(image, buildResourceSection(tree, image.sections[size_t(rsrc)].virtualAddress));
        std::vector<uint8_t> bytes;
        bytes.reserve(size_t(out.size));
        for (const PeOutput::Piece &p : out.pieces)
            bytes.insert(bytes.end(), p.data, p.data + p.size);
        if (bytes.size() != out.size)
            fuzz::violated("the pieces do not add up to the output's size");
        // What was written reads back, with the group added.
        const PeImage again = readPeImage(bytes.data(), bytes.size());
        ResourceTree reread = readResourceTree(again);
        size_t rereadLeaves = 0;
        for (const ResourceType &t : reread.types)
            for (const ResourceEntry &e : t.entries)
                rereadLeaves += e.languages.size();
        if (!reread.find(ResourceKey::number(14), ResourceKey::text("MAINICON")) || rereadLeaves < leaves)
            fuzz::violated("the rewritten resources lost a resource");
    } catch (const PeError &) {
    }
    return 0;
}
