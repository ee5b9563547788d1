#include "ubitmapspeedbutton.h"

#include <algorithm>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

TNotifyEvent &classPressListener()
{
    static TNotifyEvent listener;
    return listener;
}

int channelBeside(int c)
{
    return c < 40 ? c + 40 : c - 40;
}

Qt::Alignment horizontalOf(TTextAlign a)
{
    switch (a) {
    case TTextAlign::Leading:
        return Qt::AlignLeft;
    case TTextAlign::Trailing:
        return Qt::AlignRight;
    case TTextAlign::Center:
        break;
    }
    return Qt::AlignHCenter;
}

Qt::Alignment verticalOf(TTextAlign a)
{
    switch (a) {
    case TTextAlign::Leading:
        return Qt::AlignTop;
    case TTextAlign::Trailing:
        return Qt::AlignBottom;
    case TTextAlign::Center:
        break;
    }
    return Qt::AlignVCenter;
}

} // namespace

// ------------------------------------------------------------------ TRectangleex

TRectangleex::TRectangleex(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TRectangleex::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = thickness / 2;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (!bottomOnly) {
        p.setPen(stroke.alpha() && thickness > 0 ? QPen(stroke, thickness) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawRoundedRect(shape, radius, radius);
        return;
    }
    // The fill reaches out by the inset on the sides without outline.
    const QRectF fillRect = shape.adjusted(-inset, -inset, inset, 0);
    QPainterPath fillPath;
    fillPath.setFillRule(Qt::WindingFill);
    fillPath.addRoundedRect(fillRect, radius, radius);
    fillPath.addRect(fillRect.adjusted(0, 0, 0, -radius)); // the top corners are not rounded
    p.fillPath(fillPath, fill);
    if (thickness <= 0 || !stroke.alpha())
        return;
    // The bottom side only, with its rounded corners.
    QPainterPath line;
    const double r = std::min(radius, shape.height() / 2);
    line.moveTo(shape.left(), shape.bottom() - r);
    line.quadTo(shape.left(), shape.bottom(), shape.left() + r, shape.bottom());
    line.lineTo(shape.right() - r, shape.bottom());
    line.quadTo(shape.right(), shape.bottom(), shape.right(), shape.bottom() - r);
    p.setPen(QPen(stroke, thickness));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
}

// ------------------------------------------------------------------ ButtonCaption

ButtonCaption::ButtonCaption(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ButtonCaption::paintEvent(QPaintEvent *)
{
    if (text.isEmpty())
        return;
    QPainter p(this);
    p.setPen(color);
    p.setFont(font());
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(margins));
    p.translate(area.left(), area.top());
    p.scale(scaleX, 1);
    p.drawText(textBox(), drawFlags(), shownText());
}

QRectF ButtonCaption::textBox() const
{
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(margins));
    return QRectF(0, 0, scaleX > 0 ? area.width() / scaleX : area.width(), area.height());
}

int ButtonCaption::drawFlags() const
{
    return int(horizontalOf(align) | verticalOf(valign)) | (wordWrap ? Qt::TextWordWrap : 0);
}

QString ButtonCaption::shownText() const
{
    if (wordWrap || trimming == TTextTrimming::None)
        return text;
    // A caption written on several lines is cut line by line: each has the
    // whole width.
    const QFontMetricsF metrics(font());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, textBox().width());
    return lines.join(QLatin1Char('\n'));
}

bool ButtonCaption::showsWhole() const
{
    if (shownText() != text)
        return false;
    const QRectF box = textBox();
    const QRectF used = QFontMetricsF(font()).boundingRect(box, drawFlags(), text);
    // Half a pixel for the metrics' rounding.
    return used.width() <= box.width() + 0.5 && used.height() <= box.height() + 0.5;
}

QRectF ButtonCaption::paintedTextRect() const
{
    if (text.isEmpty())
        return {};
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(margins));
    const QRectF used = QFontMetricsF(font()).boundingRect(textBox(), drawFlags(), shownText());
    return QRectF(area.left() + used.left() * scaleX, area.top() + used.top(), used.width() * scaleX, used.height());
}

// ------------------------------------------------------------------ TBitmapSpeedButton

