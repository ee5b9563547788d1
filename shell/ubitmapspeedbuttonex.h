#pragma once

#include "tobject.h"
#include "ubitmapspeedbutton.h"

#include <QAbstractButton>
#include <QGraphicsColorizeEffect>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPointer>

#include <functional>

class QLabel;
class ImageControl;

// A control's style: builds the style elements under the control's style
// root, each found afterwards by object name and type. Styles are known by
// name (the control's StyleLookup).
using ControlStyleFactory = std::function<void(QWidget *root)>;
void registerControlStyle(const QString &name, ControlStyleFactory factory);
ControlStyleFactory controlStyle(const QString &name);

// The two kinds of effect a style gives its clickable images.
class GlowEffect : public QGraphicsDropShadowEffect
{
    Q_OBJECT
public:
    explicit GlowEffect(QObject *parent = nullptr);
};

class SharpenEffect : public QGraphicsColorizeEffect
{
    Q_OBJECT
public:
    explicit SharpenEffect(QObject *parent = nullptr);
};

// A styled speed button with a main image and two extra clickable images
// ("imageone"/"rectone" and "imagetwo"/"recttwo" of its style); pressing an
// extra image turns its glow off and its sharpen effect on until release.
class TBitmapSpeedButtonEx : public QAbstractButton, public TObject
{
    Q_OBJECT
public:
    explicit TBitmapSpeedButtonEx(QWidget *parent = nullptr);
    ~TBitmapSpeedButtonEx() override;

    // The style this button is built from; "bitmapspeedbuttonexstyle" at start.
    QString StyleLookup() const { return FStyleLookup; }
    void SetStyleLookup(const QString &v);

    TImageType ImageType() const { return FImageType; }
    void SetImageType(TImageType v);
    QString ImageStyleLookup() const { return FImageStyleLookup; }
    void SetImageStyleLookup(const QString &v);
    QString ImageOneStyleLookup() const { return FImageOneStyleLookup; }
    void SetImageOneStyleLookup(const QString &v);
    QString ImageTwoStyleLookup() const { return FImageTwoStyleLookup; }
    void SetImageTwoStyleLookup(const QString &v);
    TImageAlign ImageAlign() const { return FImageAlign; }
    void SetImageAlign(TImageAlign v);
    bool TextVisible() const { return FTextVisible; }
    void SetTextVisible(bool v);
    const QImage &Bitmap() const { return FBitmap; }
    void SetBitmap(const QImage &b);
    double ImageWidth() const { return FImageWidth; }
    void SetImageWidth(double v);
    double ImageHeight() const { return FImageHeight; }
    void SetImageHeight(double v);
    double ImagePadding() const { return FImagePadding; }
    void SetImagePadding(double v);
    // Address the style's image elements: set them after the style is applied.
    bool imageonevisible() const { return Fimageonevisible; }
    void setimageonevisible(bool v);
    bool imagetwovisible() const { return Fimagetwovisible; }
    void setimagetwovisible(bool v);

    TNotifyEvent OnImageOneclick;
    TNotifyEvent OnImageTwoclick;

    // Builds the style anew and finds its elements.
    void ApplyStyle();

    ImageControl *FImageOne = nullptr;
    ImageControl *FImageTwo = nullptr;
    QWidget *FImageLayout = nullptr;
    QLabel *FImage = nullptr;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void layoutImage();
    void pressEffects(int which, bool pressed);
    QWidget *styleRoot() const { return m_root; }

    QString FStyleLookup = QStringLiteral("bitmapspeedbuttonexstyle");
    TImageType FImageType = itbitmap;
    QString FImageStyleLookup, FImageOneStyleLookup, FImageTwoStyleLookup;
    TImageAlign FImageAlign = iaCenter;
    bool FTextVisible = false;
    QImage FBitmap;
    double FImageWidth = 24;
    double FImageHeight = 24;
    double FImagePadding = 2;
    bool Fimageonevisible = true;
    bool Fimagetwovisible = true;
    QPointer<QWidget> m_root;
    QObject *m_pressedOn = nullptr;
};
