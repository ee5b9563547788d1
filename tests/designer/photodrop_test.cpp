// A photo dragged from "Mis fotos" onto the page, as the customer does it:
// a press on the thumbnail starts the drag, which the drag hook hands to
// the designer's scene as the pointer would bring it there.
#include "designerscenes.h"

#include "designerviewport.h"
#include "thumbwidgets.h"
#include "ubasefmxdtp.h"
#include "udtpimage.h"
#include "ufrmimasshow.h"
#include "uwndbasethumb.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"
#include "uwndsave.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsView>
#include <QRadioButton>
#include <QTest>

using namespace designertest;

namespace {

// The drag hook for the test's length.
class ThumbDragHookGuard
{
public:
    explicit ThumbDragHookGuard(ThumbDragHook hook) { setThumbDragHook(std::move(hook)); }
    ~ThumbDragHookGuard() { setThumbDragHook(nullptr); }
};

// Whether the photo has reached the laboratory.
bool uploaded(TSession *s, const QString &file)
{
    int cont = 0;
    bool putted = false;
    s->FindResourceInstancesWithSenderid(file, cont, putted, nullptr);
    return putted;
}

// A photo of the customer's: a pattern of its own for each pair of steps.
QImage patternPhoto(int xStep, int yStep)
{
    QImage im(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            im.setPixel(x, y, qRgb((x * xStep) ^ y, (y * yStep) & 0xFF, (x + y) & 0xFF));
    return im;
}

TEST(DesignerPhotoDrop, APhotoFromMisFotosLandsOnAnEmptyBoxCountsAsUsedAndUploads)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("SAVED"));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TFrmImasShow *gallery = d->frmimasshow;
    ASSERT_TRUE(gallery);

