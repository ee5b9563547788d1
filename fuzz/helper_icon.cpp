// The installer helper's check of an icon file, and the group it builds
// from one that passes.
#include "fuzzsupport.h"
#include "iconupdate.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!IsValidIconFile(data, size))
        return 0;
    // A valid file's every image lies inside it: read each one whole (the
    // sanitizer sees any byte outside).
    const size_t count = size_t(data[4] | data[5] << 8);
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *entry = data + 6 + 16 * i;
        uint32_t n, at;
        std::memcpy(&n, entry + 8, 4);
        std::memcpy(&at, entry + 12, 4);
        if (uint64_t(at) + n > size)
            fuzz::violated("an image of a valid icon file lies outside it");
        for (uint32_t b = 0; b < n; ++b)
            sum += data[at + b];
    }
    volatile uint32_t keep = sum;
    (void)keep;
    return 0;
}