TBitmapSpeedButton::TBitmapSpeedButton(QWidget *parent) : QWidget(parent)
{
    resize(33, 33);
    setMouseTracking(false);
    FBackground = new TRectangleex(this);
    FBackground->setObjectName(QStringLiteral("FBackground"));
    FBackground->fill = QColor::fromRgba(0xFF000000);
    FBackground->stroke = QColor(170, 170, 170, 175);
    FBackground->thickness = 2;
    FBackground->radius = 3;
    FBackground->bottomOnly = true;
    FImageLayout = new QWidget(this);
    FImageLayout->setObjectName(QStringLiteral("FImageLayout"));
    FImageLayout->setAttribute(Qt::WA_TransparentForMouseEvents);
    FImageLayout->resize(50, 50);
    FImage = new QLabel(FImageLayout);
    FImage->setObjectName(QStringLiteral("FImage"));
    FImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    FImage->setScaledContents(true);
    FImage->setGeometry(13, 13, 24, 24);
    TextObject = new ButtonCaption(this);
    TextObject->setObjectName(QStringLiteral("TextObject"));
    TextObject->color = QColor::fromRgba(0xFFFFFFFF);
    TextObject->hide();
    FFont = QWidget::font();
    FBackground->setGeometry(rect());
    TextObject->setGeometry(rect());
    ApplyState();
}

TBitmapSpeedButton::~TBitmapSpeedButton() = default;

void TBitmapSpeedButton::setclassmousedown(TNotifyEvent listener)
{
    classPressListener() = std::move(listener);
}

TNotifyEvent TBitmapSpeedButton::classmousedown()
{
    return classPressListener();
}

QColor TBitmapSpeedButton::bottomLineColor(const QColor &fill)
{
    return QColor(channelBeside(fill.red()), channelBeside(fill.green()), channelBeside(fill.blue()), 255);
}

bool TBitmapSpeedButton::pressedLook() const
{
    return FEnabled && (FIsPressed || FIsMouseDown);
}

const QImage *TBitmapSpeedButton::stateBitmap() const
{
    if (!FEnabled)
        return FIsPressed && !FBitmapPressed.isNull() ? &FBitmapPressed : &FBitmapDisabled;
    return pressedLook() ? &FBitmapPressed : &FBitmap;
}

void TBitmapSpeedButton::setFill(const QColor &c)
{
    FBackground->fill = c;
    FBackground->update();
}

void TBitmapSpeedButton::setOutline(const QColor &c)
{
    FBackground->stroke = c;
    FBackground->update();
}

void TBitmapSpeedButton::updateBottomLine()
{
    if (FStrokeBottom)
        setOutline(bottomLineColor(FBackground->fill));
}

void TBitmapSpeedButton::showBitmap(const QImage *bm)
{
    if (!FImage || !bm || bm == lastbmassigned)
        return;
    if (bm->width() == 0)
        bm = &FBitmap;
    FImage->setPixmap(QPixmap::fromImage(*bm));
    lastbmassigned = bm;
}

void TBitmapSpeedButton::bitmapChanged()
{
    lastbmassigned = nullptr;
    // A picture that comes or goes moves the caption beside it.
    ApplyState();
}

void TBitmapSpeedButton::ApplyState()
{
    // A list's chosen item is pressed and disabled at once: it wears the
    // pressed look, so that it reads as chosen rather than as unavailable.
    const bool pressed = pressedLook() || (!FEnabled && FIsPressed);
    const bool disabled = !FEnabled && !pressed;
    // 1. fill (and outline when the outline is all round)
    setFill(disabled ? FBackgroundDisabledColor : pressed ? FBackgroundPressedColor : FBackgroundColor);
    if (!FStrokeBottom)
        setOutline(disabled ? FFiletDisabledColor : pressed ? FFiletPressedColor : FFiletColor);
    // 2. bottom line
    updateBottomLine();
    // 3. bitmap
    showBitmap(stateBitmap());
    // 4. caption
    TextObject->setVisible(FTextVisible);
    TextObject->wordWrap = FWordWrap;
    TextObject->align = FTextAlign;
    TextObject->valign = FTextVAlign;
    setMargins();
    // 5. caption colour
    TextObject->color = disabled ? FTextDisabledColor : pressed ? FTextPressedColor : FTextColor;
    // 6.
    fitCaption();
    layoutImage();
    showBitmap(stateBitmap());
    TextObject->update();
}

