#pragma once

#include "datetime.h"
#include "tobject.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

enum TImageType { itbitmap, itresource };
enum TImageAlign { iaTop, iaLeft, iaRight, iaBottom, iaCenter };
enum class TTextAlign { Center, Leading, Trailing };
enum class TTextTrimming { None, Character, Word };

// A rectangle whose outline may cover only some sides: all four, or the
// bottom alone (the button's bottom line).
class TRectangleex : public QWidget
{
    Q_OBJECT
public:
    explicit TRectangleex(QWidget *parent = nullptr);

    QColor fill{0xFF, 0xFF, 0xFF};
    QColor stroke;
    double thickness = 1;
    double radius = 0;
    bool bottomOnly = false;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The caption: text drawn in a colour with alignment and margins, and
// shrunk horizontally by scaleX.
class ButtonCaption : public QWidget
{
    Q_OBJECT
public:
    explicit ButtonCaption(QWidget *parent = nullptr);

    QString text;
    QColor color{0xFF, 0xFF, 0xFF};
    TTextAlign align = TTextAlign::Center;
    TTextAlign valign = TTextAlign::Center;
    TTextTrimming trimming = TTextTrimming::Word;
    bool wordWrap = false;
    double scaleX = 1;
    QMargins margins;

    // The text as painted: without word wrap and with trimming, cut with an
    // ellipsis to the box's width.
    QString shownText() const;
    // Whether the painted text stands whole, uncut, inside its box.
    bool showsWhole() const;
    // Where the painted text lies, in the caption's coordinates.
    QRectF paintedTextRect() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // The area the text is laid out in, before the horizontal scale.
    QRectF textBox() const;
    int drawFlags() const;
};

// The skinnable button of nearly every window: a background with an
// optional bottom line, one of four state bitmaps and a caption, with idle,
// mouse-over, pressed and disabled looks. It can act as a toggle
// (stayspressed), report clicks while disabled (clickondisabled) and shrink
// its caption to fit (fontstreched). Its enabled state is its own
// (SetEnabled): a disabled button still receives the mouse.
class TBitmapSpeedButton : public QWidget, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE settext)
    Q_PROPERTY(QString HelpKeyword MEMBER HelpKeyword)
    Q_PROPERTY(bool TextVisible READ TextVisible WRITE SetTextVisible)
    Q_PROPERTY(bool stayspressed READ stayspressed WRITE Setstayspressed)
    Q_PROPERTY(bool strokebottom READ strokebottom WRITE Setstrokebottom)
    Q_PROPERTY(bool fontstreched READ fontstreched WRITE Setfontstreched)
    Q_PROPERTY(bool IsPressed READ IsPressed WRITE SetIsPressed)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QColor TextColor READ TextColor WRITE SetTextColor)
    Q_PROPERTY(QColor TextOverColor READ TextOverColor WRITE SetTextOverColor)
    Q_PROPERTY(QColor TextPressedColor READ TextPressedColor WRITE SetTextPressedColor)
    Q_PROPERTY(QColor TextDisabledColor READ TextDisabledColor WRITE SetTextDisabledColor)
    Q_PROPERTY(QColor BackgroundColor READ BackgroundColor WRITE SetBackgroundColor)
    Q_PROPERTY(QColor BackgroundOverColor READ BackgroundOverColor WRITE SetBackgroundOverColor)
    Q_PROPERTY(QColor BackgroundPressedColor READ BackgroundPressedColor WRITE SetBackgroundPressedColor)
    Q_PROPERTY(QColor BackgroundDisabledColor READ BackgroundDisabledColor WRITE SetBackgroundDisabledColor)
    Q_PROPERTY(QColor FiletColor READ FiletColor WRITE SetFiletColor)
    Q_PROPERTY(double ImageWidth READ ImageWidth WRITE SetImageWidth)
    Q_PROPERTY(double ImageHeight READ ImageHeight WRITE SetImageHeight)
    Q_PROPERTY(double ImagePadding READ ImagePadding WRITE SetImagePadding)
    Q_PROPERTY(double TextPadding READ TextPadding WRITE SetTextPadding)
    Q_PROPERTY(double TextVPadding READ TextVPadding WRITE SetTextVPadding)
    Q_PROPERTY(int ImageAlign READ imageAlignInt WRITE setImageAlignInt)
    Q_PROPERTY(QString ImageStyleLookup READ ImageStyleLookup WRITE SetImageStyleLookup)
