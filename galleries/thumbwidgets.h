#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStaticText>
#include <QTransform>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;
class QVariantAnimation;

// The drawing of the parts, shared by the widgets below and by thumbnails
// drawn straight onto their gallery's area. Each draws into r, in logical
// pixels of a painter already scaled.
QFont thumbTextFont(const QFont &base, qreal pixelSize);
// The caption as it fits the width: a long name is cut at the side.
QString thumbShownText(const QString &text, const QFont &font, qreal width);
void drawThumbText(QPainter &p, const QRectF &r, const QString &shown, Qt::Alignment align, const QFont &font,
                   const QColor &colour);
void drawThumbCircle(QPainter &p, const QRectF &r, const QColor &fill, const QColor &stroke, qreal thickness);
void drawThumbImage(QPainter &p, const QRectF &r, const QImage &bm);
void drawThumbButton(QPainter &p, const QRectF &r, const QString &text, bool hover, const QFont &base);
// A part of a thumbnail drawn by its gallery's area (no widget of its own):
// where it lies, in logical pixels of its parent part, and whether it shows.
struct ThumbDrawnPart
{
    QRectF rect;
    bool visible = false;
};

// A line of text laid out once and drawn at every paint: a column draws
// hundreds of captions and numbers at each scroll step. The layouts are
// shared by every line of the same text, font and scale.
class ThumbText
{
public:
    void setText(const QString &t);
    const QString &text() const { return m_source; }
    // Aligned in r as drawThumbText would.
    void draw(QPainter &p, const QRectF &r, Qt::Alignment align, const QFont &font, const QColor &colour);

private:
    QString m_source;
    QStaticText m_text; // the shared layout, once drawn
    // The text is laid out for the painter's font and scale; only a change
    // of either looks for another layout.
    bool m_prepared = false;
    QFont m_font;
    QTransform m_scale;
    QSizeF m_size;
};

// The pixel rectangle of r at scale s, as the parts are placed: corners
// rounded, so neighbours meet.
QRect thumbScaledRect(const QRectF &r, qreal s);
// v rounded half up to a whole pixel: floor(v + 0.5), inline and without
// the library call (a column places hundreds at each scroll step).
inline int thumbPixelOf(qreal v)
{
    const qreal h = v + 0.5;
    const int i = int(h);
    return h < i ? i - 1 : i;
}

// The small controls a thumbnail is built of. Each is a non-native widget
// placed by a rectangle in logical pixels inside its parent part; the
// thumbnail's root (ThumbLayout) carries a scale that every part applies to
// its geometry and to its painting, so a thumbnail shown at 0.7 looks like
// the whole one drawn smaller.
class ThumbPart : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbPart(QWidget *parent = nullptr);

    // The rectangle inside the parent part, unscaled.
    QRectF logicalRect() const { return m_logical; }
    void setLogicalRect(const QRectF &r);
    void setLogicalPos(qreal x, qreal y) { setLogicalRect(QRectF(QPointF(x, y), m_logical.size())); }
    void setLogicalSize(qreal w, qreal h) { setLogicalRect(QRectF(m_logical.topLeft(), QSizeF(w, h))); }
    qreal logicalWidth() const { return m_logical.width(); }
    qreal logicalHeight() const { return m_logical.height(); }

    // Whether the part takes the mouse; one that does not lets it through
    // to what lies below.
    bool hitTest() const { return m_hitTest; }
    void setHitTest(bool on);

    // The scale of the thumbnail the part belongs to.
    virtual qreal effectiveScale() const;
    // Places the part and its parts after a change of rectangle or scale.
    void relayout();

    // Mouse events, each only when set; sender is the part.
    std::function<void(ThumbPart *)> OnMouseDown;
    std::function<void(ThumbPart *)> OnClick;
    std::function<void(ThumbPart *)> OnMouseEnter;
    std::function<void(ThumbPart *)> OnMouseLeave;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    // A painter scaled to logical pixels.
    void beginScaled(QPainter &p) const;

private:
    QRectF m_logical;
    bool m_hitTest = true;
    bool m_pressed = false;
};

