#pragma once

#include <QGraphicsItem>
#include <QRectF>

#include <functional>

class TDtpShape;
class TBaseFMXDtp;

// The control's mouse and key events as its object handles them.
using ControlMouseEvent = std::function<void(TBaseFMXDtp *sender, Qt::MouseButton button, Qt::MouseButtons buttons,
                                             Qt::KeyboardModifiers shift, float x, float y)>;
using ControlNotifyEvent = std::function<void(TBaseFMXDtp *sender)>;
using ControlKeyEvent =
    std::function<void(TBaseFMXDtp *sender, quint16 &key, QChar &keyChar, Qt::KeyboardModifiers shift)>;

// The on-screen control of one page object: a graphics item on its page's
// rectangle. Its position is the unturned top-left corner and its size the
// object's size, both in view pixels (mm / 25.4 x DocDpi, not rounded); it
// turns about its centre. It draws nothing yet: the pictures and handles
// come with the controls' painting.
class TBaseFMXDtp : public QGraphicsItem
{
public:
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

    void Repaint() { update(); }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    TDtpShape *pare = nullptr; // the page object it shows

    // Which handle the last press took (set by the mouse handling).
    bool Move = false;
    bool Transfer = false;
    bool LeftTop = false;
    bool LeftBottom = false;
    bool RightTop = false;
    bool RightBottom = false;
    bool Rotate = false;
    bool Crop = false;

    // Set by the object (TDtpShape::AttachControlEvents); fired only when set.
    ControlMouseEvent OnMouseDown;
    ControlMouseEvent OnMouseMove; // also while hovering, without buttons
    ControlMouseEvent OnMouseUp;
    ControlNotifyEvent OnClick;
    ControlNotifyEvent OnDblClick;
    ControlNotifyEvent OnMouseEnter;
    ControlNotifyEvent OnMouseLeave;
    ControlKeyEvent OnKeyUp;

    // Which handle a press at pos (own pixels) takes: a corner square
    // resizes, anywhere else moves.
    void decideHandle(const QPointF &pos);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    QSizeF m_size{0, 0};
    bool m_hitTest = true;
};

// The controls of the kinds; they differ once they paint.
class TImaFMXDtp : public TBaseFMXDtp
{
};

// Paints its object's rendered picture, which is drawn at another
// resolution than the view and may be wider than the box (the text's
// overhang) or turned: centred on the control, scaled by pictureScale.
class TTextFMXDtp : public TBaseFMXDtp
{
public:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    qreal pictureScale = 1; // view pixels per picture pixel
};

struct TDragObject;
using ControlDragEvent = std::function<void(TBaseFMXDtp *sender, const TDragObject &data, const QPointF &point)>;
using ControlDragOverEvent = std::function<void(TBaseFMXDtp *sender, const TDragObject &data, const QPointF &point,
                                                Qt::DropAction &operation)>;

// Paints its calendar's month picture over the object's width plus 10 %:
// generation leaves a transparent strip of that size at the right, so the
// grid keeps its scale. Takes photo drags onto its days.
class TCalendarFMXDtp : public TBaseFMXDtp
{
public:
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // The rectangle the picture is drawn into (own pixels).
    QRectF pictureRect() const { return QRectF(0, 0, Width() * 1.1, Height()); }

    // Set by the calendar; fired only when set.
    ControlDragEvent OnDragEnter;
    ControlDragOverEvent OnDragOver;
    ControlNotifyEvent OnDragLeave;
    ControlDragEvent OnDragDrop;
};

class TRectangleFMXDtp : public TBaseFMXDtp
{
};

class TbarcodeFMXDtp : public TBaseFMXDtp
{
};
