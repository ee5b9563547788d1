// A page of ten photos, each with a mask and a frame: every photo rendered
// again (crop, mask, frame) and the scene drawn into a QImage, against
// drawing the same photos, masks (CompositionMode_DestinationIn) and frames
// with QPainter. The goal is within twice the plain drawing with the scaled
// masks cached, whose floor draws photos composed once and kept, as ours
// are, over the page's background picture; the first render, which scales
// every mask, is measured apart against composing every photo again.
#include "keptpictures.h"
#include "qtbenchmain.h"
#include "ubasefmxdtp.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtppage.h"

#include <QBuffer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QImage ellipseMaskPicture()
{
    QImage bm(600, 450, QImage::Format_ARGB32_Premultiplied);
    bm.fill(Qt::transparent);
    QPainter p(&bm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(40, 30, 520, 390));
    return bm;
}

QImage bandFramePicture()
{
    QImage bm(600, 450, QImage::Format_ARGB32_Premultiplied);
    bm.fill(0xFFC8A040u);
    QPainter p(&bm);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(QRectF(30, 30, 540, 390), Qt::transparent);
    return bm;
}

void loadPicture(TresourceEffect *e, const QImage &picture, const QString &name)
{
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    picture.save(&b, "PNG");
    b.seek(0);
    e->LoadImageFromStream(&b, name, false, false, {}, QString(), nullptr);
}

// Ten photos of 90 x 65 mm on a 420 x 297 mm page at 96 dpi.
struct MaskedPage
{
    MaskedPage()
    {
        container = scene.addRect(0, 0, 1700, 1200, Qt::NoPen);
        doc = std::make_unique<TdtpDocument>(container);
        doc->setDocDpi(96);
        page = doc->NewPage(pe_all, false);
        page->SetSize(420, 297, true);
        const QImage mask = ellipseMaskPicture(), frame = bandFramePicture();
        for (int i = 0; i < 10; ++i) {
            TDtpShape *s = page->NewShape("TDtpImage");
            auto *image = static_cast<TDtpImage *>(s);
            image->setdocbounds(10 + (i % 4) * 100, 10 + (i / 4) * 95, 90, 65, 0, false);
            image->Setcolor(0xFF1E5AC8u);
            image->Setcolor2(0xFFF0A028u);
            image->Setcolordir(1);
            loadPicture(image->AddDtpEffect<TMaskEffect>(), mask, "mask.png");
            loadPicture(image->AddDtpEffect<TFrameEffect>(), frame, "frame.png");
            image->control();
            images << image;
        }
        doc->setCurrentpage(page);
        target = QImage(page->GetLayout()->rect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    }

    void renderAll()
    {
        for (TDtpImage *image : images)
            image->Refresh();
        target.fill(Qt::white);
        QPainter p(&target);
        scene.render(&p, QRectF(target.rect()), page->GetLayout()->sceneBoundingRect());
    }

    // The first photo's middle, drawn by the scene, is not the white page.
    bool photoShows() const
    {
        const QPointF c = images[0]->control()->Position() +
                          QPointF(images[0]->control()->Width() / 2, images[0]->control()->Height() / 2);
        return target.pixel(c.toPoint()) != 0xFFFFFFFFu;
    }

    QGraphicsScene scene;
    QGraphicsRectItem *container = nullptr;
    std::unique_ptr<TdtpDocument> doc;
    TDtpPage *page = nullptr;
    QList<TDtpImage *> images;
    QImage target;
};

void BM_SceneRenderScaledMasksCached(benchmark::State &state)
{
    MaskedPage m;
    m.renderAll(); // the scaled masks are made here
    if (!m.photoShows()) {
        state.SkipWithError("the scene drew no photo");
        return;
    }
    for (auto _ : state)
        m.renderAll();
}

void BM_SceneRenderFirstTime(benchmark::State &state)
{
    MaskedPage m;
    for (auto _ : state) {
        state.PauseTiming();
        for (TDtpImage *image : m.images)
            image->FindDtpEffect<TMaskEffect>()->Bitmapchanged();
        state.ResumeTiming();
        m.renderAll();
    }
}

// The same source pictures: the photos' gradient fill, the mask and frame
// pictures as loaded, each photo composed (scaled, masked, framed) into a
// layer of its cell.
struct ComposedPhotos
{
    explicit ComposedPhotos(const QImage &photo) : mask(ellipseMaskPicture()), frame(bandFramePicture()), photo(photo)
    {
        target = QImage(qRound(420 * px), qRound(297 * px), QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 10; ++i)
            layers << QImage(QSize(qRound(90 * px), qRound(65 * px)), QImage::Format_ARGB32_Premultiplied);
    }
    void compose()
    {
        for (QImage &layer : layers) {
            layer.fill(Qt::transparent);
            QPainter p(&layer);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(layer.rect()), photo);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(QRectF(layer.rect()), mask);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.drawImage(QRectF(layer.rect()), frame);
        }
    }
    void drawPage()
    {
        target.fill(Qt::white);
        QPainter out(&target);
        if (!background.isNull()) {
            // The page's background picture, which the scene draws under
            // the photos as the customer's page shows it: scaled, keeping
            // its shape, into the picture and cut at the page's edge, as
            // QGraphicsScene::render draws the page.
            const qreal s = std::min(target.width() / page.width(), target.height() / page.height());
            out.save();
            out.translate((target.width() - s * page.width()) / 2, (target.height() - s * page.height()) / 2);
            out.scale(s, s);
            out.setClipRect(QRectF(QPointF(0, 0), page));
            out.drawImage(QRectF(background.rect()), background);
            out.restore();
        }
        for (int i = 0; i < 10; ++i)
            out.drawImage(QPointF((10 + (i % 4) * 100) * px, (10 + (i / 4) * 95) * px), layers[i]);
    }
    // Set by the floor of the cached render only: the page's background
    // picture and the page's size in the scene.
    void takeBackground(const MaskedPage &m)
    {
        background = m.page->backgroundL()->PaintBoxBm();
        page = m.page->GetLayout()->sceneBoundingRect().size();
    }
    const double px = 96 / 25.4;
    const QImage mask, frame, photo;
    QImage background;
    QSizeF page;
    QList<QImage> layers;
    QImage target;
};

// The floor of the cached render: the page drawn from photos composed once
// and kept, as the scene keeps ours, over the page's background picture.
// The scene draws that picture on every render too (it is not blank, and
// at the scene's scale it is a scaled drawing cut by the page's edge); a
// floor without it would leave out the largest picture the customer's page
// shows.
void BM_QPainterReference(benchmark::State &state)
{
    MaskedPage m;
    m.renderAll(); // the background picture as the scene draws it
    ComposedPhotos c(m.images[0]->GetBitmapSource());
    c.takeBackground(m);
    if (c.background.isNull() || KeptPictures::instance().blank(c.background)) {
        state.SkipWithError("the page has no background picture to draw");
        return;
    }
    c.compose();
    for (auto _ : state)
        c.drawPage();
}

// The floor of the first render: every photo composed again, then drawn.
void BM_QPainterComposeReference(benchmark::State &state)
{
    MaskedPage m;
    ComposedPhotos c(m.images[0]->GetBitmapSource());
    for (auto _ : state) {
        c.compose();
        c.drawPage();
    }
}

} // namespace

BENCHMARK(BM_SceneRenderScaledMasksCached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SceneRenderFirstTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterReference)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_QPainterComposeReference)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
