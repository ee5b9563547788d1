/*
 * Builds a push button out of child widgets that a registered style function creates; the button
 * paints nothing itself. ApplyStyle deletes the old element tree, runs the factory registered
 * under the button's style name, then finds the new elements by object name and type and fills
 * them from the stored fields. Setters store their value first and then rebuild or adjust the live
 * element. Mouse events on the two small images arrive through eventFilter, which switches their
 * effects and fires the image's own event on a click.
 */
#include "ubitmapspeedbuttonex.h"

#include "uimagecontrols.h"

#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A function-local static exists by the first registration, even when that runs during static
// initialization.
QMap<QString, ControlStyleFactory> &styles()
{
    static QMap<QString, ControlStyleFactory> table;
    return table;
}

// The program's own look of the button: a background, the main image in
// its layout, the caption, and two small clickable images at the right
// edge, each glowing in its rectangle.
void defaultButtonExStyle(QWidget *root)
{
    auto *background = new QFrame(root);
    background->setObjectName(QStringLiteral("background"));
    background->setStyleSheet(QStringLiteral("QFrame#background { background-color: #3d6a9a; border-radius: 3px; }"));
    background->setGeometry(root->rect());
    background->setProperty("fill", true);
    auto *layout = new QWidget(root);
    layout->setObjectName(QStringLiteral("imagelayout"));
    auto *image = new QLabel(layout);
    image->setObjectName(QStringLiteral("image"));
    image->setScaledContents(true);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *text = new QLabel(root);
    text->setObjectName(QStringLiteral("text"));
    text->setStyleSheet(QStringLiteral("color: white;"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Two squares fit one above the other: at height 28 the side is 28 / 2 - 2 = 12, with the tops
    // at 1 and 28 - 12 - 1 = 15. Below height 24 the minimum of 10 takes over.
    const int side = std::max(10, root->height() / 2 - 2);
    for (int i = 0; i < 2; ++i) {
        const QString n = i == 0 ? QStringLiteral("one") : QStringLiteral("two");
        auto *rect = new QFrame(root);
        rect->setObjectName(QStringLiteral("rect") + n);
        rect->setStyleSheet(QStringLiteral("QFrame { background-color: rgba(255,255,255,60); border-radius: 2px; }"));
        rect->setGeometry(root->width() - side - 1, i == 0 ? 1 : root->height() - side - 1, side, side);
        auto *img = new ImageControl(rect);
        img->setObjectName(QStringLiteral("image") + n);
        img->setGeometry(rect->rect().adjusted(1, 1, -1, -1));
        auto *glow = new GlowEffect(rect);
        glow->setObjectName(QStringLiteral("glow") + n);
        rect->setGraphicsEffect(glow);
        auto *sharp = new SharpenEffect(img);
        sharp->setObjectName(QStringLiteral("sharp") + n);
        // Off until pressEffects enables it on a press.
        sharp->setEnabled(false);
        img->setGraphicsEffect(sharp);
    }
}

[[maybe_unused]] const bool defaultStyleRegistered = [] {
    registerControlStyle(QStringLiteral("bitmapspeedbuttonexstyle"), defaultButtonExStyle);
    return true;
}();

} // namespace

// A second registration under the same name replaces the first, and an empty factory removes the
// entry. Buttons already built keep their elements until their next ApplyStyle.
void registerControlStyle(const QString &name, ControlStyleFactory factory)
{
    if (factory)
        styles().insert(name, std::move(factory));
    else
        styles().remove(name);
}

ControlStyleFactory controlStyle(const QString &name)
{
    return styles().value(name);
}

GlowEffect::GlowEffect(QObject *parent) : QGraphicsDropShadowEffect(parent)
{
    setOffset(0, 0);
    setBlurRadius(10);
    setColor(QColor(255, 214, 90));
}

SharpenEffect::SharpenEffect(QObject *parent) : QGraphicsColorizeEffect(parent)
{
    setColor(Qt::white);
    setStrength(0.35);
}

// The size is set before the first build because the style takes its geometry from the root. A
// hidden widget gets its resize event later, so the build is called here directly.
TBitmapSpeedButtonEx::TBitmapSpeedButtonEx(QWidget *parent) : QAbstractButton(parent)
{
    resize(28, 28);
    ApplyStyle();
}

TBitmapSpeedButtonEx::~TBitmapSpeedButtonEx() = default;

// Pointers into the old tree die with it, so they are cleared before the factory runs: the new
// style may lack the element that would refill them.
void TBitmapSpeedButtonEx::ApplyStyle()
{
    delete m_root.data();
    FImageOne = FImageTwo = nullptr;
    FImageLayout = nullptr;
    FImage = nullptr;
    // The pressed object was in the deleted tree, and a new one could come to lie at the same
    // address, so a later release must not match it.
    m_pressedOn = nullptr;
    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("styleroot"));
    root->setGeometry(rect());
    m_root = root;
    if (ControlStyleFactory f = controlStyle(FStyleLookup))
        f(root);
    // 1. to 4.: the clickable images and their rectangles.
    for (const char *name : {"imageone", "imagetwo"})
        if (auto *img = root->findChild<ImageControl *>(QString::fromLatin1(name))) {
            const bool one = qstrcmp(name, "imageone") == 0;
            (one ? FImageOne : FImageTwo) = img;
            img->setProperty("StyleLookup", one ? FImageOneStyleLookup : FImageTwoStyleLookup);
            // In the default style the press therefore lands on the rectangle under the image,
            // whose filter is installed below.
            img->setAttribute(Qt::WA_TransparentForMouseEvents); // hit-testing off
            img->installEventFilter(this);
        }
    for (const char *name : {"rectone", "recttwo"})
        if (auto *r = root->findChild<QFrame *>(QString::fromLatin1(name)))
            r->installEventFilter(this);
    // 5.
    FImageLayout = root->findChild<QWidget *>(QStringLiteral("imagelayout"));
    FImage = root->findChild<QLabel *>(QStringLiteral("image"));
    if (FImage)
        FImage->setPixmap(QPixmap::fromImage(FBitmap));
    // 6.
    if (auto *t = root->findChild<QLabel *>(QStringLiteral("text"))) {
        t->setText(text());
        t->setVisible(FTextVisible);
    }
    layoutImage();
    if (FImage && FImageType == itbitmap)
        FImage->setPixmap(QPixmap::fromImage(FBitmap));
    // A child created under a visible parent stays hidden until it is shown, so a rebuild on
    // screen needs this.
    root->show();
}

