// The on-screen controls of page objects: which handle a press takes, the
// hover callbacks, which points belong to an object, and how a control
// paints its object, shadow, outline, handles and warning sign. At the
// document's 60 dpi a millimetre is 60 / 25.4 view pixels.
#include "pagetest.h"

#include "hookguards.h"
#include "imagecompare.h"
#include "udtpbarcode.h"
#include "udtpcalendar.h"
#include "udtpmemo.h"
#include "udtprectangle.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>

#include <functional>

namespace {

constexpr double kCtlMmPerPx = 25.4 / 60;

QImage ctlSolid(int w, int h, QColor c)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(c);
    return bm;
}

// Objects whose rendered picture (and warning, and failure) the test sets.
template<class Base>
class PaintProbe : public Base
{
public:
    PaintProbe(QGraphicsItem *canvasl, TDtpPage *pare) : Base(canvasl, pare)
    {
        // Any size the test asks for.
        this->Fminwidth = 0.1f;
        this->FMinHeight = 0.1f;
    }
    void setPicture(const QImage &bm) { this->FPaintBoxBm = bm.convertToFormat(QImage::Format_ARGB32_Premultiplied); }
    bool HasWarning() const override
    {
        if (failing)
            throw Exception(QStringLiteral("picture data lost"));
        return warning;
    }
    bool warning = false;
    bool failing = false;
};
using PaintedClipArt = PaintProbe<TDtpClipArt>;
using PaintedImage = PaintProbe<TDtpImage>; // counts as exactly a photo frame
using PaintedMemo = PaintProbe<TDtpMemo>;
using PaintedCalendar = PaintProbe<TDtpCalendar>;
using PaintedRectangle = PaintProbe<TDtpRectangle>;

class ControlClassStateGuard
{
public:
    ControlClassStateGuard() { TBaseFMXDtp::resetClassState(); }
    ~ControlClassStateGuard() { TBaseFMXDtp::resetClassState(); }
};

class Controls : public PageTest
{
protected:
    Controls()
    {
        page = newPage(300, 200);
        page->setVisible(true);
        page->activate();
    }

    // A probe of kind T placed at (x, y) with size w x h pixels.
    template<class T>
    T *probe(double x, double y, double w, double h, const QImage &picture = QImage())
    {
        auto *s = new T(page->GetLayout(), page);
        s->xmldata()->data = s;
        page->AttachShape(s, true);
        s->setdocbounds(float(x * kCtlMmPerPx), float(y * kCtlMmPerPx), float(w * kCtlMmPerPx), float(h * kCtlMmPerPx), 0,
                        false);
        // Exactly the size asked for (the object's millimetres round it).
        TBaseFMXDtp *c = s->control();
        c->SetBounds(c->Position().x(), c->Position().y(), w, h);
        s->setAllowMovement(AllMovements);
        s->setPicture(picture.isNull() ? ctlSolid(int(w), int(h), Qt::red) : picture);
        return s;
    }

    void press(TBaseFMXDtp *c, QPointF local, Qt::MouseButton b = Qt::LeftButton)
    {
        send(c, QEvent::GraphicsSceneMousePress, local, b, b);
        send(c, QEvent::GraphicsSceneMouseRelease, local, b, Qt::NoButton);
    }

    void send(TBaseFMXDtp *c, QEvent::Type t, QPointF local, Qt::MouseButton b, Qt::MouseButtons bs)
    {
        sendMouseEvent(scene, c, t, local, b, bs);
    }

    static bool in(TBaseFMXDtp *c, QPointF local)
    {
        const QPointF a = c->mapToScene(local);
        return c->PointInObject(a.x(), a.y());
    }

    // The control painted alone on a transparent canvas, its origin at
    // `origin`.
    static QImage paintAlone(TBaseFMXDtp *c, QSize size = {200, 160}, QPointF origin = {40, 40})
    {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.translate(origin);
        c->Paint(&p);
        return img;
    }

    ControlClassStateGuard classState;
    TDtpPage *page = nullptr;
};

