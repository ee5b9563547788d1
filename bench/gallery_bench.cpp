// "Mis fotos" over a folder of 2,000 photos of 24 megapixels: a block of 50
// is shown and painted until every thumbnail has its picture from the
// session's image loader, against libjpeg-turbo's scaled decode of the same
// 50 files on one core, in the same run. Also reports the longest time the
// main thread was busy in one go while the thumbnails arrived: on the wall
// clock, and in the main thread's own CPU time (on a shared core the wall
// time also holds the turns the loader and other processes took).
#include "jpegfloor.h"
#include "benchjpegphoto.h"
#include "qtbenchmain.h"

#include "ufilecolec.h"
#include "ufrmimasshow.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwndimagethumb.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <ctime>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int PhotoWidth = 6000, PhotoHeight = 4000;
constexpr int Distinct = 4, PhotoCount = 2000, Block = 50;

QByteArray encodePhoto(int seed)
{
    return largePhotoJpeg(PhotoWidth, PhotoHeight, seed);
}

QTemporaryDir &dataHome()
{
    static QTemporaryDir dir;
    return dir;
}

// The folder: a few distinct photos, each under many names (hard links), so
// that the disk holds little while the gallery lists 2,000 files.
struct Folder
{
    Folder()
    {
        std::vector<QString> originals;
        for (int i = 0; i < Distinct; ++i) {
            const QString name = dir.path() + QStringLiteral("/source%1.jpeg").arg(i);
            QFile f(name);
            f.open(QIODevice::WriteOnly);
            f.write(encodePhoto(i));
            originals.push_back(name);
        }
        for (int i = 0; i < PhotoCount; ++i) {
            const QString name = dir.path() + QStringLiteral("/photos/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
            QDir().mkpath(dir.path() + "/photos");
            if (::link(QFile::encodeName(originals[size_t(i % Distinct)]).constData(),
                       QFile::encodeName(name).constData()) != 0)
                QFile::copy(originals[size_t(i % Distinct)], name);
        }
    }
    QString photos() const { return dir.path() + "/photos/"; }
    QTemporaryDir dir;
};

struct Gallery
{
    Gallery()
    {
        THttpUtil::instance()->Online = false;
        auto *fc = new TFileColec;
        fc->dir = folder.photos();
        fc->name = QStringLiteral("photos");
        fc->tipus = fct_all;
        TSession::instance()->LDirsImas.append(fc);
        gallery = std::make_unique<TFrmImasShow>();
        gallery->lay->setParent(nullptr);
        // Tall enough that the whole block of 50 is on view and paints.
        gallery->lay->resize(260, 4600);
        gallery->lay->show();
        gallery->FSorttype = 3; // by name: no date to read from 2,000 files
        gallery->Init(nullptr);
    }
    Folder folder;
    std::unique_ptr<TFrmImasShow> gallery;
};

Gallery *g_gallery = nullptr;
double g_galleryMs = 0, g_floorMs = 0, g_stallMs = 0, g_cpuStallMs = 0;
unsigned g_denom = 0;

Gallery &gallery()
{
    if (!g_gallery) {
        g_gallery = new Gallery;
        qAddPostRoutine([] {
            delete g_gallery;
            g_gallery = nullptr;
            TSession::FreeAndNilInstance();
        });
    }
    return *g_gallery;
}

bool allArrived(const TFrmImasShow &g)
{
    for (int i = 0; i < g.LImas.size(); ++i)
        if (TWindowLessImagethumb *t = g.thumbAt(i); t && (t->pendingJob() || !t->loaded()))
            return false;
    return true;
}

// The calling thread's CPU time, in ms.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Shows the blocks in turn; each until its 50 thumbnails have their pictures.
void BM_BlockOf50UntilPainted(benchmark::State &state)
{
    Gallery &g = gallery();
    TFrmImasShow &f = *g.gallery;
    if (f.NumImas() != PhotoCount) {
        state.SkipWithError("the folder is not listed whole");
        return;
    }
    std::vector<double> times;
    int block = 1;
    for (auto _ : state) {
        QPushButton *button = f.LButtonsDirBlock[block % f.LButtonsDirBlock.size()];
        ++block;
        QElapsedTimer t;
        t.start();
        f.BDirBlockClick(button);
        // The block's first paint asks for the pictures; each arrival then
        // repaints its own thumbnail through the event loop.
        f.SBImas()->repaint();
        while (!allArrived(f)) {
            QElapsedTimer busy;
            const double cpuBefore = threadCpuMs();
            busy.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            g_stallMs = std::max(g_stallMs, busy.nsecsElapsed() / 1e6);
            g_cpuStallMs = std::max(g_cpuStallMs, threadCpuMs() - cpuBefore);
            usleep(200);
        }
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    g_galleryMs = median(times);
    // The scale the loader decoded at.
    if (TWindowLessImagethumb *t = f.thumbAt(1)) {
        const int w = std::max(t->getbm().width(), t->getbm().height());
        g_denom = 1;
        while (g_denom < 8 && PhotoWidth / (g_denom * 2) >= w)
            g_denom *= 2;
    }
    state.counters["block_ms"] = g_galleryMs;
}

// The same 50 files, decoded by libjpeg-turbo at that scale on one core.
void BM_LibjpegFloorOf50(benchmark::State &state)
{
    Gallery &g = gallery();
    const unsigned denom = g_denom ? g_denom : 8;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < Block; ++i)
            benchmark::DoNotOptimize(libjpegScaledDecode(g.gallery->GetIma(i), denom));
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    g_floorMs = median(times);
    state.counters["floor_ms"] = g_floorMs;
    state.counters["denom"] = denom;
}

} // namespace

BENCHMARK(BM_BlockOf50UntilPainted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LibjpegFloorOf50)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("XDG_DATA_HOME", dataHome().path().toLocal8Bit());
    const int code = runQtBenchmarks(argc, argv);
    if (g_floorMs > 0)
        std::printf("block of 50 until painted %.1f ms, libjpeg-turbo 1/%u of the 50 on one core %.1f ms, ratio %.2f "
                    "(goal <= 1.3); longest main-thread stall %.1f ms (its own CPU time %.1f ms)\n",
                    g_galleryMs, g_denom, g_floorMs, g_galleryMs / g_floorMs, g_stallMs, g_cpuStallMs);
    return code;
}
