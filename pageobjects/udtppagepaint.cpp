// The page's editing aids: the handlers of its objects' events, the
// alignment guides, and the painting over the objects (frame, fold and
// gutter, margins, logos, page numbers, texture, warning, handles).
#include "udtppage.h"

#include "exceptions.h"
#include "pagepaintrules.h"
#include "pagesession.h"
#include "ubasefmxdtp.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "usession.h"
#include "uwebproduct.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <cmath>

namespace pagepaintdetail {

// Paints the page over its objects; it takes no mouse, so the objects below
// get every press and hover.
class PagePaintLayer : public QGraphicsItem
{
public:
    // As a child of the page rectangle the layer shares its coordinates and is deleted with it.
    // The bounds stay empty until follow() is first called, so nothing is painted before that.
    PagePaintLayer(TDtpPage *page, QGraphicsRectItem *rect) : QGraphicsItem(rect), m_page(page), m_rect(rect)
    {
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
        setZValue(2); // above the objects (0) and the guides (1)
    }

    // Returns the stored copy and not the live rectangle, because Qt must be told through
    // prepareGeometryChange before an item's bounds change.
    QRectF boundingRect() const override { return m_bounds; }
    // An empty shape keeps the layer out of Qt's shape-based hit tests, in addition to the mouse
    // settings above.
    QPainterPath shape() const override { return {}; }

    // Must be called after the page rectangle changes. It copies the new bounds if they differ,
    // and requests a repaint even when they do not, since what is painted may have changed.
    void follow()
    {
        if (m_rect->rect() != m_bounds) {
            prepareGeometryChange();
            m_bounds = m_rect->rect();
        }
        update();
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        m_page->PaintPage(*painter, m_bounds);
    }

private:
    TDtpPage *m_page;
    QGraphicsRectItem *m_rect;
    QRectF m_bounds;
};

// The page rectangle. Its children are clipped to its shape, so in preview
// the margin bands show neither the page's white nor its objects: whatever
// lies behind the page shows there, on an opaque view as in a picture.
class PageRect : public QGraphicsRectItem
{
public:
    explicit PageRect(TDtpPage *page) : QGraphicsRectItem(0, 0, 0, 0), m_page(page) {}

    // Uses the same area as paint below, so the clipping of the children and the page's own fill
    // agree.
    QPainterPath shape() const override
    {
        QPainterPath path;
        path.addRect(m_page->shownArea(rect()));
        return path;
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->setPen(pen());
        painter->setBrush(brush());
        painter->drawRect(m_page->shownArea(rect()));
    }

