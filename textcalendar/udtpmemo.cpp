#include "udtpmemo.h"

#include "ubasefmxdtp.h"
#include "udtpdocument.h"

TDtpMemo::TDtpMemo(QGraphicsItem *canvasl, TDtpPage *pare) : TDtpMemo(canvasl, pare, std::make_unique<TbaseMemo>())
{
}

TDtpMemo::TDtpMemo(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model)
    : TDtpShape(canvasl, pare, std::move(model))
{
    FPaintBoxBm = onePixel();
    Fminwidth = 20.0f;
    FMinHeight = 10.0f;
    const TBasePage *pm = pare ? pare->xmldata() : nullptr;
    if (pm && (!pm->modificable || pm->nonewobjects))
        FAllowMovement = {};
    else
        FAllowMovement &= ~TAllowMovement(am_transfer | am_crop);

    TbaseMemo *m = getxmlData();
    m->ftext = QStringLiteral("Nuevo texto");
    m->ffontname = QStringLiteral("Arial");
    m->ffontsize = 12;
    m->ffontcolor = 0xFF000000u;
    m->FBackgroundcolor = 0xFFFFFFFFu;
    m->FBackgroundAlpha = 0;
    m->fbold = false;
    m->fitalic = false;
    m->funderline = false;
    m->FHorzTextAlign = 1;
    m->FVertTextAlign = 1;
    m->FWordWrap = false;
    m->FRotation = 0;
    m->ffontautosize = false;
    m->ffontautosize_percent = 100;
    m->fautomargin = true;
}

TBaseFMXDtp *TDtpMemo::newControl()
{
    return new TTextFMXDtp;
}

void TDtpMemo::controlCreated()
{
    layoutText();
}

void TDtpMemo::writeProperty(const std::function<void()> &store)
{
    firePreChange();
    store();
    layoutText();
    repaintUnlessLoading();
    fireChange();
}

void TDtpMemo::setText(const QString &v)
{
    firePreChange();
    const TbaseMemo *m = getxmlData();
    SetTextsProps_NoEventsCall(v, m->ffontsize, m->ffontcolor, m->FBackgroundcolor, m->FBackgroundAlpha);
    fireChange();
}

void TDtpMemo::SetTextsProps_NoEventsCall(const QString &v, float size, quint32 color, quint32 bckcolor, int bckalpha)
{
    TbaseMemo *m = getxmlData();
    m->ftext = v;
    m->ffontsize = size;
    m->ffontcolor = color;
    m->FBackgroundcolor = bckcolor;
    m->FBackgroundAlpha = bckalpha;
    layoutText();
    repaintUnlessLoading();
}

void TDtpMemo::CropText()
{
    layoutText();
}

void TDtpMemo::setFontSize(float v)
{
    writeProperty([&] { getxmlData()->ffontsize = v; });
}

void TDtpMemo::setFontName(const QString &v)
{
    writeProperty([&] { getxmlData()->ffontname = v; });
}

void TDtpMemo::setFontColor(quint32 v)
{
    writeProperty([&] { getxmlData()->ffontcolor = v; });
}

void TDtpMemo::setBackGroundColor(quint32 v)
{
    writeProperty([&] { getxmlData()->FBackgroundcolor = v; });
}

void TDtpMemo::setBackGroundAlpha(int v)
{
    writeProperty([&] { getxmlData()->FBackgroundAlpha = v; });
}

void TDtpMemo::setBold(bool v)
{
    writeProperty([&] { getxmlData()->fbold = v; });
}

void TDtpMemo::setItalic(bool v)
{
    writeProperty([&] { getxmlData()->fitalic = v; });
}

void TDtpMemo::setUnderline(bool v)
{
    writeProperty([&] { getxmlData()->funderline = v; });
}

void TDtpMemo::SetHorzAlign(int v)
{
    writeProperty([&] { getxmlData()->FHorzTextAlign = v; });
}

void TDtpMemo::SetVertAlign(int v)
{
    writeProperty([&] { getxmlData()->FVertTextAlign = v; });
}

void TDtpMemo::setWordWrap(bool v)
{
    writeProperty([&] { getxmlData()->FWordWrap = v; });
}

void TDtpMemo::setFontautosize(bool v)
{
    writeProperty([&] { getxmlData()->ffontautosize = v; });
}

void TDtpMemo::setRotation(int v)
{
    writeProperty([&] {
        getxmlData()->FRotation = v;
        const bool turned = v != 0 && v != 180;
        Fminwidth = turned ? 10.0f : 20.0f;
        FMinHeight = turned ? 20.0f : 10.0f;
    });
}

void TDtpMemo::Assign(TDtpShape *s, bool assignbounds, bool onlymainprop)
{
    TDtpShape::Assign(s, assignbounds, onlymainprop);
    auto *m = dynamic_cast<TDtpMemo *>(s);
    if (!m)
        return;
    setText(m->Text());
    if (onlymainprop)
        return;
    setAllowMovement(m->AllowMovement());
    setBackGroundColor(m->BackGroundColor());
    setBackGroundAlpha(m->BackGroundAlpha());
    setFontSize(m->FontSize());
    setFontName(m->FontName());
    setFontColor(m->FontColor());
    setFontautosize(m->Fontautosize());
    setFontautosize_percent(m->Fontautosize_percent());
    setBold(m->Bold());
    setItalic(m->Italic());
    setUnderline(m->Underline());
    SetHorzAlign(m->HorzAlign());
    SetVertAlign(m->VertAlign());
    setWordWrap(m->WordWrap());
    setRotation(m->Rotation());
}

void TDtpMemo::highres(bool sync)
{
    TDtpShape::highres(sync);
    if (HasControl() && Visible())
        fcontrol->Repaint();
}

void TDtpMemo::lowres()
{
    TDtpShape::lowres();
    releaseScreenResources();
}

void TDtpMemo::setdocbounds(float X, float Y, float w, float h, float a, bool generateChangeEvent)
{
    const bool resized = w != DocWidth() || h != DocHeight();
    TDtpShape::setdocbounds(X, Y, w, h, a, generateChangeEvent);
    if (resized) {
        layoutText();
        repaintUnlessLoading();
    }
}

void TDtpMemo::Refresh()
{
    layoutText();
    TDtpShape::Refresh();
}
