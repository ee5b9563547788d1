// The photo source browser lists a folder of 5,000 photos and builds its
// first page, against a plain QDir listing sorted with QCollator; the
// backgrounds gallery shows a block of 50 cached pictures until every
// thumbnail is painted, against libjpeg-turbo's scaled decode of the same 50
// files on one core. Each is reported as a ratio to its floor of the run.
#include "benchjpegphoto.h"
#include "benchmedian.h"
#include "jpegfloor.h"
#include "qtbenchmain.h"

#include "uappdata.h"
#include "ufilecolec.h"
#include "ufrmresourcesshow.h"
#include "uhttputil.h"
#include "usession.h"
#include "uwebfondo.h"
#include "uwebtheme.h"
#include "uwndimagethumb.h"
#include "uwndselectdirectory.h"

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The gallery's collection has 2 * Block = 100 names that share Distinct = 4 encoded photos, 25
// names to a photo. That saves encoding time and disk, while every name is still opened and
// decoded separately.
constexpr int ListedCount = 5000, Block = 50, Distinct = 4;
constexpr int BackWidth = 3000, BackHeight = 2000;

// Created at the first call, which main makes before the benchmarks run, and removed with the
// process's static objects, so the folder outlasts what the run writes into it.
QTemporaryDir &dataHome()
{
    static QTemporaryDir dir;
    return dir;
}

// Files under many names (hard links), so that the disk holds little.
void linkMany(const std::vector<QString> &originals, const QString &folder, int count, const QString &pattern)
{
    // A hard link cannot be made in a folder that does not exist yet. The names are appended
    // directly to the folder, so it has to end in a slash.
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        // The number is padded to four digits: with IMG_%1.jpg, i = 7 gives IMG_0007.jpg.
        const QString name = folder + pattern.arg(i, 4, 10, QChar('0'));
        // link() fails, for instance, when the two folders lie on different file systems. Copying
        // then gives the same names at the cost of more disk. The originals are used in turn by
        // the modulo, so the list must not be empty.
        if (::link(QFile::encodeName(originals[size_t(i) % originals.size()]).constData(),
                   QFile::encodeName(name).constData()) != 0)
            QFile::copy(originals[size_t(i) % originals.size()], name);
    }
}

struct ListingFixture
{
    ListingFixture()
    {
        QFile f(dir.path() + "/source.jpg");
        f.open(QIODevice::WriteOnly);
        f.write(largePhotoJpeg(160, 120, 1));
        f.write(QByteArray(12000, '\0')); // over the listing's size rule
        f.close();
        // The links are made after the source is closed, when its buffered bytes have been
        // written. All the names lead to that one file.
        linkMany({f.fileName()}, folder(), ListedCount, QStringLiteral("IMG_%1.jpg"));
        browser = std::make_unique<TWNDSelectDirectory>();
        browser->Setshowimas(true);
        browser->resize(1200, 800);
    }
    QString folder() const { return dir.path() + "/photos/"; }
    // Declared before the browser, so it is destroyed after it and the listed files stay on disk
    // for the browser's whole life.
    QTemporaryDir dir;
    std::unique_ptr<TWNDSelectDirectory> browser;
};

