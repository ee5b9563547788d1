/*
 * Shows one page object (pare) as a graphics item, with its shadow, handles and warning sign, and
 * turns mouse input into handle flags and callbacks. Paint lets planPaint work out everything
 * first and then draws, taking scaled copies from two stores where they give the same pixels. Hit
 * testing, pressing and hovering share handleSquare and handleOffered, whose geometry and
 * conditions must agree with what pintacontrols and pintawarning draw. paintExtent has to cover
 * whatever Paint draws. Handle pictures, hover callbacks, the dash phase and the outline timer are
 * shared by all controls.
 */
#include "ubasefmxdtp.h"

#include "keptpictures.h"
#include "pagesession.h"
#include "rounding.h"
#include "ubasememo.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "udtpshape.h"
#include "usession.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// The class-wide handle pictures; a picture never set is drawn as a circle
// (the transfer handle: not at all).
struct ControlBitmaps
{
    // An empty optional means "never set". A null image that was set counts as present, so its
    // handle is drawn as an empty picture and not as a circle.
    std::optional<QImage> rotate, warning, arrows, scale1, scale2, transfer;
};

ControlBitmaps &controlBitmaps()
{
    // Built at the first call, so setters can run during start-up in any order. Resetting assigns
    // over the object, which keeps references to it valid.
    static ControlBitmaps b;
    return b;
}

struct EnterLeave
{
    ControlHandleEvent enter, leave;
};

struct ControlCallbacks
{
    EnterLeave warning, move, scale, rotate, transfer, interior;
};

ControlCallbacks &controlCallbacks()
{
    static ControlCallbacks c;
    return c;
}

// Advanced by one at each drawing of a selection outline, whichever control draws it; the dash
// pattern repeats every 4 units.
int g_dashPhase = 0;

struct ShadowPredef
{
    QImage bm;
    float resolution = 0;
};

ShadowPredef &shadowPredefState()
{
    static ShadowPredef s;
    return s;
}

// The controls that drew a selection outline at their last paint: a timer
// repaints them so that the outline crawls.
QSet<TBaseFMXDtp *> &antsControls()
{
    // Holds plain pointers, so a control has to leave the set before it is destroyed; the
    // destructor does this through stopAnts.
    static QSet<TBaseFMXDtp *> s;
    return s;
}

QPointer<QTimer> &antsTimer()
{
    // The timer belongs to the application object and dies with it. The QPointer then turns null,
    // and startAnts makes a new timer instead of using a dead one.
    static QPointer<QTimer> t;
    return t;
}

// With one selected control, each tick moves the dashes by one unit, so the 3+1 pattern repeats
// after 4 x 150 = 600 ms.
constexpr int kAntsIntervalMs = 150;

void startAnts(TBaseFMXDtp *c)
{
    antsControls().insert(c);
    if (!QCoreApplication::instance())
        return;
    QPointer<QTimer> &t = antsTimer();
    if (!t) {
        t = new QTimer(QCoreApplication::instance());
        t->setInterval(kAntsIntervalMs);
        QObject::connect(t, &QTimer::timeout, [] {
            // Loops over a copy, so the loop stays valid if controls join or leave the set
            // meanwhile.
            const QSet<TBaseFMXDtp *> controls = antsControls();
            for (TBaseFMXDtp *c : controls)
                c->update();
        });
    }
    if (!t->isActive())
        t->start();
}

void stopAnts(TBaseFMXDtp *c)
{
    antsControls().remove(c);
    // The timer runs only while some control shows an outline; the last one to leave stops it, and
    // startAnts starts it again.
    if (antsControls().isEmpty() && antsTimer())
        antsTimer()->stop();
}

const QString kImageClass = QStringLiteral("TDtpImage");
const QString kBackgroundClass = QStringLiteral("TDtpBackGround");
const QString kRectangleClass = QStringLiteral("TDtpRectangle");

bool isBackgroundHalf(const TDtpShape *s)
{
    return dynamic_cast<const TDtpBackGround *>(s) != nullptr;
}

bool isSpineText(const TDtpShape *s)
{
    return dynamic_cast<const TBasellom *>(s->xmldata()) != nullptr;
}

const TOmbraEffect *shadowOf(const TDtpShape *s)
{
    return s->FindDtpEffect<TOmbraEffect>();
}

float dpiOf(const TDtpShape *s)
{
    // A shape without a document is measured at 60 dpi, the same default as PaintPlan::dpi.
    const TdtpDocument *doc = s->document();
    return doc ? doc->DocDpi() : 60.0f;
}

// Centimetres of a shadow to view pixels.
double cmToPx(double cm, double dpi)
{
    return cm / 2.54 * dpi;
}

// A circle standing in for a missing handle picture.
void drawHandleCircle(QPainter *canvas, const QRectF &square, QRgb fill, qreal lineWidth, qreal opacity)
{
    canvas->setOpacity(opacity);
    canvas->setPen(QPen(QColor::fromRgba(0xFF000000u), lineWidth, Qt::SolidLine));
    canvas->setBrush(QColor::fromRgba(fill));
    canvas->drawEllipse(square);
}

void drawHandleBitmap(QPainter *canvas, const QRectF &square, const QImage &bm, bool hot, float alfa,
                      bool fastdraw)
{
    // A handle under the pointer is fully opaque, the others use alfa. The item's own opacity
    // plays no part here, unlike for the circles.
    canvas->setOpacity(hot ? 1.0 : alfa);
    canvas->setRenderHint(QPainter::SmoothPixmapTransform, !fastdraw);
    canvas->drawImage(square, bm);
}

// What one paint draws, worked out before anything is drawn, so that an
// error leaves the object undrawn.
struct PaintPlan
{
    // Independent of draw: the outline of a spine text appears even when the text itself is
    // skipped.
    bool spineOutline = false;
    bool draw = false; // anything past the spine outline
    bool fast = false;
    QRectF D;
    bool background = false;
    bool backgroundWhite = false;
    bool drawObject = false;
    // Stays null when the object has no shadow, which is how Paint decides whether to draw one.
    QImage shadow;
    QRectF shadowRect;
    qreal shadowOpacity = 0;
    bool decorations = false; // outline, handles and warning sign
    bool emptyOutline = false;
    bool handles = false;
    bool ants = false;
    TAllowMovement allow;
    float dpi = 60;
    float docWidth = 0;
    float docHeight = 0;
    QString className;
    TFileOrigin origin = fo_none;
    bool editable = false;
    bool receptores = false;
    bool hasWarning = false;
};

} // namespace

TBaseFMXDtp::TBaseFMXDtp()
{
    setAcceptHoverEvents(true);
    // Needed for setFocus in mousePressEvent to take effect, and so for key releases to reach
    // keyReleaseEvent.
    setFlag(ItemIsFocusable);
}

TBaseFMXDtp::~TBaseFMXDtp()
{
    // Both stores know this control by its bare address. An entry left behind would be used by the
    // timer after the control is gone, or be found by a new control at the same address.
    stopAnts(this);
    dropThumbScaledCopy(this);
}

void TBaseFMXDtp::SetBounds(qreal x, qreal y, qreal w, qreal h)
{
    // Qt must be told before the geometry changes, or the scene index keeps the old rectangle and
    // leaves traces on screen.
    if (QSizeF(w, h) != m_size) {
        prepareGeometryChange();
        m_size = QSizeF(w, h);
    }
    setPos(x, y);
    // Rotation turns about the middle of the box, so the origin has to follow each change of size.
    setTransformOriginPoint(w / 2, h / 2);
    refreshExtent();
}

void TBaseFMXDtp::SetHitTest(bool on)
{
    m_hitTest = on;
    setAcceptedMouseButtons(on ? Qt::AllButtons : Qt::NoButton);
    setAcceptHoverEvents(on);
}