void TBitmapSpeedButton::setMargins()
{
    const int pad = int(FTextPadding);
    const int vpad = int(FTextVPadding);
    QMargins m;
    if (FTextAlign == TTextAlign::Leading)
        m.setLeft(pad);
    else
        m.setRight(pad);
    if (FTextVAlign == TTextAlign::Leading)
        m.setTop(vpad);
    else
        m.setBottom(vpad);
    // A picture beside the caption keeps the caption off it: the text never
    // runs under the icon, whatever its alignment and padding.
    const QImage *bm = stateBitmap();
    if (bm && !bm->isNull() && FImageWidth > 0) {
        const int room = int(FImageWidth) + 2 * int(FImagePadding);
        const TImageAlign align = shownImageAlign();
        if (align == iaLeft)
            m.setLeft(std::max(m.left(), room));
        else if (align == iaRight)
            m.setRight(std::max(m.right(), room));
    }
    TextObject->margins = m;
}

QString TBitmapSpeedButton::captionText() const
{
    return FFontStreched ? FText + QLatin1Char(' ') : FText;
}

void TBitmapSpeedButton::fitCaption()
{
    TextObject->setFont(FFont);
    TextObject->text = captionText();
    TextObject->trimming = FFontStreched ? TTextTrimming::None : FTrimming;
    if (FFontStreched)
        TextObject->valign = TTextAlign::Center;
    const QMargins m = TextObject->margins;
    const double left = TextObject->x();
    const double room = width() - left - m.left() - m.right();
    double scale = 1;
    if (FFontStreched) {
        const double textWidth = QFontMetricsF(FFont).horizontalAdvance(TextObject->text);
        // Shrunk into the room between the margins (beside the picture),
        // so that the whole caption shows.
        if (textWidth > room && textWidth > 0 && room > 0)
            scale = room / textWidth;
    }
    TextObject->scaleX = scale;
    TextObject->setGeometry(int(left), 0, width() - int(left), height());
}

double TBitmapSpeedButton::captionScale() const
{
    return TextObject->scaleX;
}

TImageAlign TBitmapSpeedButton::shownImageAlign() const
{
    // A centred picture would lie over a shown caption: it goes before it.
    if (FImageAlign == iaCenter && FTextVisible && !FText.isEmpty()) {
        const QImage *bm = stateBitmap();
        if (bm && !bm->isNull())
            return iaLeft;
    }
    return FImageAlign;
}

void TBitmapSpeedButton::layoutImage()
{
    const int iw = int(FImageWidth);
    const int ih = int(FImageHeight);
    const int pad = int(FImagePadding);
    QRect lay = FImageLayout->geometry();
    switch (shownImageAlign()) {
    case iaTop:
        lay = QRect(0, 0, width(), ih + 2 * pad);
        break;
    case iaBottom:
        lay = QRect(0, height() - (ih + 2 * pad), width(), ih + 2 * pad);
        break;
    case iaLeft:
        lay = QRect(0, 0, iw + 2 * pad, height());
        break;
    case iaRight:
        lay = QRect(width() - (iw + 2 * pad), 0, iw + 2 * pad, height());
        break;
    case iaCenter:
        lay.moveTo((width() - lay.width()) / 2, (height() - lay.height()) / 2);
        break;
    }
    FImageLayout->setGeometry(lay);
    FImage->setGeometry((lay.width() - iw) / 2, (lay.height() - ih) / 2, iw, ih);
}

QRect TBitmapSpeedButton::imageGeometry() const
{
    return FImage->geometry();
}

QRect TBitmapSpeedButton::imageLayoutGeometry() const
{
    return FImageLayout->geometry();
}

QColor TBitmapSpeedButton::currentFill() const
{
    return FBackground->fill;
}

QColor TBitmapSpeedButton::currentOutline() const
{
    return FBackground->stroke;
}

QColor TBitmapSpeedButton::currentTextColor() const
{
    return TextObject->color;
}

bool TBitmapSpeedButton::outlineBottomOnly() const
{
    return FBackground->bottomOnly;
}

bool TBitmapSpeedButton::TextIsTrimmed() const
{
    return QFontMetricsF(FFont).horizontalAdvance(FText) > TextObject->width();
}

void TBitmapSpeedButton::SetImageDims(double x, double y)
{
    FImageWidth = x;
    FImageHeight = y;
    setMargins();
    fitCaption();
    layoutImage();
}

