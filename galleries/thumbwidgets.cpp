#include "thumbwidgets.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

QRect thumbScaledRect(const QRectF &r, qreal s)
{
    const int l = thumbPixelOf(r.left() * s), t = thumbPixelOf(r.top() * s);
    const int rr = thumbPixelOf(r.right() * s), b = thumbPixelOf(r.bottom() * s);
    return QRect(l, t, std::max(0, rr - l), std::max(0, b - t));
}

QFont thumbTextFont(const QFont &base, qreal pixelSize)
{
    QFont f = base;
    f.setPixelSize(std::max(1, thumbPixelOf(pixelSize)));
    return f;
}

namespace {

// What the thumbnails' text caches hold is laid out for the fonts as they
// resolve now: a font added or removed may change that, and they start over.
void clearOnFontChange(void (*clear)())
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, clear);
}

// What make gives for key, kept in cache. Only fonts sized in pixels, which
// mean the same on any device, are kept; the sizes and scales a growing
// thumbnail passes through are many, so a full cache starts over rather
// than grow. Painting is the GUI thread's: no lock.
template<class Key, class Value, class Make>
Value keptFor(QHash<Key, Value> &cache, Key key, const QFont &font, Make make)
{
    if (font.pixelSize() <= 0)
        return make();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() >= 4096)
        cache.clear();
    Value made = make();
    cache.insert(std::move(key), made);
    return made;
}

struct ShownTextKey
{
    QString text;
    QFont font;
    qreal width;
    bool operator==(const ShownTextKey &o) const { return width == o.width && text == o.text && font == o.font; }
};

size_t qHash(const ShownTextKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.width);
}

QHash<ShownTextKey, QString> &shownTexts()
{
    static QHash<ShownTextKey, QString> cache;
    static const bool watched = (clearOnFontChange([] { shownTexts().clear(); }), true);
    (void)watched;
    return cache;
}

} // namespace

QString thumbShownText(const QString &text, const QFont &font, qreal width)
{
    // A column makes its thumbnails anew at each refill, and most captions
    // repeat ("12 imágenes"): the cut is measured once per text, font and
    // width.
    return keptFor(shownTexts(), ShownTextKey{text, font, width}, font,
                   [&] { return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width); });
}

void drawThumbText(QPainter &p, const QRectF &r, const QString &shown, Qt::Alignment align, const QFont &font,
                   const QColor &colour)
{
    if (shown.isEmpty())
        return;
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(colour);
    // No word wrap: a long name is cut at the side.
    p.drawText(r, int(align) | Qt::TextSingleLine, shown);
}

namespace {

struct PreparedTextKey
{
    QString text;
    QFont font;
    QTransform scale;
    bool operator==(const PreparedTextKey &o) const
    {
        return scale == o.scale && text == o.text && font == o.font;
    }
};

size_t qHash(const PreparedTextKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.scale);
}

struct PreparedText
{
    QStaticText text;
    QSizeF size;
};

QHash<PreparedTextKey, PreparedText> &preparedTexts()
{
    static QHash<PreparedTextKey, PreparedText> cache;
    static const bool watched = (clearOnFontChange([] { preparedTexts().clear(); }), true);
    (void)watched;
    return cache;
}

// The line laid out for the font and scale, once for every thumbnail that
// shows it: a column made anew lays out none of its numbers and captions
// again. The painter compares font and scale as the key does, so a shared
// layout is never laid out again under another thumbnail.
PreparedText layOut(const QString &text, const QFont &font, const QTransform &scale)
{
    PreparedText laid;
    laid.text.setText(text);
    laid.text.setTextFormat(Qt::PlainText);
    laid.text.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.text.prepare(scale, font);
    laid.size = laid.text.size();
    return laid;
}

PreparedText preparedText(const QString &text, const QFont &font, const QTransform &scale)
{
    return keptFor(preparedTexts(), PreparedTextKey{text, font, scale}, font,
                   [&] { return layOut(text, font, scale); });
}

} // namespace

