/*
 * Prepares a picture job around a transparent one-pixel bitmap and reports completion, setting the
 * loaded flag before the callback runs.
 */
#include "ulocalimage.h"

TLocalImage::TLocalImage(const QString &filename, TNotifyEvent OnLoaded, TObject *p, bool thumb)
    : p(p)
    , bm(1, 1, QImage::Format_ARGB32_Premultiplied)
    , ffilename(filename)
    , FOnLoaded(std::move(OnLoaded))
    , fthumb(thumb)
{
    bm.fill(Qt::transparent);
}

void TLocalImage::Finalize()
{
    Floaded = true;
    if (FOnLoaded)
        FOnLoaded(this);
}
