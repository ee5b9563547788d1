/*
 * Keeps a column of choice buttons consistent, both in which one is pressed and in where they
 * stand.
 */
#include "choicelist.h"

#include <algorithm>

void pressChoice(const QList<TBitmapSpeedButton *> &L, const TBitmapSpeedButton *pressed)
{
    // A null pressed releases and enables the whole list.
    for (TBitmapSpeedButton *b : L) {
        const bool on = b == pressed;
        b->SetIsPressed(on);
        b->SetEnabled(!on);
    }
}

void placeChoiceButtons(QScrollArea *SB, const QList<TBitmapSpeedButton *> &L)
{
    const int width = SB->viewport()->width();
    int bottom = 0;
    for (TBitmapSpeedButton *b : L) {
        Twndscreencontroller::ResizeBut(b, float(width), L);
        bottom = std::max(bottom, b->y() + b->height());
    }
    // Sized to the lowest button edge, so the scroll range ends there.
    if (QWidget *content = SB->widget())
        content->resize(width, bottom);
    SB->viewport()->update();
}
