/*
 * Keeps a text box's picture in step with the values in its model. Most setters go through
 * writeProperty, which stores a value, calls relayoutText and fires the change events around it.
 * relayoutText takes a kept picture when the same values were drawn before, and otherwise has
 * LayoutText draw text, background, border and rotation into FPaintBoxBm. The model also holds a
 * callback to LayoutText, which can measure without touching that picture. Drawing needs
 * FPaintBoxBm to have a size already, which the constructor provides with a single pixel.
 */
#include "udtpmemo.h"

#include "exceptions.h"
#include "keptpictures.h"
#include "pagesession.h"
#include "rounding.h"
#include "ubasefmxdtp.h"
#include "ubasepage.h"
#include "udtpdocument.h"
#include "udtptextutils.h"
#include "usession.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>

TDtpMemo::TDtpMemo(QGraphicsItem *canvasl, TDtpPage *pare) : TDtpMemo(canvasl, pare, std::make_unique<TbaseMemo>())
{
    // A new text box's model writes the layout as it stands; the spine's
    // gets its callback when it is bound to a loaded model.
    installCropText();
}

// The callback holds this object's address, so the model must not call it once the box is gone.
// The columns it returns pass to the caller, as in relayoutText, which clears them.
void TDtpMemo::installCropText()
{
    getxmlData()->setcroptext([this](const QString &t, float &fs, float &mx, float &my, bool only) {
        return LayoutText(t, fs, mx, my, only);
    });
}

void TDtpMemo::initOwnValues(bool, bool, const QString &)
{
    installCropText();
}

// The key has to cover what shapes the picture: model values, resolution, extra margins, whether
// this user may edit, and the trimmed flag that LayoutText reads as a starting value. An input
// left out would let relayoutText show a picture drawn for another value.
QByteArray TDtpMemo::pictureKey() const
{
    // Saving a text box lays its text out; the key takes the values alone.
    TbaseMemo *m = getxmlData();
    // Takes the callback before it is removed and puts it back on leaving the function, also when
    // building the key throws.
    struct Unhooked
    {
        TbaseMemo *m;
        TCropTextEvent held = m->croptext();
        ~Unhooked() { m->setcroptext(std::move(held)); }
    } unhooked{m};
    m->setcroptext({});
    const TSession *session = sessionIfAny();
    PictureKey k("memo");
    k.addModel(*m).add(double(renderDpi())).add(double(getextraMargeL())).add(double(getextraMargeR()));
    k.add(m->GetTrueEditable(session ? session->userid : QString())).add(lastrendertrimmed);
    return k.bytes();
}

void TDtpMemo::relayoutText()
{
    // An object without a picture draws nothing; otherwise the same box
    // laid out before is taken as it was drawn.
    const bool drawn = FPaintBoxBm.width() > 0 && FPaintBoxBm.height() > 0;
    // Taken before LayoutText runs, because that call may change lastrendertrimmed, which is part
    // of the key.
    const QByteArray key = drawn ? pictureKey() : QByteArray();
    if (const KeptPicture *kept = drawn ? KeptPictures::instance().find(key) : nullptr) {
        FPaintBoxBm = kept->picture;
        // The indexes follow the order in which the values are handed to keep at the end of this
        // method.
        Fcurrentfontsize = static_cast<float>(kept->values[0]);
        FCurrentMarginx = static_cast<float>(kept->values[1]);
        FCurrentMarginy = static_cast<float>(kept->values[2]);
        lastrendertrimmed = kept->values[3] != 0;
        // A kept picture comes without its text layout, so the one from the previous drawing must
        // not stay beside it.
        Layout = TextLayout();
        if (auto *c = dynamic_cast<TTextFMXDtp *>(fcontrol))
            c->pictureScale = docDpi() / renderDpi();
        return;
    }
    // The members are passed by reference, so the size and margins arrived at land in them
    // directly. Without a picture the call returns early and leaves them as they were.
    QList<TColumn *> cols = LayoutText(Text(), Fcurrentfontsize, FCurrentMarginx, FCurrentMarginy, false);
    ClearColumns(cols);
    if (drawn)
        KeptPictures::instance().keep(key, {FPaintBoxBm,
                                            {Fcurrentfontsize, FCurrentMarginx, FCurrentMarginy,
                                             lastrendertrimmed ? 1.0 : 0.0},
                                            {}});
}

// Small pages are drawn finer, up to three times 96 dpi. A height of 310 or more gives 96, 155
// gives 96 x 2 = 192, and 100 gives 3.1, held at 3, so 288. Without a page or a height it is 96.
float TDtpMemo::renderDpi() const
{
    const TBasePage *pm = pare ? pare->xmldata() : nullptr;
    if (pm && pm->FDocHeight > 0)
        return 96.0f * std::clamp(310.0f / pm->FDocHeight, 1.0f, 3.0f);
    return 96.0f;
}

