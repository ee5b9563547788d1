#pragma once

#include "ubasebarcode.h"
#include "udtpshape.h"

// Draws the QR code of text into bitmap (level L, automatic mode, a quiet
// zone of one module), as many whole pixels per module as fit the bitmap's
// 200 x 200 pixels; an empty text gives a white 200 x 200 picture. Throws
// EQRCodeText, leaving bitmap as it was, when text does not fit any code.
void RenderQRCode(const QString &text, QImage &bitmap);

// The text cannot be encoded as a QR code (too long).
class EQRCodeText : public Exception
{
public:
    using Exception::Exception;
};

// A QR code of a text. The code is drawn when the text changes and when the
// object returns to high resolution; the control scales it to the frame.
class TDtpBarcode : public TDtpShape
{
public:
    MODEL_CLASS_NAME(TDtpBarcode)
    TDtpBarcode(QGraphicsItem *canvasl, TDtpPage *pare);

    ShapeFamily family() const override { return ShapeFamily::barcode; }
    Tbasebarcode *getxmlData() const { return static_cast<Tbasebarcode *>(xmldata()); }

    void Assign(TDtpShape *s, bool assignbounds, bool onlymainprop) override;
    void highres(bool sync) override;
    void lowres() override;
    void setdocbounds(float X, float Y, float w, float h, float a, bool generateChangeEvent) override;

    QString Text() const { return getxmlData()->ftext; }
    // A text too long for a code throws EQRCodeText before anything changes:
    // the old text and picture stay and no event fires.
    void setText(const QString &v);

protected:
    TBaseFMXDtp *newControl() override;
};
