// Drags from the galleries whose road crosses the page's background and
// other objects before it ends, delivered to the designer's view as the
// platform delivers them, so that the scene tells the objects it enters and
// leaves in its own order: each drop is one undo step of its own, and a
// drag that leaves the page again changes nothing and leaves undo on.
#include "designerscenes.h"

#include "designerviewport.h"
#include "imagecompare.h"
#include "ubasefmxdtp.h"
#include "udtpimage.h"
#include "udtpundo.h"
#include "ufrmimasshow.h"
#include "ufrmresourcesshow.h"
#include "ufrmtemplatesshow.h"
#include "uwebclipart.h"
#include "uwndclipartprops.h"
#include "uwndimagethumb.h"
#include "uwndimaprops.h"
#include "uwndscreencontroller.h"
#include "uwndtemplatethumb.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTemporaryDir>
#include <QTest>

using namespace designertest;

namespace {

enum class Dragged { photo, clipart, templ };

std::string draggedName(const ::testing::TestParamInfo<Dragged> &info)
{
    switch (info.param) {
    case Dragged::photo:
        return "Photo";
    case Dragged::clipart:
        return "Clipart";
    case Dragged::templ:
        return "Template";
    }
    return "Unknown";
}

// What the view shows at a point of the scene.
QRgb shownAt(DesignerViewport *view, QPointF scene)
{
    return view->viewport()->grab().toImage().pixel(view->mapFromScene(scene));
}

QByteArray pageXml(TWNDMaquetador *d)
{
    return d->doc->currentpage()->snapshotxml()->toBytes();
}

// The first spread of the saved book shown, with the gallery of the kind
// offered; press starts a drag of its thumbnail as the customer's press on
// it does.
struct Road
{
    TWNDMaquetador *d = nullptr;
    TDtpPage *page = nullptr;
    std::function<void()> press;
    // An object on the road that takes the drag too (for cliparts another
    // clipart, the only kind that takes them besides the background).
    TDtpShape *crossed = nullptr;
    QList<QPointF> toTarget, toOutside;
};

void dropOnce(Road &r, const QList<QPointF> &road, bool drop, bool *taken)
{
    int drags = 0;
    ThumbDragScope hook([&](TWindowLessbasethumb *dragged, const QImage &) {
        ++drags;
        TDragSourceMime data(dragged);
        *taken = dragAlong(r.d->IViewPortBack(), &data, road, drop);
    });
    r.press();
    ASSERT_TRUE(waitFor([&] { return drags == 1; }));
}

void prepare(DesignerEnvironment &env, QTemporaryDir &photos, Dragged kind, Road &r)
{
    TWebproduct *p = plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("ROAD"));
    if (kind == Dragged::templ)
        offerTemplates(env, p, false);
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    r.d = env.designer;
    r.page = toFirstSpread(r.d);
    const QList<TDtpImage *> boxes = photoBoxes(r.page);
    ASSERT_EQ(boxes.size(), 2);
    const QPointF left = centreOf(boxes[0]), right = centreOf(boxes[1]);

