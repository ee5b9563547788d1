/*
 * Paints pictures centred and fitted into their widget, one family with an opacity, the other with
 * a border lit during a drag. Setters store the new state and ask for a repaint; the paint
 * handlers then work out the geometry. TImageAbsoluteOpacity answers from a cached value that the
 * base class clears through RecalcAbsolute.
 */
#include "uimagecontrols.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

OpacityImage::OpacityImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void OpacityImage::SetOpacity(double v)
{
    FOpacity = std::clamp(v, 0.0, 1.0);
    RecalcAbsolute();
    update();
}

void OpacityImage::SetBitmap(const QImage &b)
{
    FBitmap = b;
    // paintEvent compares sizes alone, so without this a new picture with the same fitted size
    // would still show the old scaled copy.
    m_scaled = QImage();
    update();
}

double OpacityImage::AbsoluteOpacity() const
{
    double o = FOpacity;
    for (const QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        const QVariant v = p->property("Opacity");
        if (v.isValid())
            o *= v.toDouble();
    }
    return o;
}

void OpacityImage::changeEvent(QEvent *e)
{
    // Enabling changes TImageAbsoluteOpacity's factor, and a new parent changes the product over
    // the ancestors.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::ParentChange) {
        RecalcAbsolute();
        update();
    }
    QWidget::changeEvent(e);
}

void OpacityImage::paintEvent(QPaintEvent *)
{
    if (FBitmap.isNull())
        return;
    QPainter p(this);
    p.setOpacity(AbsoluteOpacity());
    const QSize fitted = FBitmap.size().scaled(size(), Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return;
    if (m_scaled.size() != fitted)
        m_scaled = FBitmap.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), m_scaled);
}

TImageAbsoluteOpacity::TImageAbsoluteOpacity(QWidget *parent) : OpacityImage(parent) {}

double TImageAbsoluteOpacity::AbsoluteOpacity() const
{
    // A negative value means nothing is cached; SetOpacity keeps FOpacity within 0 to 1, so a
    // result is not negative. Opacity 0.5 on a disabled image gives 0.4.
    if (m_cached < 0)
        m_cached = FOpacity * (isEnabled() ? 1.0 : 0.8);
    return m_cached;
}

void TImageAbsoluteOpacity::RecalcAbsolute()
{
    m_cached = -1;
}

ImageControl::ImageControl(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void ImageControl::SetBitmap(const QImage &b)
{
    FBitmap = b;
    update();
}

void ImageControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!FBitmap.isNull()) {
        const QSize fitted = FBitmap.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), FBitmap);
    }
    if (m_dragOver) {
        p.setPen(QPen(QColor(61, 122, 184), 3));
        // The inset keeps the 3 pixel pen inside the widget.
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void ImageControl::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasImage() || e->mimeData()->hasUrls()) {
        m_dragOver = true;
        update();
        e->acceptProposedAction();
    }
}

void ImageControl::dragLeaveEvent(QDragLeaveEvent *e)
{
    m_dragOver = false;
    update();
    if (OnDragLeave)
        OnDragLeave(this);
    QWidget::dragLeaveEvent(e);
}

TImageControlEx::TImageControlEx(QWidget *parent) : ImageControl(parent) {}

void TImageControlEx::dragLeaveEvent(QDragLeaveEvent *e)
{
    // Without the base handler the border stays lit and OnDragLeave is not fired.
    e->accept();
}