// The bounds of the pixels that pass `keep`, in the canvas of paintAlone
// moved back to the control's own coordinates.
QRect ctlBoxOf(const QImage &img, const std::function<bool(QRgb)> &keep, QPoint origin = {40, 40})
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (keep(img.pixel(x, y)))
                r |= QRect(x, y, 1, 1);
    return r.translated(-origin);
}

bool ctlIsRed(QRgb p)
{
    return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

bool ctlAnyPixel(const QImage &img)
{
    return ctlBoxOf(img, [](QRgb p) { return qAlpha(p) != 0; }).isValid();
}

// ------------------------------------------------------------------ press and hover

TEST_F(Controls, APressTakesTheFirstOfferedHandleUnderIt)
{
    struct Row
    {
        QPointF at;
        TAllowMovement allow;
        const char *state; // "" when none
    };
    const TAllowMovement all = AllMovements;
    const TAllowMovement noCrop = AllMovements & ~TAllowMovement(am_crop);
    const TAllowMovement noResize = AllMovements & ~TAllowMovement(am_resize);
    const Row rows[] = {
        {{100, 30}, all, "transfer"},       {{0, 30}, all, "move"},          {{50, 0}, all, "rotate"},
        {{100, 60}, all, "rightbottom"},    {{0, 0}, all, "lefttop"},        {{100, 0}, all, "righttop"},
        {{0, 60}, all, "leftbottom"},       {{50, 30}, all, "crop"},         {{50, 30}, noCrop, ""},
        {{0, 0}, noResize, "crop"},         {{107.5, 37.5}, all, "transfer"}, {{100, 30}, TAllowMovement(am_move), ""},
        {{50, 60}, all, "crop"}, // no warning: the sign is not offered
    };
    auto *r = probe<PaintedRectangle>(100, 100, 100, 60);
    TBaseFMXDtp *c = r->control();
    ASSERT_NEAR(c->Width(), 100, 0.001);
    ASSERT_NEAR(c->Height(), 60, 0.001);
    for (const Row &row : rows) {
        r->setAllowMovement(row.allow);
        press(c, row.at);
        c->MouseDown(Qt::LeftButton, Qt::LeftButton, {}, row.at.x(), row.at.y()); // held: the release cleared it
        const std::pair<const char *, bool> states[] = {
            {"transfer", c->Transfer},   {"move", c->Move},         {"rotate", c->Rotate},
            {"warning", c->Warning},     {"lefttop", c->LeftTop},   {"righttop", c->RightTop},
            {"rightbottom", c->RightBottom}, {"leftbottom", c->LeftBottom}, {"crop", c->Crop}};
        QString set;
        for (const auto &[name, on] : states)
            if (on)
                set += QString::fromLatin1(name);
        EXPECT_EQ(set, QString::fromLatin1(row.state)) << row.at.x() << "," << row.at.y();
        EXPECT_EQ(c->DownPos(), row.at);
        c->MouseUp(Qt::LeftButton, Qt::NoButton, {}, row.at.x(), row.at.y());
    }
    // A warning sign is pressed where the object offers one.
    r->warning = true;
    r->setAllowMovement(all);
    c->MouseDown(Qt::LeftButton, Qt::LeftButton, {}, 50, 60);
    EXPECT_TRUE(c->Warning);
}

TEST_F(Controls, TransferLastsUntilTheNextLeftPress)
{
    auto *r = probe<PaintedRectangle>(100, 100, 100, 60);
    TBaseFMXDtp *c = r->control();
    press(c, {100, 30});
    EXPECT_TRUE(c->Transfer);
    EXPECT_FALSE(c->Move);
    press(c, {50, 30}, Qt::RightButton); // other buttons keep it
    EXPECT_TRUE(c->Transfer);
    EXPECT_EQ(c->DownPos(), QPointF(50, 30));
    press(c, {50, 30});
    EXPECT_FALSE(c->Transfer);
    press(c, {100, 30});
    EXPECT_TRUE(c->Transfer);
}

TEST_F(Controls, HoverRaisesAtMostOneCallbackPerMove)
{
    QStringList calls;
    auto rec = [&](const char *name) { return [&calls, name](TBaseFMXDtp *) { calls << name; }; };
    TBaseFMXDtp::OnMoveMouseEnterLeaver(rec("move+"), rec("move-"));
    TBaseFMXDtp::OnScaleMouseEnterLeaver(rec("scale+"), rec("scale-"));
    TBaseFMXDtp::OnRotateMouseEnterLeaver(rec("rotate+"), rec("rotate-"));
    TBaseFMXDtp::OnWarningMouseEnterLeaver(rec("warning+"), rec("warning-"));
    TBaseFMXDtp::OnTransferMouseEnterLeaver(rec("transfer+"), rec("transfer-"));
    TBaseFMXDtp::OnInteriorMouseEnterLeaver(rec("in"), rec("out"));
    auto *r = probe<PaintedRectangle>(100, 100, 100, 60);
    r->warning = true;
    TBaseFMXDtp *c = r->control();
    auto hover = [&](qreal x, qreal y) { c->MouseMove(Qt::NoButton, Qt::NoModifier, x, y); };

    c->DoMouseEnter();
    hover(50, 30);
    hover(2, 30);
    EXPECT_TRUE(c->MoveHot());
    hover(3, 31); // within the square
    hover(50, 30);
    hover(50, 58);
    EXPECT_TRUE(c->WarningHot());
    hover(50, 30);
    hover(99, 59);
    hover(50, 30);
    c->MouseMove(Qt::LeftButton, Qt::NoModifier, 2, 30); // a drag is no hover
    c->DoMouseLeave();
    EXPECT_EQ(calls, QStringList({"in", "move+", "move-", "warning+", "warning-", "scale+", "scale-", "out"}));
    EXPECT_EQ(c->MovePos(), QPointF(50, 30));

    // Overlapping corners of a small control: one enter, no leave.
    calls.clear();
    TBaseFMXDtp::OnRotateMouseEnterLeaver(rec("rotate+"), rec("rotate-"));
    auto *small = probe<PaintedRectangle>(300, 300, 10, 10);
    small->setAllowMovement(TAllowMovement(am_resize));
    TBaseFMXDtp *s = small->control();
    s->DoMouseEnter();
    s->MouseMove(Qt::NoButton, Qt::NoModifier, 1, 1);
    s->MouseMove(Qt::NoButton, Qt::NoModifier, 5, 5);
    s->MouseMove(Qt::NoButton, Qt::NoModifier, 9, 9);
    EXPECT_TRUE(s->RightBottomHot());
    EXPECT_FALSE(s->LeftTopHot());
    EXPECT_EQ(calls, QStringList({"in", "scale+"}));

    // A handle that is not offered never becomes hot.
    small->setAllowMovement({});
    s->DoMouseEnter();
    s->MouseMove(Qt::NoButton, Qt::NoModifier, 9, 9);
    EXPECT_FALSE(s->RightBottomHot());
}

// ------------------------------------------------------------------ hit testing

TEST_F(Controls, PointsOfTheBodyAndOfTheOfferedHandlesBelongToTheObject)
{
    auto *r = probe<PaintedRectangle>(100, 100, 100, 60);
    TBaseFMXDtp *c = r->control();
    // The transfer square's corner (107.5, 37.5) counts, as a press there
    // shows; mapped through the scene it is off by a rounding error.
    EXPECT_TRUE(in(c, {107.49, 37.49}));
    EXPECT_FALSE(in(c, {108, 30}));
    EXPECT_TRUE(in(c, {50, 30}));
    EXPECT_FALSE(c->PointInHandles(c->mapToScene(QPointF(50, 30)).x(), c->mapToScene(QPointF(50, 30)).y()));
    EXPECT_FALSE(in(c, {50, 65})); // no warning sign offered
    r->warning = true;
    EXPECT_TRUE(in(c, {50, 71}));
    // The scene's own search asks the control.
    EXPECT_TRUE(scene.items(c->mapToScene(QPointF(107, 30))).contains(c));
    EXPECT_FALSE(scene.items(c->mapToScene(QPointF(108, 30))).contains(c));
    // A turned control turns its handles with it.
    r->setdocbounds(r->DocLeft(), r->DocTop(), r->DocWidth(), r->DocHeight(), 90, false);
    EXPECT_TRUE(in(c, {107, 30}));
    EXPECT_TRUE(scene.items(c->mapToScene(QPointF(107, 30))).contains(c));

    r->xmldata()->clickable = false;
    EXPECT_FALSE(in(c, {50, 30}));
    r->xmldata()->clickable = true;
    r->xmldata()->visible = false;
    EXPECT_FALSE(in(c, {50, 30}));
}

TEST_F(Controls, TheSpineIsNeverHitWhileDisabled)
{
    TDtpPage *cover = newPage(426, 296, pe_all, true);
    TDtpShape *spine = cover->llom();
    ASSERT_NE(spine, nullptr);
    TBaseFMXDtp *c = spine->control();
    const QPointF mid(c->Width() / 2, c->Height() / 2);
    EXPECT_TRUE(in(c, mid));
    doc->setDisable_lomo(true);
    EXPECT_FALSE(in(c, mid));
}

TEST_F(Controls, TheSelectedObjectsHandlesWin)
{
    auto *a = probe<PaintedImage>(100, 100, 100, 60);
    auto *b = probe<PaintedRectangle>(205, 80, 100, 100); // under a's transfer handle
    TBaseFMXDtp *ca = a->control();
    TBaseFMXDtp *cb = b->control();
    const QPointF onHandle = ca->mapToScene(QPointF(105, 30));
    // An empty frame offers no transfer handle: the point is b's.
    page->setCurrentShape(a);
    EXPECT_FALSE(ca->PointInObject(onHandle.x(), onHandle.y()));
    EXPECT_TRUE(cb->PointInObject(onHandle.x(), onHandle.y()));
    // The selected object's move handle on b's body wins.
    a->setdocbounds(float(210 * kCtlMmPerPx), float(100 * kCtlMmPerPx), a->DocWidth(), a->DocHeight(), 0, false);
    const QPointF onMove = ca->mapToScene(QPointF(-5, 30));
    EXPECT_TRUE(ca->PointInObject(onMove.x(), onMove.y()));
    EXPECT_FALSE(cb->PointInObject(onMove.x(), onMove.y()));
    // Not when a is not selected.
    page->setCurrentShape(b);
    EXPECT_TRUE(cb->PointInObject(onMove.x(), onMove.y()));
}

TEST_F(Controls, TheRectangleGrowsForHandlesAndShadow)
{
    auto *r = probe<PaintedRectangle>(100, 100, 100, 60);
    TBaseFMXDtp *c = r->control();
    const QRectF base(10, 20, 100, 60);
    const double mm = 60 / 25.4;
    QRectF e = c->EnlargedRect(base);
    EXPECT_DOUBLE_EQ(e.left(), 2.5);
    EXPECT_DOUBLE_EQ(e.top(), 12.5);
    EXPECT_NEAR(e.width(), 115 + mm, 1e-9);
    EXPECT_NEAR(e.height(), 75 + mm, 1e-9);

    auto *sh = r->AddDtpEffect<TOmbraEffect>();
    ASSERT_NE(sh, nullptr);
    e = c->EnlargedRect(base);
    EXPECT_NEAR(e.width(), 115 + sh->ofx() + sh->dif() * 2 / 2.54 * 60, 1e-4);
    EXPECT_NEAR(e.height(), 75 + sh->ofy() + sh->dif() * 2 / 2.54 * 60, 1e-4);
    // While a press is held for more than a second the shadow is left out.
    qint64 now = 10'000;
    MonotonicHookGuard clock{[&] { return now; }};
    SetShapeMouseDown(DownInfo(), true);
    now += 1001;
    e = c->EnlargedRect(base);
    SetShapeMouseDown(DownInfo(), false);
    EXPECT_NEAR(e.width(), 115 + mm, 1e-9);

    // A background half keeps the framework's rectangle.
    EXPECT_EQ(page->backgroundL()->control()->EnlargedRect(base), base);
    // What the scene repaints covers the shadow and the handles.
    c->Repaint();
    EXPECT_TRUE(c->boundingRect().contains(QRectF(-7.5, -7.5, 115, 75)));
}

TEST_F(Controls, TheDropTargetIsUnderTheCursor)
{
    auto *a = probe<PaintedImage>(100, 100, 100, 60);
    auto *b = probe<PaintedImage>(300, 100, 100, 60);
    a->control()->setAcceptDrops(true);
    b->control()->setAcceptDrops(true);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(800, 600);
    view.show();
    view.centerOn(scene.sceneRect().center());
    const QPointF inB = b->control()->mapToScene(QPointF(50, 30));
    QCursor::setPos(view.viewport()->mapToGlobal(view.mapFromScene(inB)));
    if (view.viewport()->mapFromGlobal(QCursor::pos()) != view.mapFromScene(inB))
        GTEST_SKIP() << "the platform does not move the cursor";
    EXPECT_EQ(a->control()->FindDropTarget(), b->control());
}

// ------------------------------------------------------------------ painting

TEST_F(Controls, NothingIsDrawnForAnEmptyOrHiddenObject)
{
    const std::function<void(PaintedClipArt *)> cases[] = {
        [](PaintedClipArt *s) { s->xmldata()->FDocWidth = 0; },
        [](PaintedClipArt *s) { s->setPicture(QImage(0, 0, QImage::Format_ARGB32_Premultiplied)); },
        [](PaintedClipArt *s) { s->xmldata()->visible = false; },
    };
    int i = 0;
    for (const auto &spoil : cases) {
        auto *s = probe<PaintedClipArt>(100, 100, 60, 40);
        s->warning = true;
        s->control()->DoMouseEnter();
        ASSERT_TRUE(s->MouseOverMe());
        EXPECT_TRUE(ctlAnyPixel(paintAlone(s->control()))) << i;
        spoil(s);
        EXPECT_FALSE(ctlAnyPixel(paintAlone(s->control()))) << i;
        ++i;
    }
}

TEST_F(Controls, EachKindIsDrawnInItsOwnDestination)
{
    // 25.4 x 12.7 mm: 60 x 30; a width of 12.5 pixels draws 12.
    auto *r = probe<PaintedRectangle>(100, 100, 60, 30);
    r->xmldata()->FDocWidth = 25.4f;
    r->xmldata()->FDocHeight = 12.7f;
    EXPECT_EQ(ctlBoxOf(paintAlone(r->control()), ctlIsRed), QRect(0, 0, 60, 30));
    r->xmldata()->FDocWidth = float(12.5 * kCtlMmPerPx);
    EXPECT_EQ(ctlBoxOf(paintAlone(r->control()), ctlIsRed).width(), 12);

    // A 400 x 300 picture in a 60 x 60 frame: fitted, 45 high from 7.5 ...
    auto *clip = probe<PaintedClipArt>(100, 200, 60, 60, ctlSolid(400, 300, Qt::red));
    const QRect fitted = ctlBoxOf(paintAlone(clip->control()), [](QRgb p) { return qRed(p) > 100; });
    EXPECT_EQ(fitted.left(), 0);
    EXPECT_EQ(fitted.width(), 60);
    EXPECT_NEAR(fitted.top(), 7.5, 0.6);
    EXPECT_NEAR(fitted.height(), 45, 1.1);
    // ... stretched over the frame by a photo frame that crops automatically.
    auto *photo = probe<PaintedImage>(200, 200, 60, 60, ctlSolid(400, 300, Qt::red));
    photo->setOrigin(fo_locallow);
    photo->getxmlData()->fautocrop = true;
    EXPECT_EQ(ctlBoxOf(paintAlone(photo->control()), ctlIsRed), QRect(0, 0, 60, 60));
    photo->getxmlData()->fautocrop = false;
    EXPECT_EQ(ctlBoxOf(paintAlone(photo->control()), [](QRgb p) { return qRed(p) > 100; }).height(), 45);

    // A text box's picture overhangs by 15 % on each side, across its turn.
    auto *memo = probe<PaintedMemo>(100, 300, 100, 40, ctlSolid(130, 40, Qt::red));
    EXPECT_EQ(ctlBoxOf(paintAlone(memo->control(), {240, 160}), ctlIsRed), QRect(-15, 0, 130, 40));
    memo->getxmlData()->FRotation = 90;
    memo->setPicture(ctlSolid(100, 52, Qt::red));
    EXPECT_EQ(ctlBoxOf(paintAlone(memo->control(), {240, 160}), ctlIsRed), QRect(0, -6, 100, 52));

    // A calendar is drawn a tenth wider.
    auto *cal = probe<PaintedCalendar>(300, 300, 100, 40, ctlSolid(110, 40, Qt::red));
    EXPECT_EQ(ctlBoxOf(paintAlone(cal->control(), {240, 160}), ctlIsRed), QRect(0, 0, 110, 40));
}

TEST_F(Controls, TheShadowFollowsTheObjectAndNeverGetsANegativeOpacity)
{
    auto *clip = probe<PaintedClipArt>(100, 100, 60, 60);
    auto *sh = clip->AddDtpEffect<TOmbraEffect>();
    ASSERT_NE(sh, nullptr);
    auto *m = static_cast<TBaseOmbraEffect *>(sh->xmldata());
    m->ofx = 0.5f; // centimetres: 11.8 pixels
    m->ofy = 0.5f;
    m->transp = 0;
    clip->setPicture(ctlSolid(60, 60, Qt::red));
    auto dark = [](QRgb p) { return qAlpha(p) > 20 && qRed(p) < 40; };
    const QRect shadow = ctlBoxOf(paintAlone(clip->control()), dark);
    ASSERT_TRUE(shadow.isValid());
    EXPECT_GT(shadow.right(), 60); // below and right of the object
    EXPECT_GT(shadow.bottom(), 60);
    clip->setOpacity(0.5);
    m->transp = 0.8f;
    EXPECT_FALSE(ctlBoxOf(paintAlone(clip->control()), dark).isValid());
}

TEST_F(Controls, AnEmptyFrameShowsItsOutlineOnlyOutsidePreview)
{
    auto *frame = probe<PaintedImage>(100, 100, 60, 40, ctlSolid(60, 40, Qt::transparent));
    const QImage img = paintAlone(frame->control());
    EXPECT_EQ(qAlpha(img.pixel(70, 40)), 0xFB);
    EXPECT_EQ(qRed(img.pixel(70, 40)), 0);
    EXPECT_EQ(qAlpha(img.pixel(70, 60)), 0); // nothing inside
    page->setCurrentShape(frame);
    EXPECT_EQ(qAlpha(paintAlone(frame->control()).pixel(70, 40)), 0);
    page->setCurrentShape(nullptr);
    frame->AddDtpEffect<TMaskEffect>();
    frame->setPicture(ctlSolid(60, 40, Qt::transparent));
    EXPECT_EQ(qAlpha(paintAlone(frame->control()).pixel(70, 40)), 0);
    frame->RemoveDtpEffect(effectClass<TMaskEffect>());
    frame->setPicture(ctlSolid(60, 40, Qt::transparent));
    EXPECT_EQ(qAlpha(paintAlone(frame->control()).pixel(70, 40)), 0xFB);
    // In preview an empty frame (no file name) draws nothing at all.
    frame->setPicture(ctlSolid(60, 40, Qt::red));
    doc->setPreviewMode(true);
    EXPECT_FALSE(ctlAnyPixel(paintAlone(frame->control())));
    frame->setFilename(QStringLiteral("a.jpg"));
    EXPECT_TRUE(ctlBoxOf(paintAlone(frame->control()), ctlIsRed).isValid());
    doc->setPreviewMode(false);
}

TEST_F(Controls, HandlesAndTheWarningSignShowUnderTheMouse)
{
    auto *clip = probe<PaintedClipArt>(100, 100, 100, 60, ctlSolid(100, 60, Qt::transparent));
    TBaseFMXDtp *c = clip->control();
    clip->warning = true;
    const QPoint rotate(40 + 50, 40), move(40, 40 + 30), corner(40 + 100, 40 + 60), sign(40 + 50, 40 + 60);
    // Only the warning sign while the mouse is elsewhere: a white circle.
    QImage img = paintAlone(c);
    EXPECT_EQ(img.pixel(sign), 0xFFFFFFFFu);
    EXPECT_EQ(qAlpha(img.pixel(rotate)), 0);
    c->DoMouseEnter();
    img = paintAlone(c);
    for (const QPoint pt : {rotate, move, corner})
        EXPECT_EQ(img.pixel(pt), 0xFFFFFFFFu) << pt.x() << "," << pt.y();
    // Hot handles change colour: green rotate, blue corner, yellow sign.
    c->MouseMove(Qt::NoButton, Qt::NoModifier, 50, 0);
    EXPECT_EQ(paintAlone(c).pixel(rotate), 0xFF00FF00u);
    c->MouseMove(Qt::NoButton, Qt::NoModifier, 100, 60);
    EXPECT_EQ(paintAlone(c).pixel(corner), 0xFF0000FFu);
    c->MouseMove(Qt::NoButton, Qt::NoModifier, 50, 62);
    EXPECT_EQ(paintAlone(c).pixel(sign), 0xFFFFFF00u);
    // A class-wide picture replaces the circle; not hot, it is drawn at 0.75.
    TBaseFMXDtp::setbmrotate(ctlSolid(8, 8, Qt::red));
    const QRgb p = paintAlone(c).pixel(rotate);
    EXPECT_EQ(qAlpha(p), 191);
    EXPECT_EQ(qRed(p), 191);
    EXPECT_EQ(qGreen(p), 0);
    // Leaving the object takes the handles away; the sign stays.
    c->DoMouseLeave();
    img = paintAlone(c);
    EXPECT_EQ(qAlpha(img.pixel(rotate)), 0);
    EXPECT_NE(qAlpha(img.pixel(sign)), 0);
}

TEST_F(Controls, TheSelectionOutlineCrawls)
{
    auto *clip = probe<PaintedClipArt>(100, 100, 60, 40, ctlSolid(60, 40, Qt::transparent));
    TBaseFMXDtp *c = clip->control();
    c->DoMouseEnter();
    page->setCurrentShape(clip);
    TBaseFMXDtp::setDashPhase(0);
    const QImage first = paintAlone(c);
    EXPECT_EQ(TBaseFMXDtp::dashPhase(), 1);
    const QImage second = paintAlone(c);
    EXPECT_EQ(TBaseFMXDtp::dashPhase(), 2);
    // The top edge's dashes moved by one pixel.
    int differing = 0;
    for (int x = 45; x < 95; ++x)
        differing += first.pixel(x, 40) != second.pixel(x, 40);
    EXPECT_GT(differing, 10);
}

TEST_F(Controls, ASpineWithTheSpineDisabledShowsOnlyItsOutline)
{
    TDtpPage *cover = newPage(426, 296, pe_all, true);
    TDtpShape *spine = cover->llom();
    TBaseFMXDtp *c = spine->control();
    doc->setDisable_lomo(true);
    const QImage img = paintAlone(c, {400, 400}, {10, 10});
    const QRect all = ctlBoxOf(img, [](QRgb p) { return qAlpha(p) != 0; }, {10, 10});
    EXPECT_TRUE(all.isValid());
    EXPECT_TRUE(ctlBoxOf(img, [](QRgb p) { return qAlpha(p) != 0 && qRed(p) != 0xAA; }, {10, 10}).isNull());
}

TEST_F(Controls, AnErrorWhilePaintingLeavesThatObjectUndrawnAndIsLogged)
{
    SessionEnvironment env;
    TSession *session = TSession::instance();
    auto *ok = probe<PaintedClipArt>(100, 100, 60, 40);
    auto *bad = probe<PaintedClipArt>(200, 100, 60, 40);
    bad->failing = true;
    ok->setOpacity(1); // an empty slot is shown translucent
    QImage img(800, 600, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        scene.render(&p, QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600));
        scene.render(&p, QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600)); // logged once
    }
    const QPointF okAt = ok->control()->mapToScene(QPointF(30, 20));
    const QPointF badAt = bad->control()->mapToScene(QPointF(30, 20));
    EXPECT_TRUE(ctlIsRed(img.pixel(okAt.toPoint())));
    EXPECT_FALSE(ctlIsRed(img.pixel(badAt.toPoint())));
    bool error = false;
    const QString log = session->GetLog(error);
    EXPECT_EQ(log.count(QStringLiteral("picture data lost")), 1) << log.toStdString();
    EXPECT_TRUE(error);
}

