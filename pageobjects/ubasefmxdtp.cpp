#include "ubasefmxdtp.h"

#include "udtpshape.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

TBaseFMXDtp::TBaseFMXDtp()
{
    setAcceptHoverEvents(true);
    setFlag(ItemIsFocusable);
}

TBaseFMXDtp::~TBaseFMXDtp() = default;

void TBaseFMXDtp::SetBounds(qreal x, qreal y, qreal w, qreal h)
{
    if (QSizeF(w, h) != m_size) {
        prepareGeometryChange();
        m_size = QSizeF(w, h);
    }
    setPos(x, y);
    setTransformOriginPoint(w / 2, h / 2);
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

QRectF TBaseFMXDtp::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size);
}

void TBaseFMXDtp::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

void TTextFMXDtp::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!pare)
        return;
    const QImage &bm = pare->PaintBoxBm();
    if (bm.width() > 1 || bm.height() > 1) {
        const QSizeF sz(bm.width() * pictureScale, bm.height() * pictureScale);
        const QPointF c = boundingRect().center();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(c - QPointF(sz.width() / 2, sz.height() / 2), sz), bm);
    }
    if (pare->HasWarning()) {
        // A small warning sign in the top right corner.
        const qreal s = 14;
        const QPointF o(Width() - s - 2, 2);
        const QPolygonF tri{o + QPointF(s / 2, 0), o + QPointF(s, s), o + QPointF(0, s)};
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(QColor(255, 200, 0));
        painter->drawPolygon(tri);
        painter->drawLine(o + QPointF(s / 2, s * 0.35), o + QPointF(s / 2, s * 0.7));
        painter->drawPoint(o + QPointF(s / 2, s * 0.85));
    }
}

// ------------------------------------------------------------------ mouse and keys

void TBaseFMXDtp::decideHandle(const QPointF &pos)
{
    Move = Transfer = LeftTop = LeftBottom = RightTop = RightBottom = Rotate = Crop = false;
    const qreal corner = std::min<qreal>(10, std::min(Width(), Height()) / 3);
    const bool left = pos.x() < corner, right = pos.x() > Width() - corner;
    const bool top = pos.y() < corner, bottom = pos.y() > Height() - corner;
    if (left && top)
        LeftTop = true;
    else if (right && top)
        RightTop = true;
    else if (left && bottom)
        LeftBottom = true;
    else if (right && bottom)
        RightBottom = true;
    else
        Move = true;
}

void TBaseFMXDtp::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    decideHandle(event->pos());
    setFocus();
    event->accept();
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->buttons(), event->modifiers(), event->pos().x(), event->pos().y());
}

void TBaseFMXDtp::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(this, Qt::NoButton, event->buttons(), event->modifiers(), event->pos().x(), event->pos().y());
}

void TBaseFMXDtp::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->buttons(), event->modifiers(), event->pos().x(), event->pos().y());
    if (OnClick && boundingRect().contains(event->pos()))
        OnClick(this);
}

void TBaseFMXDtp::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    if (OnDblClick)
        OnDblClick(this);
}

void TBaseFMXDtp::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TBaseFMXDtp::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(this, Qt::NoButton, Qt::NoButton, event->modifiers(), event->pos().x(), event->pos().y());
}

void TBaseFMXDtp::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TBaseFMXDtp::keyReleaseEvent(QKeyEvent *event)
{
    quint16 key = static_cast<quint16>(event->key());
    QChar ch = event->text().isEmpty() ? QChar() : event->text().at(0);
    if (OnKeyUp)
        OnKeyUp(this, key, ch, event->modifiers());
}

// ------------------------------------------------------------------ calendar control

QRectF TCalendarFMXDtp::boundingRect() const
{
    return TBaseFMXDtp::boundingRect().united(pictureRect());
}

void TCalendarFMXDtp::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (pare) {
        const QImage &bm = pare->PaintBoxBm();
        if (bm.width() > 1 || bm.height() > 1) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(pictureRect(), bm);
        }
    }
    TBaseFMXDtp::paint(painter, option, widget);
}