struct BlockFixture
{
    BlockFixture()
    {
        THttpUtil::instance()->Online = false;
        TSession *s = TSession::instance();
        // An existing configuration is kept. The two levels are checked separately because the
        // outer object may exist without its data.
        if (!s->genconfig)
            s->genconfig = std::make_unique<TGenconfig>();
        if (!s->genconfig->data)
            s->genconfig->data = std::make_unique<TConfigData>();
        // The name and the zip set here reappear as the last two folders of the cache path below,
        // and the item names follow the same pattern as the linked files. Change them together, or
        // the items and the files on disk no longer correspond.
        auto *c = new TWebFondo;
        c->id = "B1";
        c->name = "Fondos";
        c->zip = "fondos.zip";
        for (int i = 0; i < 2 * Block; ++i)
            c->additem(QStringLiteral("b%1.jpg").arg(i, 4, 10, QChar('0')));
        s->LCosBckColecSimples << c;
        const QString cache = TSession::GetAppDir() + "BACKGROUNDS/Fondos/fondos.zip/";
        std::vector<QString> originals;
        for (int i = 0; i < Distinct; ++i) {
            const QString name = sources.path() + QStringLiteral("/s%1.jpg").arg(i);
            QFile f(name);
            f.open(QIODevice::WriteOnly);
            f.write(largePhotoJpeg(BackWidth, BackHeight, i));
            originals.push_back(name);
        }
        linkMany(originals, cache, 2 * Block, QStringLiteral("b%1.jpg"));
        gallery = std::make_unique<TFrmBcksShow>();
        // Without a parent the widget is a window of its own, so it can be given its full height
        // and shown without showing the gallery's form.
        gallery->lay->setParent(nullptr);
        gallery->lay->resize(260, 9000); // the whole block on view
        gallery->lay->show();
        // Comes last, once the session holds the collection, the cached files exist and the view
        // has its size.
        gallery->Init(false);
        files = cache;
    }
    QTemporaryDir sources;
    QString files;
    std::unique_ptr<TFrmBcksShow> gallery;
};

ListingFixture *g_listing = nullptr;
BlockFixture *g_block = nullptr;
// These carry the medians from the benchmarks to main. A zero means that the benchmark did not get
// as far as storing its result, for example because a filter left it out.
double g_listMs = 0, g_listFloorMs = 0, g_blockMs = 0, g_blockFloorMs = 0;
unsigned g_denom = 0;

// Built at the first use, so a filtered run does not pay for a fixture it leaves out. The post
// routine deletes it while the application object is being destroyed, because widgets must not
// outlive it.
ListingFixture &listing()
{
    if (!g_listing) {
        g_listing = new ListingFixture;
        qAddPostRoutine([] {
            delete g_listing;
            g_listing = nullptr;
        });
    }
    return *g_listing;
}

BlockFixture &block()
{
    if (!g_block) {
        g_block = new BlockFixture;
        // The gallery is deleted before the session, which holds the collection it shows.
        qAddPostRoutine([] {
            delete g_block;
            g_block = nullptr;
            TSession::FreeAndNilInstance();
        });
    }
    return *g_block;
}

// The floor: the folder's names listed by QDir and sorted by QCollator.
QStringList listAndSortNames(const QString &folder)
{
    // Left unsorted by QDir, so that the floor pays for one sort, the collator's.
    QStringList names = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::NoSort);
    QCollator collator;
    std::sort(names.begin(), names.end(), collator);
    return names;
}

// Ours and the floor in every iteration, one after the other, so that both
// meet the same load of a shared machine (BENCH_CPU_TIME counts the
// process's time, the kernel's included, instead of the wall's).
void BM_ListFolderImagesWithFirstPage(benchmark::State &state)
{
    ListingFixture &f = listing();
    std::vector<double> ours, floor;
    for (auto _ : state) {
        // Emptied before the timer starts, because every iteration asks for the same folder.
        f.browser->FListedDir.clear();
        BenchTimer t;
        t.start();
        f.browser->ListFolderImages(f.folder(), false);
        ours.push_back(t.elapsedMs());
        t.restart();
        benchmark::DoNotOptimize(listAndSortNames(f.folder()));
        floor.push_back(t.elapsedMs());
    }
    // A listing that came out short would take less time and make the ratio look better than it
    // is.
    if (f.browser->LFiles.size() != ListedCount)
        state.SkipWithError("the folder is not listed whole");
    g_listMs = median(ours);
    g_listFloorMs = median(floor);
    state.counters["list_ms"] = g_listMs;
    state.counters["floor_ms"] = g_listFloorMs;
}

// The listing alone, without the page: where the time of the first goes.
void BM_ListImageFilesOnly(benchmark::State &state)
{
    ListingFixture &f = listing();
    for (auto _ : state) {
        // The caller owns the returned objects. Deleting them happens inside the loop and so
        // counts in the reported time.
        QList<TFileInfo *> files = listImageFiles(f.folder(), false, false);
        benchmark::DoNotOptimize(files);
        qDeleteAll(files);
    }
}

