/*
 * Draws a filled rectangle, with an optional transparent window in its middle, into a bitmap that
 * its control paints. The values live in the model, and RenderBitmap turns them into FPaintBoxBm,
 * so a change must reach the model before the redraw and the redraw must precede the repaint.
 * Finished pictures are shared through KeptPictures under a key made of the drawing values. The
 * property setters put a change event on either side of this sequence, while
 * SetRectProps_NoEventsCall runs it without them.
 */
#include "udtprectangle.h"

#include "keptpictures.h"
#include "rounding.h"
#include "ubasefmxdtp.h"
#include "ubasepage.h"
#include "udtppage.h"

#include <QColor>
#include <QPainter>

#include <algorithm>

TDtpRectangle::TDtpRectangle(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpShape(canvasl, pare, std::make_unique<TbaseRectangle>())
{
    FPaintBoxBm = onePixel();
    Fminwidth = 20.0f;
    FMinHeight = 10.0f;
    getxmlData()->fcolor = 0xFF000000u;
    FAllowMovement &= ~TAllowMovement(am_transfer | am_crop);
    // On a page that may not be modified or takes no new objects, every movement is withdrawn;
    // without a page the reduced set above stays.
    if (const TBasePage *pm = pare ? pare->xmldata() : nullptr; pm && (!pm->modificable || pm->nonewobjects))
        FAllowMovement = {};
}

TBaseFMXDtp *TDtpRectangle::newControl()
{
    return new TRectangleFMXDtp;
}

void TDtpRectangle::RenderBitmap()
{
    const double r = docDpi();
    // Millimetres to pixels at 25.4 mm per inch: 50.8 mm at 150 dpi gives 300.
    auto pixels = [r](float mm) { return roundHalfEvenInt(mm / 25.4 * r); };
    // At least one pixel, since a QImage with a zero side is null and cannot be painted on.
    const int W = std::max(1, pixels(DocWidth()));
    const int H = std::max(1, pixels(DocHeight()));
    const TbaseRectangle *m = getxmlData();
    // The same picture for the same values: its shadow is kept with it.
    const QByteArray key = PictureKey("rectangle")
                               .add(W)
                               .add(H)
                               .add(quint32(m->fcolor))
                               .add(double(m->ftranspmmH))
                               .add(double(m->ftranspmmV))
                               .add(r)
                               .bytes();
    // Any new value that affects the drawing must also go into the key, or a picture made for
    // other values would be returned here.
    if (const KeptPicture *kept = KeptPictures::instance().find(key)) {
        FPaintBoxBm = kept->picture;
        return;
    }
    QImage bm(W, H, QImage::Format_ARGB32_Premultiplied);
    bm.fill(QColor::fromRgba(getxmlData()->fcolor));
    if (m->ftranspmmH > 0 && m->ftranspmmV > 0) {
        const double f = pixels(m->ftranspmmH);
        const double g = pixels(m->ftranspmmV);
        QPainter p(&bm);
        // Source mode replaces the pixels; with the default mode, painting a transparent colour
        // would leave the fill as it was. With W at 300 and a window 100 wide, the hole runs from
        // 100 to 200.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRectF(QPointF(W / 2.0 - f / 2, H / 2.0 - g / 2), QPointF(W / 2.0 + f / 2, H / 2.0 + g / 2)),
                   Qt::transparent);
    }
    KeptPictures::instance().keep(key, {bm, {}, {}});
    FPaintBoxBm = bm;
}

void TDtpRectangle::setColor(quint32 v)
{
    // Fired while the model still holds the old colour.
    firePreChange();
    if (v != getxmlData()->fcolor) {
        getxmlData()->fcolor = v;
        RenderBitmap();
    }
    repaintUnlessLoading();
    fireChange();
}

void TDtpRectangle::setPaletelimited(bool v)
{
    firePreChange();
    getxmlData()->paletelimited = v;
    repaintUnlessLoading();
    fireChange();
}

void TDtpRectangle::SetRectProps_NoEventsCall(quint32 c)
{
    getxmlData()->fcolor = c;
    RenderBitmap();
    repaintUnlessLoading();
}

void TDtpRectangle::GetPaletecolor(int i, QString &name, qint32 &color) const
{
    const QList<Tbasecolor *> &L = getxmlData()->lcolors;
    if (i < 0 || i >= L.size())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
    name = L[i]->name;
    // The result is signed, so 0xFF000000 comes out as -16777216.
    color = static_cast<qint32>(L[i]->value);
}

void TDtpRectangle::Assign(TDtpShape *s, bool assignbounds, bool onlymainprop)
{
    TDtpShape::Assign(s, assignbounds, onlymainprop);
    if (auto *r = dynamic_cast<TDtpRectangle *>(s))
        setColor(r->color());
}

void TDtpRectangle::highres(bool sync)
{
    TDtpShape::highres(sync);
    if (HasControl() && Visible()) {
        RenderBitmap();
        fcontrol->Repaint();
    }
}

void TDtpRectangle::lowres()
{
    TDtpShape::lowres();
    releaseScreenResources();
}

void TDtpRectangle::setdocbounds(float X, float Y, float w, float h, float a, bool generateChangeEvent)
{
    TDtpShape::setdocbounds(X, Y, w, h, a, generateChangeEvent);
    // The pixel size follows the bounds, so this comes after the base has taken them. After a mere
    // move the key is unchanged and a kept picture can be reused.
    RenderBitmap();
    repaintUnlessLoading();
}

void TDtpRectangle::Refresh()
{
    RenderBitmap();
    TDtpShape::Refresh();
}
