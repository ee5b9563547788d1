/*
 * Draws a pale ring with a highlighted arc over it; setting the angle stores it and schedules a
 * repaint, and mouse events pass through to whatever lies beneath.
 */
#include "busyindicator.h"

#include <QPainter>

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusyIndicator::SetRotationAngle(double a)
{
    m_angle = a;
    update();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    const double pen = std::max(2.0, side / 10.0);
    const QRectF r((width() - side) / 2.0 + pen, (height() - side) / 2.0 + pen, side - 2 * pen, side - 2 * pen);
    p.setPen(QPen(QColor(255, 255, 255, 90), pen));
    p.drawEllipse(r);
    // Angle 0 starts the arc at twelve o'clock (1440 sixteenths), angle 90 at three o'clock (0).
    p.setPen(QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in 1/16 degree; the indicator turns clockwise.
    p.drawArc(r, int(-m_angle * 16) + 90 * 16, -100 * 16);
}
