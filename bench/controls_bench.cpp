// A page of ten photos (five by two, 120 x 90 pixels each, pictures
// rendered at that size) painted from the scene into a QImage, against
// QPainter drawing the background and the same ten pictures at the same
// places and sizes. Goal: the scene within 1.5 times the bare painting.
// With shadows apart: the shadow is blurred again on every paint.
#include "textcalendarkinds.h"
#include "ubasefmxdtp.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtppage.h"

#include "qtbenchmain.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// A photo whose rendered picture is set directly.
class BenchPhoto : public TDtpImage
{
public:
    using TDtpImage::TDtpImage;
    // Overwrites the inherited paint bitmap directly, so no photo file has to be loaded or cropped
    // before the page can be painted.
    void setPicture(const QImage &bm) { FPaintBoxBm = bm; }
};

// The hue steps by 36 degrees per seed, so seeds 0 to 9 give ten different pictures; seed 9 runs
// from hue 324 to (324 + 120) % 360 = 84.
QImage benchPicture(int w, int h, int seed)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&bm);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsv(seed * 36 % 360, 160, 220));
    g.setColorAt(1, QColor::fromHsv((seed * 36 + 120) % 360, 200, 120));
    p.fillRect(bm.rect(), g);
    return bm;
}

struct BenchPage
{
    explicit BenchPage(bool shadows)
    {
        registerTextCalendarKinds();
        page = doc->NewPage(pe_all, false);
        page->SetSize(300, 200, false);
        page->setVisible(true);
        page->activate();
        page->backgroundvector()->setVisible(false);
        page->backgroundvectorcolorsep()->setVisible(false);
        page->backgroundR()->setVisible(false);
        // Millimetres per pixel at 60 pixels to the inch: a photo 120 pixels wide becomes 50.8 in
        // document units.
        const double mm = 25.4 / 60;
        for (int i = 0; i < 10; ++i) {
            auto *s = new BenchPhoto(page->GetLayout(), page);
            s->xmldata()->data = s;
            page->AttachShape(s, true);
            // Column i % 5, row i / 5: photo 7 lands in column 2, row 1, at x = 290, y = 190.
            const QRectF r(30 + (i % 5) * 130, 40 + (i / 5) * 150, 120, 90);
            s->setdocbounds(float(r.x() * mm), float(r.y() * mm), float(r.width() * mm), float(r.height() * mm), 0,
                            false);
            s->setOrigin(fo_locallow);
            if (shadows)
                s->AddDtpEffect<TOmbraEffect>();
            TBaseFMXDtp *c = s->control();
            // The control gets in pixels the very rectangle kept in places, so rounding in the
            // document bounds cannot make the scene and the bare painter cover different areas.
            c->SetBounds(r.x(), r.y(), r.width(), r.height());
            c->setOpacity(1);
            // Set after the bounds, origin and effect calls, so whatever those do to the paint
            // bitmap, this picture is the one that stays.
            s->setPicture(benchPicture(120, 90, i));
            photos.push_back(s);
            places.push_back(r);
        }
        area = page->GetLayout()->sceneBoundingRect();
    }

    // The order of these members matters: the document is built on container, which belongs to
    // scene, and destruction in reverse order frees the document while the scene still exists.
    QGraphicsScene scene;
    QGraphicsRectItem *container = scene.addRect(0, 0, 800, 600, Qt::NoPen);
    std::unique_ptr<TdtpDocument> doc = std::make_unique<TdtpDocument>(container);
    TDtpPage *page = nullptr;
    std::vector<BenchPhoto *> photos;
    std::vector<QRectF> places;
    QRectF area;
};

void BM_SceneRendersThePage(benchmark::State &state)
{
    BenchPage b(state.range(0) != 0);
    QImage img(b.area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Without clearing, each pass would blend over the previous one. The bare painting clears
        // its image too, so both sides pay for it.
        img.fill(Qt::transparent);
        QPainter p(&img);
        // Source and target have the same size, so the scene is drawn one to one and no scaling
        // enters the time.
        b.scene.render(&p, QRectF(QPointF(0, 0), b.area.size()), b.area);
    }
}

void BM_PainterDrawsThePictures(benchmark::State &state)
{
    BenchPage b(false);
    // Fetched once outside the loop, so only the drawing is timed.
    const QImage background = b.page->backgroundL()->PaintBoxBm();
    QImage img(b.area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(0, 0, b.area.width(), b.area.height()), background);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (size_t i = 0; i < b.photos.size(); ++i)
            p.drawImage(b.places[i], b.photos[i]->PaintBoxBm());
    }
}

} // namespace

BENCHMARK(BM_SceneRendersThePage)->Arg(0)->Arg(1)->ArgName("shadows")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PainterDrawsThePictures)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
