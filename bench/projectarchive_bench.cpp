// Exporting a project of 100 pages, whose folder holds 300 JPEG pictures
// made here, into its password-protected archive, timed in the same
// iteration as a floor: libzip writing the same files stored and without
// encryption. The ratio of the medians is printed (goal: within 1.5).
// Importing the archive back is timed apart.
#include "benchmedian.h"
#include "projectarchive.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>

namespace {

const QString projectId = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

struct ArchiveScene
{
    QTemporaryDir dir;
    QString folder, file;
    ArchiveScene()
    {
        // The project file lies beside its folder, not in it, and shares its name. A listing of
        // the folder therefore does not include it.
        folder = dir.path() + QLatin1Char('/') + projectId;
        file = folder + QStringLiteral(".xml");
        QDir().mkpath(folder);
        // Photos of about 300 KB each, as a camera's scaled copies are.
        for (int i = 0; i < 300; ++i) {
            // A new QImage has undefined pixels. The 30 x 30 tiles of 40 x 30 cover all 1200 x 900
            // of them, and i shifts the colours so that neighbouring pictures differ.
            QImage image(1200, 900, QImage::Format_RGB32);
            QPainter p(&image);
            for (int y = 0; y < 900; y += 30)
                for (int x = 0; x < 1200; x += 40)
                    p.fillRect(x, y, 40, 30, QColor::fromHsv((x + y + i * 7) % 360, (x * 3 + i) % 255, 120 + y % 120));
            // The painter has to finish with the image before it is saved, and before the image
            // goes out of scope.
            p.end();
            image.save(folder + QStringLiteral("/photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')), "JPG", 92);
        }
        QByteArray xml = "<doc><Session><Name value=\"Bench\"/></Session><pages fisicalpages=\"200\">";
        for (int i = 0; i < 100; ++i)
            xml += "<pag id=\"" + QByteArray::number(i) + "\"><formes/></pag>";
        xml += "</pages></doc>";
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(xml);
    }
};

ArchiveScene &scene()
{
    // The 300 pictures are made at the first call. The benchmarks make that call ahead of their
    // loops, so the work stays out of the measured times.
    static ArchiveScene s;
    return s;
}

void writePlain(const QString &target)
{
    int error = 0;
    // ZIP_TRUNCATE discards the archive of the previous iteration, so every pass writes a complete
    // one and not additions to an old one.
    zip_t *z = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    const QDir d(scene().folder);
    QStringList files;
    for (const QString &n : d.entryList(QDir::Files, QDir::Unsorted))
        files << d.filePath(n);
    // The listing gives just the folder's own files, so the project file beside it is added by
    // hand: 300 pictures and 1 XML file make 301 entries.
    files << scene().file;
    for (const QString &f : files) {
        // Offset 0 and length -1 mean the whole file. The archive takes the source over once it
        // has been added, so it is not freed here.
        zip_source_t *src = zip_source_file(z, QFile::encodeName(f).constData(), 0, -1);
        const zip_int64_t i = zip_file_add(z, QFileInfo(f).fileName().toUtf8().constData(), src, 0);
        // Compression is set entry by entry, by the index that adding returned. JPEG data would
        // hardly shrink, and storing keeps the floor down to reading and writing.
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
    }
    // libzip reads the sources and writes the archive here, not when they are added, so the close
    // must stay inside the timed call.
    zip_close(z);
}

double g_exportMs = 0, g_floorMs = 0, g_importMs = 0;

void BM_ExportAgainstPlainLibzip(benchmark::State &state)
{
    ArchiveScene &sc = scene();
    const QString ours = sc.dir.path() + QStringLiteral("/ours.bvz");
    const QString plain = sc.dir.path() + QStringLiteral("/plain.zip");
    std::vector<double> exportMs, floorMs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        ExportProjectArchive(ours, sc.folder, sc.file, {}, QStringLiteral("BekzwBhl_X6G2X1Q6U9Z7X5R6E5uX"));
        exportMs.push_back(elapsedMs(t));
        t.restart();
        writePlain(plain);
        floorMs.push_back(elapsedMs(t));
    }
    g_exportMs = median(exportMs);
    g_floorMs = median(floorMs);
    state.counters["export_ms"] = g_exportMs;
    state.counters["floor_ms"] = g_floorMs;
    state.counters["ratio"] = g_floorMs > 0 ? g_exportMs / g_floorMs : 0;
    // Bytes to binary megabytes: 1024 * 1024 = 1048576. It is the size left by the last iteration.
    state.counters["archive_mb"] = double(QFileInfo(ours).size()) / 1048576.0;
}

void BM_ImportTheArchive(benchmark::State &state)
{
    ArchiveScene &sc = scene();
    const QString ours = sc.dir.path() + QStringLiteral("/ours.bvz");
    const QString password = QStringLiteral("BekzwBhl_X6G2X1Q6U9Z7X5R6E5uX");
    // Exports its own archive first, untimed, so the benchmark also works when run alone. The
    // import needs the same password as this export.
    ExportProjectArchive(ours, sc.folder, sc.file, {}, password);
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        // Every import gets a new folder, in0, in1 and so on, and none meets the files of an
        // earlier one.
        const QString target = sc.dir.path() + QStringLiteral("/in%1").arg(n++);
        QElapsedTimer t;
        t.start();
        ImportProjectArchive(ours, target, password);
        ms.push_back(elapsedMs(t));
        // The import's own time is already stored. The pause keeps the removal out of the
        // framework's figure as well.
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    g_importMs = median(ms);
    state.counters["import_ms"] = g_importMs;
}

} // namespace

BENCHMARK(BM_ExportAgainstPlainLibzip)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ImportTheArchive)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filtered run may leave the floor at zero, and the ratio would then divide by it.
    if (g_floorMs > 0)
        std::printf("export %.1f ms, plain libzip %.1f ms, ratio %.2f (goal <= 1.5); import %.1f ms\n", g_exportMs,
                    g_floorMs, g_exportMs / g_floorMs, g_importMs);
    return 0;
}