// Gives the image layout a strip at the chosen edge and centres the image in it. With an image of
// 16 by 16 and padding 2 in a 28 by 28 button, iaLeft gives a strip 20 wide and an image at (2,
// 6).
void TBitmapSpeedButtonEx::layoutImage()
{
    if (!FImageLayout)
        return;
    const int w = int(FImageWidth), h = int(FImageHeight), pad2 = int(2 * FImagePadding);
    QRect r = rect();
    switch (FImageAlign) {
    case iaLeft:
        r.setWidth(w + pad2);
        break;
    case iaRight:
        // QRect::right() is the last column inside, hence the + 1: with right() 27 and a strip of
        // 20 the left edge becomes 8.
        r.setLeft(r.right() + 1 - (w + pad2));
        break;
    case iaTop:
        r.setHeight(h + pad2);
        break;
    case iaBottom:
        r.setTop(r.bottom() + 1 - (h + pad2));
        break;
    // The whole button is the layout, so the padding has no effect here.
    case iaCenter:
        break;
    }
    FImageLayout->setGeometry(r);
    if (FImage)
        FImage->setGeometry((r.width() - w) / 2, (r.height() - h) / 2, w, h);
}

void TBitmapSpeedButtonEx::resizeEvent(QResizeEvent *e)
{
    QAbstractButton::resizeEvent(e);
    // The style is laid out for the button's size.
    ApplyStyle();
}

// The base class leaves this pure virtual, so the empty body has to be here.
void TBitmapSpeedButtonEx::paintEvent(QPaintEvent *)
{
    // The style's elements draw the button.
}

