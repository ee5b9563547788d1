/*
 * Builds the badges and buttons drawn over a thumbnail's picture and passes their clicks on to the
 * owner's callbacks, with the thumbnail as sender. The constructor makes the number badge and the
 * buttons, hidden, while the use badge is built by the first RefreshUsed that isn't switched off.
 * Setused and setwebavailable store their value and leave the drawing to RefreshUsed. All
 * thumbnails share one set of icons, so setbms has to run before a thumbnail is made for its
 * rotate buttons to have a picture.
 */
#include "uwndimagethumb.h"

#include "thumbwidgets.h"
#include "uappdata.h"
#include "usession.h"

namespace {

struct ImageThumbPictures
{
    QImage rotate, destaca, nodestacada;
};

ImageThumbPictures &imageThumbPictures()
{
    static ImageThumbPictures pictures;
    return pictures;
}

// The configuration's badge settings, while a session holds them.
const TGenconfig *badgeConfig()
{
    if (TSession::InstanceIsNull())
        return nullptr;
    return TSession::instance()->genconfig.get();
}

// Without a session or its configuration the circles keep their outline.
bool strokeCircle()
{
    const TGenconfig *g = badgeConfig();
    return !g || g->stroke_circle;
}

ThumbLabel *badgeText(ThumbCircle *circle)
{
    auto *t = new ThumbLabel(circle);
    // Aligned to fill the circle (17 x 15 before that).
    t->setLogicalRect(QRectF(0, 0, circle->logicalWidth(), circle->logicalHeight()));
    t->setAlignment(Qt::AlignCenter);
    t->setFontSize(11);
    t->setColor(QColor(0, 0, 0));
    return t;
}

ThumbImage *buttonIcon(ThumbCircle *circle, const QImage &bm)
{
    auto *icon = new ThumbImage(circle);
    icon->setLogicalRect(QRectF(2, 2, 16, 16));
    icon->setBitmap(bm);
    return icon;
}

} // namespace

QColor badgeColour(quint8 r, quint8 g, quint8 b, int alpha)
{
    return QColor(r, g, b, alpha);
}

TWindowLessImagethumb::TWindowLessImagethumb(bool usedEnabled)
{
    setKind(DragPayloadKind::photo);
    // 1.
    fusedEnabled = usedEnabled;
    dragging = false;
    fwebavailable = false;
    fused = 0;
    // 2. The buttons, hidden.
    setdestacable(false);
    setrotable(false);
    setdestacada(false);
    // 3. The number badge.
    Circle1 = new ThumbCircle(l);
    Circle1->setLogicalRect(QRectF(2, 2, 21, 21));
    Circle1->setFill(QColor(255, 255, 255, 225));
    Circle1->setHitTest(false);
    // An outline in the fill's own colour can't be told apart from it, which is how the outline is
    // turned off.
    if (!strokeCircle())
        Circle1->setStroke(Circle1->fill());
    TNum = badgeText(Circle1);
    TNum->setHitTest(false);
    Circle1->hide();
    // 4. A press on the picture begins a drag, which the thumbnail starts.
    ic->OnMouseDown = [this](ThumbPart *) {
        // Cleared before the callback, so that FOnBeginDrag can set it to refuse this one drag; a
        // refusal doesn't carry over to the next press.
        dragRefused = false;
        if (FOnBeginDrag)
            FOnBeginDrag(this);
        if (fdragautomatic && !dragRefused)
            beginDrag();
    };
    setdragmode(true);
}

void TWindowLessImagethumb::dragEnded()
{
    if (FOnEndDrag)
        FOnEndDrag(this);
}

void TWindowLessImagethumb::setbms(const QImage &_BmRotate, const QImage &_BmDestaca, const QImage &_BmNoDestacada)
{
    ImageThumbPictures &p = imageThumbPictures();
    p.rotate = _BmRotate;
    p.destaca = _BmDestaca;
    p.nodestacada = _BmNoDestacada;
}

void TWindowLessImagethumb::Setused(int count)
{
    fused = count;
    RefreshUsed();
}

void TWindowLessImagethumb::setwebavailable(bool b)
{
    fwebavailable = b;
    RefreshUsed();
}

// The first call builds the badge and later calls only update it. The text is set in any case, the
// colour only when there is a use to show, and a count of 0 hides the badge.
void TWindowLessImagethumb::RefreshUsed()
{
    if (!fusedEnabled)
        return;
    const bool stroke = strokeCircle();
    // 1.
    if (!IWebAvailable) {
        IWebAvailable = new ThumbCircle(l);
        // In a thumbnail 100 wide this puts the badge at x = 77, so it ends at 98, 2 short of the
        // edge.
        IWebAvailable->setLogicalRect(QRectF(width() - 21 - 2, 2, 21, 21));
        IWebAvailable->hide();
        // The circle itself takes no click: its text covers it and does.
        Lused = badgeText(IWebAvailable);
        Lused->OnClick = [this](ThumbPart *) {
            if (fonusedclick)
                fonusedclick(this);
        };
        Lused->OnMouseEnter = [this](ThumbPart *) {
            IWebAvailable->setStroke(strokeCircle() ? QColor(255, 255, 255) : QColor(0, 0, 0));
            if (FOnUsedEnter)
                FOnUsedEnter(this);
        };
        Lused->OnMouseLeave = [this](ThumbPart *) {
            // Undoes the hover outline: transparent where stroke_circle is on, the fill's colour
            // where it is off.
            IWebAvailable->setStroke(strokeCircle() ? QColor(0, 0, 0, 0) : IWebAvailable->fill());
            if (FOnUsedExit)
                FOnUsedExit(this);
        };
    }
    // 2.
    Lused->setText(QString::number(fused));
    // 3.
    if (fused > 0) {
        const TGenconfig *g = badgeConfig();
        const RgbBytes c = g ? (fwebavailable ? g->uploadedcolor : g->usedcolor) : RgbBytes{};
        IWebAvailable->setFill(badgeColour(c.r, c.g, c.b, 225));
        IWebAvailable->show();
    }
    // 4.
    if (badgeConfig() && !stroke)
        IWebAvailable->setStroke(IWebAvailable->fill());
    // 5.
    if (fused == 0)
        IWebAvailable->hide();
}