    // The shown area can change while the rectangle stays the same, for instance on entering
    // preview, so Qt has to be told explicitly.
    void shapeChanged()
    {
        prepareGeometryChange();
        update();
    }

private:
    TDtpPage *m_page;
};

constexpr double mmPerInch = 25.4;

// Converts millimetres to pixels at d dots per inch: 25.4 mm at 60 gives 60 pixels.
double mmToPx(double mm, double d)
{
    return mm / mmPerInch * d;
}

// Takes centimetres, so callers divide the product's logo measures by 10 first. A value of 30
// becomes 3 cm, about 70.9 pixels at 60 dots per inch.
double cmToPx(double cm, double d)
{
    return cm / 2.54 * d;
}

QColor argb(quint32 v)
{
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
    return QColor::fromRgba(v);
}

// A font whose height in the painter's pixels is px (sizes here are pixels,
// whatever the device's resolution).
QFont fontOfPixels(const QPainter &p, double px)
{
    QFont f = p.font();
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    // Points are derived from the device's resolution: 8 pixels at 96 dpi become 6 points. The
    // lower limit keeps the size positive, as Qt requires, and 96 stands in when the resolution is
    // not usable.
    f.setPointSizeF(std::max(0.5, px * 72.0 / (dpi > 0 ? dpi : 96)));
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    return f;
}

// Sets full opacity whatever the caller had, and restores the painter afterwards. Long text is not
// wrapped and can run outside the box.
void drawCentredText(QPainter &p, const QRectF &box, const QString &text, double px, const QColor &colour)
{
    p.save();
    p.setOpacity(1);
    p.setFont(fontOfPixels(p, px));
    p.setPen(colour);
    QTextOption o(Qt::AlignCenter);
    o.setWrapMode(QTextOption::NoWrap);
    p.drawText(box, text, o);
    p.restore();
}

QPen dashedPen(const QColor &colour, qreal offset)
{
    QPen pen(colour, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // The pattern counts in pen widths, so with a width of 1 it is three pixels of dash and one of
    // gap. The flat cap keeps the dashes from growing into the gaps.
    pen.setDashPattern({3, 1});
    pen.setDashOffset(offset);
    return pen;
}

// The frame of a page: a dark and a light dash, shifted against each other.
void drawAnts(QPainter &p, const QRectF &r)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    // Multiplies with the colours' own alpha: 0xAB is about 0.67, so each line is painted at
    // roughly 0.34.
    p.setOpacity(0.5);
    p.setPen(dashedPen(argb(0xAB000000), 0));
    p.drawRect(r);
    // The pattern repeats every 4 pixels, so an offset of 2 moves the light dashes by half a
    // period and they fill the gaps of the dark ones.
    p.setPen(dashedPen(argb(0xABFFFFFF), 2));
    p.drawRect(r);
    p.restore();
}

// The size of a picture fitted into w x h keeping its aspect.
QSizeF fitInto(const QImage &bm, double w, double h)
{
    // Tries the full width first and falls back to the full height. In a 100 x 100 box a 400 x 200
    // picture becomes 100 x 50, and a 200 x 400 one becomes 50 x 100. The picture must have a
    // non-zero width and height, since both serve as divisors.
    double dw = w;
    double dh = dw * bm.height() / bm.width();
    if (dh > h) {
        dh = h;
        dw = dh * bm.width() / bm.height();
    }
    return {dw, dh};
}

void drawLogo(QPainter &p, const QImage &bm, const QRectF &target)
{
    if (target.width() <= 0 || target.height() <= 0 || bm.isNull())
        return;
    p.save();
    p.setOpacity(1);
    // Without smoothing, the picture is scaled by taking the nearest pixels.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, bm, QRectF(0, 0, bm.width(), bm.height()));
    p.restore();
}

// A logo fitted into its box and centred there.
void drawFittedLogo(QPainter &p, const QImage &bm, double x0, double y0, double w, double h)
{
    // Keeps an empty picture away from fitInto, which divides by its size.
    if (bm.width() < 1 || bm.height() < 1)
        return;
    const QSizeF s = fitInto(bm, w, h);
    drawLogo(p, bm, QRectF(x0 + (w - s.width()) / 2, y0 + (h - s.height()) / 2, s.width(), s.height()));
}

// The selected object's handles and warning sign, drawn by its control on
// the page's canvas (already set to the control's matrix).
struct ObjectAids
{
    // Step 13 of paintSteps leaves alfa, ants and fastdraw at these defaults and fills in the rest
    // from the current object; origin is set just for plain images.
    double alfa = 1;
    bool ants = true;
    bool fastdraw = true;
    double dpi = 60;
    double docwidth = 0;
    double docheight = 0;
    QString classname;
    TFileOrigin origin = fo_none;
    bool editable = false;
    bool receptores = false;
    bool haswarning = false;
    TAllowMovement allowmovement;
};

// The warning is painted second, so it lies over the handles where they meet.
void drawObjectAids(QPainter &p, TBaseFMXDtp &c, const ObjectAids &a)
{
    c.pintacontrols(float(a.alfa), a.ants, a.allowmovement, &p, float(a.dpi), float(a.docwidth),
                    float(a.docheight), a.fastdraw, a.classname, a.origin, a.editable, a.receptores);
    c.pintawarning(float(a.alfa), &p, float(a.dpi), float(a.docwidth), float(a.docheight), a.fastdraw, a.classname,
                   a.origin, a.haswarning);
}

} // namespace pagepaintdetail

