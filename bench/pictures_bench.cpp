// Decoding a folder of 24-megapixel JPEGs at the scale the thumbnail side asks
// for (768: a 1680-pixel screen, so 1/4), through the program's loader and
// through a bare libjpeg-turbo scaled decode (the floor), on one thread and
// on all cores. Compare items_per_second of the pairs.
#include "imageloader.h"
#include "jpegfloor.h"
#include "benchjpegphoto.h"
#include "picturesettings.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace {

// At 1/8 a photo would be 6000 / 8 = 750 pixels wide, just under the 768 of Side, while 1/4 gives
// 1500. Changing either size can therefore change the scale, and the check in BM_Loader and the 4
// in BM_LibjpegFloor with it.
constexpr int PhotoWidth = 6000, PhotoHeight = 4000, PhotoCount = 6;
constexpr int Side = 768;

QByteArray encodePhoto(int seed)
{
    return largePhotoJpeg(PhotoWidth, PhotoHeight, seed);
}

struct PhotoFolder
{
    QTemporaryDir dir;
    QStringList files;
};

const PhotoFolder &photos()
{
    static std::unique_ptr<PhotoFolder> folder;
    static std::once_flag once;
    // The threaded runs enter here together: one thread writes the photos and sets the thumbnail
    // side, and the others wait until both are done.
    std::call_once(once, [] {
        folder = std::make_unique<PhotoFolder>();
        for (int i = 0; i < PhotoCount; ++i) {
            const QString name = folder->dir.path() + QStringLiteral("/photo%1.jpg").arg(i);
            QFile f(name);
            f.open(QIODevice::WriteOnly);
            f.write(encodePhoto(i));
            folder->files << name;
        }
        setThumbSide(Side);
    });
    return *folder;
}


void BM_Loader(benchmark::State &state)
{
    const PhotoFolder &folder = photos();
    for (auto _ : state) {
        for (const QString &name : folder.files) {
            QImage bm;
            LoadImageFromDirOrCache(name, bm, false);
            // A width other than 1500 would mean that the loader did a different amount of work
            // from the floor, so the pair could not be compared.
            if (bm.width() != PhotoWidth / 4)
                state.SkipWithError("unexpected scale");
            benchmark::DoNotOptimize(bm.constBits());
        }
    }
    // Each thread decodes the whole folder and the framework adds up their counts: 8 threads
    // process 48 photos a round.
    state.SetItemsProcessed(state.iterations() * folder.files.size());
}

void BM_LibjpegFloor(benchmark::State &state)
{
    const PhotoFolder &folder = photos();
    for (auto _ : state) {
        for (const QString &name : folder.files)
            benchmark::DoNotOptimize(libjpegScaledDecode(name, 4));
    }
    state.SetItemsProcessed(state.iterations() * folder.files.size());
}

// hardware_concurrency() may return 0 when the number is unknown, hence the minimum of 1. It
// stands above the registrations because they read it during static initialization, which runs
// from top to bottom within a file.
const int Cores = int(std::max(1u, std::thread::hardware_concurrency()));

} // namespace

BENCHMARK(BM_Loader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibjpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Loader)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(Cores);
BENCHMARK(BM_LibjpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(Cores);
