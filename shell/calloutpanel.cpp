/*
 * Paints a rounded panel with an optional arrow, and gives close buttons a drawn cross. The chosen
 * side sets the contents margins, and painting derives the body from those same margins, so child
 * layout and outline agree. Without a side, the painting is left to QFrame.
 */
#include "calloutpanel.h"

#include "ubitmapspeedbutton.h"

#include <QPainter>
#include <QPainterPath>

CalloutPanel::CalloutPanel(QWidget *parent) : QFrame(parent) {}

void CalloutPanel::setCalloutSide(Side side)
{
    m_side = side;
    const int a = ArrowLength;
    // Only the arrow's side gets a margin, 11 pixels; changing the side clears the former one.
    setContentsMargins(side == Side::Left ? a : 0, side == Side::Top ? a : 0, side == Side::Right ? a : 0,
                       side == Side::Bottom ? a : 0);
    update();
}

void CalloutPanel::setCalloutOffset(int offset)
{
    m_offset = offset;
    update();
}

void CalloutPanel::paintEvent(QPaintEvent *e)
{
    if (m_side == Side::None) {
        QFrame::paintEvent(e);
        return;
    }
    // The body leaves room for the arrow on its side; the arrow joins it.
    const QRectF body = QRectF(rect()).marginsRemoved(QMarginsF(contentsMargins())).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool vertical = m_side == Side::Left || m_side == Side::Right;
    const double along = vertical ? body.height() : body.width();
    // A negative offset centres the arrow: on a body 100 high, mid is 50 and the base runs from
    // 38.5 to 61.5.
    const double mid = m_offset >= 0 ? m_offset : along / 2;
    const double half = ArrowWidth / 2.0;
    QPainterPath arrow;
    switch (m_side) {
    case Side::Left:
        // The base lies one pixel inside the body, so the two shapes overlap and united() yields
        // one outline with no line across the joint.
        arrow.moveTo(body.left() + 1, body.top() + mid - half);
        arrow.lineTo(0.5, body.top() + mid);
        arrow.lineTo(body.left() + 1, body.top() + mid + half);
        break;
    case Side::Right:
        arrow.moveTo(body.right() - 1, body.top() + mid - half);
        arrow.lineTo(width() - 0.5, body.top() + mid);
        arrow.lineTo(body.right() - 1, body.top() + mid + half);
        break;
    case Side::Top:
        arrow.moveTo(body.left() + mid - half, body.top() + 1);
        arrow.lineTo(body.left() + mid, 0.5);
        arrow.lineTo(body.left() + mid + half, body.top() + 1);
        break;
    case Side::Bottom:
    // None has already returned above; the label just completes the switch.
    case Side::None:
        arrow.moveTo(body.left() + mid - half, body.bottom() - 1);
        arrow.lineTo(body.left() + mid, height() - 0.5);
        arrow.lineTo(body.left() + mid + half, body.bottom() - 1);
        break;
    }
    arrow.closeSubpath();
    QPainterPath shape;
    shape.addRoundedRect(body, 4, 4);
    shape = shape.united(arrow);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(stroke, 1));
    p.setBrush(fill);
    p.drawPath(shape);
}

namespace {

QImage crossPicture(const QColor &colour, int side)
{
    QImage im(side, side, QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::transparent);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, std::max(1.5, side / 8.0), Qt::SolidLine, Qt::RoundCap));
    const double m = side * 0.25;
    p.drawLine(QPointF(m, m), QPointF(side - m, side - m));
    p.drawLine(QPointF(side - m, m), QPointF(m, side - m));
    return im;
}

} // namespace

void setCloseCross(TBitmapSpeedButton *b, const QColor &line, int side)
{
    b->SetBackgroundColor(Qt::transparent);
    // The line colour at low alpha, 30 under the mouse and 60 when pressed, tints whatever
    // background lies behind.
    b->SetBackgroundOverColor(QColor(line.red(), line.green(), line.blue(), 30));
    b->SetBackgroundPressedColor(QColor(line.red(), line.green(), line.blue(), 60));
    b->Setstrokebottom(false);
    b->SetFiletColor(Qt::transparent);
    b->SetFiletOverColor(Qt::transparent);
    b->SetFiletPressedColor(Qt::transparent);
    b->SetImageDims(side, side);
    b->SetBitmap(crossPicture(line, side));
}