public:
    explicit TBitmapSpeedButton(QWidget *parent = nullptr);
    ~TBitmapSpeedButton() override;

    // --- the class-wide press listener (the main window hides its hint) ---
    static void setclassmousedown(TNotifyEvent listener);
    static TNotifyEvent classmousedown();

    // --- properties ---
    QString text() const { return FText; }
    void settext(const QString &v);
    bool TextVisible() const { return FTextVisible; }
    void SetTextVisible(bool v);
    bool stayspressed() const { return FStaysPressed; }
    void Setstayspressed(bool v);
    bool strokebottom() const { return FStrokeBottom; }
    void Setstrokebottom(bool v);
    bool fontstreched() const { return FFontStreched; }
    void Setfontstreched(bool v);
    bool IsPressed() const { return FIsPressed; }
    void SetIsPressed(bool v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    TTextTrimming trimming() const { return FTrimming; }
    void Settrimming(TTextTrimming v);
    QFont font() const { return FFont; }
    void Setfont(const QFont &f);
    TTextAlign TextAlign() const { return FTextAlign; }
    void SetTextAlign(TTextAlign v);
    TTextAlign TextVAlign() const { return FTextVAlign; }
    void SetTextVAlign(TTextAlign v);

    QColor TextColor() const { return FTextColor; }
    void SetTextColor(const QColor &c);
    QColor TextOverColor() const { return FTextOverColor; }
    void SetTextOverColor(const QColor &c);
    QColor TextPressedColor() const { return FTextPressedColor; }
    void SetTextPressedColor(const QColor &c);
    QColor TextDisabledColor() const { return FTextDisabledColor; }
    void SetTextDisabledColor(const QColor &c);
    QColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(const QColor &c);
    QColor BackgroundOverColor() const { return FBackgroundOverColor; }
    void SetBackgroundOverColor(const QColor &c);
    QColor BackgroundPressedColor() const { return FBackgroundPressedColor; }
    void SetBackgroundPressedColor(const QColor &c);
    QColor BackgroundDisabledColor() const { return FBackgroundDisabledColor; }
    void SetBackgroundDisabledColor(const QColor &c);
    QColor FiletColor() const { return FFiletColor; }
    void SetFiletColor(const QColor &c);
    QColor FiletOverColor() const { return FFiletOverColor; }
    void SetFiletOverColor(const QColor &c);
    QColor FiletPressedColor() const { return FFiletPressedColor; }
    void SetFiletPressedColor(const QColor &c);
    QColor FiletDisabledColor() const { return FFiletDisabledColor; }
    void SetFiletDisabledColor(const QColor &c);

    TImageType ImageType() const { return FImageType; }
    void SetImageType(TImageType v);
    QString ImageStyleLookup() const { return FImageStyleLookup; }
    void SetImageStyleLookup(const QString &v);
    TImageAlign ImageAlign() const { return FImageAlign; }
    void SetImageAlign(TImageAlign v);
    double ImageWidth() const { return FImageWidth; }
    void SetImageWidth(double v);
    double ImageHeight() const { return FImageHeight; }
    void SetImageHeight(double v);
    double ImagePadding() const { return FImagePadding; }
    void SetImagePadding(double v);
    double TextPadding() const { return FTextPadding; }
    void SetTextPadding(double v);
    double TextVPadding() const { return FTextVPadding; }
    void SetTextVPadding(double v);

    // The four state bitmaps, owned by the button.
    const QImage &Bitmap() const { return FBitmap; }
    void SetBitmap(const QImage &b);
    const QImage &BitmapPressed() const { return FBitmapPressed; }
    void SetBitmapPressed(const QImage &b);
    const QImage &BitmapOver() const { return FBitmapOver; }
    void SetBitmapOver(const QImage &b);
    const QImage &BitmapDisabled() const { return FBitmapDisabled; }
    void SetBitmapDisabled(const QImage &b);

    // --- operations ---
    // Whether the caption's text in the button's font is wider than the caption.
    bool TextIsTrimmed() const;
    void SetImageDims(double x, double y);
    // The click: fires OnClick when enabled or clickondisabled, then shows
    // the pressed or mouse-over look (disabled: BitmapDisabled).
    void Click();
    void ApplyState();

    // --- what tests and the skin read back ---
    QColor currentFill() const;
    QColor currentOutline() const;
    QColor currentTextColor() const;
    bool outlineBottomOnly() const;
    // The bitmap shown now (the one last copied into the image).
    const QImage *shownBitmap() const { return lastbmassigned; }
    double captionScale() const;
    QRect imageGeometry() const;
    QRect imageLayoutGeometry() const;

    // The bottom line's colour for a fill: each of red, green and blue
    // lowered by 40, or raised by 40 when below 40; alpha 255.
    static QColor bottomLineColor(const QColor &fill);

    // --- public fields ---
    QString HelpKeyword;
    // The caller's objects: a choice list's button points at its catalogue
    // item (which points back at the button).
    TObject *TagObject = nullptr;
    TObject *TagObject2 = nullptr;
    TDateTime tagdate = 0;
    int tagInteger = 0;
    bool clickondisabled = false;

    // Events (fire only when set).
    TNotifyEvent OnClick;
    TNotifyEvent OnMouseUp;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    int imageAlignInt() const { return FImageAlign; }
    void setImageAlignInt(int v) { SetImageAlign(static_cast<TImageAlign>(v)); }
    void showBitmap(const QImage *bm);
    const QImage *stateBitmap() const;
    bool pressedLook() const;
    void updateBottomLine();
    void setMargins();
    void fitCaption();
    void layoutImage();
    // Where the picture goes: as set, but beside a shown caption rather than over it.
    TImageAlign shownImageAlign() const;
    void setFill(const QColor &c);
    void setOutline(const QColor &c);
    void bitmapChanged();
    QString captionText() const;

    QString FText;
    bool FTextVisible = false;
    bool FStaysPressed = false;
    bool FStrokeBottom = true;
    bool FFontStreched = false;
    bool FIsPressed = false;
    bool FWordWrap = false;
    bool FEnabled = true;
    bool FIsMouseDown = false;
    bool FInEnabledChange = false;
    TTextTrimming FTrimming = TTextTrimming::Word;
    QFont FFont;
    TTextAlign FTextAlign = TTextAlign::Center;
    TTextAlign FTextVAlign = TTextAlign::Center;
    QColor FTextColor = QColor::fromRgba(0xFF000000);
    QColor FTextDisabledColor{158, 141, 141, 255};
    QColor FTextOverColor = QColor::fromRgba(0xFF000000);
    QColor FTextPressedColor = QColor::fromRgba(0xFF000000);
    QColor FBackgroundColor = QColor::fromRgba(0xFF000000);
    QColor FBackgroundOverColor = QColor::fromRgba(0);
    QColor FBackgroundPressedColor = QColor::fromRgba(0);
    QColor FBackgroundDisabledColor = QColor::fromRgba(0);
    QColor FFiletColor = QColor::fromRgba(0);
    QColor FFiletOverColor = QColor::fromRgba(0);
    QColor FFiletPressedColor = QColor::fromRgba(0);
    QColor FFiletDisabledColor = QColor::fromRgba(0);
    TImageType FImageType = itbitmap;
    QString FImageStyleLookup;
    TImageAlign FImageAlign = iaCenter;
    double FImageWidth = 29;
    double FImageHeight = 29;
    double FImagePadding = 0;
    double FTextPadding = 0;
    double FTextVPadding = 0;
    QImage FBitmap, FBitmapPressed, FBitmapOver, FBitmapDisabled;
    const QImage *lastbmassigned = nullptr;

    TRectangleex *FBackground = nullptr;
    QWidget *FImageLayout = nullptr;
    QLabel *FImage = nullptr;
    ButtonCaption *TextObject = nullptr;
};
