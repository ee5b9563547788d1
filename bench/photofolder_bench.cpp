// The photo folder panel's Init over 500 photos of one folder (gathering,
// measuring, reading the camera's date and orientation, the date order and
// the first page of 50 thumbnails, whose pictures the loader decodes later),
// timed against its floor in the same iteration: what the panel needs of
// each photo read with plain libjpeg-turbo (the file, its header's size and
// its EXIF block), no pixel decoded. The ratio of the medians is printed
// (goal: within 3). The summary step's filling attempts are timed with that
// step.
#include "benchfolders.h"
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "installfolder.h"
#include "jpegfloor.h"
#include "ufilecolec.h"
#include "ufrmautomatic.h"
#include "usession.h"
#include "uwebproduct.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPhotos = 500;

// 500 camera photos of 1600 x 1200 with an orientation and a date taken.
QStringList makePhotos(const QString &dir)
{
    QStringList out;
    QImage im(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            im.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 85);
    for (int i = 0; i < kPhotos; ++i) {
        const QString path = dir + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Orientation"] = uint16_t(i % 3 == 0 ? 6 : 1);
        exif["Exif.Photo.DateTimeOriginal"] =
            std::string(QStringLiteral("2022:%1:%2 10:00:00")
                            .arg(1 + (kPhotos - i) % 12, 2, 10, QLatin1Char('0'))
                            .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                            .toStdString());
        image->setExifData(exif);
        image->writeMetadata();
        out << path;
    }
    return out;
}

double g_ratio = 0, g_initMs = 0, g_floorMs = 0;

void BM_PanelInitOf500(benchmark::State &state)
{
    QTemporaryDir dir;
    const QStringList files = makePhotos(dir.path());
    TSession *s = TSession::instance();
    TWebproduct product;
    product.AutoAllowDestHorz = true;
    s->prod = &product;
    auto *fc = new TFileColec;
    fc->name = QStringLiteral("Fotos");
    for (const QString &f : files)
        fc->lfiles.append(std::make_shared<TFileInfo>(f));
    s->LDirsImas.append(fc);
    // Both sides read the photos from a warm file cache.
    for (const QString &f : files) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll().size());
    }

    TFrmAutomatic panel;
    panel.resize(1200, 800);
    panel.show();
    QCoreApplication::processEvents();
    std::vector<double> ours, floor;
    for (auto _ : state) {
        BenchTimer t;
        t.start();
        panel.Init();
        benchmark::DoNotOptimize(panel.totalimas);
        ours.push_back(elapsedMs(t));
        t.restart();
        size_t read = 0;
        for (const QString &f : files)
            read += libjpegHeaderAndExif(f);
        benchmark::DoNotOptimize(read);
        floor.push_back(elapsedMs(t));
    }
    g_initMs = median(ours);
    g_floorMs = median(floor);
    g_ratio = g_floorMs > 0 ? g_initMs / g_floorMs : 0;
    state.counters["floor_ms"] = g_floorMs;
    state.counters["ratio"] = g_ratio;
    state.counters["photos"] = panel.totalimas;
    state.counters["turned"] = double(std::count_if(panel.LImages.cbegin(), panel.LImages.cend(),
                                                    [](const TDocImageInfo *e) { return e->angle == 90; }));
    panel.deInit();
    qDeleteAll(s->LDirsImas);
    s->LDirsImas.clear();
    s->prod = nullptr;
}

} // namespace

BENCHMARK(BM_PanelInitOf500)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    useTemporaryProgramFolders();
    const int code = runQtBenchmarks(argc, argv);
    TSession::FreeAndNilInstance();
    std::printf("the photo folder panel's Init over %d photos: %.1f ms / their headers and EXIF read: %.1f ms: "
                "ratio %.2f (goal <= 3)\n",
                kPhotos, g_initMs, g_floorMs, g_ratio);
    return code;
}