using namespace pagepaintdetail;

// ------------------------------------------------------------------ handlers

QString TDtpPage::DoShapePreChange(TDtpShape *)
{
    // The returned id names the undo step. The object hands it back through DoShapeCancelPreChange
    // to give the change up, or ends the change with DoShapeChange, which needs no id.
    return AddUndoAndLock();
}

void TDtpPage::DoShapeCancelPreChange(const QString &undoid)
{
    CancelUndoAndUnLock(undoid);
}

void TDtpPage::DoShapeChange(TDtpShape *)
{
    ConfirmUndoAndUnLock();
    // The handles of a moved current object follow it.
    repaintPaintLayer();
}

void TDtpPage::DoShapeSelected(TDtpShape *s)
{
    setCurrentShape(s);
}

namespace pagepaintdetail {

// The first click of a double click, and the focus a key needs, select the
// object; an event from another object means the selection and the
// controls disagree, and the event is dropped rather than sent on.
bool fromCurrentObject(const TObject *s, const TDtpShape *current, const char *what)
{
    // Compares addresses, so with no current object an event from a real object is dropped and
    // logged.
    if (s == current)
        return true;
    const auto *shape = dynamic_cast<const TDtpShape *>(s);
    pageObjectsLog(QStringLiteral("page: %1 from an object that is not the current one dropped:%2")
                       .arg(QLatin1String(what), shape ? shape->ClassName() + QLatin1Char(':') + shape->id()
                                                       : QStringLiteral("?")),
                   true);
    return false;
}

} // namespace pagepaintdetail

void TDtpPage::DoShapeDblClick(TObject *s)
{
    // The handler is tested first, so without one nothing is compared or logged.
    if (!OnShapeDblClicked || !fromCurrentObject(s, FCurrentShape, "double click"))
        return;
    OnShapeDblClicked(s);
}

void TDtpPage::DoShapeKeyDown(TObject *s, quint16 &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    if (!OnShapeKeyDown || !fromCurrentObject(s, FCurrentShape, "key"))
        return;
    // Key and KeyChar are passed on by reference, so the handler can change what the sender sees
    // afterwards.
    OnShapeKeyDown(s, Key, KeyChar, Shift);
}

void TDtpPage::DoShapeMouseDown(TObject *) {}

// Not checked against the current object, unlike double clicks and keys, since the mouse also
// moves over objects that are not selected.
void TDtpPage::DoShapeMouseMove(TObject *s, Qt::KeyboardModifiers Shift, float x, float y)
{
    if (OnShapeMouseMove)
        OnShapeMouseMove(s, Shift, x, y);
}

void TDtpPage::DoShapeMouseUp(TObject *, Qt::KeyboardModifiers, Qt::MouseButton, float, float)
{
    const TSession *session = sessionIfAny();
    if (session && session->genconfig && session->genconfig->showguias)
        hideGuides();
    repaintPaintLayer();
}

// ------------------------------------------------------------------ guides

void TDtpPage::hideGuides()
{
    // The items are detached but not deleted: the page's members keep them, and showGuide can
    // attach them again.
    for (const auto *g : {&FGuiax, &FGuiaY, &FGuiax2, &FGuiaY2}) {
        if (!*g)
            continue;
        (*g)->setParentItem(nullptr);
        // Without a parent an item would stay in the scene at its top level.
        if (QGraphicsScene *scene = (*g)->scene())
            scene->removeItem(g->get());
    }
}

// Without a position the guide is taken off the page, so one call covers both showing and hiding.
void TDtpPage::showGuide(QGraphicsRectItem *g, std::optional<float> at, bool vertical)
{
    if (!g)
        return;
    if (!at) {
        g->setParentItem(nullptr);
        if (QGraphicsScene *scene = g->scene())
            scene->removeItem(g);
        return;
    }
    const double d = parent ? parent->DocDpi() : 60.0;
    const double thick = guideThickness(d);
    // Positions arrive in millimetres: 50.8 at 60 dots per inch puts the guide at pixel 120.
    const double p = mmToPx(*at, d);
    const QRectF page = pleft2->rect();
    g->setPos(0, 0);
    g->setRect(vertical ? QRectF(p, 0, thick, page.height()) : QRectF(0, p, page.width(), thick));
    // Above the objects at 0 and below the paint layer at 2.
    g->setZValue(1);
    // Setting the parent also brings the guide into the page's scene. While it is already
    // attached, moving it needs just the new rectangle.
    if (!g->parentItem())
        g->setParentItem(pleft2);
}