    // A folder of the customer's with one photo, added to the gallery.
    QTemporaryDir photos;
    const QString dir = photos.path() + "/";
    const QString file = dir + "beach.jpg";
    ASSERT_TRUE(patternPhoto(7, 3).save(file, "JPG", 95));
    gallery->AddDir(dir);
    TWindowLessImagethumb *thumb = gallery->FindButton(file);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->used(), 0);

    TDtpPage *page = d->doc->currentpage();
    auto *box = static_cast<TDtpImage *>(page->NewShape("TDtpImage"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->filename().isEmpty());
    QGraphicsScene *scene = d->IViewPortBack()->scene();
    const QPointF centre = box->control()->mapToScene(box->control()->boundingRect().center());

    int drags = 0;
    bool taken = false;
    ThumbDragHookGuard hook([&](TWindowLessbasethumb *dragged, const QImage &image) {
        ++drags;
        EXPECT_EQ(dragged, thumb);
        EXPECT_FALSE(image.isNull());
        TDragSourceMime data(dragged);
        taken = dropOnPageScene(scene, &data, centre);
    });
    QTest::mousePress(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(waitFor([&] { return drags == 1; }));
    EXPECT_TRUE(taken);
    // The box holds the photo (under the project's own name for it).
    EXPECT_FALSE(box->filename().isEmpty());
    EXPECT_TRUE(box->isuserimage());
    EXPECT_EQ(page->CurrentShape(), box);

    // The gallery counts the use.
    gallery->checkimasstate();
    EXPECT_EQ(thumb->used(), 1);
    ASSERT_TRUE(thumb->IWebAvailable);
    EXPECT_TRUE(thumb->IWebAvailable->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "dropped");

    // The photo goes to the laboratory; the badge then takes the uploaded colour.
    ASSERT_TRUE(waitFor([&] { return uploaded(env.session(), file); }));
    gallery->checkimasstate();
    EXPECT_TRUE(thumb->webavailable());
}

// A thumbnail grows while it is dragged and goes back to the size of the
// others once the drag ends, whether the page took the photo or not.
TEST(DesignerPhotoDrop, ADraggedThumbnailGoesBackToItsSizeWhenTheDragEnds)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("SAVED"));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TFrmImasShow *gallery = d->frmimasshow;
    ASSERT_TRUE(gallery);
    QTemporaryDir photos;
    const QString dir = photos.path() + "/";
    for (const char *name : {"a.jpg", "b.jpg"}) {
        QImage im(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                im.setPixel(x, y, qRgb((x * 13) ^ (y * 7), (x * y) & 0xFF, name[0] * x & 0xFF));
        ASSERT_TRUE(im.save(dir + name, "JPG", 95));
    }
    gallery->AddDir(dir);
    TWindowLessImagethumb *a = gallery->FindButton(dir + "a.jpg");
    TWindowLessImagethumb *b = gallery->FindButton(dir + "b.jpg");
    ASSERT_TRUE(a) << "a";
    ASSERT_TRUE(b) << "b";
    const auto shownScale = [](TWindowLessImagethumb *t) {
        return t->getvisualcontrol() ? t->getvisualcontrol()->thumbScale() : t->itemScale();
    };
    ASSERT_TRUE(waitFor([&] { return shownScale(a) == shownScale(b); }));
    const qreal resting = shownScale(b);

    TDtpPage *page = d->doc->currentpage();
    auto *box = static_cast<TDtpImage *>(page->NewShape("TDtpImage"));
    ASSERT_TRUE(box);
    QGraphicsScene *scene = d->IViewPortBack()->scene();
    const QPointF centre = box->control()->mapToScene(box->control()->boundingRect().center());
    for (const bool dropped : {true, false}) {
        int drags = 0;
        qreal whileDragged = 0;
        bool taken = false;
        ThumbDragHookGuard hook([&](TWindowLessbasethumb *dragged, const QImage &) {
            ++drags;
            waitFor([&] { return shownScale(a) > resting && !a->animating(); });
            whileDragged = shownScale(a);
            // Let go over the page, or somewhere that takes nothing.
            if (dropped) {
                TDragSourceMime data(dragged);
                taken = dropOnPageScene(scene, &data, centre);
            }
        });
        QTest::mousePress(a->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
        QTest::mouseRelease(a->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
        ASSERT_TRUE(waitFor([&] { return drags == 1; })) << dropped;
        EXPECT_EQ(taken, dropped);
        EXPECT_GT(whileDragged, resting) << dropped;
        EXPECT_TRUE(waitFor([&] { return shownScale(a) == resting && !a->animating(); }))
            << dropped << " " << shownScale(a);
        EXPECT_EQ(shownScale(b), resting);
        WindowTestEnvironment::screenshot(wndscreencontroller(),
                                          dropped ? QStringLiteral("after-drop") : QStringLiteral("after-cancel"));
    }
}

TEST(DesignerPhotoDrop, TheUsedBadgeWalksThroughTheUsesAndTheUseFilter)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("SAVED"));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TFrmImasShow *gallery = d->frmimasshow;
    QTemporaryDir photos;
    const QString dir = photos.path() + "/";
    for (const char *name : {"a.jpg", "b.jpg"}) {
        QImage im(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                im.setPixel(x, y, qRgb((x * 13) ^ (y * 7), (x * y) & 0xFF, name[0] * x & 0xFF));
        ASSERT_TRUE(im.save(dir + name, "JPG", 95));
    }
    gallery->AddDir(dir);
    TWindowLessImagethumb *a = gallery->FindButton(dir + "a.jpg");
    ASSERT_TRUE(a);

    // The photo a in two boxes of the page.
    TDtpPage *page = d->doc->currentpage();
    QGraphicsScene *scene = d->IViewPortBack()->scene();
    QList<TDtpImage *> boxes;
    for (int i = 0; i < 2; ++i) {
        auto *box = static_cast<TDtpImage *>(page->NewShape("TDtpImage"));
        boxes << box;
        TDragSourceMime data(a);
        dropOnPageScene(scene, &data, box->control()->mapToScene(box->control()->boundingRect().center()));
        ASSERT_FALSE(box->filename().isEmpty());
    }
    gallery->checkimasstate();
    EXPECT_EQ(a->used(), 2);

    // Each click on the badge selects the next use, then the first again.
    page->setCurrentShape(nullptr);
    QList<TDtpShape *> visited;
    for (int i = 0; i < 3; ++i) {
        a->fonusedclick(a);
        visited << d->doc->currentpage()->CurrentShape();
    }
    EXPECT_TRUE(visited[0] == boxes[0] || visited[0] == boxes[1]);
    EXPECT_NE(visited[1], visited[0]);
    EXPECT_TRUE(visited[1] == boxes[0] || visited[1] == boxes[1]);
    EXPECT_EQ(visited[2], visited[0]);

    // The use filter: only used, only unused photos.
    gallery->radio("RBUsed")->setChecked(true);
    EXPECT_EQ(gallery->NumImas(), 1);
    EXPECT_EQ(gallery->GetIma(0), dir + "a.jpg");
    gallery->radio("RBNoused")->setChecked(true);
    EXPECT_EQ(gallery->NumImas(), 1);
    EXPECT_EQ(gallery->GetIma(0), dir + "b.jpg");
    gallery->radio("RBUsedNoused")->setChecked(true);
    EXPECT_EQ(gallery->NumImas(), 2);
}

// A photo on the cover that has reached the laboratory, the project saved
// and opened again in the same run on its first pages (the cover not
// shown): "Mis fotos" counts the cover's use of it as before, and shows it
// uploaded.
TEST(DesignerPhotoDrop, AReopenedProjectsCoverPhotoKeepsItsUseCountInMisFotos)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("SAVED"));
    env.session()->currentproj->name = QStringLiteral("Vacaciones");
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TFrmImasShow *gallery = d->frmimasshow;
    QTemporaryDir photos;
    const QString dir = photos.path() + "/";
    const QString file = dir + "portada.jpg";
    ASSERT_TRUE(patternPhoto(5, 11).save(file, "JPG", 95));
    gallery->AddDir(dir);

    // The photo dropped on a box of the cover, and sent to the laboratory.
    ASSERT_TRUE(dropPhotoOnANewCoverBox(d, file));
    TWindowLessImagethumb *thumb = gallery->FindButton(file);
    ASSERT_TRUE(thumb);
    ASSERT_TRUE(waitFor([&] { return uploaded(env.session(), file); }));
    gallery->checkimasstate();
    ASSERT_EQ(thumb->used(), 1);

    // Saved with the save button.
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BSave")));
    auto *saveDialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(saveDialog);
    WindowTestEnvironment::clickOver(saveDialog->Bok());
    ASSERT_TRUE(waitFor([&] { return env.shownMessage() == QLatin1String("Proyecto guardado correctamente"); }));
    WindowTestEnvironment::clickOver(env.message->Bok());

    // The designer left and the project opened again.
    auto *elsewhere = new NeutralStep;
    setProgramWindow(QStringLiteral("NeutralStep"), elsewhere);
    ChangeStep(wndscreencontroller()->currentform, elsewhere, false);
    ASSERT_TRUE(env.enterDesigner());
    ASSERT_TRUE(waitFor([&] { return env.session()->LoadImageCount() == 0; }));
    ASSERT_NE(d->doc->currentpage(), d->doc->GetPage(0)) << "the cover is not shown";
    ASSERT_FALSE(d->doc->GetPage(0)->GetDtpShapes().isEmpty());

    // "Mis fotos" shown: the photo's badge counts the cover's use.
    QWidget *panel = gallery->lay ? gallery->lay : gallery;
    if (!panel->isVisible())
        WindowTestEnvironment::clickOver(d->button(QStringLiteral("BShowImas")));
    ASSERT_TRUE(waitFor([panel] { return panel->isVisible(); }));
    thumb = gallery->FindButton(file);
    ASSERT_TRUE(thumb) << "the project's photo folder is listed again";
    ASSERT_TRUE(waitFor([&] { return thumb->getvisualcontrol() && thumb->getvisualcontrol()->isVisible(); }));
    ASSERT_TRUE(thumb->IWebAvailable);
    EXPECT_TRUE(waitFor([&] { return thumb->IWebAvailable->isVisible(); })) << "the used badge is shown";
    ASSERT_TRUE(thumb->Lused);
    EXPECT_EQ(thumb->Lused->text().toStdString(), "1") << "the badge reads the cover's use";
    EXPECT_TRUE(waitFor([&] { return thumb->webavailable(); })) << "in the uploaded colour";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("reopened-cover-photo-used"));
}

TEST(DesignerPhotoDrop, DataFromOtherProgramsIsRefused)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("SAVED"));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    TDtpPage *page = d->doc->currentpage();
    auto *box = static_cast<TDtpImage *>(page->NewShape("TDtpImage"));
    const QPointF centre = box->control()->mapToScene(box->control()->boundingRect().center());
    // A file manager's drag of a photo.
    QTemporaryDir photos;
    const QString file = photos.path() + "/x.jpg";
    ASSERT_TRUE(QImage(60, 40, QImage::Format_RGB32).save(file, "JPG"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    dropOnPageScene(d->IViewPortBack()->scene(), &files, centre);
    EXPECT_TRUE(box->filename().isEmpty());
    EXPECT_EQ(box->dragInfo(), nullptr);
    // A thumbnail gone before the drop.
    auto *gone = new TWindowLessImagethumb(true);
    gone->ffilename = file;
    gone->isuserowner = true;
    TDragSourceMime data(gone);
    delete gone;
    dropOnPageScene(d->IViewPortBack()->scene(), &data, centre);
    EXPECT_TRUE(box->filename().isEmpty());
}

} // namespace
