#pragma once

#include "tobject.h"

#include <QString>

#include <functional>

// The gallery thumbnails as a drag onto a page sees them: the thumbnail under
// the cursor when the drag began is the tag object of the gallery's paint
// box. The galleries draw and own them; the page objects read these fields
// and set the use count of a dropped photo.
class TWindowLessImagethumb : public TObject
{
public:
    // Sets the use count and tells the gallery to redraw the badge.
    void Setused(int count)
    {
        used = count;
        if (OnUsedChanged)
            OnUsedChanged(this);
    }

    QString ffilename; // full path of the picture
    QString fcolec;    // collection
    bool isuserowner = false;
    QString fid;    // the thumbnail's identifier
    int fangle = 0; // degrees
    int used = 0;   // projects' uses shown on the badge
    std::function<void(TWindowLessImagethumb *thumb)> OnUsedChanged;
};

class TWindowLessBckthumb : public TWindowLessImagethumb
{
};
class TWindowLessClipArtthumb : public TWindowLessImagethumb
{
};
class TWindowLessMaskthumb : public TWindowLessImagethumb
{
};
class TWindowLessFramethumb : public TWindowLessImagethumb
{
};

// What a drag carries to a page object's control.
struct TDragObject
{
    bool fromPaintBox = false;     // the source is a gallery's paint box
    TObject *tagObject = nullptr;  // that paint box's tag object; not owned
};