// Guides are worked out for plain images when the setting is on, and compared with the page's
// other plain images. The repaint and the outside handler follow for other kinds of object too.
void TDtpPage::DoShapeMouseBoundsChange(TDtpShape *s, bool lt, bool rt, bool lb, bool rb, bool m, bool)
{
    const TSession *session = sessionIfAny();
    if (session && session->genconfig && session->genconfig->showguias && isExactly<TDtpImage>(s)) {
        auto boundsOf = [this](TDtpShape *o) {
            GuideBounds b;
            // Without rotation the edges come straight from position and size; a rotated object
            // goes through GetBounds instead.
            if (o->DocAngle() == 0)
                b = {o->DocLeft(), o->DocTop(), o->DocLeft() + o->DocWidth(), o->DocTop() + o->DocHeight()};
            else
                GetBounds(o, b.l, b.t, b.r, b.b);
            return b;
        };
        QList<GuideBounds> others;
        for (TDtpShape *o : GetDtpShapes())
            if (o != s && isExactly<TDtpImage>(o))
                others.append(boundsOf(o));
        // The flags tell which edges the mouse is moving, so just those are matched. A guide left
        // without a match is hidden by the calls below.
        const GuidePositions g = findGuides(movingEdges(lt, rt, lb, rb, m), boundsOf(s), others);
        showGuide(FGuiax.get(), g.left, true);
        showGuide(FGuiaY.get(), g.top, false);
        showGuide(FGuiax2.get(), g.right, true);
        showGuide(FGuiaY2.get(), g.bottom, false);
    }
    repaintPaintLayer();
    if (OnShapeMouseBoundsChange)
        OnShapeMouseBoundsChange(s);
}

// ------------------------------------------------------------------ numbering

int TDtpPage::PageNumberOf(int i, bool left) const
{
    // Without a product the inputs keep their own defaults, and without a document the page count
    // is 0.
    PageNumberInputs in;
    if (const TWebproduct *prod = currentProduct()) {
        in.apptype = prod->apptype;
        in.firstLastSimple = prod->FirstLastSimple;
    }
    in.pageCount = parent ? parent->PageCount() : 0;
    return pageNumberFor(in, i, left);
}

bool TDtpPage::IsLastInnerPage() const
{
    if (istapa() || !parent)
        return false;
    const int count = parent->PageCount();
    const TDtpPage *last = parent->GetPage(count - 1);
    if (!last)
        return false;
    const int index = parent->GetPageIndex(this);
    // The cover may be the last page. With 10 pages the last inner index is 8 when page 9 is a
    // cover, and 9 otherwise.
    return index == (last->istapa() ? count - 2 : count - 1);
}

// ------------------------------------------------------------------ painting

QGraphicsRectItem *TDtpPage::newPageRect(TDtpPage *page)
{
    // shownAreaChanged casts pleft2 to PageRect without a check, so the page's rectangle must come
    // from here.
    return new PageRect(page);
}

bool TDtpPage::isPageLayout(const QGraphicsItem *item)
{
    return dynamic_cast<const PageRect *>(item) != nullptr;
}

// Needed when preview mode or the margins change: the rectangle is clipped anew and the aids are
// repainted.
void TDtpPage::shownAreaChanged()
{
    static_cast<PageRect *>(pleft2)->shapeChanged();
    repaintPaintLayer();
}