void TBaseFMXDtp::BringToFront()
{
    QGraphicsItem *parent = parentItem();
    if (!parent)
        return;
    // Every sibling that is drawn after this control goes before it, in its
    // order; the control then is last.
    const QList<QGraphicsItem *> siblings = parent->childItems();
    // Example: for the siblings A, this, B, C, first B and then C is put directly before this,
    // giving A, B, C, this. The list is a copy, so restacking does not disturb the loop.
    const qsizetype at = siblings.indexOf(this);
    for (qsizetype i = at + 1; i < siblings.size(); ++i)
        siblings[i]->stackBefore(this);
}

void TBaseFMXDtp::SendToBack()
{
    QGraphicsItem *parent = parentItem();
    if (!parent)
        return;
    const QList<QGraphicsItem *> siblings = parent->childItems();
    if (!siblings.isEmpty() && siblings.first() != this)
        stackBefore(siblings.first());
}

// ------------------------------------------------------------------ extent

void TBaseFMXDtp::Repaint()
{
    // A shadow can be added or changed without any change of size, so the extent is worked out
    // again before the repaint is requested.
    refreshExtent();
    update();
}

QRectF TBaseFMXDtp::boundingRect() const
{
    // Returns the stored value and not a fresh paintExtent, because the result may change only
    // after prepareGeometryChange, which refreshExtent calls.
    return m_extent;
}

QRectF TBaseFMXDtp::paintExtent() const
{
    const qreal w = Width(), h = Height();
    const QRectF R(0, 0, w, h);
    // The warning sign reaches half its side below the box; the handles less.
    const qreal margin = 1.5 * HandleSize / 2;
    QRectF e = R.adjusted(-margin, -margin, margin, margin);
    if (!pare)
        return e;
    // Covers the overhang that planPaint gives these families. A memo 200 wide reaches from -30 to
    // 230; the overhang is added on both axes here, so either rotation fits. The extra pixel on
    // each side absorbs rounding.
    switch (pare->family()) {
    case ShapeFamily::memo:
        e |= QRectF(-0.15 * w, -0.15 * h, 1.3 * w, 1.3 * h).adjusted(-1, -1, 1, 1);
        break;
    case ShapeFamily::calendar:
        e |= QRectF(0, 0, 1.1 * w, h).adjusted(-1, -1, 1, 1);
        break;
    default:
        break;
    }
    // Uses the same three quarters of the softness as planPaint's shadowRect; a change there needs
    // the same change here, or the shadow is cut off.
    if (const TOmbraEffect *sh = shadowOf(pare)) {
        const double d = dpiOf(pare);
        const double spread = 0.75 * cmToPx(sh->dif(), d);
        const QRectF s(cmToPx(sh->ofx(), d) - spread, cmToPx(sh->ofy(), d) - spread, w + 2 * spread, h + 2 * spread);
        e |= s.adjusted(-1, -1, 1, 1);
    }
    return e;
}

void TBaseFMXDtp::refreshExtent()
{
    // Comparing first spares the scene an index update when nothing moved, as refreshExtent runs
    // at each SetBounds and Repaint.
    const QRectF e = paintExtent();
    if (e != m_extent) {
        prepareGeometryChange();
        m_extent = e;
    }
}

QRectF TBaseFMXDtp::EnlargedRect(const QRectF &r) const
{
    // Background halves get no margin.
    if (!pare || isBackgroundHalf(pare))
        return r;
    const qreal half = HandleSize / 2;
    QRectF e = r.adjusted(-half, -half, half, half);
    const double d = dpiOf(pare);
    const TOmbraEffect *sh = shadowOf(pare);
    if (sh && !IsShapeMouseDown(1000)) {
        e.setWidth(e.width() + sh->ofx() + sh->dif() * 2 / 2.54 * d);
        e.setHeight(e.height() + sh->ofy() + sh->dif() * 2 / 2.54 * d);
    } else {
        // One millimetre in pixels, added on the right and at the bottom: about 2.4 at 60 dpi.
        // This branch also serves a shape with a shadow while IsShapeMouseDown holds.
        e.setWidth(e.width() + d / 25.4);
        e.setHeight(e.height() + d / 25.4);
    }
    return e;
}

// ------------------------------------------------------------------ hit testing

QRectF TBaseFMXDtp::handleSquare(Handle h) const
{
    // Local coordinates. The squares are centred on the corners and on the middle of the edges, so
    // half of each lies outside the box.
    const qreal W = Width(), H = Height(), s = HandleSize;
    QPointF c;
    qreal side = s;
    switch (h) {
    case Handle::move:
        c = QPointF(0, H / 2);
        break;
    case Handle::transfer:
        c = QPointF(W, H / 2);
        break;
    case Handle::rotate:
        c = QPointF(W / 2, 0);
        break;
    case Handle::warning:
        // The warning sign is half as large again as a handle. On a background it is moved up to
        // lie wholly inside: with a HandleSize of 20 it spans H - 30 to H, elsewhere H - 15 to H +
        // 15.
        side = 1.5 * s;
        c = QPointF(W / 2, pare && isBackgroundHalf(pare) ? H - side / 2 : H);
        break;
    case Handle::leftTop:
        c = QPointF(0, 0);
        break;
    case Handle::rightTop:
        c = QPointF(W, 0);
        break;
    case Handle::rightBottom:
        c = QPointF(W, H);
        break;
    case Handle::leftBottom:
        c = QPointF(0, H);
        break;
    }
    return QRectF(c.x() - side / 2, c.y() - side / 2, side, side);
}

