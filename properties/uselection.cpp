/*
 * Turns mouse drags into a new rectangle and paints its outline and grips. A press picks a grip or
 * the inside and stores a snapshot of the pointer and rectangle; each move works out the result
 * from that snapshot, and the release ends the drag. Hit testing, dragging and painting all work
 * in the parent's coordinates, so positions from mouse events are shifted by the widget's top-left
 * corner first. Every change of the rectangle goes through place(), which refits the widget around
 * it.
 */
#include "uselection.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TSelection::TSelection(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::SizeAllCursor);
}

void TSelection::SetBounds(float x, float y, float w, float h)
{
    m_rect = QRectF(x, y, std::max(0.0f, w), std::max(0.0f, h));
    place();
}

void TSelection::place()
{
    const float m = margin();
    // toAlignedRect rounds outward to whole pixels, so a fractional rectangle keeps its full
    // margin on each side.
    setGeometry(QRectF(m_rect.x() - m, m_rect.y() - m, m_rect.width() + 2 * m, m_rect.height() + 2 * m)
                    .toAlignedRect());
    update();
}

QPointF TSelection::gripCentre(int i) const
{
    const QRectF &r = m_rect;
    switch (i) {
    case 0:
        return r.topLeft();
    case 1:
        return QPointF(r.center().x(), r.top());
    case 2:
        return r.topRight();
    case 3:
        return QPointF(r.right(), r.center().y());
    case 4:
        return r.bottomRight();
    case 5:
        return QPointF(r.center().x(), r.bottom());
    case 6:
        return r.bottomLeft();
    default:
        return QPointF(r.left(), r.center().y());
    }
}

// Grips are tested before the inside, lowest index first. With GripSize 3 the reach is 5, so the
// centre of a 10 by 10 rectangle still answers grip 0. The reach equals margin(), which makes the
// whole catch area fall within the widget; change the two together.
int TSelection::gripAt(QPointF p) const
{
    const QPointF parentPoint = p + QPointF(geometry().topLeft());
    const float reach = GripSize + 2;
    for (int i = 0; i < 8; ++i) {
        const QPointF d = parentPoint - gripCentre(i);
        if (std::abs(d.x()) <= reach && std::abs(d.y()) <= reach)
            return i;
    }
    return m_rect.contains(parentPoint) ? -1 : -2;
}

void TSelection::paintEvent(QPaintEvent *)
{
    if (HideSelection)
        return;
    QPainter p(this);
    p.translate(-QPointF(geometry().topLeft()));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 220), 1));
    p.drawRect(m_rect);
    p.setPen(QPen(QColor(40, 40, 40, 220), 1, Qt::DashLine));
    p.drawRect(m_rect);
    if (!ShowHandles)
        return;
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(255, 255, 255));
    for (int i = 0; i < 8; ++i) {
        const QPointF c = gripCentre(i);
        p.drawRect(QRectF(c.x() - GripSize, c.y() - GripSize, 2 * GripSize, 2 * GripSize));
    }
}

QRectF TSelection::dragged(QPointF parentPoint) const
{
    const QPointF d = parentPoint - m_pressAt;
    QRectF r = m_pressRect;
    if (m_mode == -1) {
        r.translate(d);
        return r;
    }
    const float ratio = m_pressRect.height() > 0 ? float(m_pressRect.width() / m_pressRect.height()) : 1.0f;
    double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    const bool moveLeft = m_mode == 0 || m_mode == 6 || m_mode == 7;
    const bool moveRight = m_mode == 2 || m_mode == 3 || m_mode == 4;
    const bool moveTop = m_mode == 0 || m_mode == 1 || m_mode == 2;
    const bool moveBottom = m_mode == 4 || m_mode == 5 || m_mode == 6;
    // The moving edge stops MinSize short of the fixed one, so the rectangle cannot flip. With
    // left 10, right 50 and MinSize 4, pulling the left edge by 60 stops at 46.
    if (moveLeft)
        left = std::min(left + d.x(), right - MinSize);
    if (moveRight)
        right = std::max(right + d.x(), left + MinSize);
    if (moveTop)
        top = std::min(top + d.y(), bottom - MinSize);
    if (moveBottom)
        bottom = std::max(bottom + d.y(), top + MinSize);
    if (Proportional && ratio > 0) {
        double w = right - left, h = bottom - top;
        // A side grip leads with its own side; a corner with the wider change.
        const bool horizontal = moveLeft || moveRight;
        const bool vertical = moveTop || moveBottom;
        // From 100 by 50 (ratio 2), a corner moved by 20 and 30 gives 120 by 80; the height
        // changed more, so the width becomes 160.
        if (horizontal && (!vertical || std::abs(w - m_pressRect.width()) >= std::abs(h - m_pressRect.height())))
            h = w / ratio;
        else
            w = h * ratio;
        // The side opposite the grip stays fixed. A top or bottom grip keeps the left side, and a
        // left or right grip keeps the top.
        if (moveLeft)
            left = right - w;
        else
            right = left + w;
        if (moveTop)
            top = bottom - h;
        else if (moveBottom || horizontal)
            bottom = top + h;
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void TSelection::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_mode = gripAt(e->position());
    if (m_mode == -2) {
        e->ignore();
        return;
    }
    m_pressAt = e->position() + QPointF(geometry().topLeft());
    m_pressRect = m_rect;
    m_changed = false;
    e->accept();
}

void TSelection::mouseMoveEvent(QMouseEvent *e)
{
    if (m_mode == -2 || !(e->buttons() & Qt::LeftButton))
        return;
    const QRectF r = dragged(e->position() + QPointF(geometry().topLeft()));
    if (r == m_rect)
        return;
    m_changed = true;
    // The widget moves under the pointer: the press stays in the parent's
    // coordinates, so the drag follows the pointer still.
    SetBounds(r);
    if (OnTrack)
        OnTrack(this);
}

void TSelection::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_mode == -2)
        return;
    // The mode is reset before OnChange runs, so the handler already finds the drag over.
    m_mode = -2;
    e->accept();
    if (m_changed && OnChange)
        OnChange(this);
    m_changed = false;
}