void TBitmapSpeedButton::Click()
{
    if (FEnabled || clickondisabled) {
        if (OnClick)
            OnClick(this);
        emit clicked();
    }
    if (FEnabled) {
        if (FIsPressed) {
            setFill(FBackgroundPressedColor);
            if (!FStrokeBottom)
                setOutline(FFiletPressedColor);
            showBitmap(&FBitmapPressed);
        } else {
            setFill(FBackgroundOverColor);
            if (!FStrokeBottom)
                setOutline(FFiletOverColor);
            showBitmap(&FBitmapOver);
        }
        updateBottomLine();
    } else {
        showBitmap(&FBitmapDisabled);
    }
}

// ------------------------------------------------------------------ mouse

void TBitmapSpeedButton::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    if (FEnabled) {
        FIsMouseDown = true;
        if (!FStaysPressed)
            ApplyState();
    }
    if (classPressListener())
        classPressListener()(this);
}

void TBitmapSpeedButton::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    FIsMouseDown = false;
    if (rect().contains(e->position().toPoint())) {
        if (!FEnabled)
            FIsPressed = false;
        else if (FStaysPressed)
            FIsPressed = !FIsPressed;
        Click();
    }
    if (OnMouseUp)
        OnMouseUp(this);
}

void TBitmapSpeedButton::enterEvent(QEnterEvent *)
{
    if (!FEnabled) {
        showBitmap(&FBitmapDisabled);
    } else {
        const bool p = FIsPressed;
        TextObject->color = p ? FTextPressedColor : FTextOverColor;
        setFill(p ? FBackgroundPressedColor : FBackgroundOverColor);
        if (!FStrokeBottom)
            setOutline(p ? FFiletPressedColor : FFiletOverColor);
        showBitmap(p ? &FBitmapPressed : &FBitmapOver);
        updateBottomLine();
        TextObject->update();
    }
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TBitmapSpeedButton::leaveEvent(QEvent *)
{
    if (!FEnabled) {
        showBitmap(&FBitmapDisabled);
    } else {
        const bool p = FIsPressed;
        TextObject->color = p ? FTextPressedColor : FTextColor;
        setFill(p ? FBackgroundPressedColor : FBackgroundColor);
        if (!FStrokeBottom)
            setOutline(p ? FFiletPressedColor : FFiletColor);
        showBitmap(p ? &FBitmapPressed : &FBitmap);
        updateBottomLine();
        TextObject->update();
    }
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TBitmapSpeedButton::resizeEvent(QResizeEvent *)
{
    FBackground->setGeometry(rect());
    fitCaption();
    layoutImage();
}

void TBitmapSpeedButton::changeEvent(QEvent *e)
{
    // Disabling the widget itself (a form or a parent) becomes the button's
    // own state: the widget stays enabled, so clicks on a disabled button
    // still arrive and its children never grey out.
    if (e->type() == QEvent::EnabledChange && !FInEnabledChange && !QWidget::isEnabled()) {
        FInEnabledChange = true;
        QWidget::setEnabled(true);
        FInEnabledChange = false;
        SetEnabled(false);
    }
    QWidget::changeEvent(e);
}

// ------------------------------------------------------------------ setters

void TBitmapSpeedButton::settext(const QString &v)
{
    FText = v;
    fitCaption();
    TextObject->update();
}

void TBitmapSpeedButton::SetTextVisible(bool v)
{
    FTextVisible = v;
    TextObject->setVisible(v);
}

void TBitmapSpeedButton::Setstayspressed(bool v)
{
    FStaysPressed = v;
    ApplyState();
}

void TBitmapSpeedButton::Setstrokebottom(bool v)
{
    FStrokeBottom = v;
    FBackground->bottomOnly = v;
    ApplyState();
}

void TBitmapSpeedButton::Setfontstreched(bool v)
{
    FFontStreched = v;
    fitCaption();
    TextObject->update();
}

void TBitmapSpeedButton::SetIsPressed(bool v)
{
    FIsPressed = v;
    if (!FStaysPressed) {
        ApplyState();
        return;
    }
    // A toggle: fill, outline, image and bottom line, never the caption colour.
    setFill(v ? FBackgroundPressedColor : FIsMouseDown ? FBackgroundOverColor : FBackgroundColor);
    if (!FStrokeBottom)
        setOutline(v ? FFiletPressedColor : FIsMouseDown ? FFiletOverColor : FFiletColor);
    showBitmap(!FEnabled ? &FBitmapDisabled : v ? &FBitmapPressed : &FBitmap);
    updateBottomLine();
}

void TBitmapSpeedButton::SetWordWrap(bool v)
{
    FWordWrap = v;
    ApplyState();
}

void TBitmapSpeedButton::SetEnabled(bool v)
{
    FEnabled = v;
    ApplyState();
}

void TBitmapSpeedButton::Settrimming(TTextTrimming v)
{
    FTrimming = v;
    if (!FFontStreched) {
        TextObject->trimming = v;
        TextObject->update();
    }
}

void TBitmapSpeedButton::Setfont(const QFont &f)
{
    FFont = f;
    fitCaption();
    TextObject->update();
}

void TBitmapSpeedButton::SetTextAlign(TTextAlign v)
{
    FTextAlign = v;
    ApplyState();
}

void TBitmapSpeedButton::SetTextVAlign(TTextAlign v)
{
    FTextVAlign = v;
    ApplyState();
}

#define PHOTOBOOK_STATE_SETTER(name, field)                                                                        \
    void TBitmapSpeedButton::name(const QColor &c)                                                                 \
    {                                                                                                              \
        field = c;                                                                                                 \
        ApplyState();                                                                                              \
    }
PHOTOBOOK_STATE_SETTER(SetTextColor, FTextColor)
PHOTOBOOK_STATE_SETTER(SetTextOverColor, FTextOverColor)
PHOTOBOOK_STATE_SETTER(SetTextPressedColor, FTextPressedColor)
PHOTOBOOK_STATE_SETTER(SetTextDisabledColor, FTextDisabledColor)
PHOTOBOOK_STATE_SETTER(SetBackgroundOverColor, FBackgroundOverColor)
PHOTOBOOK_STATE_SETTER(SetBackgroundPressedColor, FBackgroundPressedColor)
PHOTOBOOK_STATE_SETTER(SetBackgroundDisabledColor, FBackgroundDisabledColor)
PHOTOBOOK_STATE_SETTER(SetFiletOverColor, FFiletOverColor)
PHOTOBOOK_STATE_SETTER(SetFiletPressedColor, FFiletPressedColor)
PHOTOBOOK_STATE_SETTER(SetFiletDisabledColor, FFiletDisabledColor)
#undef PHOTOBOOK_STATE_SETTER

void TBitmapSpeedButton::SetBackgroundColor(const QColor &c)
{
    FBackgroundColor = c;
    setFill(c);
    ApplyState();
    updateBottomLine();
}

void TBitmapSpeedButton::SetFiletColor(const QColor &c)
{
    FFiletColor = c;
    ApplyState();
    updateBottomLine();
}

void TBitmapSpeedButton::SetImageType(TImageType v)
{
    FImageType = v;
    ApplyState();
}

void TBitmapSpeedButton::SetImageStyleLookup(const QString &v)
{
    FImageStyleLookup = v;
    ApplyState();
}

void TBitmapSpeedButton::SetImageAlign(TImageAlign v)
{
    FImageAlign = v;
    ApplyState();
}

void TBitmapSpeedButton::SetImageWidth(double v)
{
    FImageWidth = v;
    layoutImage();
}

void TBitmapSpeedButton::SetImageHeight(double v)
{
    FImageHeight = v;
    layoutImage();
}

void TBitmapSpeedButton::SetImagePadding(double v)
{
    FImagePadding = v;
    layoutImage();
}

void TBitmapSpeedButton::SetTextPadding(double v)
{
    FTextPadding = v;
    setMargins();
    TextObject->update();
}

void TBitmapSpeedButton::SetTextVPadding(double v)
{
    FTextVPadding = v;
    setMargins();
    fitCaption();
    TextObject->update();
}

void TBitmapSpeedButton::SetBitmap(const QImage &b)
{
    FBitmap = b;
    bitmapChanged();
}

void TBitmapSpeedButton::SetBitmapPressed(const QImage &b)
{
    FBitmapPressed = b;
    bitmapChanged();
}

void TBitmapSpeedButton::SetBitmapOver(const QImage &b)
{
    FBitmapOver = b;
    bitmapChanged();
}

void TBitmapSpeedButton::SetBitmapDisabled(const QImage &b)
{
    FBitmapDisabled = b;
    bitmapChanged();
}