// Built when first asked for (the designer no longer builds it when it is
// made), then kept.
TEST_F(Controls, ThePredefinedShadowIsBuiltOnce)
{
    const QImage &bm = TBaseFMXDtp::shadowPredef();
    const int m = int(std::nearbyint(TBaseOmbraEffect::Predefdif() * 2 / 2.54 * 80));
    EXPECT_EQ(bm.size(), QSize(630 + m, 630 + m));
    EXPECT_EQ(TBaseFMXDtp::shadowPredefResolution(), 80.0f);
    EXPECT_GT(qAlpha(bm.pixel(315, 315)), 150);
    EXPECT_EQ(qAlpha(bm.pixel(0, 0)), 0);
    const qint64 key = bm.cacheKey();
    TBaseFMXDtp::CreaShadowPredef();
    EXPECT_EQ(TBaseFMXDtp::shadowPredef().cacheKey(), key);
}

} // namespace

namespace {

// A picture with some structure: a diagonal gradient with a disc.
QImage ctlPhoto(int w, int h)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&bm);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(40, 110, 200));
    g.setColorAt(1, QColor(240, 200, 60));
    p.fillRect(bm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(200, 40, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(w * 0.3, h * 0.25, w * 0.4, h * 0.5));
    return bm;
}

} // namespace

