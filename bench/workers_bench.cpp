// 200 photos of 24 megapixels as gallery thumbnail jobs through the image
// loader, from queueing to the callback on the main thread, next to a bare
// libjpeg-turbo decode of the same files at the scale the thumbnail needs
// (1/8), on one core and on all cores. Compare items_per_second; the
// counter handover_max_ms is the longest the main thread spent on one
// hand-over (the job's callback run through the worker's runOnMain).
#include "usessionworkers.h"

#include "jpegfloor.h"
#include "benchjpegphoto.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int PhotoWidth = 6000, PhotoHeight = 4000, PhotoCount = 200, Distinct = 4;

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
    std::call_once(once, [] {
        folder = std::make_unique<PhotoFolder>();
        std::vector<QByteArray> distinct;
        for (int i = 0; i < Distinct; ++i)
            distinct.push_back(encodePhoto(i));
        for (int i = 0; i < PhotoCount; ++i) {
            const QString name = folder->dir.path() + QStringLiteral("/photo%1.jpg").arg(i);
            QFile f(name);
            f.open(QIODevice::WriteOnly);
            f.write(distinct[size_t(i % Distinct)]);
            folder->files << name;
        }
    });
    return *folder;
}


void BM_ImageLoaderThumbnails(benchmark::State &state)
{
    const PhotoFolder &folder = photos();
    TImageLoader loader;
    loader.Resume();
    double handoverMax = 0;
    for (auto _ : state) {
        int done = 0;
        // Waits for the hand-overs as the program's event loop does. (The
        // timed QCoreApplication::processEvents overload never waits: it kept
        // this thread spinning beside the loader's.)
        QEventLoop loop;
        bool wrongSize = false;
        {
            TThreadObjectList<TLocalImage>::Locker lock(loader.LPending);
            for (const QString &name : folder.files)
                loader.LPending.Add(std::make_shared<TLocalImage>(
                    name,
                    [&](TObject *sender) {
                        QElapsedTimer t;
                        t.start();
                        auto *li = static_cast<TLocalImage *>(sender);
                        // What a gallery does with the result: take a copy.
                        const QImage copy = li->bm.copy();
                        wrongSize = wrongSize || copy.width() > 256 || li->error();
                        ++done;
                        handoverMax = std::max(handoverMax, t.nsecsElapsed() / 1e6);
                    },
                    nullptr, true));
        }
        while (done < folder.files.size())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        if (wrongSize)
            state.SkipWithError("thumbnail not loaded as expected");
    }
    state.counters["handover_max_ms"] = handoverMax;
    state.SetItemsProcessed(state.iterations() * folder.files.size());
}

void BM_LibjpegFloor(benchmark::State &state)
{
    const PhotoFolder &folder = photos();
    for (auto _ : state)
        for (const QString &name : folder.files)
            benchmark::DoNotOptimize(libjpegScaledDecode(name, 8));
    state.SetItemsProcessed(state.iterations() * folder.files.size());
}

const int Cores = int(std::max(1u, std::thread::hardware_concurrency()));

} // namespace

BENCHMARK(BM_ImageLoaderThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LibjpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LibjpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(Cores)->Iterations(1);

int main(int argc, char **argv)
{
    // runOnMain hands results to this thread's event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
