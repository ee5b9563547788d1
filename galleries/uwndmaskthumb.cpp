/*
 * Fills the picture area with white before the base class paints, but only while the picture part
 * is painting off screen.
 */
#include "uwndmaskthumb.h"

#include "thumbwidgets.h"

#include <QPainter>

TWindowLessMaskthumb::TWindowLessMaskthumb(bool usedEnabled) : TWindowLessImagethumb(usedEnabled)
{
    setKind(DragPayloadKind::mask);
}

void TWindowLessMaskthumb::Paint(QPainter &canvas)
{
    if (ic->paintingOffScreen())
        canvas.fillRect(QRectF(0, 0, imagewidth(), imageheight()), QColor(255, 255, 255));
    TWindowLessImagethumb::Paint(canvas);
}