TEST_F(Controls, APageWithEveryKindRendersAsItsGolden)
{
    TBaseFMXDtp::setDashPhase(0);
    // The empty vector layers show nothing of their own here; the unused
    // right half hides itself.
    page->backgroundvector()->setVisible(false);
    page->backgroundvectorcolorsep()->setVisible(false);
    page->backgroundL()->setcolor_noevents_call(0xFFF4EEE0u);
    page->backgroundL()->Rerender();

    auto *photo = probe<PaintedImage>(30, 30, 180, 120);
    photo->setOrigin(fo_locallow);
    auto *shadow = static_cast<TBaseOmbraEffect *>(photo->AddDtpEffect<TOmbraEffect>()->xmldata());
    shadow->ofx = 0.3f;
    shadow->ofy = 0.3f;
    shadow->dif = 0.2f;
    shadow->transp = 0.3f;
    photo->control()->Repaint();
    photo->setPicture(ctlPhoto(180, 120));
    photo->setOpacity(1);

    auto *frame = probe<PaintedImage>(250, 30, 120, 120, ctlSolid(120, 120, Qt::transparent));
    frame->setOpacity(1);

    auto *clip = probe<PaintedClipArt>(400, 30, 120, 120, ctlPhoto(160, 90));
    clip->setOpacity(1);
    clip->warning = true;

    probe<PaintedRectangle>(30, 200, 140, 70, ctlSolid(140, 70, QColor(30, 140, 90)));
    // The QR code and the month drawn by their own objects.
    auto *qr = addShape<TDtpBarcode>(page, "TDtpBarcode", float(200 * kCtlMmPerPx), float(190 * kCtlMmPerPx),
                                     float(90 * kCtlMmPerPx), float(90 * kCtlMmPerPx));
    qr->setText(QStringLiteral("https://example.com/photobook"));
    auto *cal = addShape<TDtpCalendar>(page, "TDtpCalendar", float(320 * kCtlMmPerPx), float(190 * kCtlMmPerPx),
                                       float(150 * kCtlMmPerPx), float(100 * kCtlMmPerPx));
    cal->setAny(2021);
    cal->setMes(2);
    auto *memo = addShape<TDtpMemo>(page, "TDtpMemo", float(500 * kCtlMmPerPx), float(200 * kCtlMmPerPx),
                                    float(120 * kCtlMmPerPx), float(60 * kCtlMmPerPx));
    memo->setText(QStringLiteral("Hola"));

    // The clipart is selected and under the mouse: outline and handles.
    page->setCurrentShape(clip);
    clip->control()->DoMouseEnter();
    clip->control()->MouseMove(Qt::NoButton, Qt::NoModifier, 60, 0); // the rotate handle is hot

    const QRectF area = page->GetLayout()->sceneBoundingRect();
    QImage img(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        scene.render(&p, QRectF(QPointF(0, 0), area.size()), area);
    }
    img.save(testsupport::renderOutputPath("page_every_kind"), "PNG");
    EXPECT_EQ(testsupport::matchesGolden(img, "renders/page_every_kind.png", 3, 60), QString());
}