// Measures or draws, depending on onlychecktext, and returns columns the caller must clear.
// Measuring leaves FPaintBoxBm alone but still empties Layout and updates lastrendertrimmed.
QList<TColumn *> TDtpMemo::LayoutText(const QString &ftext, float &realfontsize, float &realmarginx,
                                      float &realmarginy, bool onlychecktext)
{
    const float dpi = renderDpi();
    // The border's size becomes the text margin on both axes further down, so the text is laid out
    // inside the border.
    float border = 0;
    if (const TFiletEffect *f = FindDtpEffect<TFiletEffect>())
        border = f->size();

    const TbaseMemo *m = getxmlData();
    // Text is laid out in the unrotated box and the finished picture is turned at the end. A box
    // 40 wide and 100 high at 90 degrees is laid out as 100 by 40.
    const bool turned = m->FRotation == 90 || m->FRotation == 270;
    const float w = turned ? DocHeight() : DocWidth();
    const float h = turned ? DocWidth() : DocHeight();

    QImage scratch;
    QImage *target = &FPaintBoxBm;
    int overhang = 0;
    if (onlychecktext) {
        scratch = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        target = &scratch;
        Layout = TextLayout();
    } else {
        if (FPaintBoxBm.width() == 0 || FPaintBoxBm.height() == 0)
            return {};
        const int wpx = std::max(1, roundHalfEvenInt(w / 25.4 * dpi));
        const int hpx = std::max(1, roundHalfEvenInt(h / 25.4 * dpi));
        // Room of 15% on each side lets text reach past the box. 100 mm at 96 dpi is 378 pixels,
        // the overhang 57, and the picture 378 + 2 x 57 = 492 wide.
        overhang = roundHalfEvenInt(wpx * 0.15);
        const QSize size(wpx + 2 * overhang, hpx);
        if (FPaintBoxBm.size() != size) {
            QImage bm(size, QImage::Format_ARGB32_Premultiplied);
            // A failed allocation gives a null image; throwing here leaves the old picture in
            // place.
            if (bm.isNull())
                throw Exception(QStringLiteral("FPaintBoxBm.SetSize:") + QStringLiteral("not enough memory") +
                                QLatin1Char(':') + QString::number(size.width()) + QLatin1Char('x') +
                                QString::number(size.height()) + QStringLiteral(":text=") + ftext);
            FPaintBoxBm = std::move(bm);
        }
        Layout = TextLayout();
        FPaintBoxBm.fill(QColor(qRed(m->ffontcolor), qGreen(m->ffontcolor), qBlue(m->ffontcolor), 0));
    }

    const TSession *session = sessionIfAny();
    const bool editable = m->GetTrueEditable(session ? session->userid : QString());
    TextRectParams p;
    p.width = w;
    p.height = h;
    p.text = ftext;
    p.dpi = dpi;
    p.onlyMeasure = onlychecktext;
    p.fontSize = m->ffontsize;
    p.letterCase = m->fcase;
    p.autoSize = m->ffontautosize;
    p.sizeUnbounded = true;
    p.minFontSize = m->ffontminsize;
    p.fontName = m->ffontname;
    p.fontColor = m->ffontcolor;
    p.fontOpacity = 255;
    p.bold = m->fbold;
    p.italic = m->fitalic;
    p.underline = m->funderline;
    p.autoMargin = m->fautomargin;
    p.marginX = border;
    p.marginY = border;
    p.extraLeft = getextraMargeL();
    p.extraRight = getextraMargeR();
    p.autoSizePercent = static_cast<float>(m->ffontautosize_percent);
    p.columns = m->fcolumns;
    p.editable = editable;
    p.wordWrap = m->FWordWrap;
    p.horzAlign = m->FHorzTextAlign;
    p.vertAlign = m->FVertTextAlign;
    p.lineSpacing = m->finterlinea;
    p.overhang = overhang;
    p.keepFree = noKeepFreeBox();
    TextRectOutcome out;
    // The previous result goes in as the starting value, which is why pictureKey includes it.
    out.trimmed = lastrendertrimmed;
    QList<TColumn *> cols = renderTextInRect(Layout, target, p, out);
    realfontsize = out.realFontSize;
    realmarginx = out.realMarginX;
    realmarginy = out.realMarginY;
    lastrendertrimmed = out.trimmed;

    if (!onlychecktext) {
        // The box without its overhang: in the 492-pixel example it runs from x = 57 to 492 - 57 -
        // 1 = 434.
        const QRectF inner(QPointF(overhang, 0),
                           QPointF(FPaintBoxBm.width() - overhang - 1, FPaintBoxBm.height() - 1));
        if (m->FBackgroundAlpha != 0) {
            // The text is already drawn, so the background goes on a fresh picture and the text is
            // laid over it.
            QImage back(FPaintBoxBm.size(), QImage::Format_ARGB32_Premultiplied);
            back.fill(Qt::transparent);
            QColor bc = QColor::fromRgba(m->FBackgroundcolor);
            // The colour's own alpha is scaled by the box's: 128 and 128 give 128 x 128 / 255 =
            // 64.
            bc.setAlpha(qAlpha(m->FBackgroundcolor) * m->FBackgroundAlpha / 255);
            QPainter painter(&back);
            painter.fillRect(inner, bc);
            painter.drawImage(0, 0, FPaintBoxBm);
            painter.end();
            FPaintBoxBm = std::move(back);
            // Layout belongs to the plain text picture; once that is replaced by a backed or
            // turned one, it is emptied.
            Layout = TextLayout();
        }
        // Drawn over the background and before the rotation, while inner still matches the
        // picture's coordinates.
        if (TFiletEffect *f = FindDtpEffect<TFiletEffect>())
            f->Apply(FPaintBoxBm, false, inner, dpi);
        if (m->FRotation != 0) {
            FPaintBoxBm = FPaintBoxBm.transformed(QTransform().rotate(m->FRotation), Qt::SmoothTransformation);
            Layout = TextLayout();
        }
        // The control shows the picture at document resolution: drawn at 192 dpi for a docDpi of
        // 96, the scale is 0.5.
        if (auto *c = dynamic_cast<TTextFMXDtp *>(fcontrol))
            c->pictureScale = docDpi() / dpi;
    }
    return cols;
}