void ThumbText::setText(const QString &t)
{
    if (t == m_source)
        return;
    m_source = t;
    m_prepared = false;
}

void ThumbText::draw(QPainter &p, const QRectF &r, Qt::Alignment align, const QFont &font, const QColor &colour)
{
    if (m_source.isEmpty())
        return;
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(colour);
    // Laid out for the painter's font (as the device resolves it) and its
    // scale without the move, as the painter compares them: the drawing
    // then uses that layout, at whatever place the column puts it.
    const QTransform m = p.worldTransform();
    const QTransform scale(m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), 0, 0, m.m33());
    const QFont &used = p.font();
    if (!m_prepared || scale != m_scale || used != m_font) {
        m_font = used;
        m_scale = scale;
        const PreparedText laid = preparedText(m_source, used, scale);
        // Shared, not copied: the painter finds it laid out for this font
        // and scale and draws it as it is.
        m_text = laid.text;
        m_size = laid.size;
        m_prepared = true;
    }
    // The line's box: its height and advance as laid out.
    const QSizeF size = m_size;
    const qreal h = size.height();
    qreal x = r.left(), y = r.top();
    if (align & Qt::AlignHCenter)
        x += (r.width() - size.width()) / 2;
    else if (align & Qt::AlignRight)
        x += r.width() - size.width();
    if (align & Qt::AlignVCenter)
        y += (r.height() - h) / 2;
    else if (align & Qt::AlignBottom)
        y += r.height() - h;
    p.drawStaticText(QPointF(x, y), m_text);
}

namespace {

void paintCircle(QPainter &p, const QRectF &r, const QColor &fill, const QColor &stroke, qreal thickness)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = thickness;
    p.setPen(stroke.alpha() > 0 && t > 0 ? QPen(stroke, t) : QPen(Qt::NoPen));
    p.setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    p.drawEllipse(r.adjusted(t / 2, t / 2, -t / 2, -t / 2));
}

// Circles drawn once per look and scale: a column shows the same badge on
// every thumbnail, and an antialiased ellipse costs more than its copy.
struct CircleKey
{
    QSizeF size;
    QRgb fill, stroke;
    qreal thickness, scale, dpr;
    bool operator==(const CircleKey &o) const
    {
        return size == o.size && fill == o.fill && stroke == o.stroke && thickness == o.thickness &&
               scale == o.scale && dpr == o.dpr;
    }
};

size_t qHash(const CircleKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.size.width(), k.size.height(), k.fill, k.stroke, k.thickness, k.scale, k.dpr);
}

} // namespace

void drawThumbCircle(QPainter &p, const QRectF &r, const QColor &fill, const QColor &stroke, qreal thickness)
{
    const QTransform m = p.worldTransform();
    // Only a plain scale maps the copy pixel for pixel; the copy lands on
    // whole pixels.
    if (m.type() > QTransform::TxScale || m.m11() != m.m22() || m.m11() <= 0) {
        paintCircle(p, r, fill, stroke, thickness);
        return;
    }
    static QHash<CircleKey, QImage> cache;
    const qreal s = m.m11();
    // Drawn at the device's pixels, so a high-density screen keeps it sharp.
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1;
    const CircleKey key{r.size(), fill.rgba(), stroke.rgba(), thickness, s, dpr};
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        // Scales met while a thumbnail grows are many: the cache starts
        // over rather than grow.
        if (cache.size() >= 64)
            cache.clear();
        const qreal d = s * dpr;
        const QSize px(int(std::ceil(r.width() * d)) + 1, int(std::ceil(r.height() * d)) + 1);
        QImage im(px, QImage::Format_ARGB32_Premultiplied);
        im.fill(Qt::transparent);
        QPainter cp(&im);
        cp.scale(d, d);
        paintCircle(cp, QRectF(QPointF(), r.size()), fill, stroke, thickness);
        cp.end();
        im.setDevicePixelRatio(dpr);
        it = cache.insert(key, im);
    }
    const QPointF at = m.map(r.topLeft());
    p.save();
    p.setWorldTransform(QTransform());
    p.drawImage(QPoint(thumbPixelOf(at.x()), thumbPixelOf(at.y())), *it);
    p.restore();
}

