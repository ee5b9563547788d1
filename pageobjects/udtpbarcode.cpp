#include "udtpbarcode.h"

#include "ubasefmxdtp.h"

TDtpBarcode::TDtpBarcode(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpShape(canvasl, pare, std::make_unique<Tbasebarcode>())
{
    FPaintBoxBm = onePixel();
    Fminwidth = 20.0f;
    FMinHeight = 10.0f;
    setText(QStringLiteral("Nuevo texto"));
    FAllowMovement &= ~TAllowMovement(am_transfer | am_crop);
}

TBaseFMXDtp *TDtpBarcode::newControl()
{
    return new TbarcodeFMXDtp;
}

void TDtpBarcode::setText(const QString &v)
{
    firePreChange();
    getxmlData()->ftext = v;
    fireChange();
}

void TDtpBarcode::Assign(TDtpShape *s, bool assignbounds, bool onlymainprop)
{
    TDtpShape::Assign(s, assignbounds, onlymainprop);
    if (auto *b = dynamic_cast<TDtpBarcode *>(s))
        setText(b->Text());
}

void TDtpBarcode::lowres()
{
    TDtpShape::lowres();
    releaseScreenResources();
}
