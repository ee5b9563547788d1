#include "udtprectangle.h"

#include "ubasefmxdtp.h"
#include "ubasepage.h"
#include "udtppage.h"


TDtpRectangle::TDtpRectangle(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpShape(canvasl, pare, std::make_unique<TbaseRectangle>())
{
    FPaintBoxBm = onePixel();
    Fminwidth = 20.0f;
    FMinHeight = 10.0f;
    getxmlData()->fcolor = 0xFF000000u;
    FAllowMovement &= ~TAllowMovement(am_transfer | am_crop);
    if (const TBasePage *pm = pare ? pare->xmldata() : nullptr; pm && (!pm->modificable || pm->nonewobjects))
        FAllowMovement = {};
}

TBaseFMXDtp *TDtpRectangle::newControl()
{
    return new TRectangleFMXDtp;
}

void TDtpRectangle::setColor(quint32 v)
{
    firePreChange();
    if (v != getxmlData()->fcolor)
        getxmlData()->fcolor = v;
    fireChange();
}

void TDtpRectangle::setPaletelimited(bool v)
{
    firePreChange();
    getxmlData()->paletelimited = v;
    fireChange();
}

void TDtpRectangle::SetRectProps_NoEventsCall(quint32 c)
{
    getxmlData()->fcolor = c;
}

void TDtpRectangle::GetPaletecolor(int i, QString &name, qint32 &color) const
{
    const QList<Tbasecolor *> &L = getxmlData()->lcolors;
    if (i < 0 || i >= L.size())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
    name = L[i]->name;
    color = static_cast<qint32>(L[i]->value);
}

void TDtpRectangle::Assign(TDtpShape *s, bool assignbounds, bool onlymainprop)
{
    TDtpShape::Assign(s, assignbounds, onlymainprop);
    if (auto *r = dynamic_cast<TDtpRectangle *>(s))
        setColor(r->color());
}

void TDtpRectangle::lowres()
{
    TDtpShape::lowres();
    releaseScreenResources();
}
