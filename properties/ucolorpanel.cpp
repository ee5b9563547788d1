/*
 * Lets the customer choose a colour by mouse and draws the chooser. A press decides which area is
 * being dragged, and pick() turns each position into hue, saturation or value and then into a
 * colour. The marker positions are kept apart from the colour, because several of them can give
 * the same colour.
 */
#include "ucolorpanel.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kHueBarWidth = 16;
constexpr int kGap = 4;

} // namespace

TColorPanel::TColorPanel(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QRect TColorPanel::squareRect() const
{
    // At least one pixel each way, so a panel narrower than bar and gap still yields a valid
    // rectangle.
    return QRect(0, 0, std::max(1, width() - kHueBarWidth - kGap), std::max(1, height()));
}

QRect TColorPanel::hueRect() const
{
    return QRect(width() - kHueBarWidth, 0, kHueBarWidth, std::max(1, height()));
}

void TColorPanel::setColor(quint32 c)
{
    c |= 0xFF000000u;
    // Also ends the loop when an OnChange listener sets the same colour back.
    if (c == m_color)
        return;
    m_color = c;
    const QColor q = QColor::fromRgb(c).toHsv();
    // A grey keeps the hue the customer last chose.
    if (q.hsvHueF() >= 0)
        m_hue = q.hsvHueF();
    m_sat = q.hsvSaturationF();
    m_val = q.valueF();
    update();
    if (OnChange)
        OnChange(this);
}

void TColorPanel::pick(QPoint p)
{
    if (m_dragging == 1) {
        const QRect r = squareRect();
        // In a square 101 pixels wide, x = 25 gives 25 / 100 = 0.25; a drag beyond the edge stays
        // at 0 or 1.
        m_sat = std::clamp(double(p.x() - r.left()) / std::max(1, r.width() - 1), 0.0, 1.0);
        m_val = 1.0 - std::clamp(double(p.y() - r.top()) / std::max(1, r.height() - 1), 0.0, 1.0);
    } else if (m_dragging == 2) {
        const QRect r = hueRect();
        // Hue 1 is the same red as hue 0, so the bar stops just short of it.
        m_hue = std::clamp(double(p.y() - r.top()) / std::max(1, r.height() - 1), 0.0, 0.9999);
    } else {
        return;
    }
    const quint32 c = QColor::fromHsvF(float(m_hue), float(m_sat), float(m_val)).rgb() | 0xFF000000u;
    // Repaints before the comparison: at value 0 each hue and saturation gives black, yet the
    // marker must still follow the mouse.
    update();
    if (c == m_color)
        return;
    m_color = c;
    if (OnChange)
        OnChange(this);
}

void TColorPanel::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint p = e->position().toPoint();
    // The area is fixed at the press, so a drag that leaves the square does not start changing the
    // hue. A press in the gap gives 0, which pick() ignores.
    m_dragging = squareRect().contains(p) ? 1 : hueRect().contains(p) ? 2 : 0;
    pick(p);
}

void TColorPanel::mouseMoveEvent(QMouseEvent *e)
{
    if (e->buttons() & Qt::LeftButton)
        pick(e->position().toPoint());
}

void TColorPanel::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_dragging = 0;
}

void TColorPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect sq = squareRect();
    QLinearGradient sat(sq.topLeft(), sq.topRight());
    sat.setColorAt(0, Qt::white);
    sat.setColorAt(1, QColor::fromHsvF(float(m_hue), 1, 1));
    p.fillRect(sq, sat);
    // Black growing from transparent to opaque over the white-to-hue gradient darkens each column
    // downwards, matching the value that pick() derives from y.
    QLinearGradient val(sq.topLeft(), sq.bottomLeft());
    val.setColorAt(0, QColor(0, 0, 0, 0));
    val.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(sq, val);
    const QRect hr = hueRect();
    QLinearGradient hue(hr.topLeft(), hr.bottomLeft());
    for (int i = 0; i <= 6; ++i)
        hue.setColorAt(i / 6.0, QColor::fromHsvF(float(std::min(i / 6.0, 0.9999)), 1, 1));
    p.fillRect(hr, hue);
    // The markers of the chosen saturation, value and hue.
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF mark(sq.left() + m_sat * (sq.width() - 1), sq.top() + (1 - m_val) * (sq.height() - 1));
    p.setPen(QPen(m_val > 0.5 ? Qt::black : Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark, 4, 4);
    const double hy = hr.top() + m_hue * (hr.height() - 1);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawRect(QRectF(hr.left() + 0.5, hy - 2, hr.width() - 1, 4));
}
