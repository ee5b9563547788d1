/*
 * Draws gallery thumbnails and loads their pictures late. A thumbnail either owns a small set of
 * child widgets or is only painted by a ThumbDrawArea, and its methods branch on whether the
 * layout pointer l is set. LoadFromfile merely records what to load; the first paint reads the
 * file or queues a job with the session's loader, and the controller matches the finished job to
 * its thumbnail by request id. The controller also lists the living thumbnails, so that a drop can
 * check its payload. ThumbDrawArea passes mouse and paint events on to the drawn kind, and
 * beginDrag with dispose keeps a dragged thumbnail alive until its drag is over.
 */
#include "uwndbasethumb.h"

#include "ui_uwndbasethumb.h"

#include "exceptions.h"
#include "imagecodecs.h"
#include "imagefileutils.h"
#include "rounding.h"
#include "shelllog.h"
#include "storestyle.h"
#include "thumbwidgets.h"
#include "uimaaction.h"
#include "udtpeffect.h"
#include "usession.h"
#include "ustrutils.h"
#include "uwndimagethumb.h"
#include "uwndmain.h"
#include "uwndtemplatethumb.h"

#include <QDrag>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A function-local static is built on first use, so the hook may be set or read at any point of
// the program's start.
ThumbDragHook &thumbDragHookSlot()
{
    static ThumbDragHook hook;
    return hook;
}

// The thumbnail in a drag now, and whether it was let go meanwhile.
TWindowLessbasethumb *g_dragged = nullptr;
// Set by dispose for the thumbnail in the drag and read once the drag has returned; each drag
// starts by clearing it.
bool g_disposeAfterDrag = false;

// A plain flag can still be read while the program exits, after the static controller has been
// destroyed; exists() depends on that.
bool g_controllerGone = false;

// fromRgba keeps the alpha byte, which Paint needs for transparent grounds; building a QColor
// straight from the number would make it opaque.
QColor argbColour(quint32 c)
{
    return QColor::fromRgba(c);
}