// Bounds count as inside.
static bool squareHolds(const QRectF &r, const QPointF &p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

bool TBaseFMXDtp::transferOffered() const
{
    if (!pare)
        return false;
    if (!pare->xmldata()->GetTrueEditable(QString()) || !(pare->AllowMovement() & am_transfer))
        return false;
    // An image offers the transfer handle only when it has a picture and its page finds receiving
    // slots for it. pintacontrols repeats this condition for drawing, so the two must be changed
    // together.
    if (pare->ClassName() == kImageClass) {
        const auto *ima = static_cast<const TDtpImage *>(pare);
        return ima->origin() != fo_none && ima->page() && ima->page()->HihaCasellesReceptores(ima);
    }
    return true;
}

bool TBaseFMXDtp::handleOffered(Handle h) const
{
    if (!pare)
        return false;
    const TAllowMovement allow = pare->AllowMovement();
    switch (h) {
    case Handle::transfer:
        return transferOffered();
    case Handle::move:
        return allow & am_move;
    case Handle::rotate:
        return allow & am_rotate;
    case Handle::warning:
        // The warning sign depends on the object's state alone, not on the movements it allows.
        return pare->HasWarning();
    default:
        // The four corners stand or fall together with am_resize.
        return allow & am_resize;
    }
}

bool TBaseFMXDtp::pointInObjectOrHandles(qreal X, qreal Y, bool handlesOnly) const
{
    if (!pare)
        return false;
    const TDtpPage *page = pare->page();
    if (page) {
        // The handles of the selected shape come before any other shape under them, so they can be
        // grabbed where shapes overlap. The call asks that shape's own control, where current
        // equals pare, so it goes no deeper.
        TDtpShape *current = page->CurrentShape();
        if (current && current != pare && current->xmldata()->editable && current->ClassName() != kBackgroundClass &&
            current->HasControl() && current->control()->PointInHandles(X, Y))
            return false;
    }
    const TBaseshape *m = pare->xmldata();
    if (!m->visible || !m->clickable)
        return false;
    // While the document has the spine disabled, a spine text cannot be hit, in step with
    // planPaint, which then draws only its outline.
    if (isSpineText(pare)) {
        const TdtpDocument *doc = pare->document();
        if (doc && doc->disable_lomo())
            return false;
    }
    // X and Y are scene coordinates. Mapping them back lets a rotated control be tested against
    // upright rectangles.
    const QPointF p = mapFromScene(QPointF(X, Y));
    if (!handlesOnly && squareHolds(QRectF(0, 0, Width(), Height()), p))
        return true;
    // A handle that is not offered does not count, so the area it would take outside the box stays
    // free for the objects behind.
    for (Handle h : {Handle::transfer, Handle::move, Handle::warning, Handle::rotate, Handle::leftTop,
                     Handle::rightTop, Handle::rightBottom, Handle::leftBottom})
        if (handleOffered(h) && squareHolds(handleSquare(h), p))
            return true;
    return false;
}

bool TBaseFMXDtp::PointInObject(qreal X, qreal Y) const
{
    return pointInObjectOrHandles(X, Y, false);
}

bool TBaseFMXDtp::PointInHandles(qreal X, qreal Y) const
{
    return pointInObjectOrHandles(X, Y, true);
}

bool TBaseFMXDtp::contains(const QPointF &point) const
{
    // Qt passes a local point while PointInObject expects scene coordinates, hence the detour. It
    // makes handles outside the box count as part of the control.
    const QPointF a = mapToScene(point);
    return PointInObject(a.x(), a.y());
}

QGraphicsItem *TBaseFMXDtp::FindDropTarget() const
{
    QGraphicsScene *sc = scene();
    if (!sc)
        return nullptr;
    // The first view whose viewport holds the cursor decides; when nothing there accepts drops the
    // answer is null and no further view is tried.
    for (QGraphicsView *view : sc->views()) {
        const QPoint local = view->viewport()->mapFromGlobal(QCursor::pos());
        if (!view->viewport()->rect().contains(local))
            continue;
        const QPointF at = view->mapToScene(local);
        // Descending order puts the topmost item first, so an item that accepts drops hides those
        // below it.
        for (QGraphicsItem *item : sc->items(at, Qt::IntersectsItemShape, Qt::DescendingOrder, view->transform()))
            if (item->acceptDrops())
                return item;
        return nullptr;
    }
    return nullptr;
}

// ------------------------------------------------------------------ mouse

void TBaseFMXDtp::MouseDown(Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, qreal X,
                            qreal Y)
{
    FDownPos = QPointF(X, Y);
    if (Button == Qt::LeftButton) {
        // Cleared for a left press only; another button leaves the flags of a running drag alone.
        Transfer = Move = Rotate = Warning = LeftTop = RightTop = RightBottom = LeftBottom = Crop = false;
        const QPointF p(X, Y);
        const std::pair<Handle, bool *> order[] = {
            {Handle::transfer, &Transfer},       {Handle::move, &Move},         {Handle::rotate, &Rotate},
            {Handle::warning, &Warning},         {Handle::leftTop, &LeftTop},   {Handle::rightTop, &RightTop},
            {Handle::rightBottom, &RightBottom}, {Handle::leftBottom, &LeftBottom}};
        bool hit = false;
        // The first match in this order wins, so at most one handle flag is set. On an object
        // narrower than a handle the transfer and move squares overlap, and transfer is taken. A
        // handle that is not offered lets the press fall through to the next one.
        for (const auto &[h, state] : order) {
            if (handleOffered(h) && squareHolds(handleSquare(h), p)) {
                *state = true;
                hit = true;
                break;
            }
        }
        // A press that hits no handle starts a crop if the object allows it; without pare the flag
        // stays false.
        if (!hit)
            Crop = pare && (pare->AllowMovement() & am_crop);
    }
    // Called after the flags are set, so a handler can already see which handle was hit.
    if (OnMouseDown)
        OnMouseDown(this, Button, Buttons, Shift, static_cast<float>(X), static_cast<float>(Y));
}

void TBaseFMXDtp::MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, qreal X, qreal Y)
{
    // Hot flags and hover callbacks are frozen while a button or a modifier key is down, so a drag
    // does not light up handles it passes over.
    if (Buttons == Qt::NoButton && Shift == Qt::NoModifier) {
        // hot, handles and before share one index, and the code below uses it by number: 0 move, 1
        // transfer, 2 rotate, 3 warning, 4 to 7 the corners. Reorder all of them or none.
        bool *const hot[] = {&FMoveHot,    &FTransferHot,    &FRotateHot,     &FWarningHot,
                             &FLeftTopHot, &FRightTopHot,    &FRightBottomHot, &FLeftBottomHot};
        const Handle handles[] = {Handle::move,    Handle::transfer, Handle::rotate,      Handle::warning,
                                  Handle::leftTop, Handle::rightTop, Handle::rightBottom, Handle::leftBottom};
        bool before[8];
        for (int i = 0; i < 8; ++i)
            before[i] = *hot[i];
        FMovePos = QPointF(X, Y);
        const QPointF p(X, Y);
        for (int i = 0; i < 8; ++i) {
            const bool inside = squareHolds(handleSquare(handles[i]), p);
            // Whether the handle is offered is asked on the way in. Once hot, it stays hot until
            // the pointer leaves its square.
            if (inside && !*hot[i])
                *hot[i] = handleOffered(handles[i]);
            else if (!inside && *hot[i])
                *hot[i] = false;
        }
        // The four corners count as one zone: going straight from one corner to another raises no
        // scale callback.
        const bool cornerBefore = before[4] || before[5] || before[6] || before[7];
        const bool cornerNow = FLeftTopHot || FRightTopHot || FRightBottomHot || FLeftBottomHot;
        const ControlCallbacks &cb = controlCallbacks();
        // At most one callback: the first change that applies.
        const ControlHandleEvent *raise = nullptr;
        // The order decides when one step brings two changes. Going from the move handle straight
        // onto the rotate handle calls move.leave and not rotate.enter.
        if (!before[0] && FMoveHot)
            raise = &cb.move.enter;
        else if (before[0] && !FMoveHot)
            raise = &cb.move.leave;
        else if (!cornerBefore && cornerNow)
            raise = &cb.scale.enter;
        else if (cornerBefore && !cornerNow)
            raise = &cb.scale.leave;
        else if (!before[1] && FTransferHot)
            raise = &cb.transfer.enter;
        else if (before[1] && !FTransferHot)
            raise = &cb.transfer.leave;
        else if (!before[2] && FRotateHot)
            raise = &cb.rotate.enter;
        else if (!before[3] && FWarningHot)
            raise = &cb.warning.enter;
        else if (before[2] && !FRotateHot)
            raise = &cb.rotate.leave;
        else if (before[3] && !FWarningHot)
            raise = &cb.warning.leave;
        // A callback that was never set is an empty function, and calling it would throw.
        if (raise && *raise)
            (*raise)(this);
        // Hot handles look different, so a repaint is needed exactly when some flag has changed.
        bool changed = false;
        for (int i = 0; i < 8; ++i)
            changed = changed || before[i] != *hot[i];
        if (changed)
            update();
    }
    // Reached during drags as well; the handler reads the held buttons from Buttons, since a move
    // has no button of its own.
    if (OnMouseMove)
        OnMouseMove(this, Qt::NoButton, Buttons, Shift, static_cast<float>(X), static_cast<float>(Y));
}

void TBaseFMXDtp::MouseUp(Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, qreal X,
                          qreal Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Buttons, Shift, static_cast<float>(X), static_cast<float>(Y));
    // The extent is tested, not the box, so releasing over a handle or within the margin also
    // counts as a click. OnClick comes after OnMouseUp.
    if (OnClick && boundingRect().contains(QPointF(X, Y)))
        OnClick(this);
    // Cleared after the callbacks, so they can still see which handle was held. Transfer keeps its
    // value until the next left press.
    Move = LeftTop = RightTop = LeftBottom = RightBottom = Rotate = Warning = Crop = false;
}

