#pragma once

#include "udtptypes.h"

#include <QGraphicsItem>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

class TDtpShape;
class TBaseFMXDtp;

// The control's mouse and key events as its object handles them.
using ControlMouseEvent = std::function<void(TBaseFMXDtp *sender, Qt::MouseButton button, Qt::MouseButtons buttons,
                                             Qt::KeyboardModifiers shift, float x, float y)>;
using ControlNotifyEvent = std::function<void(TBaseFMXDtp *sender)>;
using ControlKeyEvent =
    std::function<void(TBaseFMXDtp *sender, quint16 &key, QChar &keyChar, Qt::KeyboardModifiers shift)>;

// The class-wide enter/leave callbacks of the handles.
using ControlHandleEvent = std::function<void(TBaseFMXDtp *sender)>;

// The on-screen control of one page object: a graphics item on its page's
// rectangle. Its position is the unturned top-left corner and its size the
// object's size, both in view pixels (mm / 25.4 x DocDpi, not rounded); it
// turns about its centre. It paints its object's rendered picture with the
// shadow, the handles while the mouse is over it and the warning sign, and
// keeps which handle the last press took and which one the mouse is over.
// Absolute coordinates are the scene's.
class TBaseFMXDtp : public QGraphicsItem
{
public:
    // Side of a handle's square, in pixels at every resolution.
    static constexpr qreal HandleSize = 15;

    TBaseFMXDtp();
    ~TBaseFMXDtp() override;
    TBaseFMXDtp(const TBaseFMXDtp &) = delete;
    TBaseFMXDtp &operator=(const TBaseFMXDtp &) = delete;

    // Places the control; width and height as given (callers keep them at
    // least one pixel).
    void SetBounds(qreal x, qreal y, qreal w, qreal h);
    QPointF Position() const { return pos(); }
    qreal Width() const { return m_size.width(); }
    qreal Height() const { return m_size.height(); }
    // Degrees, clockwise, about the centre.
    qreal RotationAngle() const { return rotation(); }
    void SetRotationAngle(qreal degrees) { setRotation(degrees); }

    // Whether the control takes the mouse (buttons and hovering).
    bool HitTest() const { return m_hitTest; }
    void SetHitTest(bool on);

    // Drawing order among the controls of the same page.
    void BringToFront();
    void SendToBack();

    // Repaints; the painted area follows the object's shadow and kind.
    void Repaint();

    // Covers everything the control paints: the handles and warning sign
    // around it, the shadow and the text's and calendar's overhang.
    QRectF boundingRect() const override;
    // The point (own coordinates) belongs to the object: PointInObject.
    bool contains(const QPointF &point) const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    TDtpShape *pare = nullptr; // the page object it shows

    // Press state: what the last left press started; at most one is true.
    // The release clears all but Transfer, which the next left press clears.
    bool Move = false;
    bool Transfer = false;
    bool LeftTop = false;
    bool LeftBottom = false;
    bool RightTop = false;
    bool RightBottom = false;
    bool Rotate = false;
    bool Warning = false;
    bool Crop = false;

    // Hover state: the mouse is over that handle.
    bool TransferHot() const { return FTransferHot; }
    bool MoveHot() const { return FMoveHot; }
    bool RotateHot() const { return FRotateHot; }
    bool WarningHot() const { return FWarningHot; }
    bool LeftTopHot() const { return FLeftTopHot; }
    bool LeftBottomHot() const { return FLeftBottomHot; }
    bool RightTopHot() const { return FRightTopHot; }
    bool RightBottomHot() const { return FRightBottomHot; }
    // Own position of the last press (any button) and of the last move
    // without buttons or modifiers.
    QPointF DownPos() const { return FDownPos; }
    QPointF MovePos() const { return FMovePos; }

    // Set by the object (TDtpShape::AttachControlEvents); fired only when set.
    ControlMouseEvent OnMouseDown;
    ControlMouseEvent OnMouseMove; // also while hovering, without buttons
    ControlMouseEvent OnMouseUp;
    ControlNotifyEvent OnClick;
    ControlNotifyEvent OnDblClick;
    ControlNotifyEvent OnMouseEnter;
    ControlNotifyEvent OnMouseLeave;
    ControlKeyEvent OnKeyUp;
    // Drags over the control, handed to its object (set by the objects that
    // take drops, which also switch setAcceptDrops on).
    std::function<void(QGraphicsSceneDragDropEvent *event)> OnDragEnter, OnDragOver, OnDragLeave, OnDragDrop;

