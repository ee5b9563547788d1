#pragma once

#include "ubaserectangle.h"
#include "udtpshape.h"

// A filled rectangle, optionally with a transparent window and a palette of
// allowed colours. It draws itself into PaintBoxBm at view resolution,
// which its control paints.
class TDtpRectangle : public TDtpShape
{
public:
    MODEL_CLASS_NAME(TDtpRectangle)
    TDtpRectangle(QGraphicsItem *canvasl, TDtpPage *pare);

    ShapeFamily family() const override { return ShapeFamily::rectangle; }
    TbaseRectangle *getxmlData() const { return static_cast<TbaseRectangle *>(xmldata()); }

    void Assign(TDtpShape *s, bool assignbounds, bool onlymainprop) override;
    void highres(bool sync) override;
    void lowres() override;
    void setdocbounds(float X, float Y, float w, float h, float a, bool generateChangeEvent) override;
    void Refresh() override;

    // ARGB. Writing fires both events, also for the stored value (which is
    // then not drawn again).
    quint32 color() const { return getxmlData()->fcolor; }
    void setColor(quint32 v);
    bool paletelimited() const { return getxmlData()->paletelimited; }
    void setPaletelimited(bool v);
    // Stores the colour and redraws without events, so that a quick series
    // of colour changes makes one undo step.
    void SetRectProps_NoEventsCall(quint32 c);
    int NumPaletecolors() const { return static_cast<int>(getxmlData()->lcolors.size()); }
    // Throws the list's range error outside the palette.
    void GetPaletecolor(int i, QString &name, qint32 &color) const;

    // Draws the rectangle at the document's resolution: the colour, with a
    // transparent window in the middle when both window sizes are set.
    void RenderBitmap();

protected:
    TBaseFMXDtp *newControl() override;
};