void TBaseFMXDtp::DoMouseEnter()
{
    // DoMouseLeave does not reset the hot flags, so one may still be set from the last visit.
    // Clearing them here lets the next MouseMove report the entry anew.
    FTransferHot = FMoveHot = FRotateHot = FWarningHot = false;
    FLeftTopHot = FLeftBottomHot = FRightTopHot = FRightBottomHot = false;
    if (OnMouseEnter)
        OnMouseEnter(this);
    if (const ControlHandleEvent &e = controlCallbacks().interior.enter)
        e(this);
}

void TBaseFMXDtp::DoMouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
    if (const ControlHandleEvent &e = controlCallbacks().interior.leave)
        e(this);
}

void TBaseFMXDtp::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Focus brings the key releases here, and accepting the press makes this item the mouse
    // grabber, so the moves and the release of a drag come here even outside the control.
    setFocus();
    event->accept();
    MouseDown(event->button(), event->buttons(), event->modifiers(), event->pos().x(), event->pos().y());
}

void TBaseFMXDtp::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    MouseMove(event->buttons(), event->modifiers(), event->pos().x(), event->pos().y());
}

void TBaseFMXDtp::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    MouseUp(event->button(), event->buttons(), event->modifiers(), event->pos().x(), event->pos().y());
}

void TBaseFMXDtp::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    // Qt sends this event in place of the second press, so MouseDown does not run for it, whereas
    // the release that follows still reaches MouseUp.
    if (OnDblClick)
        OnDblClick(this);
}

void TBaseFMXDtp::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    DoMouseEnter();
}

void TBaseFMXDtp::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    // A hover has no buttons down. Passing NoButton leads MouseMove into its hot-flag branch,
    // provided no modifier key is held.
    MouseMove(Qt::NoButton, event->modifiers(), event->pos().x(), event->pos().y());
}

void TBaseFMXDtp::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    DoMouseLeave();
}

void TBaseFMXDtp::keyReleaseEvent(QKeyEvent *event)
{
    quint16 key = static_cast<quint16>(event->key());
    // Keys that produce no text, such as the arrows, pass a null character.
    QChar ch = event->text().isEmpty() ? QChar() : event->text().at(0);
    if (OnKeyUp)
        OnKeyUp(this, key, ch, event->modifiers());
}

// ------------------------------------------------------------------ class-wide state

static void storeBitmap(std::optional<QImage> &slot, const QImage &bm)
{
    // Converted once here to the format that Qt's raster painter blends fastest, so that no paint
    // has to convert the picture again.
    slot = bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TBaseFMXDtp::setbmrotate(const QImage &bm)
{
    storeBitmap(controlBitmaps().rotate, bm);
}

void TBaseFMXDtp::setbmwarning(const QImage &bm)
{
    storeBitmap(controlBitmaps().warning, bm);
}

void TBaseFMXDtp::setbmarrows(const QImage &bm)
{
    storeBitmap(controlBitmaps().arrows, bm);
}

void TBaseFMXDtp::setbmscale1(const QImage &bm)
{
    storeBitmap(controlBitmaps().scale1, bm);
}

void TBaseFMXDtp::setbmscale2(const QImage &bm)
{
    storeBitmap(controlBitmaps().scale2, bm);
}

void TBaseFMXDtp::setbmtransfer(const QImage &bm)
{
    storeBitmap(controlBitmaps().transfer, bm);
}

void TBaseFMXDtp::OnWarningMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave)
{
    // Replaces both callbacks together; an empty function switches that side off.
    controlCallbacks().warning = {std::move(enter), std::move(leave)};
}

void TBaseFMXDtp::OnMoveMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave)
{
    controlCallbacks().move = {std::move(enter), std::move(leave)};
}

void TBaseFMXDtp::OnScaleMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave)
{
    controlCallbacks().scale = {std::move(enter), std::move(leave)};
}

void TBaseFMXDtp::OnRotateMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave)
{
    controlCallbacks().rotate = {std::move(enter), std::move(leave)};
}

void TBaseFMXDtp::OnTransferMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave)
{
    controlCallbacks().transfer = {std::move(enter), std::move(leave)};
}

void TBaseFMXDtp::OnInteriorMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave)
{
    controlCallbacks().interior = {std::move(enter), std::move(leave)};
}

void TBaseFMXDtp::resetClassState()
{
    // Resets the handle pictures, the callbacks and the dash phase. The predefined shadow, the
    // kept copies and the set of outlined controls stay.
    controlBitmaps() = ControlBitmaps();
    controlCallbacks() = ControlCallbacks();
    g_dashPhase = 0;
}

int TBaseFMXDtp::dashPhase()
{
    return g_dashPhase;
}

void TBaseFMXDtp::setDashPhase(int v)
{
    g_dashPhase = v;
}

void TBaseFMXDtp::CreaShadowPredef()
{
    // Built at the first request and then kept for the life of the program.
    ShadowPredef &s = shadowPredefState();
    if (!s.bm.isNull())
        return;
    const float r = 80;
    const double p = TBaseOmbraEffect::Predefdif();
    // 80 x 7.874 = 629.9, so n is 630 pixels. The margin m is added to both sides of the bitmap to
    // give the blur room.
    const int n = roundHalfEvenInt(r * 7.874015748031496); // 200 mm at 80 dpi
    const int m = roundHalfEvenInt(p * 2 / 2.54 * r);
    QImage bm(n + m, n + m, QImage::Format_ARGB32_Premultiplied);
    bm.fill(Qt::transparent);
    {
        QPainter painter(&bm);
        const double o = p / 2.54 * r;
        painter.fillRect(QRectF(QPointF(o, o), QPointF(n, n)), QColor::fromRgba(0xFB000000u));
    }
    TOmbraEffect::ProcessEffect(static_cast<float>(p / 2.54 * r), bm);
    // Stored only once it is finished: if the blur throws, the state stays null and the next
    // request tries again.
    s.bm = std::move(bm);
    s.resolution = r;
}

const QImage &TBaseFMXDtp::shadowPredef()
{
    CreaShadowPredef();
    return shadowPredefState().bm;
}

float TBaseFMXDtp::shadowPredefResolution()
{
    CreaShadowPredef();
    return shadowPredefState().resolution;
}

// ------------------------------------------------------------------ painting

void TBaseFMXDtp::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    Paint(painter);
}

// The blurred silhouette of an object's picture bm for a shadow of softness
// dif (centimetres) at d dots per inch. It depends on nothing else (the
// picture is placed at whole pixels, so smoothing changes nothing), and it
// is blurred again only when the picture or those values change: the
// paints of an unchanged object, its page's thumbnails and its page shown
// again take the kept one.
static QImage shadowPicture(const QImage &bm, float dif, double d)
{
    // The key holds the picture, the softness and the resolution. Whatever else comes to influence
    // the result must be added to it, or a stale shadow is returned.
    const QByteArray key = PictureKey("shadow").addPicture(bm).add(double(dif)).add(d).bytes();
    if (const KeptPicture *kept = KeptPictures::instance().find(key))
        return kept->picture;
    // m is the blur margin of both sides together, k that of one side. A softness of 0.254 cm at
    // 100 dpi gives m = 20 and k = 10, so a picture 200 wide gets a shadow bitmap 220 wide.
    const int m = roundHalfEvenInt(dif * 2 / 2.54 * d);
    const int k = roundHalfEvenInt(dif / 2.54 * d);
    QImage shadow(bm.width() + m, bm.height() + m, QImage::Format_ARGB32_Premultiplied);
    // Qt returns a null image when it cannot allocate one. Paint catches this exception and leaves
    // the object undrawn.
    if (shadow.isNull())
        throw Exception(QStringLiteral("shadow bitmap: not enough memory"));
    shadow.fill(Qt::transparent);
    {
        QPainter sp(&shadow);
        sp.drawImage(QPointF(k, k), bm);
    }
    TOmbraEffect::ProcessEffect(static_cast<float>(dif / 2.54 * d), shadow);
    KeptPictures::instance().keep(key, {shadow, {}});
    return shadow;
}