void TWindowLessImagethumb::setNum(const QString &text)
{
    TNum->setText(text);
    Circle1->setVisible(!text.isEmpty());
}

void TWindowLessImagethumb::HideNum()
{
    Circle1->hide();
}

void TWindowLessImagethumb::setdestacable(bool b)
{
    if (!CDestaca) {
        CDestaca = new ThumbCircle(l);
        CDestaca->setLogicalRect(QRectF(5, imageheight() - 19 - 5, 19, 19));
        const auto fire = [this](ThumbPart *) {
            if (FOnDestaca)
                FOnDestaca(this);
        };
        CDestaca->OnClick = fire;
        IDestaca = buttonIcon(CDestaca, QImage());
        IDestaca->OnClick = fire;
    }
    // The icon is chosen again on every call, so setdestacada can refresh it by passing the
    // present visibility back in.
    const ImageThumbPictures &pictures = imageThumbPictures();
    IDestaca->setBitmap(FDestacada ? pictures.destaca : pictures.nodestacada);
    CDestaca->setVisible(b);
    IDestaca->setVisible(b);
}

bool TWindowLessImagethumb::destacable() const
{
    return IDestaca && !IDestaca->isHidden() && !CDestaca->isHidden();
}

void TWindowLessImagethumb::setdestacada(bool b)
{
    FDestacada = b;
    setdestacable(destacable());
}

// The four parts are made at the first call; later calls only switch their visibility. Circle and
// icon get the same handler, so a click works on either.
void TWindowLessImagethumb::setrotable(bool b)
{
    if (!CRotateR) {
        const QImage &rotate = imageThumbPictures().rotate;
        const auto plainCircle = [this](qreal x) {
            auto *c = new ThumbCircle(l);
            c->setLogicalRect(QRectF(x, imageheight() - 19 - 5, 19, 19));
            c->setFill(QColor(0, 0, 0, 0));
            c->setStroke(QColor(0, 0, 0, 0));
            return c;
        };
        CRotateR = plainCircle(imagewidth() - 19 - 5);
        const auto fireR = [this](ThumbPart *) {
            if (FOnRotateR)
                FOnRotateR(this);
        };
        CRotateR->OnClick = fireR;
        // One icon serves both directions, mirrored left to right for this button.
        IRotateR = buttonIcon(CRotateR, rotate.mirrored(true, false));
        IRotateR->OnClick = fireR;
        // At an image width of 100 the right button starts at 76 and this one at 54; it ends at
        // 73, which leaves a gap of 3.
        CRotateL = plainCircle(imagewidth() - 19 - 19 - 8);
        const auto fireL = [this](ThumbPart *) {
            if (FOnRotateL)
                FOnRotateL(this);
        };
        CRotateL->OnClick = fireL;
        IRotateL = buttonIcon(CRotateL, rotate);
        IRotateL->OnClick = fireL;
    }
    for (ThumbPart *part : std::initializer_list<ThumbPart *>{CRotateR, CRotateL, IRotateR, IRotateL})
        part->setVisible(b);
}

void TWindowLessImagethumb::placeButtons()
{
    // Repeats the offsets of setrotable and setdestacable: 24 is 19 + 5, and 46 is 19 + 19 + 8. A
    // size changed there must be changed here too.
    const qreal y = imageheight() - 24;
    if (CRotateR)
        CRotateR->setLogicalPos(imagewidth() - 24, y);
    if (CRotateL)
        CRotateL->setLogicalPos(imagewidth() - 46, y);
    if (CDestaca)
        CDestaca->setLogicalPos(5, y);
}

void TWindowLessImagethumb::Setwidth(float x)
{
    // The base runs first, because placeButtons reads the image size that this call changes.
    TWindowLessbasethumb::Setwidth(x);
    placeButtons();
}

void TWindowLessImagethumb::Setheight(float x)
{
    TWindowLessbasethumb::Setheight(x);
    placeButtons();
}

TWindowLessBckthumb::TWindowLessBckthumb(bool usedEnabled) : TWindowLessImagethumb(usedEnabled)
{
    // Replaces the photo kind set by the base constructor. Setused still stores the count, but the
    // empty RefreshUsed keeps the use badge from being built.
    setKind(DragPayloadKind::background);
}