// Turns clockwise and returns an image large enough for the result: 40x30 turned by 90 becomes
// 30x40. The conversion at the end keeps the one format the thumbnails hold.
QImage turned(const QImage &bm, int degrees)
{
    return bm.transformed(QTransform().rotate(degrees)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage makeErrorPicture()
{
    QImage im(96, 96, QImage::Format_ARGB32_Premultiplied);
    im.fill(QColor(235, 235, 235));
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(190, 40, 40), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(28, 28, 68, 68);
    p.drawLine(68, 28, 28, 68);
    return im;
}

// The places of the form's parts, read once: a drawn thumbnail starts as
// the form's does.
struct FormGeometry
{
    // Logical sizes at scale 1, copied as numbers so that nothing refers to the form after it is
    // gone.
    QSizeF size;
    QRectF box, caption;
};

// Setting up a form creates widgets, too costly for each of hundreds of thumbnails, so it is done
// once in a throwaway host and only the places are kept.
const FormGeometry &formGeometry()
{
    static const FormGeometry g = [] {
        QWidget host;
        Ui::Twndbasethumb form;
        form.setupUi(&host);
        return FormGeometry{QSizeF(form.LPageThumb->size()), QRectF(form.PaintBox1->geometry()),
                            QRectF(form.Label1->geometry())};
    }();
    return g;
}

} // namespace

// ------------------------------------------------------------------ the template form

Twndbasethumb::Twndbasethumb(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::Twndbasethumb>())
{
    ui->setupUi(this);
    // Makes sure the controller exists; its constructor installs the check by which a drop
    // recognises a live thumbnail.
    Tcontroller::instance();
    // The start screen hands the thumbnails their button pictures.
    setThumbButtonPicturesHook([](const QImage &rotate, const QImage &featured, const QImage &notFeatured,
                                  const QImage &trash) {
        TWindowLessImagethumb::setbms(rotate, featured, notFeatured);
        TWindowLesstemplatethumb::setbms(trash);
    });
    RegisterReadyForm(this);
}

Twndbasethumb::~Twndbasethumb()
{
    // The hook is global, so it is withdrawn together with the form that set it.
    setThumbButtonPicturesHook(nullptr);
}

ThumbLayout *Twndbasethumb::LPageThumb() const
{
    return ui->LPageThumb;
}

// Builds a whole form in a temporary host and takes the layout out of it. The caller owns the
// returned layout.
ThumbLayout *Twndbasethumb::cloneLPageThumb()
{
    QWidget host;
    Ui::Twndbasethumb form;
    form.setupUi(&host);
    ThumbLayout *l = form.LPageThumb;
    // The parts take the form's places as their own.
    for (ThumbPart *part : l->findChildren<ThumbPart *>())
        part->setLogicalRect(QRectF(part->geometry()));
    // Must happen before host goes out of scope, since the host would delete its child layout
    // along with itself.
    l->setParent(nullptr);
    l->setLogicalRect(QRectF(QPointF(), QSizeF(form.LPageThumb->size())));
    form.Label1->setAlignment(Qt::AlignCenter);
    form.Label1->setFontSize(11);
    return l;
}

// ------------------------------------------------------------------ geometry

ThumbPaintGeometry thumbPaintGeometry(qreal W, qreal H, int bw, int bh, int marginsL, int marginsR, int marginsT,
                                      int marginsB, int T, bool borderShown)
{
    ThumbPaintGeometry g;
    // An empty bitmap has no proportions to fit and would divide by zero below; the caller gets a
    // geometry without ground, border or picture.
    if (bw == 0 || bh == 0)
        return g;
    g.back = QRectF(QPointF(0, 0), QPointF(W - 1, H - 1));
    if (borderShown) {
        g.border = true;
        g.borderWidth = T;
        // The second point is the far corner, not a size. With W = H = 100 and T = 4 the border
        // runs from (1, 1) to (98, 98).
        g.borderRect = QRectF(QPointF(T / 4.0, T / 4.0), QPointF(W - T / 2.0, H - T / 2.0));
    }
    // Fits the picture to the width first and falls back to the height if it gets too tall. In a
    // 100x100 box without margins, a 200x100 bitmap becomes 100x50; a 100x200 one would be
    // 100x200, so the height is set to 100 and the width to 50.
    int tw = roundHalfEvenInt(W - marginsL - marginsR);
    int th = roundHalfEvenInt(double(bh) * tw / bw);
    if (th > H - marginsT - marginsB) {
        th = roundHalfEvenInt(H - marginsT - marginsB);
        tw = roundHalfEvenInt(double(bw) * th / bh);
    }
    // Centres the picture in the room the margins leave. Halves round to the even number: 5 spare
    // pixels give 2.5, hence 2 on the left and 3 on the right.
    const int left = roundHalfEvenInt((W - marginsL - marginsR - tw) / 2) + marginsL;
    const int top = roundHalfEvenInt((H - marginsT - marginsB - th) / 2) + marginsT;
    g.picture = true;
    g.target = QRect(left, top, tw, th);
    return g;
}

// True when the bitmap lies the other way than the image it stands for: 160x120 for an image of
// 3000x4000. A square bitmap never needs a turn, but a square image with an oblong bitmap counts
// as needing one. Two zero image sizes would also pass as square, so applyTurn rules them out
// first.
bool thumbNeedsTurn(int bitmapw, int bitmaph, int imagew, int imageh)
{
    return (bitmapw > bitmaph && imagew <= imageh) || (bitmaph > bitmapw && imagew >= imageh);
}

void setThumbDragHook(ThumbDragHook hook)
{
    thumbDragHookSlot() = std::move(hook);
}

ThumbDragHook thumbDragHook()
{
    return thumbDragHookSlot();
}

// ------------------------------------------------------------------ TWindowLessbasethumb

TWindowLessbasethumb::TWindowLessbasethumb()
{
    // 1.
    FBitmap = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    // One transparent pixel instead of a null image: thumbPaintGeometry gives nothing for a zero
    // size, and the ground and border would then be missing until a picture arrives.
    FBitmap.fill(Qt::transparent);
    // 2.
    fid = NewGuidString();
    // 3.
    l = Twndbasethumb::cloneLPageThumb();
    // Tells the destructor whether a parent widget has already deleted the layout.
    lalive = l;
    const QList<ThumbPart *> parts = l->findChildren<ThumbPart *>(QString(), Qt::FindDirectChildrenOnly);
    // The parts are told apart by their order in the form: the paint box has to be the first
    // direct child and the label the second, otherwise the cast yields null.
    ic = qobject_cast<ThumbPaintBox *>(parts.value(0));
    lab = qobject_cast<ThumbLabel *>(parts.value(1));
    // 4.
    ic->OnPaint = [this](QPainter &canvas) { paintHandler(canvas); };
    // The handlers are looked up when the event comes, so an owner may set or change them after
    // construction.
    ic->OnClick = [this](ThumbPart *) {
        if (FOnClick)
            FOnClick(this);
    };
    ic->OnMouseEnter = [this](ThumbPart *) {
        if (FOnEnter)
            FOnEnter(this);
    };
    ic->OnMouseLeave = [this](ThumbPart *) {
        if (FOnExit)
            FOnExit(this);
    };
    // 5.
    Tcontroller::instance()->Add(this);
}

// The drawn kind creates no widgets: l, ic and lab stay unset, and fsize, fbox and flab hold the
// places that the layout would otherwise keep.
TWindowLessbasethumb::TWindowLessbasethumb(DrawnThumb)
{
    FBitmap = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    FBitmap.fill(Qt::transparent);
    fid = NewGuidString();
    const FormGeometry &g = formGeometry();
    fsize = g.size;
    fbox = g.box;
    flab = g.caption;
    placeItem();
    Tcontroller::instance()->Add(this);
}

// The order matters: the area and the controller still read the thumbnail while letting it go, so
// they are told before its state is dropped.
TWindowLessbasethumb::~TWindowLessbasethumb()
{
    if (g_dragged == this)
        g_dragged = nullptr;
    if (farea)
        farea->removeItem(this);
    fmotion.reset();
    delete fctx;
    // If the parent freed the layout first, its parts went with it and the three pointers dangle;
    // clearing them also makes the final delete harmless.
    if (!lalive) {
        l = nullptr;
        ic = nullptr;
        lab = nullptr;
    }
    if (l) {
        // The paint callback captures this thumbnail, so it is cut before the layout is touched
        // again.
        ic->OnPaint = nullptr;
        l->hide();
    }
    // At program exit the static controller may be gone before the last thumbnail. Remove looks
    // the job up through p and the request id, so it has to come before p is reset.
    if (Tcontroller::exists())
        Tcontroller::instance()->Remove(this);
    // The loader drops the job without calling back.
    if (p && !TSession::InstanceIsNull())
        TSession::instance()->CancelLoadImage(requestId());
    p.reset();
    delete l;
}

// The first request uses the bare id and later ones add their number, so the second is fid
// followed by #2.
QString TWindowLessbasethumb::requestId() const
{
    return frequest <= 1 ? fid : fid + QLatin1Char('#') + QString::number(frequest);
}

void TWindowLessbasethumb::LoadFromfile(bool delayedthumb, const QString &filename, bool thumb, bool invertAlpha,
                                        int angle)
{
    // A job still waiting would bring the earlier picture: it is withdrawn,
    // and the next request carries an id of its own, since the loader keeps
    // refusing the withdrawn one's until it has dropped it.
    if (p) {
        // frequest has not moved on yet, so requestId() still names the job being withdrawn. The
        // controller's entry is also found by that id and only while p is set, hence the reset
        // comes last.
        if (!TSession::InstanceIsNull())
            TSession::instance()->CancelLoadImage(requestId());
        Tcontroller::instance()->pendingEnded(this);
        p.reset();
    }
    fdelayedthumb = delayedthumb;
    ffiletoload = filename;
    fthumb = thumb;
    finvertalpha = invertAlpha;
    fangle = angle;
    // Makes the next paint load the new file; nothing is read here.
    floaded = false;
}

void TWindowLessbasethumb::setbm(const QImage &bm)
{
    FBitmap = bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Keeps the next paint from loading a file over the picture just given.
    floaded = true;
    repaint();
}

void TWindowLessbasethumb::repaint()
{
    if (ic) {
        ic->update();
        return;
    }
    // An area that holds its updates (a column placing hundreds of
    // thumbnails at each scroll step) would drop the call anyway.
    ThumbDrawArea *a = farea.data();
    if (a && fshown && a->updatesEnabled())
        a->update(itemRect());
}

bool TWindowLessbasethumb::parented() const
{
    return l ? l->parentWidget() != nullptr : farea != nullptr;
}

// Updates may nest: only the call that brings the counter to zero repaints, and surplus calls are
// ignored so the counter cannot go negative.
void TWindowLessbasethumb::endupdate()
{
    if (FLockUpdate <= 0)
        return;
    --FLockUpdate;
    if (FLockUpdate == 0 && parented())
        repaint();
}

void TWindowLessbasethumb::Animate(float scale, float x, float y, bool flow)
{
    if (l) {
        l->animateTo(scale, x, y, flow);
        return;
    }
    // As the layout's animation: linear over 0.2 s, a new call ends the
    // one under way.
    if (fmotion)
        fmotion->stop();
    // Without flow, or with nothing to move, the thumbnail is placed at once and no timer runs.
    if (!flow || (qreal(scale) == fscale && QPointF(x, y) == fpos)) {
        placeDrawn(scale, QPointF(x, y));
        return;
    }
    // The motion object is made on the first real movement and reused; each of its steps goes
    // through placeDrawn.
    if (!fmotion)
        fmotion = std::make_unique<ThumbMotion>([this](qreal s, const QPointF &pos) { placeDrawn(s, pos); });
    fmotion->start(fscale, fpos, scale, QPointF(x, y));
}

bool TWindowLessbasethumb::animating() const
{
    return l ? l->animating() : fmotion && fmotion->running();
}

void TWindowLessbasethumb::placeDrawn(qreal scale, const QPointF &pos)
{
    if (scale == fscale && pos == fpos)
        return;
    // Repaints twice: first the rectangle being left, then, after placeItem, the one moved to.
    // Without the first call the old image would stay on the area.
    repaint();
    fscale = scale;
    fpos = pos;
    placeItem();
    repaint();
}

// The size is taken from a rectangle at the origin and the position is rounded separately, so a
// moving thumbnail does not change size by a pixel with the fraction of its position.
void TWindowLessbasethumb::placeItem()
{
    const QRect sized = thumbScaledRect(QRectF(QPointF(), fsize), fscale);
    fitem = QRect(QPoint(thumbPixelOf(fpos.x()), thumbPixelOf(fpos.y())), sized.size());
}

// A drawn thumbnail is not represented by a widget, so queued calls need this object as their
// receiver. It is made on demand and deleted in the destructor, upon which Qt discards calls still
// waiting for it.
QObject *TWindowLessbasethumb::context()
{
    if (!fctx)
        fctx = new QObject;
    return fctx;
}

ThumbDrawArea *TWindowLessbasethumb::area() const
{
    return farea;
}

// The logical width, before scaling; itemRect() gives the pixels covered on the area.
float TWindowLessbasethumb::width() const
{
    return float(l ? l->logicalWidth() : fsize.width());
}

float TWindowLessbasethumb::height() const
{
    return float(l ? l->logicalHeight() : fsize.height());
}

float TWindowLessbasethumb::imagewidth() const
{
    return float(ic ? ic->logicalWidth() : fbox.width());
}

float TWindowLessbasethumb::imageheight() const
{
    return float(ic ? ic->logicalHeight() : fbox.height());
}

void TWindowLessbasethumb::setText(const QString &t)
{
    if (lab) {
        lab->setText(t);
        return;
    }
    if (t == ftext)
        return;
    ftext = t;
    // The shortened caption was cut from the old text; paintDrawn cuts it anew.
    fshownValid = false;
    repaint();
}

QString TWindowLessbasethumb::text() const
{
    return lab ? lab->text() : ftext;
}

void TWindowLessbasethumb::setTextVisible(bool v)
{
    if (lab) {
        lab->setVisible(v);
        return;
    }
    ftextVisible = v;
    repaint();
}

void TWindowLessbasethumb::setTextAlign(Qt::Alignment a)
{
    if (lab) {
        lab->setAlignment(a);
        return;
    }
    ftextAlign = a;
    repaint();
}

void TWindowLessbasethumb::setvisible(bool v)
{
    if (l) {
        l->setVisible(v);
        return;
    }
    if (v == fshown)
        return;
    // repaint() ignores a hidden thumbnail, so when hiding it must run while fshown is still true,
    // and when showing only after the flag is set.
    if (!v)
        repaint();
    fshown = v;
    repaint();
}

// Affects the picture box alone: the caption stays, and partAt no longer reports the box under the
// mouse.
void TWindowLessbasethumb::setdragcontrolvisible(bool v)
{
    if (v == fdragcontrolvisible)
        return;
    fdragcontrolvisible = v;
    if (ic)
        ic->setVisible(v);
    repaint();
}

void TWindowLessbasethumb::setbackcolor(quint32 c)
{
    fbackcolor = c;
    if (parented())
        repaint();
}

// Also decides whether there is a border: Paint draws one only while the pen colour differs from
// the back colour.
void TWindowLessbasethumb::setpencolor(quint32 c)
{
    fpencolor = c;
    if (parented())
        repaint();
}

// The margins narrow the room for the picture; the ground and the border still span the whole box.
void TWindowLessbasethumb::setmarginsL(int v)
{
    FMarginsL = v;
    if (parented())
        repaint();
}

void TWindowLessbasethumb::setmarginsR(int v)
{
    FMarginsR = v;
    if (parented())
        repaint();
}

void TWindowLessbasethumb::setmarginsT(int v)
{
    FMarginsT = v;
    if (parented())
        repaint();
}

void TWindowLessbasethumb::setmarginsB(int v)
{
    FMarginsB = v;
    if (parented())
        repaint();
}

void TWindowLessbasethumb::setbmopacity(float v)
{
    fbmopacity = v;
    repaint();
}

void TWindowLessbasethumb::Setwidth(float x)
{
    if (l) {
        l->setLogicalSize(x, l->logicalHeight());
        ic->setLogicalSize(x, ic->logicalHeight());
        lab->setLogicalSize(x, lab->logicalHeight());
        return;
    }
    repaint();
    fsize.setWidth(x);
    fbox.setWidth(x);
    flab.setWidth(x);
    // The caption is shortened to the label's width, so a new width makes the stored cut stale. A
    // new height does not, which is why Setheight leaves it alone.
    fshownValid = false;
    placeItem();
    repaint();
}

void TWindowLessbasethumb::Setheight(float x)
{
    if (l) {
        l->setLogicalSize(l->logicalWidth(), x);
        // The label keeps its height at the bottom and the box takes the rest: with x = 120 and a
        // label 20 high, the label starts at 100 and the box is 100 high. The drawn kind below
        // does the same sum.
        const qreal labh = lab->logicalHeight();
        lab->setLogicalPos(lab->logicalRect().x(), x - labh);
        ic->setLogicalSize(ic->logicalWidth(), x - labh);
        return;
    }
    repaint();
    fsize.setHeight(x);
    flab.moveTop(x - flab.height());
    fbox.setHeight(x - flab.height());
    placeItem();
    repaint();
}

// ------------------------------------------------------------------ drawn thumbnails

QFont TWindowLessbasethumb::drawnFont() const
{
    return farea ? farea->thumbFont() : thumbTextFont(QFont(), 11);
}

void TWindowLessbasethumb::paintDrawn(QPainter &p)
{
    p.save();
    const QRect at = itemRect();
    p.translate(at.topLeft());
    // From here on coordinates are logical, the same space toItem converts the mouse into; the two
    // must stay each other's inverse.
    p.scale(fscale, fscale);
    if (fdragcontrolvisible) {
        p.save();
        // paintHandler draws from (0, 0) as it does inside a widget, so the origin is moved to the
        // box.
        p.translate(fbox.topLeft());
        paintHandler(p);
        p.restore();
    }
    if (ftextVisible && !ftext.isEmpty()) {
        const QFont f = drawnFont();
        // Measuring text is kept out of ordinary repaints. The cut is made at logical width and
        // therefore survives a change of scale.
        if (!fshownValid) {
            fcaption.setText(thumbShownText(ftext, f, flab.width()));
            fshownValid = true;
        }
        fcaption.draw(p, flab, ftextAlign, f, farea ? farea->palette().color(QPalette::WindowText) : QColor(Qt::black));
    }
    p.restore();
}

// Gives the box at scale 1 and without the caption, as the drag's picture. It goes through
// paintHandler, so an unloaded picture starts loading here too.
QImage TWindowLessbasethumb::boxImage()
{
    if (ic)
        return ic->renderOffScreen();
    // At least one pixel each way, because QPainter cannot draw on a null image.
    QImage im(std::max(1, thumbPixelOf(fbox.width())), std::max(1, thumbPixelOf(fbox.height())),
              QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::transparent);
    QPainter p(&im);
    paintHandler(p);
    return im;
}

// Expects logical coordinates. Where box and caption overlap the box wins, and a hidden part is
// not hit.
int TWindowLessbasethumb::partAt(const QPointF &at) const
{
    if (fdragcontrolvisible && fbox.contains(at))
        return partBox;
    if (ftextVisible && flab.contains(at))
        return partCaption;
    return partNone;
}

// Does nothing at this level. drawnMouse calls it on each press, with partNone too if neither part
// was hit.
void TWindowLessbasethumb::partPressed(int) {}

// A click on the caption has no effect here; only the box reports to the owner.
void TWindowLessbasethumb::partClicked(int part)
{
    if (part == partBox && FOnClick)
        FOnClick(this);
}

void TWindowLessbasethumb::partEntered(int part)
{
    if (part == partBox && FOnEnter)
        FOnEnter(this);
}

void TWindowLessbasethumb::partLeft(int part)
{
    if (part == partBox && FOnExit)
        FOnExit(this);
}

void TWindowLessbasethumb::drawnMouse(Mouse what, const QPointF &at)
{
    // As the parts' widgets take the mouse: the one pressed gets the
    // release, a click only when it is let go over the same part.
    switch (what) {
    case Mouse::press:
        fpressed = partAt(at);
        partPressed(fpressed);
        break;
    case Mouse::release: {
        // The pressed part is taken out and cleared before the click handler runs, and the
        // thumbnail is not touched after it, so the handler is free to get rid of it.
        const int pressed = fpressed;
        fpressed = partNone;
        if (pressed != partNone && partAt(at) == pressed)
            partClicked(pressed);
        break;
    }
    case Mouse::move: {
        const int now = partAt(at);
        // Moving within one part reports nothing. Going from box to caption first leaves the box,
        // then enters the caption, with fhover already on the new part when the handlers run.
        if (now != fhover) {
            const int before = fhover;
            fhover = now;
            if (before != partNone)
                partLeft(before);
            if (now != partNone)
                partEntered(now);
        }
        break;
    }
    case Mouse::leave:
        if (fhover != partNone) {
            const int before = fhover;
            fhover = partNone;
            partLeft(before);
        }
        break;
    }
}

// ------------------------------------------------------------------ painting and loading

void TWindowLessbasethumb::paintHandler(QPainter &canvas)
{
    // This is where loading is triggered, so a thumbnail that has not been painted costs no file
    // access.
    if (!floaded) {
        loadAtFirstPaint();
    } else if (p && !TSession::InstanceIsNull()) {
        // Painted again, so on view: its picture comes before those that
        // scrolled away.
        TSession::instance()->PriorizeLoadImage(requestId());
    }
    Paint(canvas);
}

// An explicit angle takes precedence over the orientation rule, and the rule needs both image
// sizes known. Its 270 degrees clockwise are a quarter turn to the left.
void TWindowLessbasethumb::applyTurn(bool orientationRule, int imagew, int imageh)
{
    if (fangle != 0)
        FBitmap = turned(FBitmap, fangle);
    else if (orientationRule && imagew != 0 && imageh != 0 &&
             thumbNeedsTurn(FBitmap.width(), FBitmap.height(), imagew, imageh))
        FBitmap = turned(FBitmap, 270);
}

void TWindowLessbasethumb::loadAtFirstPaint()
{
    // 1. A failing load is not tried again at every paint.
    floaded = true;
    // This runs inside a paint event, which no exception may leave; failures end in loadFailed.
    try {
        int w = 0, h = 0;
        // A whole file is read at once by the kind its extension names, in upper or lower case.
        // Any other extension returns quietly and leaves the transparent placeholder.
        if (!fthumb) {
            // 2.
            const QString E = ExtractFileExt(ffiletoload).toUpper();
            QImage bm;
            if (E == QLatin1String(".PNG"))
                LoadImageFile(bm, ffiletoload);
            else if (E == QLatin1String(".JPG") || E == QLatin1String(".JPEG"))
                ReadImage(bm, ffiletoload);
            else if (E == QLatin1String(".MNG"))
                bm = decodeImageFrames(readMarkedFile(ffiletoload), 1).value(0);
            else if (E == QLatin1String(".JNG"))
                bm = decodeImageBytes(readMarkedFile(ffiletoload));
            else
                return;
            // Also catches an animation without frames, since value(0) of an empty list is a null
            // image.
            if (bm.isNull())
                throw Exception(QStringLiteral("no picture in ") + ffiletoload);
            FBitmap = bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } else if (fdelayedthumb) {
            // 3.
            FBitmap = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
            FBitmap.fill(Qt::transparent);
            // The number advances before the tag is made, so tag, pending entry and any later
            // cancel share one id.
            ++frequest;
            auto *tag = new TImaAction(requestId(), false);
            auto job = std::make_shared<TLocalImage>(
                ffiletoload, [](TObject *sender) { Tcontroller::instance()->OnTrueLoaded(sender); }, tag, true);
            if (TSession::InstanceIsNull() || !TSession::instance()->LoadImage(job, 0)) {
                // The refused job must not keep a pointer to the tag freed next. The throw then
                // reports it like any failed load.
                job->p = nullptr;
                delete tag;
                throw Exception(QStringLiteral("no image loader"));
            }
            // p has to be set first, since pendingStarted registers only a thumbnail with a job.
            // Alpha inversion and turning wait for OnTrueLoaded, hence the return.
            p = job;
            Tcontroller::instance()->pendingStarted(this);
            return;
        } else {
            // 4.
            const int side = roundHalfEvenInt(std::max(imagewidth(), imageheight()));
            // Loads on the spot, for a box side rounded to whole pixels. w and h start at 0, and
            // applyTurn skips the orientation rule if either still is.
            LoadThumbnailFile(FBitmap, ffiletoload, side, w, h);
            FBitmap = FBitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        // 5.
        if (finvertalpha)
            TMaskEffect::InvertAlpha(FBitmap);
        // A whole file passes false here, so only an explicit angle turns it.
        applyTurn(fthumb, w, h);
    } catch (const std::exception &e) {
        // 6.
        loadFailed(exceptionMessage(e));
    }
}

void TWindowLessbasethumb::loadFailed(const QString &message)
{
    shellLog(QStringLiteral("thumbnail:") + ffiletoload + QLatin1Char(':') + message, true);
    // An owner with an error handler decides what to show; the crossed picture is only for those
    // without one.
    if (FOnLoadError) {
        FOnLoadError(this);
        return;
    }
    FBitmap = errorPicture();
    repaint();
}

QImage TWindowLessbasethumb::errorPicture()
{
    // Drawn once and shared: the copies handed out refer to the same pixels until one is changed.
    static const QImage picture = makeErrorPicture();
    return picture;
}

void TWindowLessbasethumb::Paint(QPainter &canvas)
{
    const qreal W = imagewidth(), H = imageheight();
    const ThumbPaintGeometry g = thumbPaintGeometry(W, H, FBitmap.width(), FBitmap.height(), FMarginsL, FMarginsR,
                                                    FMarginsT, FMarginsB, thumbnailColours().borderWidth,
                                                    fpencolor != fbackcolor);
    if (g.back.isNull() && !g.picture)
        return;
    // A column draws hundreds of these: what would leave no mark is not
    // drawn (a transparent ground, the placeholder while the loader works).
    if (qAlpha(fbackcolor) != 0 || g.border) {
        canvas.save();
        // Only rounded corners need smoothing; with a radius of 0 the edges stay sharp.
        canvas.setRenderHint(QPainter::Antialiasing, FRadius != 0);
        QPainterPath back;
        back.addRoundedRect(g.back, FRadius, FRadius);
        canvas.fillPath(back, argbColour(fbackcolor));
        if (g.border) {
            QPainterPath border;
            border.addRoundedRect(g.borderRect, FRadius, FRadius);
            canvas.strokePath(border, QPen(argbColour(fpencolor), g.borderWidth));
        }
        canvas.restore();
    }
    if (g.picture && !p) {
        canvas.save();
        canvas.setOpacity(fbmopacity);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
        canvas.drawImage(g.target, FBitmap);
        canvas.restore();
    }
}

// ------------------------------------------------------------------ drags

void TWindowLessbasethumb::beginDrag()
{
    // Started from the event loop so that the press handler returns first;
    // a thumbnail gone by then takes its call with it.
    QMetaObject::invokeMethod(
        ic ? static_cast<QObject *>(ic) : context(),
        [this] {
            // Set before the picture is made and the drag runs, so that a dispose during either
            // finds the thumbnail in use and postpones the deletion.
            g_dragged = this;
            g_disposeAfterDrag = false;
            const QImage image = boxImage();
            // An installed hook takes the place of the system drag, whose exec blocks here until
            // the drop.
            if (const ThumbDragHook &hook = thumbDragHookSlot()) {
                hook(this, image);
            } else {
                QDrag drag(ic ? static_cast<QObject *>(ic) : static_cast<QObject *>(farea.data()));
                // The drag takes ownership of the mime data, so it is not deleted here.
                drag.setMimeData(new TDragSourceMime(this));
                drag.setPixmap(QPixmap::fromImage(image));
                // Holds the picture by its middle: an image of 100x80 hangs at (50, 40) from the
                // cursor.
                drag.setHotSpot(QPoint(image.width() / 2, image.height() / 2));
                drag.exec(Qt::CopyAction);
            }
            // Runs while g_dragged is still set, so a dispose called from dragEnded is postponed
            // as well.
            dragEnded();
            g_dragged = nullptr;
            if (g_disposeAfterDrag) {
                g_disposeAfterDrag = false;
                // Has to be the last step, since the lambda works on this very thumbnail.
                delete this;
            }
        },
        Qt::QueuedConnection);
}

// Use this to drop a thumbnail that may be in a drag. Null is ignored, and a thumbnail not being
// dragged is deleted at once.
void TWindowLessbasethumb::dispose(TWindowLessbasethumb *thumb)
{
    if (!thumb)
        return;
    if (thumb == g_dragged) {
        // The drag still reads it: it goes when the drag ends.
        if (thumb->l) {
            // Taken off view immediately and detached, so that a parent destroyed during the drag
            // does not take the layout with it.
            thumb->l->hide();
            thumb->l->setParent(nullptr);
        } else if (thumb->farea) {
            thumb->farea->removeItem(thumb);
        }
        g_disposeAfterDrag = true;
        return;
    }
    delete thumb;
}

TWindowLessbasethumb *TWindowLessbasethumb::dragged()
{
    return g_dragged;
}

// ------------------------------------------------------------------ Tcontroller

Tcontroller::Tcontroller()
{
    // A drop takes a gallery thumbnail only while it is registered here.
    setDragPayloadLiveHook([](const DragPayload *p) { return Tcontroller::exists() && instance()->holds(p); });
}

Tcontroller::~Tcontroller()
{
    // From now on exists() answers false, and thumbnails destroyed later leave the controller
    // alone.
    g_controllerGone = true;
    setDragPayloadLiveHook(nullptr);
}

Tcontroller *Tcontroller::instance()
{
    static Tcontroller controller;
    return &controller;
}

bool Tcontroller::exists()
{
    return !g_controllerGone;
}

void Tcontroller::Add(TWindowLessbasethumb *w)
{
    l.append(w);
}

// The list does not own its thumbnails; each one takes itself out in its destructor.
void Tcontroller::Remove(TWindowLessbasethumb *w)
{
    l.removeOne(w);
    pendingEnded(w);
}

void Tcontroller::pendingStarted(TWindowLessbasethumb *w)
{
    if (w->p)
        m_pending.insert(w->requestId(), w);
}

void Tcontroller::pendingEnded(TWindowLessbasethumb *w)
{
    // Looks the entry up by the current request id, so call it before p is reset or the request
    // number moves on.
    if (w->p)
        m_pending.remove(w->requestId());
}

// Compares addresses only and never reads through p, which may point to a deleted thumbnail. The
// cast matters because the payload part of an object may lie at another address than the object.
bool Tcontroller::holds(const DragPayload *p) const
{
    for (const TWindowLessbasethumb *t : l)
        if (static_cast<const DragPayload *>(t) == p)
            return true;
    return false;
}

// Returns null for no job, for a tag of another type and for a request withdrawn meanwhile.
TWindowLessbasethumb *Tcontroller::Find(const TLocalImage *li) const
{
    const auto *tag = li ? dynamic_cast<const TImaAction *>(li->p) : nullptr;
    if (!tag)
        return nullptr;
    // Each request carries an id of its own, so a gallery of hundreds finds
    // its thumbnail without a walk through all of them.
    return m_pending.value(tag->id);
}

void Tcontroller::OnTrueLoaded(TObject *Sender)
{
    auto *li = dynamic_cast<TLocalImage *>(Sender);
    if (!li)
        return;
    // 1. The job goes back to the loader; its tag is ours to free.
    TWindowLessbasethumb *t = nullptr;
    if (li->p) {
        t = Find(li);
        if (t) {
            // Unregistered while p still holds the job. Clearing p afterwards is also what lets
            // Paint show the picture, as it draws none while a job is pending.
            pendingEnded(t);
            t->p.reset();
        }
        // The tag is freed even if no thumbnail claims the job, and the job's pointer is cleared
        // so that it cannot be used or freed again.
        delete li->p;
        li->p = nullptr;
    }
    if (!t)
        return;
    if (li->error()) {
        // 2. The loader has told the log; the placeholder stays unless the
        // owner shows something else.
        if (t->FOnLoadError)
            t->FOnLoadError(t);
    } else if (li->bm.isNull()) {
        t->loadFailed(QStringLiteral("the loaded job holds no picture"));
    } else {
        // 3.
        t->FBitmap = li->bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The same steps in the same order as for a direct load: invert, then turn, here with the
        // image sizes the job brought.
        if (t->finvertalpha)
            TMaskEffect::InvertAlpha(t->FBitmap);
        t->applyTurn(li->thumb(), li->imagew, li->imageh);
        if (t->FOnLoad)
            t->FOnLoad(t);
    }
    // 4.
    t->repaint();
}

// ------------------------------------------------------------------ ThumbDrawArea

ThumbDrawArea::ThumbDrawArea(QWidget *parent) : QWidget(parent)
{
    // Without tracking Qt sends moves only while a button is held, and entering or leaving a
    // thumbnail would go unnoticed.
    setMouseTracking(true);
}

// Derived from the widget's font on first use and kept for the drawn captions until the font
// changes.
const QFont &ThumbDrawArea::thumbFont() const
{
    if (!m_fontValid) {
        m_font = thumbTextFont(font(), 11);
        m_fontValid = true;
    }
    return m_font;
}

void ThumbDrawArea::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::FontChange) {
        m_fontValid = false;
        // The captions were cut to the old font.
        for (TWindowLessbasethumb *t : std::as_const(m_items))
            t->fshownValid = false;
    }
    QWidget::changeEvent(e);
}

