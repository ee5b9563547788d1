#include "ubasefmxdtp.h"

TBaseFMXDtp::TBaseFMXDtp()
{
    setAcceptHoverEvents(true);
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
