/*
 * Reads requested EXIF keys from a picture in memory through exiv2. The exported function hands
 * its arguments to readExif, which sets up the library, opens the bytes, reads the metadata and
 * fills the values. Exiv2 errors that readExif lets through become Damaged there, with their text
 * in error if given.
 */
#include "exifmodule.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_xmpMutex;

// Exiv2 calls this around its XMP toolkit's work, which is not thread-safe by itself.
void xmpLock(void *, bool lock)
{
    if (lock)
        g_xmpMutex.lock();
    else
        g_xmpMutex.unlock();
}

void initExiv2()
{
    static std::once_flag once;
    // Threads arriving together wait until the first has finished, so none reads metadata before
    // the lock function is in place.
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(xmpLock, nullptr);
    });
}

exifmodule::Outcome readExif(const char *bytes, long size, const exifmodule::Request *requests, int n,
                             exifmodule::Value *values)
{
    using exifmodule::Outcome;
    initExiv2();
    Exiv2::Image::AutoPtr image;
    try {
        image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes), size);
    } catch (const Exiv2::AnyError &) {
        return Outcome::NotAPicture;
    }
    if (!image.get())
        return Outcome::NotAPicture;
    try {
        image->readMetadata();
    } catch (const Exiv2::Error &e) {
        // Data that only starts like a picture is no picture to read.
        if (e.code() == Exiv2::kerNotAJpeg || e.code() == Exiv2::kerNotAnImage)
            return Outcome::NotAPicture;
        // Any other failure means a picture with unreadable metadata; the exported function turns
        // it into Damaged.
        throw;
    }
    const Exiv2::ExifData &exif = image->exifData();
    if (exif.empty())
        return Outcome::NoExif;
    // values[i] answers requests[i]; a missing key leaves its Value untouched, so present stays
    // false only in a fresh one.
    for (int i = 0; i < n; ++i) {
        const auto it = exif.findKey(Exiv2::ExifKey(requests[i].key));
        exifmodule::Value &v = values[i];
        if (it == exif.end())
            continue;
        v.present = true;
        v.count = it->count();
        switch (requests[i].want) {
        case exifmodule::Want::Long:
            // An entry may hold no values, and then there is no element 0 to convert.
            if (v.count > 0)
                v.number = it->toLong(0);
            break;
        case exifmodule::Want::Text:
            v.text = it->toString();
            break;
        case exifmodule::Want::Rationals:
            // With a count of 5, three fractions are stored while v.count still says 5.
            for (long r = 0; r < std::min(v.count, 3L); ++r) {
                const Exiv2::Rational q = it->toRational(r);
                v.rationals.emplace_back(q.first, q.second);
            }
            break;
        }
    }
    return Outcome::Found;
}

} // namespace

extern "C" __attribute__((visibility("default"))) exifmodule::Outcome
photobookReadExif(const char *bytes, long size, const exifmodule::Request *requests, int n, exifmodule::Value *values,
                  std::string *error)
{
    try {
        return readExif(bytes, size, requests, n, values);
    } catch (const Exiv2::AnyError &e) {
        if (error)
            *error = e.what();
        return exifmodule::Outcome::Damaged;
    }
}

// The signature the program looks the symbol up with.
static_assert(std::is_same_v<decltype(&photobookReadExif), exifmodule::ReadFunction>);