QRectF TDtpPage::marginArea(const QRectF &R, bool *set) const
{
    const double d = parent ? parent->DocDpi() : 60.0;
    double ml = fxmldata->FMarginLeft, mt = fxmldata->FMarginTop;
    double mr = fxmldata->FMarginright, mb = fxmldata->FMarginbottom;
    // Reports the page's own margins before the cover's additions below, so a cover without
    // margins of its own counts as having none.
    if (set)
        *set = ml != 0 || mt != 0 || mr != 0 || mb != 0;
    if (istapa()) {
        int anchotapasang = 0, altotapasang = 0;
        CalcDifSangTapaPerAcabados(anchotapasang, altotapasang);
        ml += anchotapasang;
        mr += anchotapasang;
        mt += altotapasang;
        mb += altotapasang;
    }
    // Each side moves inwards by its margin: 25.4 mm on the left at 60 dots per inch moves the
    // left edge 60 pixels to the right.
    return QRectF(QPointF(R.left() + mmToPx(ml, d), R.top() + mmToPx(mt, d)),
                  QPointF(R.right() - mmToPx(mr, d), R.bottom() - mmToPx(mb, d)));
}

// Returns the full rectangle outside preview, while a thumbnail is taken, or without a session. In
// those cases the bands remain part of the page.
QRectF TDtpPage::shownArea(const QRectF &R) const
{
    if (!parent || !parent->previewMode() || FOnGetThumbState || !sessionIfAny())
        return R;
    bool set = false;
    const QRectF M = marginArea(R, &set);
    // Margins larger than the page would turn the rectangle inside out; normalising gives it a
    // positive size again.
    return set ? M.normalized() : R;
}

void TDtpPage::createPaintLayer()
{
    // The page rectangle is the parent and deletes the layer, so fpaintlayer is a plain pointer
    // and must not be deleted separately.
    fpaintlayer = new PagePaintLayer(this, pleft2);
}

void TDtpPage::repaintPaintLayer()
{
    if (fpaintlayer)
        static_cast<PagePaintLayer *>(fpaintlayer)->follow();
}

void TDtpPage::setwarning(const QString &str)
{
    // An empty text removes the warning, because the box is skipped for it.
    FWarningMsg = str;
    repaintPaintLayer();
}

void TDtpPage::PaintPage(QPainter &canvas, const QRectF &R)
{
    if (!sessionIfAny())
        return;
    try {
        // Exceptions must not escape from here into Qt's painting code, which does not support
        // them.
        paintSteps(canvas, R);
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("page._Onpaint exception:") + exceptionMessage(e);
        // A page repaints often: the same failure is logged only once.
        if (text != flastpainterror) {
            // Just the last text is remembered, so a failure is logged again once a different one
            // has come between.
            flastpainterror = text;
            pageObjectsLog(text, true);
        }
    }
}

namespace pagepaintdetail {

// Runs the steps one by one; a failing step leaves the others to paint, and
// the first failure is raised again when all have run.
class PaintSteps
{
public:
    explicit PaintSteps(QPainter &p) : m_p(p) {}

    template<class F>
    void run(F &&step)
    {
        // Each step starts from the same painter state, and the restore below runs after a caught
        // exception too. Pens, opacity and transforms set in one step therefore do not reach the
        // next.
        m_p.save();
        try {
            step();
        } catch (const std::exception &e) {
            if (m_first.isEmpty())
                m_first = exceptionMessage(e);
        }
        m_p.restore();
    }

    // Call it once after the last step. The exception it raises ends in PaintPage, which logs it.
    void finish() const
    {
        if (!m_first.isEmpty())
            throw Exception(m_first);
    }

private:
    QPainter &m_p;
    QString m_first;
};

} // namespace pagepaintdetail