// Works out one paint of c's object; may throw, drawing nothing.
static PaintPlan planPaint(const TBaseFMXDtp *c, const TDtpShape *ima)
{
    PaintPlan plan;
    const TDtpPage *page = ima->page();
    const TdtpDocument *doc = ima->document();
    const double d = dpiOf(ima);
    const QImage &bm = ima->PaintBoxBm();
    const QRectF R(0, 0, c->Width(), c->Height());
    const bool preview = doc && doc->previewMode();
    const bool thumb = page && page->OnGetThumbState();
    const auto *image = dynamic_cast<const TDtpImage *>(ima);
    const QString cls = ima->ClassName();

    // Objects or bitmaps without a size are left out here, which also keeps zero out of the
    // divisions further down.
    bool skip = ima->DocWidth() <= 0 || ima->DocHeight() <= 0 || bm.width() < 1 || bm.height() < 1 ||
                !ima->xmldata()->visible;
    const TSession *session = sessionIfAny();
    // Speed goes before looks while the mouse is held, in thumbnails and while the user types. An
    // image that shows something other than its local working copy is not smoothed either.
    plan.fast = IsShapeMouseDown(1000) || thumb || (session && session->isusertyping()) ||
                (image && image->origin() != fo_none && image->origin() != fo_locallow);
    if (isSpineText(ima)) {
        // Set before skip is looked at, so the early return below still carries the outline.
        plan.spineOutline = true;
        if (doc && doc->disable_lomo())
            skip = true;
    }
    const auto *memo = dynamic_cast<const TbaseMemo *>(ima->xmldata());
    if (preview) {
        // In the preview, a text marked not to print unless modified is left out while it still
        // equals its original text.
        if (memo && ima->NoModifNoPrint() && memo->ftext == memo->forigtext)
            skip = true;
        // The same rule for pictures: an unmodified template picture with that mark is left out of
        // the preview, and so is an image without a file name. Backgrounds are handled further
        // down.
        if (image && !isBackgroundHalf(ima) &&
            ((ima->NoModifNoPrint() && image->IsDefIma() && image->imainfo()->origin == ro_template) ||
             image->filename().isEmpty()))
            skip = true;
    }
    if (skip)
        return plan;
    // Document sizes are in millimetres: 254 mm at 60 dpi gives 600 pixels. An object that rounds
    // to less than one pixel is not drawn.
    const int pw = roundHalfEvenInt(ima->DocWidth() / 25.4 * d);
    const int ph = roundHalfEvenInt(ima->DocHeight() / 25.4 * d);
    if (pw < 1 || ph < 1)
        return plan;
    plan.draw = true;

    if (isBackgroundHalf(ima)) {
        plan.background = true;
        plan.D = QRectF(0, 0, pw, ph);
        // image is used without a check, which relies on TDtpBackGround being a TDtpImage. Where
        // another picture would be left out of the preview, a background is painted white, so the
        // page keeps its area.
        plan.backgroundWhite = preview && !image->filename().isEmpty() && ima->NoModifNoPrint() &&
                               image->IsDefIma() && image->imainfo()->origin == ro_template;
    } else {
        const qreal w = R.width(), h = R.height();
        // Fitting keeps the bitmap's proportions when they differ from the object's. Rectangles,
        // images without a picture and autocropped images fill the whole area instead.
        const bool fitted = cls != kRectangleClass &&
                            !(cls == kImageClass && (image->origin() == fo_none || image->autocrop())) &&
                            double(ima->DocWidth()) / double(ima->DocHeight()) != double(bm.width()) / bm.height();
        // The bitmap of a calendar is drawn a tenth of the box wider than the object; paintExtent
        // allows for the same strip on the right.
        if (ima->family() == ShapeFamily::calendar) {
            plan.D = QRectF(0, 0, pw + 0.1 * w, ph);
        } else if (memo) {
            // The overhang of 15 percent on each side follows the text direction: left and right
            // normally, top and bottom at 90 or 270 degrees. A memo 200 wide is drawn from -30 to
            // 230.
            if (memo->FRotation == 90 || memo->FRotation == 270)
                plan.D = QRectF(0, -0.15 * h, pw, ph + 0.3 * h);
            else
                plan.D = QRectF(-0.15 * w, 0, pw + 0.3 * w, ph);
        } else if (fitted) {
            const double bw = bm.width(), bh = bm.height();
            // Tries the full width first and falls back to the full height. A square bitmap of 100
            // in a box of 200 x 100 gets fh = 200, which is too high, so it becomes 100 x 100,
            // centred at x = 50.
            double fw = w, fh = bh * w / bw;
            if (fh > h) {
                fh = h;
                fw = bw * h / bh;
            }
            plan.D = QRectF(R.left() + (w - fw) / 2, R.top() + (h - fh) / 2, fw, fh);
        } else {
            plan.D = QRectF(0, 0, pw, ph);
        }
        // A picture with nothing on it (a layer without a picture) draws
        // nothing, and neither does its shadow.
        plan.drawObject = bm.width() > 1 && bm.height() > 1 && !KeptPictures::instance().blank(bm);
        const TOmbraEffect *sh = plan.drawObject ? shadowOf(ima) : nullptr;
        if (sh) {
            plan.shadow = shadowPicture(bm, sh->dif(), d);
            // The shadow bitmap has the full softness as margin, but its target has three quarters
            // of it, so it is drawn slightly compressed. With a softness of 10 pixels, a bitmap
            // 220 wide goes into 200 + 2 x 7.5 = 215.
            const double spread = 0.75 * sh->dif() / 2.54 * d;
            plan.shadowRect = QRectF(plan.D.left() + sh->ofx() / 2.54 * d - spread,
                                     plan.D.top() + sh->ofy() / 2.54 * d - spread, plan.D.width() + 2 * spread,
                                     plan.D.height() + 2 * spread);
            // Stops at zero: an item opacity of 0.8 with a shadow transparency of 0.9 would
            // otherwise give a negative value.
            plan.shadowOpacity = std::max(0.0, c->effectiveOpacity() - sh->transp());
        }
    }

    // Thumbnails and previews show the bare object, so the editing state below is not asked for.
    if (thumb || preview)
        return plan;
    plan.decorations = true;
    const bool current = page && page->CurrentShape() == ima;
    // Marks an image slot that would otherwise be invisible: no picture, no mask and no frame. The
    // selected shape does without it, because it gets the moving outline.
    plan.emptyOutline = cls == kImageClass && !current && image->origin() == fo_none &&
                        !ima->FindDtpEffect<TMaskEffect>() && !ima->FindDtpEffect<TFrameEffect>();
    plan.handles = ima->MouseOverMe();
    plan.ants = current;
    plan.allow = ima->AllowMovement();
    plan.dpi = static_cast<float>(d);
    plan.docWidth = ima->DocWidth();
    plan.docHeight = ima->DocHeight();
    plan.className = cls;
    plan.origin = cls == kImageClass ? image->origin() : fo_none;
    // Both answers matter only to pintacontrols, which runs when handles are shown, so the page is
    // not searched for slots at other times.
    if (plan.handles) {
        plan.editable = ima->xmldata()->GetTrueEditable(QString());
        plan.receptores = image && page && page->HihaCasellesReceptores(image);
    }
    // Asked regardless of the mouse, as the warning sign also appears when the handles are hidden.
    plan.hasWarning = ima->HasWarning();
    return plan;
}

// A page thumbnail draws every layer at a fraction of its size, and drawing
// a page-sized bitmap through a scaling painter costs a sampled blend per
// pixel each time. The nearest-pixel copy at the device size is kept per
// bitmap and scale, so an unchanged layer is drawn as a plain 1:1 blit; the
// copy samples the source exactly as the scaling painter would.
struct ThumbScaledCopy
{
    // Holds the bitmap's cacheKey, which Qt changes when the pixels are modified, so an edited
    // layer no longer matches its copy.
    qint64 key = 0;
    QRectF src;
    QRectF target;
    QImage copy;
    // A copy that is one opaque colour over a rectangle and transparent
    // elsewhere (a plain page background) is kept as that rectangle in the
    // copy's pixels and colour only, and filled: a page-sized blend less per
    // thumbnail, and no page-sized copy per page in the store.
    bool solid = false;
    QSize solidSize;
    QRect solidRect;
    QRgb solidColour = 0;
};

