// A photo from the gallery dragged over one of ten photos of a page: the
// image's enter (save its state, decode the dragged picture, crop it, draw
// it over the old look) and leave (put everything back), against the floor
// of decoding the same file, one TCrop::Apply and one QPainter::drawImage.
#include "imageloader.h"
#include "ucrop.h"
#include "udragaction.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QImage gradientPhoto(int w, int h)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(bm.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba((x * 7) & 0xFF, (y * 3) & 0xFF, ((x + y) >> 4) & 0xFF, 255);
    }
    return bm;
}

// Ten photos of 90 x 65 mm on a 420 x 297 mm page at 96 dpi; the dragged
// photo is a working copy (1208 x 805 JPEG) in a gallery folder.
struct DropPage
{
    DropPage()
    {
        container = scene.addRect(0, 0, 1700, 1200, Qt::NoPen);
        doc = std::make_unique<TdtpDocument>(container);
        doc->setDocDpi(96);
        page = doc->NewPage(pe_all, false);
        page->SetSize(420, 297, true);
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        gradientPhoto(1208, 805).save(&b, "JPG");
        for (int i = 0; i < 10; ++i) {
            auto *image = static_cast<TDtpImage *>(page->NewShape("TDtpImage"));
            image->setdocbounds(10 + (i % 4) * 100, 10 + (i / 4) * 95, 90, 65, 0, false);
            b.seek(0);
            image->LoadImageFromStream(&b, "p.jpg", false, false, {}, QString(), nullptr);
            image->control();
            images << image;
        }
        doc->setCurrentpage(page);
        file = dir.filePath("dragged.jpg");
        gradientPhoto(1208, 805).save(file, "JPG");
        thumb.ffilename = file;
        thumb.isuserowner = true;
    }

    QGraphicsScene scene;
    QGraphicsRectItem *container = nullptr;
    std::unique_ptr<TdtpDocument> doc;
    TDtpPage *page = nullptr;
    QList<TDtpImage *> images;
    QTemporaryDir dir;
    QString file;
    TWindowLessImagethumb thumb;
};

DropPage &dropPage()
{
    static DropPage p;
    return p;
}

void BM_PhotoPreviewEnterAndLeave(benchmark::State &state)
{
    DropPage &p = dropPage();
    TDtpImage *target = p.images[5];
    TDragSourceMime data(&p.thumb);
    for (auto _ : state) {
        target->ControlDragEnter(target, &data, QPointF(40, 40));
        if (!target->dragInfo())
            state.SkipWithError("the preview was not built");
        target->ControlDragLeave(target);
    }
}

void BM_PhotoPreviewFloor(benchmark::State &state)
{
    DropPage &p = dropPage();
    TDtpImage *target = p.images[5];
    const QPoint size = target->getScreenPix();
    Tbasecrop c;
    TValues v;
    QImage canvas(size.x(), size.y(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QImage P;
        LoadImageFromDirOrCache(p.file, P, false);
        QImage O;
        TCrop().Apply(c, P.convertToFormat(QImage::Format_ARGB32_Premultiplied), O, size.x(), size.y(), nullptr, false,
                      true, false, false, 96, v);
        QPainter painter(&canvas);
        painter.setOpacity(0.75);
        painter.drawImage(QRectF(canvas.rect()), O);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

} // namespace

BENCHMARK(BM_PhotoPreviewEnterAndLeave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoPreviewFloor)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
