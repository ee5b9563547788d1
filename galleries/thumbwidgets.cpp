#include "thumbwidgets.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

int pixelOf(qreal v)
{
    return int(std::floor(v + 0.5));
}

// The pixel rectangle of r at scale s: corners rounded, so neighbours meet.
QRect scaledRect(const QRectF &r, qreal s)
{
    const int l = pixelOf(r.left() * s), t = pixelOf(r.top() * s);
    const int rr = pixelOf(r.right() * s), b = pixelOf(r.bottom() * s);
    return QRect(l, t, std::max(0, rr - l), std::max(0, b - t));
}

} // namespace

// ------------------------------------------------------------------ ThumbPart

ThumbPart::ThumbPart(QWidget *parent) : QWidget(parent)
{
    // No native window of its own: hundreds live in one gallery.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ThumbPart::setLogicalRect(const QRectF &r)
{
    m_logical = r;
    relayout();
}

void ThumbPart::setHitTest(bool on)
{
    m_hitTest = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

qreal ThumbPart::effectiveScale() const
{
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (const auto *part = qobject_cast<const ThumbPart *>(w))
            return part->effectiveScale();
    return 1;
}

void ThumbPart::relayout()
{
    const qreal s = effectiveScale();
    if (qobject_cast<ThumbPart *>(parentWidget())) {
        setGeometry(scaledRect(m_logical, s));
    } else {
        // The root sits at its position in the gallery's area; only its
        // size follows the scale.
        const QRect sized = scaledRect(QRectF(QPointF(), m_logical.size()), s);
        setGeometry(QRect(QPoint(pixelOf(m_logical.x()), pixelOf(m_logical.y())), sized.size()));
    }
    for (QObject *c : children())
        if (auto *part = qobject_cast<ThumbPart *>(c))
            part->relayout();
    update();
}

void ThumbPart::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    m_pressed = true;
    e->accept();
    if (OnMouseDown)
        OnMouseDown(this);
}

void ThumbPart::mouseReleaseEvent(QMouseEvent *e)
{
    const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    e->accept();
    if (click && OnClick)
        OnClick(this);
}

void ThumbPart::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void ThumbPart::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void ThumbPart::beginScaled(QPainter &p) const
{
    const qreal s = effectiveScale();
    p.scale(s, s);
}

// ------------------------------------------------------------------ ThumbLayout

ThumbLayout::ThumbLayout(QWidget *parent) : ThumbPart(parent) {}

ThumbLayout::~ThumbLayout()
{
    stopAnimation();
}

void ThumbLayout::setThumbScale(qreal s)
{
    if (s == m_scale)
        return;
    m_scale = s;
    relayout();
}

void ThumbLayout::stopAnimation()
{
    if (!m_animation)
        return;
    m_animation->stop();
    delete m_animation;
    m_animation = nullptr;
}

bool ThumbLayout::animating() const
{
    return m_animation != nullptr;
}

void ThumbLayout::finishAnimation()
{
    if (!m_animation)
        return;
    stopAnimation();
    m_scale = m_toScale;
    setThumbPos(m_toPos);
}

void ThumbLayout::animateTo(qreal scale, qreal x, qreal y, bool flow)
{
    stopAnimation();
    if (!flow) {
        m_scale = scale;
        setThumbPos(QPointF(x, y));
        return;
    }
    m_fromScale = m_scale;
    m_toScale = scale;
    m_fromPos = thumbPos();
    m_toPos = QPointF(x, y);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        m_scale = m_fromScale + (m_toScale - m_fromScale) * t;
        setThumbPos(m_fromPos + (m_toPos - m_fromPos) * t);
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_animation->deleteLater();
        m_animation = nullptr;
    });
    m_animation->start();
}

// ------------------------------------------------------------------ ThumbPaintBox

ThumbPaintBox::ThumbPaintBox(QWidget *parent) : ThumbPart(parent) {}