ThumbDrawArea::~ThumbDrawArea()
{
    // The area does not own its thumbnails. Emptying the list clears their link to it and sends a
    // leave to one still hovered.
    setThumbs({});
}

void ThumbDrawArea::setThumbs(const QList<TWindowLessbasethumb *> &items)
{
    for (TWindowLessbasethumb *t : m_items)
        if (!items.contains(t)) {
            // A thumbnail taken away under the mouse still gets its leave, while it is linked to
            // the area; otherwise its owner would believe it hovered.
            if (t->fhover != TWindowLessbasethumb::partNone)
                t->drawnMouse(TWindowLessbasethumb::Mouse::leave, {});
            t->fpressed = TWindowLessbasethumb::partNone;
            t->farea = nullptr;
        }
    m_items = items;
    for (TWindowLessbasethumb *t : m_items)
        t->farea = this;
    // Hover and press survive a rebuilt list if their thumbnail is still in it; otherwise the
    // pointers are dropped before they can dangle.
    if (!m_items.contains(m_hover))
        m_hover = nullptr;
    if (!m_items.contains(m_pressed))
        m_pressed = nullptr;
    update();
}

// Called from the thumbnail's destructor among others, so unlike setThumbs it sends no leave. A
// thumbnail that is not in this area is left untouched.
void ThumbDrawArea::removeItem(TWindowLessbasethumb *t)
{
    if (!m_items.removeOne(t))
        return;
    if (m_hover == t)
        m_hover = nullptr;
    if (m_pressed == t)
        m_pressed = nullptr;
    t->farea = nullptr;
    if (t->fshown)
        update(t->itemRect());
}

