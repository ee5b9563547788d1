// A frame dragged from the frames gallery onto a photo box, as the customer
// does it: the gallery's thumbnail of a cached frame and its "@" companion,
// a press that starts the drag, the drop over the box.
#include "designerscenes.h"

#include "../foundation/picturefixtures.h"

#include "designerviewport.h"
#include "thumbwidgets.h"
#include "ubasefmxdtp.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "ufrmresourcesshow.h"
#include "uwebframe.h"
#include "uwndbasethumb.h"
#include "uwndimagethumb.h"

#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsView>
#include <QTest>

using namespace designertest;

namespace {

// Keeps the drag hook installed for one scope. The destructor clears it even when a failed ASSERT
// leaves the test early, so no later drag can call a lambda whose captured locals are gone.
class FrameDragHookGuard
{
public:
    explicit FrameDragHookGuard(ThumbDragHook hook) { setThumbDragHook(std::move(hook)); }
    ~FrameDragHookGuard() { setThumbDragHook(nullptr); }
};

} // namespace

TEST(DesignerResourceDrop, AFrameFromTheGalleryLandsOnAPhotoBoxWithItsCompanion)
{
    DesignerEnvironment env;
    plainBook(env, 0, 20);
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    auto *colec = new TWebFrame;
    colec->id = "F1";
    colec->name = "Marcos";
    colec->zip = "marcos.zip";
    colec->additem("oro.png");
    colec->additem("@oro.png");
    env.session()->LCosFrameColec << colec;
    // The path is built from the collection's name and zip set above, and the zip's name is a
    // folder here. Change one and the other must follow.
    const QString cache = env.session()->AppDir() + "FRAMES/Marcos/marcos.zip/";
    QDir().mkpath(cache);
    QImage frame(200, 200, QImage::Format_ARGB32);
    frame.fill(QColor(200, 160, 40));
    ASSERT_TRUE(frame.save(cache + "oro.png"));
    ASSERT_TRUE(frame.save(cache + "@oro.png"));
    TFrmFramesShow *gallery = d->frmframesshowCos;
    gallery->Init(false);
    TWindowLessImagethumb *thumb = gallery->FindIma(cache + "oro.png");
    ASSERT_TRUE(thumb) << "the store's own frames are listed too";
    EXPECT_TRUE(gallery->FindIma(cache + "@oro.png") == nullptr) << "a companion has no thumbnail";

    TDtpPage *page = d->doc->currentpage();
    // The cast is unchecked and relies on the class name in the string; the ASSERT below catches
    // only a null.
    auto *box = static_cast<TDtpImage *>(page->NewShape("TDtpImage"));
    ASSERT_TRUE(box);
    QGraphicsScene *scene = d->IViewPortBack()->scene();
    // The drop takes a scene position, so the centre of the box is mapped from its own
    // coordinates.
    const QPointF centre = box->control()->mapToScene(box->control()->boundingRect().center());
    int drags = 0;
    bool taken = false;
    // The hook carries out the drop itself, with the dragged thumbnail as the source. It is
    // declared after the locals it captures, so it is removed before they go.
    FrameDragHookGuard hook([&](TWindowLessbasethumb *dragged, const QImage &) {
        ++drags;
        TDragSourceMime data(dragged);
        taken = dropOnPageScene(scene, &data, centre);
    });
    QTest::mousePress(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
    // Waits because the drag need not have begun when the mouse calls return.
    ASSERT_TRUE(waitFor([&] { return drags == 1; }));
    EXPECT_TRUE(taken);
    // Being taken only tells that the drop was accepted; the two effects show that it reached this
    // box. Only oro.png was dragged, so the mask can come only from its companion.
    EXPECT_TRUE(box->FindDtpEffect<TFrameEffect>());
    EXPECT_TRUE(box->FindDtpEffect<TMaskEffect>()) << "the companion goes on as the mask";
    WindowTestEnvironment::screenshot(wndscreencontroller(), "frame dropped");
}