// A thumbnail's move to a new scale and position: linear over 0.2 s, each
// step handed to apply. Used by the layout widget and by drawn thumbnails.
class ThumbMotion
{
public:
    using Apply = std::function<void(qreal scale, const QPointF &pos)>;
    explicit ThumbMotion(Apply apply) : m_apply(std::move(apply)) {}
    ~ThumbMotion() { stop(); }
    ThumbMotion(const ThumbMotion &) = delete;
    ThumbMotion &operator=(const ThumbMotion &) = delete;

    // A new start ends the move under way where it stands.
    void start(qreal fromScale, const QPointF &from, qreal toScale, const QPointF &to);
    void stop();
    bool running() const { return m_animation != nullptr; }
    // Ends a move under way at its end values.
    void finish();

private:
    Apply m_apply;
    QVariantAnimation *m_animation = nullptr;
    qreal m_fromScale = 1, m_toScale = 1;
    QPointF m_from, m_to;
};

// The thumbnail's root: a layout with its own position and scale in the
// gallery's area. Animate moves both over 0.2 s linearly.
class ThumbLayout : public ThumbPart
{
    Q_OBJECT
    Q_PROPERTY(qreal thumbScale READ thumbScale WRITE setThumbScale)
    Q_PROPERTY(QPointF thumbPos READ thumbPos WRITE setThumbPos)
public:
    explicit ThumbLayout(QWidget *parent = nullptr);
    ~ThumbLayout() override;

    qreal effectiveScale() const override { return m_scale; }
    qreal thumbScale() const { return m_scale; }
    void setThumbScale(qreal s);
    QPointF thumbPos() const { return logicalRect().topLeft(); }
    void setThumbPos(const QPointF &p) { setLogicalPos(p.x(), p.y()); }

    // Scale and position, animated over 0.2 s (linear) with flow, at once
    // without; a new call ends the animation under way.
    void animateTo(qreal scale, qreal x, qreal y, bool flow);
    bool animating() const;
    // Ends an animation under way at its end values.
    void finishAnimation();

private:
    qreal m_scale = 1;
    ThumbMotion m_motion;
};

// The picture area: its painting is the owner's.
class ThumbPaintBox : public ThumbPart
{
    Q_OBJECT
public:
    explicit ThumbPaintBox(QWidget *parent = nullptr);

    // Runs with a painter in logical pixels of the box.
    std::function<void(QPainter &canvas)> OnPaint;
    // True while the box paints into a picture off screen (a drag image).
    bool paintingOffScreen() const { return m_offScreen; }
    // The box painted into a picture of its logical size (as a drag image is made).
    QImage renderOffScreen();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool m_offScreen = false;
};

// A line of text: the caption under the picture, or a badge's number.
class ThumbLabel : public ThumbPart
{
    Q_OBJECT
public:
    explicit ThumbLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &t);
    Qt::Alignment alignment() const { return m_align; }
    void setAlignment(Qt::Alignment a);
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal px);
    // An invalid colour takes the palette's text colour (the style's).
    void setColor(const QColor &c);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_text;
    Qt::Alignment m_align = Qt::AlignCenter;
    qreal m_fontSize = 11;
    QColor m_color;
};

// A circle with a fill and a ring: the badges and the round buttons.
class ThumbCircle : public ThumbPart
{
    Q_OBJECT
public:
    explicit ThumbCircle(QWidget *parent = nullptr);

    QColor fill() const { return m_fill; }
    void setFill(const QColor &c);
    QColor stroke() const { return m_stroke; }
    void setStroke(const QColor &c);
    qreal strokeThickness() const { return m_thickness; }
    void setStrokeThickness(qreal t);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_fill{224, 224, 224};
    QColor m_stroke{0, 0, 0};
    qreal m_thickness = 1;
};

// A picture fitted into its rectangle: the icons of the buttons.
class ThumbImage : public ThumbPart
{
    Q_OBJECT
public:
    explicit ThumbImage(QWidget *parent = nullptr);

    const QImage &bitmap() const { return m_bitmap; }
    void setBitmap(const QImage &bm);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QImage m_bitmap;
};

// A push button with a caption: the template thumbnail's download button.
class ThumbButton : public ThumbPart
{
    Q_OBJECT
public:
    explicit ThumbButton(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &t);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_text;
};