// The model must be a TbaseMemo or derived from it, since its fields are filled below. They are
// written directly, without layout or change events, and a derived constructor may then replace
// them.
TDtpMemo::TDtpMemo(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model)
    : TDtpShape(canvasl, pare, std::move(model))
{
    // A picture with a size, however small, is what makes LayoutText draw; with a null one it
    // would return at once.
    FPaintBoxBm = onePixel();
    Fminwidth = 20.0f;
    FMinHeight = 10.0f;
    const TBasePage *pm = pare ? pare->xmldata() : nullptr;
    // On a page that may not be modified or takes no new objects the box allows no movement at
    // all; elsewhere only transfer and crop are removed.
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

// The casts of fcontrol in this class look for this type; with another control the picture's scale
// would not be set.
TBaseFMXDtp *TDtpMemo::newControl()
{
    return new TTextFMXDtp;
}

void TDtpMemo::controlCreated()
{
    relayoutText();
    // Set again here because LayoutText returns before setting the scale when there is no picture
    // to draw in.
    if (auto *c = dynamic_cast<TTextFMXDtp *>(fcontrol))
        c->pictureScale = docDpi() / renderDpi();
}

// The order matters: listeners to the first event still see the old value, and those to the last
// see the new value with its layout done. An unchanged value goes through the same steps.
void TDtpMemo::writeProperty(const std::function<void()> &store)
{
    firePreChange();
    store();
    relayoutText();
    repaintUnlessLoading();
    fireChange();
}

// Goes through the virtual setter, so a derived class can alter the text first, as the spine does
// with line breaks. The other four values are passed back unchanged.
void TDtpMemo::setText(const QString &v)
{
    firePreChange();
    const TbaseMemo *m = getxmlData();
    SetTextsProps_NoEventsCall(v, m->ffontsize, m->ffontcolor, m->FBackgroundcolor, m->FBackgroundAlpha);
    fireChange();
}

// Five values cost one layout. A caller that wants change events has to fire them around this
// call, as setText does.
void TDtpMemo::SetTextsProps_NoEventsCall(const QString &v, float size, quint32 color, quint32 bckcolor, int bckalpha)
{
    TbaseMemo *m = getxmlData();
    m->ftext = v;
    m->ffontsize = size;
    m->ffontcolor = color;
    m->FBackgroundcolor = bckcolor;
    m->FBackgroundAlpha = bckalpha;
    relayoutText();
    repaintUnlessLoading();
}

// Renews the layout without a repaint or change events.
void TDtpMemo::CropText()
{
    relayoutText();
}


// This is the requested size; the one the layout arrives at is kept apart in Fcurrentfontsize and
// does not overwrite it.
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

// At 0 no background is painted; at 255 the background colour keeps its own alpha.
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
    // The smallest sizes turn with the text, from 20 by 10 upright to 10 by 20 at 90 degrees. They
    // change between the two events, together with the angle.
    writeProperty([&] {
        getxmlData()->FRotation = v;
        const bool turned = v != 0 && v != 180;
        Fminwidth = turned ? 10.0f : 20.0f;
        FMinHeight = turned ? 20.0f : 10.0f;
    });
}

// A source that is not a text box gives only what the base class copies, and onlymainprop adds
// just the text. The values go through the setters, so layout and change events run repeatedly
// during one Assign.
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

// The repaint needs an existing control, so HasControl is tested before fcontrol is used.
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
    // Compared before the base call takes over the new bounds; afterwards the difference would be
    // lost. A mere move needs no new layout.
    const bool resized = w != DocWidth() || h != DocHeight();
    TDtpShape::setdocbounds(X, Y, w, h, a, generateChangeEvent);
    // A page being opened goes to low resolution before anything shows.
    if (resized && !docOpening()) {
        relayoutText();
        repaintUnlessLoading();
    }
}

// The layout comes first, so that the base class refreshes with the current picture.
void TDtpMemo::Refresh()
{
    relayoutText();
    TDtpShape::Refresh();
}
