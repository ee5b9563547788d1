// Page objects under the mouse: presses, drags and releases sent to their
// controls as graphics-scene events. At the document's 60 dpi a millimetre
// is 60 / 25.4 view pixels.
#include "pagetest.h"

#include "hookguards.h"
#include "udtpmemo.h"

#include <QGraphicsSceneMouseEvent>

namespace {

constexpr double kPxPerMm = 60 / 25.4;

// A clipart whose picture size the test chooses.
class SizedClipArt : public TDtpClipArt
{
public:
    using TDtpClipArt::TDtpClipArt;
    void setPictureSize(int w, int h) { FBitmap = QImage(w, h, QImage::Format_ARGB32_Premultiplied); }
};

// A photo whose picture size the test chooses.
class SizedImage : public TDtpImage
{
public:
    using TDtpImage::TDtpImage;
    void setPictureSize(int w, int h)
    {
        fbitmapwidth = w;
        fbitmapheight = h;
    }
};

class Mouse : public PageTest
{
protected:
    Mouse() { page = newPage(426, 296); }

    // Records the change events of s, answering "U1" as the undo id.
    void record(TDtpShape *s)
    {
        s->OnPreChange = [this](TDtpShape *) {
            events << "pre";
            return QStringLiteral("U1");
        };
        s->OnChange = [this](TDtpShape *) { events << "change"; };
        s->OnCancelPreChange = [this](const QString &id) { events << "cancel:" + id; };
    }

    void send(TBaseFMXDtp *c, QEvent::Type t, QPointF local, Qt::MouseButton b, Qt::MouseButtons bs)
    {
        sendMouseEvent(scene, c, t, local, b, bs);
    }

    // Presses at local, then moves by (dxmm, dymm) a millisecond later, then
    // releases; prepare runs between the press and the move.
    void drag(TDtpShape *s, QPointF local, double dxmm, double dymm, const std::function<void()> &prepare = {},
              Qt::MouseButton button = Qt::LeftButton)
    {
        TBaseFMXDtp *c = s->control();
        send(c, QEvent::GraphicsSceneMousePress, local, button, button);
        if (prepare)
            prepare();
        now += 1;
        const QPointF to = c->mapFromScene(c->mapToScene(local) + QPointF(dxmm * kPxPerMm, dymm * kPxPerMm));
        send(c, QEvent::GraphicsSceneMouseMove, to, Qt::NoButton, button);
        send(c, QEvent::GraphicsSceneMouseRelease, to, button, Qt::NoButton);
    }

    static QRectF body(TDtpShape *s) { return QRectF(0, 0, s->control()->Width(), s->control()->Height()); }
    static QPointF centre(TDtpShape *s) { return body(s).center(); }
    // The move handle sits on the middle of the left edge.
    static QPointF moveHandle(TDtpShape *s) { return QPointF(2, body(s).height() / 2); }
    static QPointF rightBottom(TDtpShape *s) { return body(s).bottomRight() - QPointF(2, 2); }
    static QPointF leftTop(TDtpShape *) { return {2, 2}; }

