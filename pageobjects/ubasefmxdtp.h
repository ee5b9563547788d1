#pragma once

#include <QGraphicsItem>
#include <QRectF>

class TDtpShape;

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

private:
    QSizeF m_size{0, 0};
    bool m_hitTest = true;
};

// The controls of the kinds; they differ once they paint.
class TImaFMXDtp : public TBaseFMXDtp
{
};

class TTextFMXDtp : public TBaseFMXDtp
{
};

class TCalendarFMXDtp : public TBaseFMXDtp
{
};

class TRectangleFMXDtp : public TBaseFMXDtp
{
};

class TbarcodeFMXDtp : public TBaseFMXDtp
{
};
