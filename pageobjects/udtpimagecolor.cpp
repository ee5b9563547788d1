// The colour and gradient fills of an image object. A fill has no file: its
// picture is a 300 x 300 bitmap that the renderer stretches to the frame.
// Every plain white fill shares one bitmap.
#include "udtpimage.h"

#include "keptpictures.h"
#include "ubasefmxdtp.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

QImage newFillBitmap()
{
    return QImage(300, 300, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

bool TDtpImage::colorBitmapIsShared() const
{
    return FcolorBitmap.cacheKey() == whiteBitmap().cacheKey();
}

void TDtpImage::becomeColorFill()
{
    detachUploadJob();
    getxmlData()->ffilename.clear();
    forigin = fo_none;
    getxmlData()->FImaInfo->origin = ro_color;
}

void TDtpImage::setcolor_noevents_call(quint32 v)
{
    becomeColorFill();
    getxmlData()->fcolor = qint64(qint32(v)); // stored sign-extended
    GenColor();
    if (!docLoading() && HasControl())
        Refresh();
}

void TDtpImage::setcolor2_noevents_call(quint32 v)
{
    becomeColorFill();
    getxmlData()->fcolor2 = qint64(qint32(v));
    GenColor();
    if (!docLoading() && HasControl())
        Refresh();
}

void TDtpImage::Setcolor(quint32 v)
{
    firePreChange();
    setcolor_noevents_call(v);
    fireChange();
}

void TDtpImage::Setcolor2(quint32 v)
{
    firePreChange();
    setcolor2_noevents_call(v);
    fireChange();
}

void TDtpImage::Setcolordir(qint32 v)
{
    firePreChange();
    becomeColorFill();
    getxmlData()->fcolordir = v;
    GenColor();
    if (!docLoading() && HasControl())
        Refresh();
    fireChange();
}

void TDtpImage::GenColor()
{
    const TbaseImage *m = getxmlData();
    // Fills are always opaque, whatever alpha the colour carries.
    const QRgb c1 = quint32(m->fcolor) | 0xFF000000u;
    const QRgb c2 = quint32(m->fcolor2) | 0xFF000000u;
    if (m->fcolordir == -1 && (m->fcolor | 0xFF000000LL) == 0xFFFFFFFFLL) {
        // White stored unsigned (as an emptied background stores it) shares
        // the one white bitmap; a sign-extended white gets its own.
        FcolorBitmap = whiteBitmap();
        return;
    }
    // The same fill is the same picture, so that what is drawn from it (the
    // object's rendering and its shadow) is kept too.
    const QByteArray key = PictureKey("fill").add(quint32(c1)).add(quint32(c2)).add(m->fcolordir).bytes();
    if (const KeptPicture *kept = KeptPictures::instance().find(key)) {
        FcolorBitmap = kept->picture;
        return;
    }
    QImage bm = newFillBitmap();
    if (m->fcolordir == -1) {
        bm.fill(QColor::fromRgba(c1));
    } else {
        bm.fill(Qt::white);
        // Direction 0 runs left to right, 1 (and any other) top to bottom.
        const QPointF stop = m->fcolordir == 0 ? QPointF(300, 0) : QPointF(0, 300);
        QLinearGradient g(QPointF(0, 0), stop);
        g.setColorAt(0, QColor::fromRgba(c1));
        g.setColorAt(1, QColor::fromRgba(c2));
        QPainter p(&bm);
        p.fillRect(QRect(0, 0, 300, 300), g);
    }
    KeptPictures::instance().keep(key, {bm, {}, {}});
    FcolorBitmap = bm;
}
