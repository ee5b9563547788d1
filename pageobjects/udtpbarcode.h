#pragma once

#include "ubasebarcode.h"
#include "udtpshape.h"

// A QR code of a text. Encoding and drawing come with the controls'
// painting.
class TDtpBarcode : public TDtpShape
{
public:
    MODEL_CLASS_NAME(TDtpBarcode)
    TDtpBarcode(QGraphicsItem *canvasl, TDtpPage *pare);

    ShapeFamily family() const override { return ShapeFamily::barcode; }
    Tbasebarcode *getxmlData() const { return static_cast<Tbasebarcode *>(xmldata()); }

    void Assign(TDtpShape *s, bool assignbounds, bool onlymainprop) override;
    void lowres() override;

    QString Text() const { return getxmlData()->ftext; }
    void setText(const QString &v);

protected:
    TBaseFMXDtp *newControl() override;
};