    qint64 now = 1000;
    MonotonicHookGuard clock{[this] { return now; }};
    TDtpPage *page = nullptr;
    QStringList events;
};

TEST_F(Mouse, OneUndoStepPerDrag)
{
    TDtpShape *r = addShape(page, "TDtpRectangle", 50, 50, 40, 20);
    record(r);
    drag(r, centre(r), 0, 0);
    EXPECT_EQ(events, QStringList({"pre", "cancel:U1"})); // no motion: dropped
    EXPECT_FALSE(IsShapeMouseDown(0));
    events.clear();
    drag(r, moveHandle(r), 10, 5);
    EXPECT_EQ(events, QStringList({"pre", "change"}));
    EXPECT_BOUNDS(r, 60, 55, 40, 20);
    EXPECT_EQ(page->CurrentShape(), r);
    // The right button moves nothing and its step is dropped.
    events.clear();
    drag(r, moveHandle(r), 10, 5, {}, Qt::RightButton);
    EXPECT_EQ(events, QStringList({"pre", "cancel:U1"}));
    EXPECT_BOUNDS(r, 60, 55, 40, 20);
}

TEST_F(Mouse, AMoveInThePressesMillisecondChangesNothing)
{
    TDtpShape *r = addShape(page, "TDtpRectangle", 50, 50, 40, 20);
    drag(r, moveHandle(r), 10, 5, [this] { now -= 1; }); // the move comes at the press's time
    EXPECT_BOUNDS(r, 50, 50, 40, 20);
}

TEST_F(Mouse, MovesAndEdgesStopAtThePage)
{
    TDtpShape *r = addShape(page, "TDtpRectangle", 5, 5, 40, 20);
    drag(r, moveHandle(r), -20, -20);
    EXPECT_BOUNDS(r, 0, 0, 40, 20);
    drag(r, moveHandle(r), 500, 500); // the page's right and bottom edges
    EXPECT_BOUNDS(r, 426 - 40, 296 - 20, 40, 20);
    // A dragged left or top edge stops at a millimetre.
    r->setdocbounds(5, 5, 40, 20, 0, false);
    drag(r, leftTop(r), -20, -20);
    EXPECT_NEAR(r->DocLeft(), 1, 0.01);
    EXPECT_NEAR(r->DocTop(), 1, 0.01);
    // A corner grows and shrinks the size down to the minimum.
    r->setdocbounds(50, 50, 40, 20, 0, false);
    drag(r, rightBottom(r), 10, 4);
    EXPECT_BOUNDS(r, 50, 50, 50, 24);
    drag(r, rightBottom(r), -100, -100);
    EXPECT_NEAR(r->DocWidth(), r->minwidth(), 0.01);
    EXPECT_NEAR(r->DocHeight(), r->minheight(), 0.01);
}

TEST_F(Mouse, RotationIsADegreePerMillimetreWithin25)
{
    TDtpShape *r = addShape(page, "TDtpRectangle", 100, 100, 40, 20);
    auto rotateHandle = [&] {
        TBaseFMXDtp *c = r->control();
        c->Move = false;
        c->Rotate = true;
    };
    drag(r, centre(r), 10, 30, rotateHandle);
    EXPECT_NEAR(r->DocAngle(), 10, 0.01); // vertical travel does not turn
    drag(r, centre(r), 40, 0, rotateHandle);
    EXPECT_NEAR(r->DocAngle(), 25, 0.01);
    drag(r, centre(r), -80, 0, rotateHandle);
    EXPECT_NEAR(r->DocAngle(), -25, 0.01);
}

TEST_F(Mouse, ARightPageKeepsItsObjectsOnItsHalf)
{
    TDtpPage *spread = newPage(426, 296, pe_right);
    ASSERT_TRUE(spread->backgroundR());
    spread->backgroundR()->setdocbounds(213, 0, 213, 296, 0, false);
    TDtpShape *r = addShape(spread, "TDtpRectangle", 250, 50, 40, 20);
    drag(r, moveHandle(r), -100, 0);
    EXPECT_NEAR(r->DocLeft(), 213, 0.01);
    drag(r, moveHandle(r), 300, 0);
    EXPECT_NEAR(r->DocLeft(), 426 - 40, 0.01);
}

TEST_F(Mouse, ClipartsKeepTheirPictureAspect)
{
    const struct
    {
        int angle;
        float pageHeight;
        float w, h;
    } table[] = {{0, 296, 50, 25}, {90, 296, 50, 100}, {90, 80, 40, 80}};
    for (const auto &row : table) {
        TDtpPage *p = newPage(426, row.pageHeight);
        auto *clip = new SizedClipArt(p->GetLayout(), p);
        clip->xmldata()->data = clip;
        p->AttachShape(clip, true);
        clip->setdocbounds(50, 5, 40, 20, 0, false);
        clip->setPictureSize(400, 200);
        Tbasecrop crop;
        crop.assign(clip->crop());
        crop.angle = row.angle;
        clip->setCrop(crop);
        drag(clip, rightBottom(clip), 10, 2);
        EXPECT_NEAR(clip->DocWidth(), row.w, 0.02) << row.angle << " " << row.pageHeight;
        EXPECT_NEAR(clip->DocHeight(), row.h, 0.02) << row.angle << " " << row.pageHeight;
        EXPECT_NEAR(clip->DocLeft(), 50, 0.01);
    }
}

TEST_F(Mouse, ACornerDragLaysATextBoxOutAgain)
{
    auto *memo = addShape<TDtpMemo>(page, "TDtpMemo", 50, 50, 60, 20);
    memo->Refresh();
    const int before = memo->PaintBoxBm().width();
    drag(memo, rightBottom(memo), 30, 0);
    EXPECT_NEAR(memo->DocWidth(), 90, 0.01);
    EXPECT_GT(memo->PaintBoxBm().width(), before);
}

TEST_F(Mouse, ACornerDragRefitsAnAutomaticCropOnly)
{
    for (const bool automatic : {true, false}) {
        auto *image = new SizedImage(page->GetLayout(), page);
        image->xmldata()->data = image;
        page->AttachShape(image, true);
        image->setdocbounds(50, 50, 40, 20, 0, false);
        image->setPictureSize(400, 200); // the frame's own aspect: the whole picture
        Tbasecrop crop;
        crop.assign(image->crop());
        crop.x = 0, crop.y = 0, crop.w = 1, crop.h = 1;
        image->setCrop(crop);
        image->setAutocrop(automatic);
        drag(image, rightBottom(image), 0, 20); // now square
        EXPECT_NEAR(image->DocHeight(), 40, 0.02);
        EXPECT_NEAR(image->crop().w, automatic ? 0.5 : 1, 0.001) << automatic;
        EXPECT_NEAR(image->crop().h, 1, 0.001) << automatic;
    }
}

TEST_F(Mouse, PreviewAndTexturePagesIgnoreTheMouse)
{
    TDtpShape *r = addShape(page, "TDtpRectangle", 50, 50, 40, 20);
    record(r);
    doc->setPreviewMode(true);
    drag(r, centre(r), 10, 5);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_BOUNDS(r, 50, 50, 40, 20);
    EXPECT_FALSE(IsShapeMouseDown(0));
    doc->setPreviewMode(false);
}

TEST_F(Mouse, AnErrorInAHandlerEndsTheDragInsteadOfTheProgram)
{
    TDtpShape *r = addShape(page, "TDtpRectangle", 50, 50, 40, 20);
    record(r);
    // The pressed control disappears during the drag (the scene sends
    // hidden items nothing, so its handlers are called as the scene would).
    TBaseFMXDtp *c = r->control();
    send(c, QEvent::GraphicsSceneMousePress, centre(r), Qt::LeftButton, Qt::LeftButton);
    c->setVisible(false);
    now += 1;
    c->OnMouseMove(c, Qt::NoButton, Qt::LeftButton, {}, 40, 20);
    c->OnMouseUp(c, Qt::LeftButton, Qt::NoButton, {}, 40, 20);
    EXPECT_EQ(events, QStringList({"pre", "change"})); // closed once; the release is ignored
    EXPECT_FALSE(IsShapeMouseDown(0));
    EXPECT_EQ(DownInfo().s, nullptr);
    EXPECT_EQ(DownInfo().c, nullptr);
    // The next drag works as usual.
    r->control()->setVisible(true);
    events.clear();
    drag(r, centre(r), 0, 0);
    EXPECT_EQ(events, QStringList({"pre", "cancel:U1"}));
}

TEST_F(Mouse, HoveringMarksTheObject)
{
    TDtpShape *r = addShape(page, "TDtpRectangle", 50, 50, 40, 20);
    TBaseFMXDtp *c = r->control();
    c->OnMouseEnter(c);
    EXPECT_TRUE(r->MouseOverMe());
    c->OnMouseLeave(c);
    EXPECT_FALSE(r->MouseOverMe());
}

} // namespace