static QHash<const void *, ThumbScaledCopy> &thumbScaledCopies()
{
    // One entry per owner, found by address. An owner must call dropThumbScaledCopy before it
    // dies.
    static QHash<const void *, ThumbScaledCopy> copies;
    return copies;
}

static qsizetype &thumbScaledBytes()
{
    // Sum of the bytes of the stored copies. Solid entries hold a null image and count as zero, so
    // adding and subtracting stay in balance.
    static qsizetype bytes = 0;
    return bytes;
}

void dropThumbScaledCopy(const void *owner)
{
    auto &copies = thumbScaledCopies();
    const auto it = copies.constFind(owner);
    if (it == copies.cend())
        return;
    // Subtracted before the erase, after which the iterator is no longer valid.
    thumbScaledBytes() -= it->copy.sizeInBytes();
    copies.erase(it);
}

// Thumbnails of many edited pages would otherwise keep a copy of every
// picture on them; past this the older copies are let go.
static constexpr qsizetype kThumbScaledBytesMax = 32 * 1024 * 1024;

// Whether filling a rectangle of whole device pixels on canvas gives the
// same pixels as blending an opaque picture over it: the painter's opacity
// is whole and its clip, if any, a rectangle (a rectangle clip under a
// scale covers whole pixels, as the fill and the blend both see them).
static bool fillActsAsOpaqueBlit(QPainter *canvas, const QTransform &t)
{
    if (canvas->opacity() != 1.0)
        return false;
    if (!canvas->hasClipping())
        return true;
    const QPainterPath clip = canvas->clipPath();
    // A rectangle as a path has five elements: the start point and four lines, the last of which
    // returns to the start.
    if (clip.elementCount() != 5)
        return false;
    // Each corner must lie on the left or right and on the top or bottom edge of the bounds, which
    // a slanted shape with five elements fails.
    const QRectF r = t.mapRect(clip.boundingRect());
    for (int i = 0; i < 5; ++i) {
        const QPointF p = t.map(QPointF(clip.elementAt(i)));
        // qFuzzyCompare does not work when a value is zero, so 1 is added to both sides.
        const bool onX = qFuzzyCompare(1 + p.x(), 1 + r.left()) || qFuzzyCompare(1 + p.x(), 1 + r.right());
        const bool onY = qFuzzyCompare(1 + p.y(), 1 + r.top()) || qFuzzyCompare(1 + p.y(), 1 + r.bottom());
        if (!onX || !onY)
            return false;
    }
    return true;
}