void TDtpPage::paintSteps(QPainter &canvas, const QRectF &R)
{
    const double d = parent ? parent->DocDpi() : 60.0;
    const TWebproduct *prod = currentProduct();
    const bool thumb = FOnGetThumbState;
    const bool preview = parent && parent->previewMode();
    const bool cover = istapa();
    // Without a product the value is -1, which matches none of the types tested below.
    const int apptype = prod ? prod->apptype : -1;
    const double wR = R.width();
    const double hR = R.height();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    PaintSteps steps(canvas);

    // 1. flags
    const bool spineVisible = fllom && fllom->Visible();
    // A cover with a visible spine gets no fold line, because the spine takes the middle of the
    // page.
    const bool foldFlag = prod && (apptype == 0 || apptype == 6) && (!cover || !spineVisible);
    // Covers and inner pages have separate switches for their logos, and each kind of page looks
    // at its own.
    const bool logoFlag = prod && parent &&
                          ((cover && !parent->tapa_disable_logo()) || (!cover && !parent->cos_disable_logo()));
    const bool gutterFlag = prod && (apptype == 0 || apptype == 6) && prod->pliegue_ombra && !cover;

    // 2. page frame
    steps.run([&] {
        // The half-pixel inset centres the one-pixel line on whole pixels and keeps it inside the
        // page. While a background is the current object the frame is left out.
        if (!preview && (!FCurrentShape || !isExactly<TDtpBackGround>(FCurrentShape)))
            drawAnts(canvas, R.adjusted(0.5, 0.5, -0.5, -0.5));
    });

    // 3. fold line
    const QPen grey = dashedPen(argb(0xFFAAAAAA), 0);
    steps.run([&] {
        if (!foldFlag)
            return;
        canvas.setPen(grey);
        canvas.setOpacity(0.9);
        canvas.drawLine(QPointF(wR / 2, 0), QPointF(wR / 2, hR));
    });

    // 4. gutter shadow
    steps.run([&] {
        if (!gutterFlag || thumb)
            return;
        // The shadow is one centimetre wide on each side of the fold, about 23.6 pixels at 60 dots
        // per inch.
        const double s = d * 0.39370078;
        canvas.setPen(Qt::NoPen);
        canvas.setOpacity(0.6);
        const QColor light = argb(0x1FFFFFFF);
        const QColor dark = argb(0xFF3C3737);
        // The gradient's ends match the filled strip: nearly transparent at the outer edge and
        // dark at the fold. The second strip mirrors it.
        QLinearGradient toFold(wR / 2 - s, 0, wR / 2, 0);
        toFold.setColorAt(0, light);
        toFold.setColorAt(1, dark);
        canvas.fillRect(QRectF(wR / 2 - s, 0, s, hR), toFold);
        QLinearGradient fromFold(wR / 2, 0, wR / 2 + s, 0);
        fromFold.setColorAt(0, dark);
        fromFold.setColorAt(1, light);
        canvas.fillRect(QRectF(wR / 2, 0, s, hR), fromFold);
    });

    // 5. margin rectangle
    bool marginsSet = false;
    // Worked out outside the steps because several of them use it, in preview for the frame and
    // elsewhere for the logos and numbers.
    const QRectF M = marginArea(R, &marginsSet);

    // 6. margin shading; in preview the page rectangle leaves the bands out
    // (shownArea), and nothing of the page is drawn there.
    steps.run([&] {
        if (!marginsSet || thumb || preview)
            return;
        // The side bands run the full height and the other two fit between them. As they do not
        // overlap, the half-transparent fill does not darken the corners twice.
        const QRectF bands[] = {
            QRectF(QPointF(R.left(), R.top()), QPointF(M.left(), R.bottom())),
            QRectF(QPointF(M.right(), R.top()), QPointF(R.right(), R.bottom())),
            QRectF(QPointF(M.left(), R.top()), QPointF(M.right(), M.top())),
            QRectF(QPointF(M.left(), M.bottom()), QPointF(M.right(), R.bottom())),
        };
        canvas.setOpacity(1);
        for (const QRectF &b : bands)
            canvas.fillRect(b.normalized(), argb(0xA2000000));
        canvas.setPen(grey);
        canvas.setBrush(Qt::NoBrush);
        canvas.setOpacity(0.9);
        canvas.drawRect(M);
    });

    // 7. preview frame
    steps.run([&] {
        if (preview && parent && !parent->vistaenabled)
            drawAnts(canvas, M.adjusted(0.5, 0.5, -0.5, -0.5));
    });

    // 8. cover logos
    steps.run([&] {
        if (!logoFlag || !cover || !prod || !parent)
            return;
        // For this type the logo goes on a cover that is the document's last page.
        if (apptype == 2 && parent->GetPageIndex(this) != parent->PageCount() - 1)
            return;
        const QImage logo = bmlogo();
        if (logo.width() >= 1 && logo.height() >= 1) {
            const double w = cmToPx(prod->logo.w / 10.0, d);
            const double h = cmToPx(prod->logo.h / 10.0, d);
            // The offset y counts upwards from the lower margin, so both y and the height are
            // subtracted to find the top edge.
            drawFittedLogo(canvas, logo, M.left() + cmToPx(prod->logo.x / 10.0, d),
                           M.bottom() - cmToPx(prod->logo.y / 10.0, d) - h, w, h);
        }
        const QImage mini = bmlogomini();
        // The spine lies turned on the page, so its height is its thickness across the page.
        const double thick = fllom ? mmToPx(fllom->DocHeight(), d) : 0;
        // spineVisible already implies that fllom exists, so it has to be tested before fllom is
        // dereferenced here. A spine thinner than 12 mm gets no logo.
        if (prod->logoinlomo && spineVisible && mini.width() >= 1 && mini.height() >= 1 &&
            fllom->DocHeight() >= 12) {
            const double box = cmToPx(0.8, d);
            // The left edge of the spine, which is centred on the page. The logo is then centred
            // across the thickness in a box of 0.8 cm.
            const double x0 = R.left() + wR / 2 - thick / 2;
            const double y0 = M.bottom() - box - mmToPx(prod->logoinlomoy, d);
            const QSizeF s = fitInto(mini, box, box);
            drawLogo(canvas, mini,
                     QRectF(x0 + (thick - s.width()) / 2, y0 + (box - s.height()) / 2, s.width(), s.height()));
        }
    });

    // 9. inner logo and job number
    enum class LogoSide { none, left, right } side = LogoSide::none;
    steps.run([&] {
        if (!prod)
            return;
        const int fls = prod->FirstLastSimple;
        const bool kind = (apptype == 0 && fls != 2) || apptype == 1 || apptype == 2 || apptype == 5 ||
                          apptype == 6 || apptype == 7;
        if (!kind || !IsLastInnerPage())
            return;
        const Tprodlogo_int &li = prod->logo_int;
        const double w = cmToPx(li.w / 10.0, d);
        const double h = cmToPx(li.h / 10.0, d);
        const bool late = apptype == 5 || apptype == 6 || apptype == 7;
        double x0;
        // The last three types go to the right, as does type 0 when FirstLastSimple is 0; the
        // remaining cases go to the left.
        if ((apptype == 0 || late) && (fls == 0 || late)) {
            x0 = M.right() - cmToPx(li.x / 10.0, d) - w;
            side = LogoSide::right;
        } else {
            x0 = M.left() + cmToPx(li.x / 10.0, d);
            side = LogoSide::left;
        }
        const double y0 = M.bottom() - cmToPx(li.y / 10.0, d) - h;
        // Tested after side has been set, so the page numbers keep clear of that corner even when
        // logos are switched off.
        if (!logoFlag)
            return;
        // The job-number picture is used while its text is enabled. With the text disabled,
        // logo_alt chooses between the other two.
        const QImage bm = !li.textdisabled ? bmlogojobnum() : prod->logo_alt ? bmlogoalt() : bmlogo();
        drawFittedLogo(canvas, bm, x0, y0, w, h);
        if (li.textdisabled)
            return;
        const QRectF textBox(QPointF(x0 + mmToPx(li.textl, d), y0 + mmToPx(li.textt, d)),
                             QPointF(x0 + w - mmToPx(li.textr, d), y0 + h - mmToPx(li.textb, d)));
        // The font size is given in points and converted to page pixels: 12 points at 60 dots per
        // inch are 10 pixels.
        drawCentredText(canvas, textBox, QStringLiteral("000000"), li.textfs * d / 72, argb(0xFF000000));
    });

    // 10. page numbers
    steps.run([&] {
        if (cover || !parent)
            return;
        const TPageEditable ed = editable();
        const bool leftSide = ed == pe_all || ed == pe_left;
        const bool rightSide = ed == pe_all || ed == pe_right;
        const int index = parent->GetPageIndex(this);
        // The number's square is half a centimetre wide, about 11.8 pixels at 60 dots per inch.
        const double q = d * 0.19685039;
        auto number = [&](double left, double top, bool isLeft) {
            const QRectF square(left, top, q, q);
            canvas.setPen(Qt::NoPen);
            canvas.setOpacity(1);
            canvas.fillRect(square, argb(0xFFFFFFFF));
            drawCentredText(canvas, square, QString::number(PageNumberOf(index, isLeft)), 8, argb(0xFF000000));
        };
        switch (parent->PageNumeracio()) {
        case pn_inflat:
            // Skipped on the side the inner logo has taken, so step 9 must run before this one.
            if (leftSide && side != LogoSide::left)
                number(M.left() + q, M.bottom() - 2 * q, true);
            if (rightSide && side != LogoSide::right)
                number(M.right() - 2 * q, M.bottom() - 2 * q, false);
            break;
        case pn_infcenter: {
            const double c = ((M.width() / 2 - M.left()) - q) / 2;
            if (leftSide)
                number(M.left() + c, M.bottom() - 2 * q, true);
            if (rightSide)
                number(M.left() + c + M.width() / 2, M.bottom() - 2 * q, false);
            break;
        }
        case pn_none:
            break;
        }
    });

    // 11. texture
    steps.run([&] {
        // Stretched over the whole page and painted after the logos and numbers, so it covers them
        // as well; the warning box and the handles come later and stay above it.
        const QImage &texture = cover ? bmcovertexture() : bmbodytexture();
        if (texture.width() > 1 && texture.height() > 1) {
            canvas.setOpacity(1);
            canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
            canvas.drawImage(R, texture, QRectF(0, 0, texture.width(), texture.height()));
        }
    });

    // 12. warning box
    steps.run([&] {
        if (thumb || preview || FWarningMsg.isEmpty())
            return;
        // The box has a fixed size in pixels and is centred. On a page of 600 x 400 it starts at
        // 150, 107.5.
        const QRectF box(R.left() + (wR - 300) / 2, R.top() + (hR - 185) / 2, 300, 185);
        canvas.setRenderHint(QPainter::Antialiasing, true);
        canvas.setOpacity(0.9);
        canvas.setPen(argb(0xFFE8E6E6));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRoundedRect(box, 15, 15);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(argb(0xFF3C3737));
        canvas.drawRoundedRect(box, 15, 15);
        drawCentredText(canvas, box, FWarningMsg, 15, argb(0xFFFFFFFF));
    });

    // 13. the current object's handles and warning
    steps.run([&] {
        if (preview || thumb || !FCurrentShape || !FCurrentShape->HasControl())
            return;
        TDtpShape *s = FCurrentShape;
        TBaseFMXDtp *c = s->control();
        // The control's coordinates are mapped to the page first and then by the matrix already on
        // the canvas; the factors must keep this order. The step's restore undoes it.
        canvas.setWorldTransform(c->itemTransform(pleft2) * canvas.worldTransform());
        ObjectAids a;
        a.dpi = d;
        a.docwidth = s->DocWidth();
        a.docheight = s->DocHeight();
        a.classname = s->ClassName();
        a.allowmovement = s->AllowMovement();
        if (isExactly<TDtpImage>(s))
            a.origin = static_cast<TDtpImage *>(s)->origin();
        a.editable = s->xmldata()->GetTrueEditable(QString());
        // The cast gives null for an object that is not an image, so the called method has to
        // accept null.
        a.receptores = HihaCasellesReceptores(dynamic_cast<TDtpImage *>(s));
        a.haswarning = s->HasWarning();
        drawObjectAids(canvas, *c, a);
    });

    steps.finish();
}