    switch (kind) {
    case Dragged::photo: {
        const QString file = photos.path() + "/beach.jpg";
        QImage im(600, 400, QImage::Format_RGB32);
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                im.setPixel(x, y, qRgb((x * 7) ^ y, (y * 3) & 0xFF, (x + y) & 0xFF));
        ASSERT_TRUE(im.save(file, "JPG", 95));
        TFrmImasShow *g = r.d->frmimasshow;
        g->AddDir(photos.path() + "/");
        TWindowLessImagethumb *thumb = g->FindButton(file);
        ASSERT_TRUE(thumb);
        r.press = [thumb] {
            QTest::mousePress(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
            QTest::mouseRelease(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
        };
        // Over the background, the left photo, the background again, onto
        // the right photo.
        r.toTarget = {freeSpot(r.page, 0.3), left, freeSpot(r.page, 0.5), right};
        r.toOutside = {freeSpot(r.page, 0.3), left, freeSpot(r.page, 0.5), right};
        break;
    }
    case Dragged::clipart: {
        auto *colec = new TWebClipart;
        colec->id = "C1";
        colec->name = "Dibujos";
        colec->zip = "dibujos.zip";
        colec->additem("luna.png");
        colec->additem("sol.png");
        env.session()->LCosClipartColec.fromtheme.L << colec;
        env.theme()->cos->LClipArts << "C1";
        const QString cache = env.session()->AppDir() + "CLIPARTS/Dibujos/dibujos.zip/";
        QDir().mkpath(cache);
        for (const auto &[name, colour] : {std::pair{"luna.png", QColor(90, 110, 160)}, std::pair{"sol.png", QColor(240, 180, 20)}}) {
            QImage im(120, 80, QImage::Format_ARGB32);
            im.fill(colour);
            ASSERT_TRUE(im.save(cache + name));
        }
        TFrmClipArtsShow *g = r.d->frmclipartsshowCos;
        g->Init(false);
        TWindowLessImagethumb *moon = g->FindIma(cache + "luna.png");
        TWindowLessImagethumb *sun = g->FindIma(cache + "sol.png");
        ASSERT_TRUE(moon && sun);
        const auto pressOn = [](TWindowLessImagethumb *thumb) {
            return [thumb] {
                QTest::mousePress(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
                QTest::mouseRelease(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
            };
        };
        // A moon dropped straight on the background: one step.
        r.press = pressOn(moon);
        const int undos = r.d->doc->UndosCount();
        bool taken = false;
        dropOnce(r, {freeSpot(r.page, 0.2)}, true, &taken);
        ASSERT_TRUE(taken);
        ASSERT_EQ(r.d->doc->UndosCount(), undos + 1);
        r.crossed = r.page->CurrentShape();
        ASSERT_TRUE(r.crossed && r.crossed->ClassName() == QLatin1String("TDtpClipArt"));
        // Then the sun, which the moon takes too; photo boxes ignore a
        // clipart: over the background, the moon, the background again.
        r.press = pressOn(sun);
        r.toTarget = {freeSpot(r.page, 0.6), left, centreOf(r.crossed), freeSpot(r.page, 0.45)};
        r.toOutside = {freeSpot(r.page, 0.6), centreOf(r.crossed), right};
        break;
    }
    case Dragged::templ: {
        TWebtemplate *t = slotsTemplate(QStringLiteral("PRODB"), QStringLiteral("1"), {3});
        ASSERT_TRUE(unpackOneThumbnail(t));
        TFrmTemplatesShow *g = innerGallery(env, t);
        WindowTestEnvironment::clickOver(r.d->button(QStringLiteral("Btemplates")));
        closeShownMessage();
        ASSERT_EQ(g->allTemplates().size(), 1);
        TWindowLesstemplatethumb *thumb = g->allTemplates().first();
        const QPoint onPicture = thumb->itemRect().topLeft() + QPoint(20, 20);
        r.press = [g, onPicture] {
            QTest::mousePress(g->SBTemplates(), Qt::LeftButton, {}, onPicture);
            QTest::mouseRelease(g->SBTemplates(), Qt::LeftButton, {}, onPicture);
        };
        // Photo boxes ignore a template: from the background across both
        // photos to a free spot of it.
        r.toTarget = {freeSpot(r.page, 0.25), left, right, freeSpot(r.page, 0.75)};
        r.toOutside = {freeSpot(r.page, 0.25), left, right, freeSpot(r.page, 0.75)};
        break;
    }
    }
}

// Selects what the drop left (or, after a template, a photo box of the new
// layout) on the view and turns it a quarter through its panel.
void rotateDropped(TWNDMaquetador *d, Dragged kind)
{
    TDtpPage *page = d->doc->currentpage();
    if (kind == Dragged::templ) {
        TDtpImage *filled = nullptr;
        for (TDtpImage *b : photoBoxes(page))
            if (!b->filename().isEmpty())
                filled = b;
        ASSERT_TRUE(filled) << "the old photos went into the new boxes";
        Twndscreencontroller *main = wndscreencontroller();
        DesignerViewport *view = d->IViewPortBack();
        const QPoint at = view->viewport()->mapTo(main, view->mapFromScene(centreOf(filled)));
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, at);
        ASSERT_EQ(page->CurrentShape(), filled);
    }
    ASSERT_TRUE(page->CurrentShape());
    TBitmapSpeedButton *rotate = kind == Dragged::clipart ? d->WNDClipArtprops->button(QStringLiteral("BRotateR"))
                                                          : d->WNDImaprops->button(QStringLiteral("BRotateR"));
    ASSERT_TRUE(rotate);
    ASSERT_TRUE(waitFor([rotate] { return rotate->isVisible(); })) << "the object's panel shows";
    WindowTestEnvironment::clickOver(rotate);
}

class DragRoad : public ::testing::TestWithParam<Dragged>
{
};

} // namespace

// The drop is one step, the rotation after it another; each click on
// "Deshacer" takes back exactly one of them.
TEST_P(DragRoad, ADropAcrossOtherObjectsIsOneStepOfItsOwn)
{
    const Dragged kind = GetParam();
    DesignerEnvironment env;
    QTemporaryDir photos;
    Road r;
    prepare(env, photos, kind, r);
    if (HasFatalFailure())
        return;
    TWNDMaquetador *d = r.d;
    TBitmapSpeedButton *undo = d->button(QStringLiteral("BUndo"));
    const QByteArray before = pageXml(d);
    const int undos = d->doc->UndosCount();
    const int shapes = r.page->ShapeCount();
    // Where the drop shows: where it was let go, or for a template where
    // the left photo stood before the new layout.
    const QPointF shown = kind == Dragged::templ ? r.toTarget[1] : r.toTarget.last();
    const QRgb target = shownAt(d->IViewPortBack(), shown);

    bool taken = false;
    dropOnce(r, r.toTarget, true, &taken);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(waitFor([&] { return shownAt(d->IViewPortBack(), shown) != target; })) << "the drop shows";
    TDtpPage *page = d->doc->currentpage();
    const QByteArray dropped = pageXml(d);
    ASSERT_NE(dropped, before);
    if (kind == Dragged::clipart) {
        EXPECT_EQ(page->ShapeCount(), shapes + 1);
        EXPECT_NE(page->CurrentShape(), r.crossed) << "a new clipart where it was let go";
    }
    if (kind == Dragged::photo)
        EXPECT_EQ(page->CurrentShape(), photoBoxes(page).value(1)) << "the photo lands on the right box";
    EXPECT_EQ(d->doc->UndosCount(), undos + 1) << "the drop is one step";
    EXPECT_TRUE(d->doc->UndosEnabled());
    EXPECT_TRUE(undo->Enabled());
    ASSERT_TRUE(d->doc->GetUndo(d->doc->UndosCount() - 1));
    // The history's picture of the step: the page before the drag, without
    // any preview a crossed object showed.
    const QImage stepPicture = d->doc->GetUndo(d->doc->UndosCount() - 1)->bm.copy();
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("dropped"));

    rotateDropped(d, kind);
    if (HasFatalFailure())
        return;
    const QByteArray rotated = pageXml(d);
    EXPECT_NE(rotated, dropped);
    EXPECT_EQ(d->doc->UndosCount(), undos + 2) << "the rotation is one more step";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("rotated"));

