#pragma once

#include "tobject.h"

#include <QImage>
#include <QWidget>

// Stand-ins for the framework's image and image control, and the program's
// two variants of them.
//
// Opacity: a widget may carry the dynamic property "Opacity" (1 when
// absent); an image draws at its absolute opacity, its own opacity times
// that of every ancestor.

// The framework's image: a bitmap fitted into the control, drawn at its
// absolute opacity.
class OpacityImage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double Opacity READ Opacity WRITE SetOpacity)
public:
    explicit OpacityImage(QWidget *parent = nullptr);

    double Opacity() const { return FOpacity; }
    void SetOpacity(double v);
    const QImage &Bitmap() const { return FBitmap; }
    void SetBitmap(const QImage &b);

    // The opacity the image is drawn with.
    virtual double AbsoluteOpacity() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;
    // The framework asks for a new absolute opacity.
    virtual void RecalcAbsolute() {}

    double FOpacity = 1;
    QImage FBitmap;

private:
    // The bitmap scaled to the last size painted: a large picture (a slide
    // behind the whole step) is scaled once, not at every paint.
    QImage m_scaled;
};

// An image whose opacity does not depend on its parents: its own opacity,
// times 0.8 while it is disabled; kept until the next recalculation.
class TImageAbsoluteOpacity : public OpacityImage
{
    Q_OBJECT
public:
    explicit TImageAbsoluteOpacity(QWidget *parent = nullptr);

    double AbsoluteOpacity() const override;

protected:
    void RecalcAbsolute() override;

private:
    mutable double m_cached = -1;
};

// The framework's image control: shows a bitmap, takes pictures dropped on
// it and lights up while a drag is over it; a drag leaving it turns the
// light off and fires OnDragLeave.
class ImageControl : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit ImageControl(QWidget *parent = nullptr);

    const QImage &Bitmap() const { return FBitmap; }
    void SetBitmap(const QImage &b);
    bool dragHighlighted() const { return m_dragOver; }

    TNotifyEvent OnDragLeave;

protected:
    void paintEvent(QPaintEvent *) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;

    QImage FBitmap;
    bool m_dragOver = false;
};

// An image control that ignores a drag leaving it.
class TImageControlEx : public ImageControl
{
    Q_OBJECT
public:
    explicit TImageControlEx(QWidget *parent = nullptr);

protected:
    void dragLeaveEvent(QDragLeaveEvent *e) override;
};