// One thumbnail with a job pending or without its picture is enough to answer no. An empty list
// answers yes, so the waiting loop would end at once.
bool allPainted(const TFrmBcksShow &g)
{
    for (TWindowLessImagethumb *t : g.LImas)
        if (t->pendingJob() || !t->loaded())
            return false;
    return true;
}

void BM_BackgroundBlockOf50UntilPainted(benchmark::State &state)
{
    BlockFixture &b = block();
    TFrmBcksShow &g = *b.gallery;
    if (g.LButtonsDirBlock.size() < 2) {
        state.SkipWithError("the collection is not listed whole");
        return;
    }
    std::vector<double> times;
    // Starting at 1, the five iterations press buttons 1, 0, 1, 0, 1 when there are two, so no
    // press asks for the block already chosen by the one before.
    int n = 1;
    for (auto _ : state) {
        QPushButton *button = g.LButtonsDirBlock[n++ % g.LButtonsDirBlock.size()];
        QElapsedTimer t;
        t.start();
        g.BDirBlockClick(button);
        // repaint() paints at once instead of queueing the painting. The loop after it delivers
        // the events of the finished pictures, and the short sleep leaves the processor to other
        // threads. This is wall time, sleeps included.
        g.SBImas()->repaint();
        while (!allPainted(g)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            usleep(200);
        }
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    g_blockMs = median(times);
    if (!g.LImas.isEmpty()) {
        // Finds the strongest reduction, up to 1/8, whose width still covers the longer side of a
        // shown thumbnail. For 400 pixels, 3000 / 4 = 750 suffices but 3000 / 8 = 375 does not, so
        // the result is 4; for 260 it is 8.
        const int w = std::max(g.LImas[0]->getbm().width(), g.LImas[0]->getbm().height());
        g_denom = 1;
        while (g_denom < 8 && BackWidth / (g_denom * 2) >= w)
            g_denom *= 2;
    }
    state.counters["block_ms"] = g_blockMs;
}

void BM_LibjpegFloorOf50Backgrounds(benchmark::State &state)
{
    BlockFixture &b = block();
    // The scale is the one found by the gallery's benchmark; 1/8 stands in when that one has not
    // run.
    const unsigned denom = g_denom ? g_denom : 8;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < Block; ++i)
            benchmark::DoNotOptimize(libjpegScaledDecode(b.files + QStringLiteral("b%1.jpg").arg(i, 4, 10, QChar('0')), denom));
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    g_blockFloorMs = median(times);
    state.counters["floor_ms"] = g_blockFloorMs;
}

} // namespace

BENCHMARK(BM_ListFolderImagesWithFirstPage)->Unit(benchmark::kMillisecond)->Iterations(11)->UseRealTime();
BENCHMARK(BM_ListImageFilesOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// Has to stay registered ahead of the libjpeg floor, which reads the g_denom computed here.
BENCHMARK(BM_BackgroundBlockOf50UntilPainted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LibjpegFloorOf50Backgrounds)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv)
{
    // QStandardPaths takes the user's data folder from this variable on Linux, so it is set before
    // the program's code can ask for it.
    qputenv("XDG_DATA_HOME", dataHome().path().toLocal8Bit());
    const int code = runQtBenchmarks(argc, argv);
    // Guards the division when the benchmark was filtered out and its median is still zero.
    if (g_listFloorMs > 0)
        std::printf("listing 5,000 with the first page %.1f ms, QDir + QCollator %.1f ms, ratio %.2f (goal <= 1.5)\n",
                    g_listMs, g_listFloorMs, g_listMs / g_listFloorMs);
    if (g_blockFloorMs > 0)
        std::printf("background block of 50 until painted %.1f ms, libjpeg-turbo 1/%u of the 50 %.1f ms, ratio %.2f "
                    "(goal <= 1.3)\n",
                    g_blockMs, g_denom, g_blockFloorMs, g_blockMs / g_blockFloorMs);
    return code;
}
