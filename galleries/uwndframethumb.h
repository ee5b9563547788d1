#pragma once

#include "uwndimagethumb.h"

// A frame: the class tells the drop.
class TWindowLessFramethumb : public TWindowLessImagethumb
{
public:
    explicit TWindowLessFramethumb(bool usedEnabled) : TWindowLessImagethumb(usedEnabled)
    {
        setKind(DragPayloadKind::frame);
    }
};