    WindowTestEnvironment::clickOver(undo);
    EXPECT_EQ(pageXml(d), dropped) << "the first undo takes back the rotation only";
    ASSERT_TRUE(undo->Enabled());
    WindowTestEnvironment::clickOver(undo);
    EXPECT_EQ(pageXml(d), before) << "the second takes back exactly the drop";
    EXPECT_EQ(d->doc->UndosCount(), undos);
    const testsupport::ImageDifference pictured =
        testsupport::compareImages(stepPicture, d->doc->currentpage()->snapshotthumb(), 8);
    EXPECT_FALSE(pictured.sizeDiffers);
    EXPECT_LE(pictured.pixelsBeyond, stepPicture.width() * stepPicture.height() / 200)
        << "the step's picture shows the page as it was before the drag";
    EXPECT_EQ(d->doc->currentpage()->ShapeCount(), shapes);
}

// A drag that crosses objects and leaves the view again: the page as it
// was, no step, and the next edit is recorded as usual.
TEST_P(DragRoad, ADragThatLeavesThePageLeavesItAsItWas)
{
    const Dragged kind = GetParam();
    DesignerEnvironment env;
    QTemporaryDir photos;
    Road r;
    prepare(env, photos, kind, r);
    if (HasFatalFailure())
        return;
    TWNDMaquetador *d = r.d;
    const QByteArray before = pageXml(d);
    const int undos = d->doc->UndosCount();
    const bool modified = d->doc->modified();

    bool taken = true;
    dropOnce(r, r.toOutside, false, &taken);
    EXPECT_FALSE(taken);
    EXPECT_EQ(pageXml(d), before);
    EXPECT_EQ(d->doc->UndosCount(), undos) << "no step";
    EXPECT_EQ(d->doc->modified(), modified);
    EXPECT_TRUE(d->doc->UndosEnabled());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("left"));

    pressTool(d, "BTextAdd");
    EXPECT_EQ(d->doc->UndosCount(), undos + 1) << "the next edit is a step";
    EXPECT_TRUE(d->button(QStringLiteral("BUndo"))->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DragRoad, ::testing::Values(Dragged::photo, Dragged::clipart, Dragged::templ),
                         draggedName);