void TBitmapSpeedButtonEx::pressEffects(int which, bool pressed)
{
    if (!m_root)
        return;
    const QString n = which == 1 ? QStringLiteral("one") : QStringLiteral("two");
    // Effects that are missing or of another kind are skipped.
    auto *glow = qobject_cast<GlowEffect *>(m_root->findChild<QGraphicsEffect *>(QStringLiteral("glow") + n));
    auto *sharp = qobject_cast<SharpenEffect *>(m_root->findChild<QGraphicsEffect *>(QStringLiteral("sharp") + n));
    if (pressed) {
        if (glow)
            glow->setEnabled(false);
        if (sharp)
            sharp->setEnabled(true);
    } else if (sharp) {
        sharp->setEnabled(false);
    }
}

// Tells the two images apart by the end of the object's name, which serves for image and rectangle
// alike. Press and release are consumed, so a click on a small image does not also click the
// button.
bool TBitmapSpeedButtonEx::eventFilter(QObject *o, QEvent *e)
{
    const QString name = o->objectName();
    const int which = name.endsWith(QLatin1String("one")) ? 1 : name.endsWith(QLatin1String("two")) ? 2 : 0;
    if (!which)
        return QAbstractButton::eventFilter(o, e);
    if (e->type() == QEvent::MouseButtonPress) {
        m_pressedOn = o;
        pressEffects(which, true);
        return true;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        pressEffects(which, false);
        const auto *me = static_cast<QMouseEvent *>(e);
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, so the position is checked: in a rectangle 12 wide, a release at x = 15 is no click.
        const bool inside = o->isWidgetType() && static_cast<QWidget *>(o)->rect().contains(me->position().toPoint());
        const bool click = inside && m_pressedOn == o;
        m_pressedOn = nullptr;
        if (click) {
            const TNotifyEvent &ev = which == 1 ? OnImageOneclick : OnImageTwoclick;
            if (ev)
                ev(this);
        }
        return true;
    }
    return QAbstractButton::eventFilter(o, e);
}

void TBitmapSpeedButtonEx::SetStyleLookup(const QString &v)
{
    FStyleLookup = v;
    ApplyStyle();
}

void TBitmapSpeedButtonEx::SetImageType(TImageType v)
{
    FImageType = v;
    ApplyStyle();
}

void TBitmapSpeedButtonEx::SetImageStyleLookup(const QString &v)
{
    FImageStyleLookup = v;
    ApplyStyle();
}

void TBitmapSpeedButtonEx::SetImageOneStyleLookup(const QString &v)
{
    FImageOneStyleLookup = v;
    ApplyStyle();
}

void TBitmapSpeedButtonEx::SetImageTwoStyleLookup(const QString &v)
{
    FImageTwoStyleLookup = v;
    ApplyStyle();
}

// Alignment, size and padding change geometry alone, so their setters skip the rebuild.
void TBitmapSpeedButtonEx::SetImageAlign(TImageAlign v)
{
    FImageAlign = v;
    layoutImage();
}

void TBitmapSpeedButtonEx::SetTextVisible(bool v)
{
    FTextVisible = v;
    if (m_root)
        if (auto *t = m_root->findChild<QLabel *>(QStringLiteral("text")))
            t->setVisible(v);
}

void TBitmapSpeedButtonEx::SetBitmap(const QImage &b)
{
    FBitmap = b;
    if (FImage)
        FImage->setPixmap(QPixmap::fromImage(FBitmap));
}

void TBitmapSpeedButtonEx::SetImageWidth(double v)
{
    FImageWidth = v;
    layoutImage();
}

void TBitmapSpeedButtonEx::SetImageHeight(double v)
{
    FImageHeight = v;
    layoutImage();
}

void TBitmapSpeedButtonEx::SetImagePadding(double v)
{
    FImagePadding = v;
    layoutImage();
}

void TBitmapSpeedButtonEx::setimageonevisible(bool v)
{
    Fimageonevisible = v;
    if (FImageOne)
        FImageOne->setVisible(v);
}

void TBitmapSpeedButtonEx::setimagetwovisible(bool v)
{
    Fimagetwovisible = v;
    if (FImageTwo)
        FImageTwo->setVisible(v);
}