    // --- hit testing ------------------------------------------------------
    // The absolute point belongs to the object: its body or an offered
    // handle. The selected object's handles win over every other object.
    bool PointInObject(qreal X, qreal Y) const;
    // The same, the body left out.
    bool PointInHandles(qreal X, qreal Y) const;
    // The framework's rectangle r (absolute or for an update) enlarged for
    // the handles and the shadow; a background half's stays as it is.
    QRectF EnlargedRect(const QRectF &r) const;
    // The item under the mouse cursor's current screen position that takes
    // drops (the position handed in by a drag is not used).
    QGraphicsItem *FindDropTarget() const;

    // --- mouse (own coordinates) ----------------------------------------------
    void MouseDown(Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, qreal X, qreal Y);
    void MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, qreal X, qreal Y);
    void MouseUp(Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, qreal X, qreal Y);
    void DoMouseEnter();
    void DoMouseLeave();

    // --- painting ---------------------------------------------------------
    // Draws the object with its shadow, outline, handles and warning sign.
    // An error is logged and the object left undrawn.
    void Paint(QPainter *canvas);
    // The selection outline and the handles, in own coordinates.
    void pintacontrols(float alfa, bool draw_ants, TAllowMovement allowmovement, QPainter *canvas, float dpi,
                       float docwidth, float docheight, bool fastdraw, const QString &classname, TFileOrigin o,
                       bool editable, bool _hihacasellesreceptores);
    void pintawarning(float alfa, QPainter *canvas, float dpi, float docwidth, float docheight, bool fastdraw,
                      const QString &classname, TFileOrigin o, bool HasWarning);

    // --- class-wide bitmaps and callbacks ---------------------------------------
    static void setbmrotate(const QImage &bm);
    static void setbmwarning(const QImage &bm);
    static void setbmarrows(const QImage &bm);
    static void setbmscale1(const QImage &bm);
    static void setbmscale2(const QImage &bm);
    static void setbmtransfer(const QImage &bm);
    static void OnWarningMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave);
    static void OnMoveMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave);
    static void OnScaleMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave);
    static void OnRotateMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave);
    static void OnTransferMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave);
    static void OnInteriorMouseEnterLeaver(ControlHandleEvent enter, ControlHandleEvent leave);
    // Forgets every class-wide bitmap and callback (tests).
    static void resetClassState();
    // The dash phase of the selection outline (advanced by each drawing).
    static int dashPhase();
    static void setDashPhase(int v);

    // Builds the predefined shadow bitmap once.
    static void CreaShadowPredef();
    // Built on first use: blurring it takes longer than making the rest of
    // the designer, which therefore no longer builds it at its creation.
    static const QImage &shadowPredef();
    static float shadowPredefResolution();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;

private:
    enum class Handle { transfer, move, rotate, warning, leftTop, rightTop, rightBottom, leftBottom };
    // The handle's hit square in own coordinates.
    QRectF handleSquare(Handle h) const;
    // Whether the owner offers the handle now.
    bool handleOffered(Handle h) const;
    bool transferOffered() const;
    bool pointInObjectOrHandles(qreal X, qreal Y, bool handlesOnly) const;
    // What boundingRect covers, for the current size, kind and shadow.
    QRectF paintExtent() const;
    void refreshExtent();

    QSizeF m_size{0, 0};
    QRectF m_extent;
    bool m_hitTest = true;
    bool m_paintFailed = false; // the last paint failed (logged once)
    QPointF FDownPos;
    QPointF FMovePos;
    bool FTransferHot = false;
    bool FMoveHot = false;
    bool FRotateHot = false;
    bool FWarningHot = false;
    bool FLeftTopHot = false;
    bool FLeftBottomHot = false;
    bool FRightTopHot = false;
    bool FRightBottomHot = false;
};

// The controls of the kinds; all paint through TBaseFMXDtp::Paint.
class TImaFMXDtp : public TBaseFMXDtp
{
};

class TTextFMXDtp : public TBaseFMXDtp
{
public:
    // View pixels per picture pixel, kept by the text object; the painting
    // places the picture by the object's size instead.
    qreal pictureScale = 1;
};

// Paints its calendar's month picture over the object's width plus 10 %:
// generation leaves a transparent strip of that size at the right, so the
// grid keeps its scale.
class TCalendarFMXDtp : public TBaseFMXDtp
{
};

class TRectangleFMXDtp : public TBaseFMXDtp
{
};

class TbarcodeFMXDtp : public TBaseFMXDtp
{
};

// Draws bm's part src into D on a page thumbnail's canvas with the very
// pixels the canvas would draw, through a copy at the device's size kept
// for owner (an object's control): an unchanged picture is then a plain
// blit, or, when it is one opaque colour over a rectangle, a fill. False
// when the canvas is not a plain downscale without smoothing; the caller
// then draws as usual.
bool drawThumbScaled(QPainter *canvas, const void *owner, const QRectF &D, const QImage &bm, const QRectF &src);
// Lets go of what owner keeps for drawThumbScaled.
void dropThumbScaledCopy(const void *owner);
