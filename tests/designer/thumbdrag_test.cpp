// Gallery thumbnails dragged with Qt's own drag loop: the loop holds the
// pointer, so the thumbnail that grew for its drag never sees the pointer
// leave; once the drag returns, dropped or not, it stands at the size of the
// others, and the pointer over the gallery enlarges what it rests on.
#include "designerscenes.h"

#include "platformdrag.h"
#include "ufrmimasshow.h"
#include "ufrmresourcesshow.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"

#include <QTemporaryDir>
#include <QTest>

using namespace designertest;

namespace {

qreal draggedThumbScale(TWindowLessImagethumb *t)
{
    return t->getvisualcontrol()->thumbScale();
}

// A thumbnail whose picture is in and which takes the mouse.
bool readyForDrag(TWindowLessImagethumb *t)
{
    return t && !t->getbm().isNull() && t->getbm().width() > 10 && t->getdraggablecontrol()->isVisible() &&
           !t->animating();
}

struct DraggedGallery
{
    const char *name;
    const char *button;
    std::function<QList<TWindowLessImagethumb *>(TWNDMaquetador *)> thumbs;
};

QList<TWindowLessImagethumb *> resourceGalleryThumbs(ResourceGallery *g)
{
    return g->LImas;
}

class GalleryThumbnailDrag : public ::testing::TestWithParam<int>
{
};

const DraggedGallery kDraggedGalleries[] = {
    {"Fondos", "BShowBacks", [](TWNDMaquetador *d) { return resourceGalleryThumbs(d->frmbcksshowCos); }},
    {"Cliparts", "BClipArts", [](TWNDMaquetador *d) { return resourceGalleryThumbs(d->frmclipartsshowCos); }},
    {"Mascaras", "BMasks", [](TWNDMaquetador *d) { return resourceGalleryThumbs(d->frmmasksshowCos); }},
    {"Marcos", "BFrames", [](TWNDMaquetador *d) { return resourceGalleryThumbs(d->frmframesshowCos); }},
    {"MisFotos", "BShowImas",
     [](TWNDMaquetador *d) {
         QList<TWindowLessImagethumb *> out;
         for (int i = 0; i < d->frmimasshow->LImas.size(); ++i)
             if (TWindowLessImagethumb *t = d->frmimasshow->thumbAt(i))
                 out << t;
         return out;
     }},
};

} // namespace

// Each gallery of the designer: a thumbnail pressed grows and its drag
// runs in Qt's own loop, ending where nothing takes it; once the drag has
// returned the thumbnail is back at the size of the others, and the pointer
// resting on another thumbnail enlarges that one.
TEST_P(GalleryThumbnailDrag, TheDraggedThumbnailGoesBackOnceThePlatformsDragReturns)
{
    const DraggedGallery &c = kDraggedGalleries[GetParam()];
    const QString demo = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store/");
    DesignerEnvironment env;
    // The demo store's collections with their pictures.
    for (const QString &f : QDir(demo).entryList(
             {QStringLiteral("Get*Colecs.xml"), QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files))
        env.server().setFile(f, testsupport::readFile(demo + f));
    plainBook(env, 0, 20);
    TWebTheme *theme = env.theme();
    theme->cos->LBackgroundsSimples << QStringLiteral("BS1");
    theme->cos->LBackgroundsDobles << QStringLiteral("BD1");
    theme->cos->LClipArts << QStringLiteral("CC1");
    theme->cos->LMasks << QStringLiteral("CM1");
    theme->cos->LFrames << QStringLiteral("CF1");
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("DRAG"));
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    toFirstSpread(d);
    QTemporaryDir photos;
    if (QLatin1String(c.button) == QLatin1String("BShowImas")) {
        for (const char *name : {"a.jpg", "b.jpg"}) {
            QImage im(300, 200, QImage::Format_RGB32);
            for (int y = 0; y < im.height(); ++y)
                for (int x = 0; x < im.width(); ++x)
                    im.setPixel(x, y, qRgb((x * 13) ^ (y * 7), (x * y) & 0xFF, name[0] * x & 0xFF));
            ASSERT_TRUE(im.save(photos.filePath(QString::fromLatin1(name)), "JPG", 95));
        }
        d->frmimasshow->AddDir(photos.path() + QLatin1Char('/'));
    }
    TBitmapSpeedButton *button = d->button(QString::fromLatin1(c.button));
    ASSERT_TRUE(button && button->isVisible());
    if (!button->IsPressed())
        WindowTestEnvironment::clickOver(button);
    QList<TWindowLessImagethumb *> thumbs;
    ASSERT_TRUE(waitFor([&] {
        thumbs = c.thumbs(d);
        return thumbs.size() >= 2 && readyForDrag(thumbs[0]) && readyForDrag(thumbs[1]) &&
               thumbs[0]->getdraggablecontrol()->isVisible();
    }));
    TWindowLessImagethumb *a = thumbs[0], *b = thumbs[1];
    const qreal resting = draggedThumbScale(b);
    ASSERT_EQ(draggedThumbScale(a), resting);

    Twndscreencontroller *main = wndscreencontroller();
    QWidget *picture = a->getdraggablecontrol();
    const QPoint onA = WindowTestEnvironment::centreInWindow(picture);
    ASSERT_TRUE(testsupport::pressAndLetThePlatformDrag(main, onA, picture));
    EXPECT_TRUE(waitFor([&] { return draggedThumbScale(a) == resting && !a->animating(); }))
        << "the dragged thumbnail stays at " << draggedThumbScale(a);
    WindowTestEnvironment::screenshot(main, QStringLiteral("after-drag-") + QLatin1String(c.name));

    // The pointer over the gallery again: resting on the other
    // thumbnail enlarges it.
    WindowTestEnvironment::restPointerOn(b->getdraggablecontrol());
    EXPECT_TRUE(waitFor([&] { return draggedThumbScale(b) > resting && !b->animating(); }))
        << "the thumbnail under the pointer stays at " << draggedThumbScale(b);
    EXPECT_EQ(draggedThumbScale(a), resting);
}

INSTANTIATE_TEST_SUITE_P(Galleries, GalleryThumbnailDrag, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(kDraggedGalleries[info.param].name);
                         });
