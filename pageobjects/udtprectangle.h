#pragma once

#include "ubaserectangle.h"
#include "udtpshape.h"

// A filled rectangle, optionally with a transparent window and a palette of
// allowed colours. Its drawing comes with the controls' painting.
class TDtpRectangle : public TDtpShape
{
public:
    MODEL_CLASS_NAME(TDtpRectangle)
    TDtpRectangle(QGraphicsItem *canvasl, TDtpPage *pare);

    ShapeFamily family() const override { return ShapeFamily::rectangle; }
    TbaseRectangle *getxmlData() const { return static_cast<TbaseRectangle *>(xmldata()); }

    void Assign(TDtpShape *s, bool assignbounds, bool onlymainprop) override;
    void lowres() override;

    // ARGB. Writing fires both events, also for the stored value.
    quint32 color() const { return getxmlData()->fcolor; }
    void setColor(quint32 v);
    bool paletelimited() const { return getxmlData()->paletelimited; }
    void setPaletelimited(bool v);
    // Stores the colour without events (a quick series makes one undo step).
    void SetRectProps_NoEventsCall(quint32 c);
    int NumPaletecolors() const { return static_cast<int>(getxmlData()->lcolors.size()); }
    // Throws the list's range error outside the palette.
    void GetPaletecolor(int i, QString &name, qint32 &color) const;

protected:
    TBaseFMXDtp *newControl() override;
};