void drawThumbImage(QPainter &p, const QRectF &r, const QImage &bm)
{
    if (bm.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fit = QSizeF(bm.size()).scaled(r.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF(r.x() + (r.width() - fit.width()) / 2, r.y() + (r.height() - fit.height()) / 2), fit),
                bm);
}

void drawThumbButton(QPainter &p, const QRectF &r, const QString &text, bool hover, const QFont &base)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(44, 62, 80), 1));
    p.setBrush(hover ? QColor(232, 240, 248) : QColor(255, 255, 255));
    p.drawRoundedRect(inner, 3, 3);
    QFont f = base;
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(44, 62, 80));
    p.drawText(inner, Qt::AlignCenter, text);
}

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
        setGeometry(thumbScaledRect(m_logical, s));
    } else {
        // The root sits at its position in the gallery's area; only its
        // size follows the scale.
        const QRect sized = thumbScaledRect(QRectF(QPointF(), m_logical.size()), s);
        setGeometry(QRect(QPoint(thumbPixelOf(m_logical.x()), thumbPixelOf(m_logical.y())), sized.size()));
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

ThumbLayout::ThumbLayout(QWidget *parent)
    : ThumbPart(parent), m_motion([this](qreal scale, const QPointF &pos) {
          m_scale = scale;
          setThumbPos(pos);
      })
{
}

ThumbLayout::~ThumbLayout() = default;

void ThumbLayout::setThumbScale(qreal s)
{
    if (s == m_scale)
        return;
    m_scale = s;
    relayout();
}

bool ThumbLayout::animating() const
{
    return m_motion.running();
}

void ThumbLayout::finishAnimation()
{
    m_motion.finish();
}

void ThumbLayout::animateTo(qreal scale, qreal x, qreal y, bool flow)
{
    m_motion.stop();
    if (!flow) {
        m_scale = scale;
        setThumbPos(QPointF(x, y));
        return;
    }
    m_motion.start(m_scale, thumbPos(), scale, QPointF(x, y));
}

// ------------------------------------------------------------------ ThumbMotion

void ThumbMotion::start(qreal fromScale, const QPointF &from, qreal toScale, const QPointF &to)
{
    stop();
    m_fromScale = fromScale;
    m_toScale = toScale;
    m_from = from;
    m_to = to;
    m_animation = new QVariantAnimation;
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, m_animation, [this](const QVariant &v) {
        const qreal t = v.toReal();
        m_apply(m_fromScale + (m_toScale - m_fromScale) * t, m_from + (m_to - m_from) * t);
    });
    QObject::connect(m_animation, &QVariantAnimation::finished, m_animation, [this] {
        m_animation->deleteLater();
        m_animation = nullptr;
    });
    m_animation->start();
}

void ThumbMotion::stop()
{
    if (!m_animation)
        return;
    m_animation->stop();
    delete m_animation;
    m_animation = nullptr;
}

void ThumbMotion::finish()
{
    if (!m_animation)
        return;
    stop();
    m_apply(m_toScale, m_to);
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
    QImage im(std::max(1, thumbPixelOf(logicalWidth())), std::max(1, thumbPixelOf(logicalHeight())),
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
    beginScaled(p);
    const QFont f = thumbTextFont(font(), m_fontSize);
    const QRectF r(QPointF(), logicalRect().size());
    drawThumbText(p, r, thumbShownText(m_text, f, r.width()), m_align, f, color());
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
    beginScaled(p);
    drawThumbCircle(p, QRectF(QPointF(), logicalRect().size()), m_fill, m_stroke, m_thickness);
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
    beginScaled(p);
    drawThumbImage(p, QRectF(QPointF(), logicalRect().size()), m_bitmap);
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
    beginScaled(p);
    drawThumbButton(p, QRectF(QPointF(), logicalRect().size()), m_text, underMouse(), font());
}