void ThumbPaintBox::paintEvent(QPaintEvent *)
{
    if (!OnPaint)
        return;
    QPainter p(this);
    beginScaled(p);
    OnPaint(p);
}

QImage ThumbPaintBox::renderOffScreen()
{
    QImage im(std::max(1, pixelOf(logicalWidth())), std::max(1, pixelOf(logicalHeight())),
              QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::transparent);
    if (!OnPaint)
        return im;
    m_offScreen = true;
    {
        QPainter p(&im);
        OnPaint(p);
    }
    m_offScreen = false;
    return im;
}

// ------------------------------------------------------------------ ThumbLabel

ThumbLabel::ThumbLabel(QWidget *parent) : ThumbPart(parent) {}

void ThumbLabel::setText(const QString &t)
{
    if (t == m_text)
        return;
    m_text = t;
    update();
}

void ThumbLabel::setAlignment(Qt::Alignment a)
{
    m_align = a;
    update();
}

void ThumbLabel::setFontSize(qreal px)
{
    m_fontSize = px;
    update();
}

void ThumbLabel::setColor(const QColor &c)
{
    m_color = c;
    update();
}

QColor ThumbLabel::color() const
{
    return m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
}

void ThumbLabel::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    beginScaled(p);
    QFont f = font();
    f.setPixelSize(std::max(1, pixelOf(m_fontSize)));
    p.setFont(f);
    p.setPen(color());
    const QRectF r(QPointF(), logicalRect().size());
    // No word wrap: a long name is cut at the side.
    const QString shown = QFontMetricsF(f).elidedText(m_text, Qt::ElideRight, r.width());
    p.drawText(r, int(m_align) | Qt::TextSingleLine, shown);
}

// ------------------------------------------------------------------ ThumbCircle

ThumbCircle::ThumbCircle(QWidget *parent) : ThumbPart(parent) {}

void ThumbCircle::setFill(const QColor &c)
{
    m_fill = c;
    update();
}

void ThumbCircle::setStroke(const QColor &c)
{
    m_stroke = c;
    update();
}

void ThumbCircle::setStrokeThickness(qreal t)
{
    m_thickness = t;
    update();
}

void ThumbCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    beginScaled(p);
    const qreal t = m_thickness;
    const QRectF r = QRectF(QPointF(), logicalRect().size()).adjusted(t / 2, t / 2, -t / 2, -t / 2);
    p.setPen(m_stroke.alpha() > 0 && t > 0 ? QPen(m_stroke, t) : QPen(Qt::NoPen));
    p.setBrush(m_fill.alpha() > 0 ? QBrush(m_fill) : QBrush(Qt::NoBrush));
    p.drawEllipse(r);
}

// ------------------------------------------------------------------ ThumbImage

ThumbImage::ThumbImage(QWidget *parent) : ThumbPart(parent) {}

void ThumbImage::setBitmap(const QImage &bm)
{
    m_bitmap = bm;
    update();
}

void ThumbImage::paintEvent(QPaintEvent *)
{
    if (m_bitmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    beginScaled(p);
    const QSizeF box = logicalRect().size();
    const QSizeF fit = QSizeF(m_bitmap.size()).scaled(box, Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((box.width() - fit.width()) / 2, (box.height() - fit.height()) / 2), fit), m_bitmap);
}

// ------------------------------------------------------------------ ThumbButton

ThumbButton::ThumbButton(QWidget *parent) : ThumbPart(parent) {}

void ThumbButton::setText(const QString &t)
{
    m_text = t;
    update();
}

void ThumbButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    beginScaled(p);
    const QRectF r = QRectF(QPointF(), logicalRect().size()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(44, 62, 80), 1));
    p.setBrush(underMouse() ? QColor(232, 240, 248) : QColor(255, 255, 255));
    p.drawRoundedRect(r, 3, 3);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(44, 62, 80));
    p.drawText(r, Qt::AlignCenter, m_text);
}
