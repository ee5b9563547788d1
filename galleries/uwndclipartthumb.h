#pragma once

#include "uwndimagethumb.h"

// A clipart: the class tells the drop; the customer's own PNG pictures of
// the photo gallery are cliparts too.
class TWindowLessClipArtthumb : public TWindowLessImagethumb
{
public:
    explicit TWindowLessClipArtthumb(bool usedEnabled) : TWindowLessImagethumb(usedEnabled)
    {
        setKind(DragPayloadKind::clipart);
    }
};