bool drawThumbScaled(QPainter *canvas, const void *owner, const QRectF &D, const QImage &bm, const QRectF &src)
{
    const QTransform t = canvas->combinedTransform();
    // Accepts only a shrinking scale without rotation, smoothing or antialiasing. Otherwise the
    // nearest-pixel copy could differ from the direct drawing, or there would be nothing to save.
    if (t.type() != QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0 || t.m11() >= 1 || t.m22() >= 1 ||
        canvas->testRenderHint(QPainter::SmoothPixmapTransform) || canvas->testRenderHint(QPainter::Antialiasing) ||
        canvas->compositionMode() != QPainter::CompositionMode_SourceOver ||
        bm.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QRectF tr(D.x() * t.m11() + t.dx(), D.y() * t.m22() + t.dy(), D.width() * t.m11(), D.height() * t.m22());
    // The scaling painter covers the pixels from the rounded left edge to the
    // rounded right edge and samples from where the unrounded edge lies, so
    // the copy keeps that fraction.
    const QPoint at(qRound(tr.left()), qRound(tr.top()));
    // Example: edges at 10.4 and 50.6 round to 10 and 51, so the copy is 41 pixels wide and the
    // picture starts at 0.4 within it with a width of 40.2.
    const QSize size(qRound(tr.right()) - at.x(), qRound(tr.bottom()) - at.y());
    const QRectF target(tr.left() - at.x(), tr.top() - at.y(), tr.width(), tr.height());
    if (size.width() < 1 || size.height() < 1)
        return false;
    // The fill stands for the copy only where the copy is the canvas's own
    // drawing: a picture made smaller and drawn whole.
    std::optional<bool> fillableNow;
    // Worked out when first asked and remembered for the rest of this call, since the clip test
    // has to walk through a path.
    const auto fillable = [&] {
        if (!fillableNow) {
            const QRect device(QPoint(0, 0), QSize(canvas->device()->width(), canvas->device()->height()));
            fillableNow = tr.width() <= src.width() && tr.height() <= src.height() &&
                          device.contains(QRect(at, size)) &&
                          (!canvas->hasClipping() ||
                           t.mapRect(canvas->clipBoundingRect()).contains(QRectF(at, size))) &&
                          fillActsAsOpaqueBlit(canvas, t);
        }
        return *fillableNow;
    };
    auto &copies = thumbScaledCopies();
    auto it = copies.find(owner);
    // target carries the fraction of a pixel, so moving by whole pixels keeps the entry while a
    // shift of half a pixel renews it. A solid entry is also renewed when a fill would no longer
    // match under the present clip or opacity.
    if (it == copies.end() || it->key != bm.cacheKey() || it->src != src || it->target != target ||
        (it->solid ? !fillable() || it->solidSize != size : it->copy.size() != size)) {
        // Removed first, so that its bytes no longer count when the room for the new copy is
        // checked.
        dropThumbScaledCopy(owner);
        ThumbScaledCopy c;
        c.key = bm.cacheKey();
        c.src = src;
        c.target = target;
        // Both uses below, the solid test and the stored copy, need the same sampling, so they
        // share this function.
        const auto makeCopy = [&] {
            QImage copy(size, QImage::Format_ARGB32_Premultiplied);
            if (!copy.isNull()) {
                copy.fill(Qt::transparent);
                QPainter p(&copy);
                p.drawImage(target, bm, src);
            }
            return copy;
        };
        // A plain background comes out the same from every page that has
        // it: how it comes out at this size is worked out once.
        QRect sourceRect;
        QRgb colour = 0;
        if (fillable() && KeptPictures::instance().solid(bm, sourceRect, colour)) {
            // The key describes the plain picture by size, rectangle and colour and not by its
            // identity, so different bitmaps that look the same share one result.
            const QByteArray key = PictureKey("thumbsolid")
                                       .add(bm.size())
                                       .add(sourceRect)
                                       .add(qint64(colour))
                                       .add(src)
                                       .add(target)
                                       .add(size)
                                       .bytes();
            if (const KeptPicture *kept = KeptPictures::instance().find(key)) {
                const std::vector<double> &v = kept->values;
                // The values are read in the order in which they are kept below: x, y, width,
                // height, colour.
                c.solid = true;
                c.solidRect = QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
                c.solidColour = QRgb(v[4]);
            } else {
                const QImage copy = makeCopy();
                if (copy.isNull())
                    return false;
                // When the scaled copy turns out not to be one plain rectangle, c.solid stays
                // false and an ordinary copy is stored further down.
                if (KeptPictures::solidRect(copy, c.solidRect, c.solidColour)) {
                    c.solid = true;
                    KeptPictures::instance().keep(key, {QImage(),
                                                        {double(c.solidRect.x()), double(c.solidRect.y()),
                                                         double(c.solidRect.width()), double(c.solidRect.height()),
                                                         double(c.solidColour)},
                                                        {}});
                }
            }
            c.solidSize = size;
        }
        if (!c.solid) {
            // With the store full the picture is drawn as usual: making a
            // copy costs three passes over its pixels against the plain
            // drawing's one, and emptying the store to make room would have
            // every copy of a strip longer than the store made anew at each
            // round.
            if (thumbScaledBytes() + qsizetype(size.width()) * size.height() * 4 > kThumbScaledBytesMax)
                return false;
            c.copy = makeCopy();
            if (c.copy.isNull())
                return false;
            // Counted at 4 bytes per pixel: a copy of 1000 x 1000 takes 4,000,000 bytes, so eight
            // of them fit under the limit.
            thumbScaledBytes() += c.copy.sizeInBytes();
        }
        it = copies.insert(owner, std::move(c));
    }
    const ThumbScaledCopy &c = *it;
    // Nothing of the picture is visible at this size. True tells the caller that no drawing is
    // left to do.
    if (c.solid && c.solidRect.isEmpty())
        return true;
    canvas->save();
    // With both transforms switched off, the coordinates are device pixels and the copy lands
    // unscaled. The clip that was set earlier stays in force.
    canvas->setWorldTransform(QTransform());
    canvas->setViewTransformEnabled(false);
    if (c.solid)
        canvas->fillRect(c.solidRect.translated(at), QColor::fromRgba(c.solidColour));
    else
        canvas->drawImage(at, c.copy);
    canvas->restore();
    return true;
}

// Draws bm's part src into D through a copy at the device's size, kept
// with the picture (keptpictures.h): a picture drawn scaled again, or
// shown again on a page that comes back, is then a plain blit. The copy is
// sampled by a painter of the same kind at the same fraction of a pixel,
// so every pixel is the one the canvas would draw, as long as the drawing
// is a plain scale and move that the canvas's clip holds whole (a clip
// that cuts a scaled drawing makes the painter sample it anew from the cut).
// False when that is not so or the drawing is a blit anyway; the caller
// then draws as usual.
static bool drawKeptDeviceCopy(QPainter *canvas, const QRectF &D, const QImage &bm, const QRectF &src)
{
    // Unlike drawThumbScaled, this also takes plain moves, enlargements and smoothed drawing;
    // rotation and mirroring are left to the canvas.
    const QTransform t = canvas->combinedTransform();
    if (!KeptPictures::instance().enabled() || t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0 ||
        canvas->testRenderHint(QPainter::Antialiasing) ||
        canvas->compositionMode() != QPainter::CompositionMode_SourceOver ||
        bm.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QRectF tr(D.x() * t.m11() + t.dx(), D.y() * t.m22() + t.dy(), D.width() * t.m11(), D.height() * t.m22());
    const QPoint at(qRound(tr.left()), qRound(tr.top()));
    const QSize size(qRound(tr.right()) - at.x(), qRound(tr.bottom()) - at.y());
    const QRectF target(tr.left() - at.x(), tr.top() - at.y(), tr.width(), tr.height());
    // The limit is 16,777,216 pixels, for example 4096 x 4096, which is 64 MB at 4 bytes per
    // pixel. Larger drawings go straight to the canvas.
    if (size.width() < 1 || size.height() < 1 || qint64(size.width()) * size.height() > 16 * 1024 * 1024)
        return false;
    if (target.topLeft() == QPointF(0, 0) && target.size() == src.size() && src.topLeft() == QPointF(0, 0))
        return false; // a blit already
    // The clip has to leave one more pixel around the copy, so a clip that just touches the edge
    // counts as cutting it.
    if (canvas->hasClipping() &&
        !t.mapRect(canvas->clipBoundingRect()).contains(QRectF(at, size).adjusted(-1, -1, 1, 1)))
        return false;
    const bool smooth = canvas->testRenderHint(QPainter::SmoothPixmapTransform);
    // smooth belongs to the key because the same picture at the same place comes out differently
    // when sampled with or without smoothing.
    const QByteArray key = PictureKey("device").addPicture(bm).add(src).add(target).add(size).add(smooth).bytes();
    QImage copy;
    if (const KeptPicture *kept = KeptPictures::instance().find(key)) {
        copy = kept->picture;
    } else {
        copy = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // Running out of memory is no error here: the caller draws the picture directly.
        if (copy.isNull())
            return false;
        copy.fill(Qt::transparent);
        {
            QPainter p(&copy);
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            p.drawImage(target, bm, src);
        }
        KeptPictures::instance().keep(key, {copy, {}, {}});
    }
    canvas->save();
    canvas->setWorldTransform(QTransform());
    canvas->setViewTransformEnabled(false);
    canvas->drawImage(at, copy);
    canvas->restore();
    return true;
}

void TBaseFMXDtp::Paint(QPainter *canvas)
{
    if (!pare)
        return;
    PaintPlan plan;
    // The plan is complete before canvas is touched, so a failure leaves neither a half-drawn
    // object nor an unbalanced save.
    try {
        plan = planPaint(this, pare);
    } catch (const std::exception &e) {
        // One line per failing streak, not one per repaint.
        if (!m_paintFailed)
            pageObjectsLog(QStringLiteral("Paint ") + pare->ClassName() + QStringLiteral(": ") + exceptionMessage(e),
                           true);
        m_paintFailed = true;
        return;
    }
    // A paint that succeeds ends the streak, so the next failure is logged again.
    m_paintFailed = false;
    const qreal opacity = effectiveOpacity();
    const QRectF R(0, 0, Width(), Height());
    canvas->save();
    canvas->setRenderHint(QPainter::Antialiasing, false);
    if (plan.spineOutline) {
        QPen pen(QColor::fromRgba(0xFFAAAAAAu), 1, Qt::SolidLine);
        pen.setDashPattern({3, 1});
        pen.setDashOffset(0);
        canvas->setPen(pen);
        canvas->setBrush(Qt::NoBrush);
        canvas->setOpacity(1);
        canvas->drawRect(R);
    }
    if (plan.draw) {
        const QImage &bm = pare->PaintBoxBm();
        const TDtpPage *page = pare->page();
        const bool thumbPaint = page && page->OnGetThumbState();
        // A copy made for one drawing only costs three passes over the
        // pixels against the plain drawing's one; the copy is sampled as
        // the canvas samples, so both give the same pixels.
        const bool thumbCopies = thumbPaint && page->thumbKeepsScaledCopies();
        if (plan.background) {
            canvas->setOpacity(opacity);
            if (plan.backgroundWhite) {
                canvas->fillRect(plan.D, QColor(255, 255, 255, roundHalfEvenInt(opacity * 255)));
            } else if (!KeptPictures::instance().blank(bm)) {
                // Backgrounds are drawn without smoothing; drawThumbScaled would otherwise refuse
                // them.
                canvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
                // The plain drawing runs when no copy did the job: in a thumbnail when copies are
                // not wanted or drawThumbScaled declined, otherwise when drawKeptDeviceCopy
                // declined.
                if (thumbPaint ? !thumbCopies || !drawThumbScaled(canvas, this, plan.D, bm, QRectF(bm.rect()))
                               : !drawKeptDeviceCopy(canvas, plan.D, bm, QRectF(bm.rect())))
                    canvas->drawImage(plan.D, bm);
            }
        } else if (plan.drawObject) {
            canvas->setRenderHint(QPainter::SmoothPixmapTransform, !plan.fast);
            // The shadow is drawn first, so that it lies below the object.
            if (!plan.shadow.isNull()) {
                canvas->setOpacity(plan.shadowOpacity);
                if (!drawKeptDeviceCopy(canvas, plan.shadowRect, plan.shadow, QRectF(plan.shadow.rect())))
                    canvas->drawImage(plan.shadowRect, plan.shadow);
            }
            canvas->setOpacity(opacity);
            // Leaves out the last column and row of the bitmap: for one 101 pixels wide, 100 are
            // stretched over D.
            const QRectF src(0, 0, bm.width() - 1, bm.height() - 1);
            if (thumbPaint ? !thumbCopies || !drawThumbScaled(canvas, this, plan.D, bm, src)
                           : !drawKeptDeviceCopy(canvas, plan.D, bm, src))
                canvas->drawImage(plan.D, bm, src);
        }
        // Comes after the picture, so that outline, handles and warning sign lie on top of it.
        if (plan.decorations) {
            if (plan.emptyOutline) {
                canvas->setOpacity(1);
                canvas->setPen(QPen(QColor::fromRgba(0xFB000000u), 1, Qt::SolidLine));
                canvas->setBrush(Qt::NoBrush);
                canvas->drawRect(R);
            }
            if (plan.handles)
                pintacontrols(0.75f, plan.ants, plan.allow, canvas, plan.dpi, plan.docWidth, plan.docHeight,
                              plan.fast, plan.className, plan.origin, plan.editable, plan.receptores);
            pintawarning(0.75f, canvas, plan.dpi, plan.docWidth, plan.docHeight, plan.fast, plan.className,
                         plan.origin, plan.hasWarning);
        }
    }
    // A paint without a selection outline takes the control off the timer's list; otherwise a
    // deselected control would be repainted at each tick.
    if (!(plan.draw && plan.decorations && plan.handles && plan.ants))
        stopAnts(this);
    canvas->restore();
}

void TBaseFMXDtp::pintacontrols(float alfa, bool draw_ants, TAllowMovement allowmovement, QPainter *canvas, float dpi,
                                float docwidth, float docheight, bool fastdraw, const QString &classname,
                                TFileOrigin o, bool editable, bool _hihacasellesreceptores)
{
    // Positions come partly from the document size, while handleSquare uses Width() and Height().
    // Picture and sensitive area coincide as long as the control has the object's size in pixels.
    const qreal W1 = docwidth / 25.4 * dpi, H1 = docheight / 25.4 * dpi;
    // Half a millimetre as line width for the circles, about 1.2 pixels at 60 dpi.
    const qreal lw = dpi * 0.5 / 25.4;
    const qreal s = HandleSize;
    const qreal absOpacity = effectiveOpacity();
    const ControlBitmaps &bms = controlBitmaps();
    canvas->save();
    canvas->setRenderHint(QPainter::Antialiasing, true);

    if (draw_ants) {
        // Moved in by half a pixel so that the line of one pixel stays inside the box.
        const QRectF r = QRectF(0, 0, Width(), Height()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPen pen(QColor::fromRgba(0xFB000000u), 1, Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({3, 1});
        pen.setDashOffset(g_dashPhase);
        ++g_dashPhase;
        canvas->setRenderHint(QPainter::Antialiasing, false);
        canvas->setOpacity(absOpacity);
        canvas->setBrush(Qt::NoBrush);
        canvas->setPen(pen);
        canvas->drawRect(r);
        pen.setColor(QColor::fromRgba(0xFBFFFFFFu));
        // The white dashes go over the black ones at another phase. From phase 0, black starts at
        // offset 0 and white at 1 + 2 = 3, so of each 4 units the first stays black and the other
        // three turn white.
        pen.setDashOffset(g_dashPhase + 2);
        canvas->setPen(pen);
        canvas->drawRect(r);
        canvas->setRenderHint(QPainter::Antialiasing, true);
        // Registers the control for the next tick, whose repaint draws the outline one step
        // further.
        startAnts(this);
    } else {
        stopAnts(this);
    }

    if (allowmovement & am_rotate) {
        const QRectF sq((W1 - s) / 2, -s / 2, s, s);
        if (bms.rotate)
            drawHandleBitmap(canvas, sq, *bms.rotate, FRotateHot, alfa, fastdraw);
        else
            drawHandleCircle(canvas, sq, FRotateHot ? 0xFF00FF00u : 0xFFFFFFFFu, lw, absOpacity);
    }
    // The same condition as transferOffered, built from the values in the plan. Without a transfer
    // picture nothing is drawn, yet the area still reacts to the mouse.
    const bool transfer = editable && (allowmovement & am_transfer) &&
                          (classname != kImageClass || (o != fo_none && _hihacasellesreceptores));
    if (transfer && bms.transfer)
        drawHandleBitmap(canvas, QRectF(W1 - s / 2, H1 / 2 - s / 2, s, s), *bms.transfer, FTransferHot, alfa,
                         fastdraw);
    if (allowmovement & am_move) {
        const QRectF sq(-s / 2, (Height() - s) / 2, s, s);
        if (bms.arrows)
            drawHandleBitmap(canvas, sq, *bms.arrows, FMoveHot, alfa, fastdraw);
        else
            drawHandleCircle(canvas, sq, FMoveHot ? 0xFF00FF00u : 0xFFFFFFFFu, lw, absOpacity);
    }
    if (allowmovement & am_resize) {
        const qreal W = Width(), H = Height();
        struct Corner
        {
            QPointF at;
            // Refers to the shared picture without copying it, which is fine because it outlives
            // this loop.
            const std::optional<QImage> &bm;
            bool hot;
        };
        // Opposite corners share a picture: scale1 for top left and bottom right, scale2 for the
        // other diagonal.
        const Corner corners[] = {{{0, 0}, bms.scale1, FLeftTopHot},
                                  {{W, 0}, bms.scale2, FRightTopHot},
                                  {{0, H}, bms.scale2, FLeftBottomHot},
                                  {{W, H}, bms.scale1, FRightBottomHot}};
        for (const Corner &c : corners) {
            const QRectF sq(c.at.x() - s / 2, c.at.y() - s / 2, s, s);
            if (c.bm)
                drawHandleBitmap(canvas, sq, *c.bm, c.hot, alfa, fastdraw);
            else
                drawHandleCircle(canvas, sq, c.hot ? 0xFF0000FFu : 0xFFFFFFFFu, lw, absOpacity);
        }
    }
    canvas->restore();
}

void TBaseFMXDtp::pintawarning(float alfa, QPainter *canvas, float dpi, float docwidth, float docheight,
                               bool fastdraw, const QString &classname, TFileOrigin, bool HasWarning)
{
    if (!HasWarning)
        return;
    const qreal W1 = docwidth / 25.4 * dpi, H1 = docheight / 25.4 * dpi;
    const qreal S = 1.5 * HandleSize;
    // Follows the warning square of handleSquare. With a HandleSize of 20 and H1 = 400 the sign
    // starts at 385, and for a background at 370, so that it ends on the lower edge.
    qreal top = H1 - S / 2;
    if (classname == kBackgroundClass)
        top -= S / 2;
    const QRectF sq((W1 - S) / 2, top, S, S);
    canvas->save();
    canvas->setRenderHint(QPainter::Antialiasing, true);
    if (const std::optional<QImage> &bm = controlBitmaps().warning)
        drawHandleBitmap(canvas, sq, *bm, FWarningHot, alfa, fastdraw);
    else
        drawHandleCircle(canvas, sq, FWarningHot ? 0xFFFFFF00u : 0xFFFFFFFFu, dpi * 0.5 / 25.4, effectiveOpacity());
    canvas->restore();
}

// ------------------------------------------------------------------ drags over a control

void TBaseFMXDtp::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    // Refused beforehand, so a drag is taken only when the handler accepts the event; without a
    // handler it stays refused.
    event->ignore();
    if (OnDragEnter)
        OnDragEnter(event);
}

void TBaseFMXDtp::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    // Qt asks again at each move, so the refusal is repeated and the handler can decide by
    // position.
    event->ignore();
    if (OnDragOver)
        OnDragOver(event);
}

void TBaseFMXDtp::dragLeaveEvent(QGraphicsSceneDragDropEvent *event)
{
    if (OnDragLeave)
        OnDragLeave(event);
}

void TBaseFMXDtp::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    if (OnDragDrop)
        OnDragDrop(event);
}
