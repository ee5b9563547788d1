// A project's thumbnail archive (500 thumbnails of 30 KB) downloaded from
// the labserver with Loadthumbs and then extracted with libzip, against
// libzip extracting the same archive alone, both in every iteration of one
// run. The goal is 1.5 times the extraction; the counters show the medians
// (ours, its download and extraction parts, the floor) and their ratio.
#include "benchlab.h"
#include "benchmedian.h"
#include "uhttputil.h"
#include "ziparchive.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr int Thumbnails = 500;
constexpr int ThumbnailBytes = 30 * 1024;

QByteArray thumbnail(int seed)
{
    // Incompressible, as JPEG data is.
    QByteArray b(ThumbnailBytes, Qt::Uninitialized);
    QRandomGenerator gen(quint32(seed + 1));
    gen.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
    return b;
}

QByteArray makeArchive()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("thumbs.zip"));
    int error = 0;
    zip_t *z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    std::vector<QByteArray> keep;
    keep.reserve(Thumbnails);
    for (int i = 0; i < Thumbnails; ++i) {
        keep.push_back(thumbnail(i));
        const QByteArray name = "page" + QByteArray::number(i) + ".jpg";
        const zip_int64_t idx = zip_file_add(
            z, name.constData(), zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0), 0);
        zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0);
    }
    zip_close(z);
    QFile f(QFile::decodeName(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

struct ThumbsLab : BenchLab
{
    ThumbsLab()
    {
        start();
    }
};

void BM_LoadthumbsThenExtract(benchmark::State &state)
{
    benchCoreApp();
    ThumbsLab lab;
    TBaseHttpUtil util(true, {}, {lab.baseUrl(), {}, lab.baseUrl(), {}, {}, {}, {}, {}});
    util.responseTimeout = 60000;
    QTemporaryDir dir;
    const QString upload = dir.filePath("up.zip");
    {
        QFile f(upload);
        f.open(QIODevice::WriteOnly);
        f.write(makeArchive());
    }
    // The server keeps the project's archive from here on.
    util.SaveThumbs(upload, "U1", "P1", {});
    const QString target = dir.filePath("PROJECTS/P1/thumbs.zip");

    // Each iteration times ours (download, then extraction) and the floor
    // (the same archive, already on disk, extracted alone) back to back; the
    // counters give the medians and their ratio. Whichever extraction comes
    // first in an iteration is the slower (it follows the removal of the
    // previous iteration's files), so the two take turns at going first.
    std::vector<double> oursMs, downloadMs, extractMs, floorMs;
    bool oursFirst = true;
    for (auto _ : state) {
        const auto timeFloor = [&] {
            QElapsedTimer t;
            t.start();
            ExtractZipArchive(upload, dir.filePath("floor"));
            floorMs.push_back(elapsedMs(t));
        };
        if (!oursFirst)
            timeFloor();
        QElapsedTimer t;
        t.start();
        if (!util.Loadthumbs(target, "U1", "P1", false))
            state.SkipWithError("Loadthumbs failed");
        const double d = elapsedMs(t);
        ExtractZipArchive(target, dir.filePath("out"));
        const double o = elapsedMs(t);
        if (oursFirst)
            timeFloor();
        oursFirst = !oursFirst;
        state.SetIterationTime(o / 1000.0);
        oursMs.push_back(o);
        downloadMs.push_back(d);
        extractMs.push_back(o - d);
        QDir(dir.filePath("out")).removeRecursively();
        QDir(dir.filePath("floor")).removeRecursively();
    }
    state.SetBytesProcessed(state.iterations() * qint64(Thumbnails) * ThumbnailBytes);
    const double o = median(oursMs);
    const double f = median(floorMs);
    state.counters["ours_ms"] = o;
    state.counters["download_ms"] = median(downloadMs);
    state.counters["extract_ms"] = median(extractMs);
    state.counters["floor_extract_ms"] = f;
    state.counters["ratio"] = f > 0 ? o / f : 0;
}
BENCHMARK(BM_LoadthumbsThenExtract)->Unit(benchmark::kMillisecond)->Iterations(16)->UseManualTime();

} // namespace
