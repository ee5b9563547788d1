#pragma once

#include "uwndimagethumb.h"

// A mask: painted off screen (as the drag image is made) it lies on white,
// so its transparent parts show as the mask shapes the photo.
class TWindowLessMaskthumb : public TWindowLessImagethumb
{
public:
    explicit TWindowLessMaskthumb(bool usedEnabled);
    void Paint(QPainter &canvas) override;
};