TWindowLessbasethumb *ThumbDrawArea::itemAt(const QPoint &at) const
{
    // Searches backwards because paintEvent draws forwards: where thumbnails overlap, the last one
    // painted lies on top and takes the mouse.
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it)
        if ((*it)->fshown && (*it)->itemRect().contains(at))
            return *it;
    return nullptr;
}

QPointF ThumbDrawArea::toItem(const TWindowLessbasethumb *t, const QPointF &at)
{
    const QRect r = t->itemRect();
    // A scale of 0 would divide by zero, so 1 is used. For an item at (10, 20) with scale 0.5, the
    // point (40, 50) becomes (60, 60).
    const qreal s = t->fscale > 0 ? t->fscale : 1;
    return (at - QPointF(r.topLeft())) / s;
}

void ThumbDrawArea::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    const QRect dirty = e->rect();
    // Skipping what lies outside the dirty rectangle also puts off loading, which starts at a
    // thumbnail's first paint.
    for (TWindowLessbasethumb *t : std::as_const(m_items))
        if (t->fshown && dirty.intersects(t->itemRect()))
            t->paintDrawn(p);
}

void ThumbDrawArea::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    e->accept();
    // Brings the hover up to date first, so that the enter comes before the press even without a
    // preceding move. The pressed item is looked up afterwards, as those handlers may change the
    // list.
    hoverAt(e->position().toPoint());
    m_pressed = itemAt(e->position().toPoint());
    if (m_pressed)
        m_pressed->drawnMouse(TWindowLessbasethumb::Mouse::press, toItem(m_pressed, e->position()));
}

void ThumbDrawArea::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    // Cleared before the release is passed on, because the click handler may rebuild the list or
    // delete the thumbnail.
    TWindowLessbasethumb *t = m_pressed;
    m_pressed = nullptr;
    if (t && e->button() == Qt::LeftButton) {
        // A release outside the thumbnail is no click.
        const QPointF at = t->itemRect().contains(e->position().toPoint()) ? toItem(t, e->position())
                                                                            : QPointF(-1e9, -1e9);
        t->drawnMouse(TWindowLessbasethumb::Mouse::release, at);
    }
    // Looks the item up afresh, since the click may have changed what lies under the mouse.
    hoverAt(e->position().toPoint());
}

void ThumbDrawArea::mouseMoveEvent(QMouseEvent *e)
{
    hoverAt(e->position().toPoint());
}

void ThumbDrawArea::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    if (TWindowLessbasethumb *t = m_hover) {
        // Cleared first, so that a handler calling back into the area finds nothing hovered.
        m_hover = nullptr;
        t->drawnMouse(TWindowLessbasethumb::Mouse::leave, {});
    }
}

void ThumbDrawArea::hoverAt(const QPoint &at)
{
    TWindowLessbasethumb *now = itemAt(at);
    if (m_hover && m_hover != now) {
        TWindowLessbasethumb *before = m_hover;
        // The old hover is cleared before its leave is sent, so a handler that changes the list
        // cannot cause a second one.
        m_hover = nullptr;
        before->drawnMouse(TWindowLessbasethumb::Mouse::leave, {});
    }
    // The leave's handlers may have rebuilt the list.
    if (now && m_items.contains(now)) {
        m_hover = now;
        // Sent even if the thumbnail is the same as before, since the mouse may have passed from
        // its box to its caption.
        now->drawnMouse(TWindowLessbasethumb::Mouse::move, toItem(now, QPointF(at)));
    }
}
