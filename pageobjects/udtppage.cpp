/*
 * Runs one document page: it keeps the page model, fxmldata, in step with live graphics shapes
 * that sit on the page rectangle pleft2. Sizes are held in millimetres; SetSize lays out the fixed
 * shapes (backgrounds, vector layers and, on a cover, the spine) and activate turns the result
 * into pixels at the document's resolution. Free shapes are reached through the models in LShapes,
 * whose data pointer leads back to the live object. Edits are bracketed by AddUndoAndLock and
 * either ConfirmUndoAndUnLock or AbortChange, which share the nesting counter FChanging and the
 * open undo entry. Logos, barcode and textures are shared by the pages of the process, and
 * thumbnails are drawn by rendering the scene the page is in.
 */
#include "udtppage.h"

#include "datetime.h"
#include "imagefileutils.h"
#include "pagefixedmodels.h"
#include "pagegeometry.h"
#include "pagelogos.h"
#include "pagesession.h"
#include "ubasecalendar.h"
#include "ubasefmxdtp.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "ufilecolec.h"
#include "usession.h"
#include "ustrutils.h"
#include "uwebcalendar.h"
#include "uwebproduct.h"

#include <QBrush>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// The class-wide pictures of the pages, made on first use.
struct PagePictures
{
    static QImage filled(int w, int h)
    {
        QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
        bm.fill(Qt::white);
        return bm;
    }

    QImage bmbarcode = filled(10, 10);
    QImage bmcovertexture = filled(1, 1);
    QImage bmbodytexture = filled(1, 1);
    bool coverjpgtexture = false;
    bool bodyjpgtexture = false;
};

// The reference leads to one shared object, so what a setter stores here is seen at once by the
// other pages.
PagePictures &pictures()
{
    static PagePictures p;
    return p;
}

// The logos live in the process-wide store that the main window fills
// from the store's files too.
void loadLogoFile(PageLogo which, const QString &filename)
{
    // A missing file is not an error: the logo set before stays in force.
    if (!QFileInfo::exists(filename))
        return;
    QImage bm;
    LoadImageFile(bm, filename);
    setPageLogo(which, bm);
}

void loadLogoStream(PageLogo which, QIODevice &st)
{
    QImage bm;
    Loadmodif(bm, st);
    setPageLogo(which, bm);
}

// A white 10 x 10 picture stands for a logo not set yet.
QImage logoOrBlank(PageLogo which)
{
    const QImage logo = pageLogo(which);
    return logo.isNull() ? PagePictures::filled(10, 10) : logo;
}

// An empty filename goes back to the white 1 x 1 picture and leaves jpg as it was. That is enough,
// since TeJPGTexture asks for a picture larger than 1 x 1 besides the flag.
void loadTexture(QImage &bm, bool &jpg, const QString &filename)
{
    if (filename.isEmpty()) {
        bm = PagePictures::filled(1, 1);
        return;
    }
    LoadImageFile(bm, filename);
    // Only the last suffix counts, in either case: "a.JPG" sets the flag, "a.jpeg" does not.
    jpg = QFileInfo(filename).suffix().toLower() == QLatin1String("jpg");
}

QGraphicsRectItem *makeGuide()
{
    auto *g = new QGraphicsRectItem;
    g->setBrush(QColor(0, 255, 255));
    g->setPen(QPen(QColor(0, 255, 255)));
    // A guide lies over the page's content, so it accepts no mouse button and lets presses through
    // to the items below it.
    g->setAcceptedMouseButtons(Qt::NoButton);
    g->setOpacity(0.8);
    return g;
}

} // namespace

using pagefixed::bindSlot;
using pagefixed::freeFixedObject;

// Matches by pointer, not by id. An entry of LShapes is swapped in place, so the shape keeps its
// index, and the five slots of the fixed objects are checked as well because their models are not
// in that list.
void TDtpPage::modelReplaced(const TBaseshape *previous, TBaseshape *now)
{
    for (TBaseshape *&m : fxmldata->LShapes)
        if (m == previous)
            m = now;
    // A slot is let go of, never freed: the live object owns its model.
    auto rebind = [&](auto &slot) {
        if (slot.get() == previous)
            bindSlot(slot, now);
    };
    rebind(fxmldata->FBackGroundXmlDataL);
    rebind(fxmldata->FBackGroundXmlDataR);
    rebind(fxmldata->FBackGroundXmlDataVector);
    rebind(fxmldata->FBackGroundXmlDataVectorColorSep);
    rebind(fxmldata->FLlomXmlData);
}

// ------------------------------------------------------------------ lifetime

TDtpPage::TDtpPage(TdtpDocument *parent, QGraphicsItem *canvas, TPageEditable editable, bool istapa)
    : parent(parent), fxmldata(std::make_unique<TBasePage>(this))
{
    // Editable half and cover flag must be set before CreateFixedShapes at the end: it reads them
    // to decide which background takes the mouse and whether there is a spine.
    fxmldata->Feditable = editable;
    fid = NewGuidString();
    // A placeholder size of 1 x 1 mm, in force until SetSize gives the page its real one.
    fxmldata->FDocWidth = 1;
    fxmldata->FDocHeight = 1;
    fxmldata->Fistapa = istapa;
    this->canvas = canvas;

    pleft2 = newPageRect(this);
    pleft2->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    pleft2->setBrush(Qt::white);
    pleft2->setPen(Qt::NoPen);

    FGuiax.reset(makeGuide());
    FGuiaY.reset(makeGuide());
    FGuiax2.reset(makeGuide());
    FGuiaY2.reset(makeGuide());

    // The canvas may be null. The page then has no parent item, and getthumb renders it through a
    // scene made for the occasion.
    if (canvas)
        pleft2->setParentItem(canvas);
    createPaintLayer();
    CreateFixedShapes(true);
}

// Deleting a QGraphicsItem also deletes the items that are still its children. The guides and
// shapes have owners of their own, so they are released first and pleft2 goes last.
TDtpPage::~TDtpPage()
{
    FGuiax.reset();
    FGuiaY.reset();
    FGuiax2.reset();
    FGuiaY2.reset();
    freeAllObjects(false);
    delete pleft2;
}

// The shapes stay children of pleft2 whatever the canvas is; only pleft2 moves to the new one.
// activate has to follow because the page's position is worked out from the canvas's bounding
// rectangle.
void TDtpPage::setcanvas(QGraphicsItem *c)
{
    canvas = c;
    for (TDtpShape *s : fixedObjects())
        s->setcanvas(pleft2);
    for (TDtpShape *s : GetDtpShapes())
        s->setcanvas(pleft2);
    pleft2->setParentItem(c);
    activate();
}

void TDtpPage::setVisible(bool v)
{
    pleft2->setVisible(v);
}

// A JPG texture for this kind of page, cover or body, overrules the model's own flag.
bool TDtpPage::Modificable() const
{
    return fxmldata->modificable && !TeJPGTexture();
}

// The result is in pixels, as activate last set them, and includes spine and cover extras.
void TDtpPage::getabsolutedims(float &x, float &y) const
{
    x = static_cast<float>(pleft2->rect().width());
    y = static_cast<float>(pleft2->rect().height());
}

// Collects the fixed objects that exist, leaving out null ones. The casts give the braced list the
// single element type it needs.
QList<TDtpShape *> TDtpPage::fixedObjects() const
{
    QList<TDtpShape *> L;
    for (TDtpShape *s : {static_cast<TDtpShape *>(FBackGroundL), static_cast<TDtpShape *>(FBackGroundR),
                         static_cast<TDtpShape *>(fvector), static_cast<TDtpShape *>(fvectorcolorsep), fllom})
        if (s)
            L.append(s);
    return L;
}

// ------------------------------------------------------------------ geometry

float TDtpPage::gruixMinim() const
{
    return parent ? parent->gruix_minim() : 0.0f;
}

// Zero for a page that is not a cover. Where the whole thickness of the spine is needed, the
// callers add gruixMinim() to this result.
float TDtpPage::getllomwidth() const
{
    if (!istapa())
        return 0;
    SpineInputs in;
    in.prod = currentProduct();
    if (parent) {
        in.gruixPagina = parent->gruix_pagina();
        in.gruixMinim = parent->gruix_minim();
        in.fisicalPages = parent->NumFisicalPages();
    }
    return CalcLlomWidth(in);
}

void TDtpPage::CalcDifDimsTapaPerAcabados(int &anchotapa, int &altotapa)
{
    const CoverExtras e = coverSizeExtras(currentProduct());
    anchotapa = e.width;
    altotapa = e.height;
}

void TDtpPage::CalcDifSangTapaPerAcabados(int &anchotapasang, int &altotapasang)
{
    const CoverExtras e = coverBleedExtras(currentProduct());
    anchotapasang = e.width;
    altotapasang = e.height;
}

// The finish is judged by the whole thickness, the minimum included. Without a session the spine
// counts as kept.
bool TDtpPage::spineRemovedByFinish() const
{
    const TSession *s = sessionIfAny();
    return s && s->ProdTeAcabadoEliminaLlom(getllomwidth() + gruixMinim());
}

// Works out the outer size from the bare one: S is the spine, ea and ha the extras of the finish,
// F the full width and Hf the full height. With w 420, h 297, S 10, ea 6 and ha 4, F is 436 and Hf
// 301.
TDtpPage::Extents TDtpPage::extents(float w, float h) const
{
    Extents e;
    e.S = getllomwidth();
    if (istapa())
        CalcDifDimsTapaPerAcabados(e.ea, e.ha);
    e.F = w + e.S + e.ea;
    e.Hf = h + e.ha;
    return e;
}

// Makes only the fixed objects that are missing, so it can be called again on a page that has some
// of them. For each one the old model slot is emptied, the shape is created with its own model,
// and the slot is then bound to that model.
void TDtpPage::CreateFixedShapes(bool hittest)
{
    const auto [S, ea, ha, F, Hf] = extents();
    const TPageEditable ed = editable();

    auto make = [&](const QString &classe, bool ht) {
        TDtpShape *s = TDtpShape::CreateFromString(classe, pleft2, this).release();
        s->setHittest(ht);
        // Attached without being added: fixed objects are kept in slots of their own, and
        // GetDtpShapes, which walks LShapes, must not return them.
        AttachShape(s, false);
        s->setdocbounds(0, 0, F, Hf, 0, true);
        if (auto *image = dynamic_cast<TDtpImage *>(s))
            image->setCropFixedAspectRatio(true);
        return s;
    };
    if (!FBackGroundL) {
        fxmldata->FBackGroundXmlDataL.reset();
        // The left background takes the mouse for pe_all too, because it spans the whole width of
        // a page that is not split.
        FBackGroundL = static_cast<TDtpBackGround *>(
            make(TDtpBackGround::StaticClassName(), hittest && (ed == pe_all || ed == pe_left)));
        bindSlot(fxmldata->FBackGroundXmlDataL, FBackGroundL->xmldata());
    }
    if (!FBackGroundR) {
        fxmldata->FBackGroundXmlDataR.reset();
        FBackGroundR = static_cast<TDtpBackGround *>(make(TDtpBackGround::StaticClassName(), hittest && ed == pe_right));
        bindSlot(fxmldata->FBackGroundXmlDataR, FBackGroundR->xmldata());
    }
    if (!fvector) {
        fxmldata->FBackGroundXmlDataVector.reset();
        fvector = static_cast<TDtpVector *>(make(TDtpVector::StaticClassName(), false));
        bindSlot(fxmldata->FBackGroundXmlDataVector, fvector->xmldata());
    }
    if (!fvectorcolorsep) {
        fxmldata->FBackGroundXmlDataVectorColorSep.reset();
        fvectorcolorsep = static_cast<TDtpVectorColorSep *>(make(TDtpVectorColorSep::StaticClassName(), false));
        bindSlot(fxmldata->FBackGroundXmlDataVectorColorSep, fvectorcolorsep->xmldata());
    }

    if (!istapa()) {
        // Only a cover has a spine, so one left over from an earlier state is given up here
        // together with its slot.
        freeFixedObject(fllom, fxmldata->FLlomXmlData, FCurrentShape);
        return;
    }
    if (fllom)
        return;
    fxmldata->FLlomXmlData.reset();
    TDtpShape *s = TDtpShape::CreateFromString(QStringLiteral("TDtpLlom"), pleft2, this).release();
    const float thick = S + gruixMinim();
    const bool removed = spineRemovedByFinish();
    // A spine that the finish removes is still created, so the slot is filled, but it takes no
    // mouse and its text is emptied below.
    s->setHittest(hittest && !removed);
    AttachShape(s, false);
    if (auto *text = dynamic_cast<TextAlignment *>(s)) {
        text->SetVertAlign(0);
        const TWebproduct *prod = currentProduct();
        // Only 0, 1 and 2 are taken as alignments; with another value the shape keeps the one it
        // was created with.
        if (prod && prod->Lomo_align >= 0 && prod->Lomo_align <= 2)
            text->SetHorzAlign(prod->Lomo_align);
    }
    // The spine is a box as wide as the page is high, centred on the page and turned by 270
    // degrees. With F 430, Hf 300 and thick 10 it is 300 x 10 at (65, 145), so its centre is (215,
    // 150), and once turned it stands upright from x 210 to 220. The height is held to at least 1
    // mm here.
    s->setdocbounds((F - Hf) / 2, (Hf - thick) / 2, Hf, std::max(1.0f, thick), 270, true);
    fllom = s;
    bindSlot(fxmldata->FLlomXmlData, s->xmldata());
    if (removed) {
        TBasellom *m = fxmldata->FLlomXmlData.get();
        m->ftext.clear();
        m->fhtmltext.clear();
        ClearColumns(m->Lineas);
    }
}

// Takes the size without spine and extras, stores it in the model and lays out the fixed shapes in
// millimetres. Pixels follow only when activa is true; otherwise the caller must see to activate.
void TDtpPage::SetSize(float w, float h, bool activa)
{
    const auto [S, ea, ha, F, Hf] = extents(w, h);
    const float thick = S + gruixMinim();
    if (fllom)
        fllom->setVisible(thick > 0);
    // A page editable in one half is always split. A wholly editable one is split only when both
    // backgrounds hold a picture; otherwise the left one fills it.
    const bool split = editable() != pe_all || (FBackGroundL && FBackGroundR && !FBackGroundL->filename().isEmpty() &&
                                                !FBackGroundR->filename().isEmpty());
    // An unchanged size is enough to stop here only when there is no spine and no extra. Those
    // depend on page count and finish, so a cover that has them is laid out again even at the same
    // w and h; CalcLlom relies on this.
    if (w == DocWidth() && h == DocHeight() && (!istapa() || (thick == 0 && ea == 0 && ha == 0))) {
        updateRightHalfVisibility();
        if (activa)
            activate();
        return;
    }
    fxmldata->FDocWidth = w;
    fxmldata->FDocHeight = h;

    auto place = [](TDtpShape *s, float x, float y, float sw, float sh) {
        if (s)
            s->setdocbounds(x, y, sw, sh, 0, true);
    };
    switch (editable()) {
    case pe_all:
        // With F 430 the halves run from 0 to 215 and from 215 to 430, so the seam falls in the
        // middle of the spine.
        if (split) {
            place(FBackGroundL, 0, 0, F / 2, Hf);
            place(FBackGroundR, F / 2, 0, F / 2, Hf);
        } else {
            place(FBackGroundL, 0, 0, F, Hf);
            place(FBackGroundR, 0, 0, 0, 0);
        }
        place(fvector, 0, 0, F, Hf);
        place(fvectorcolorsep, 0, 0, F, Hf);
        break;
    case pe_left:
        place(FBackGroundL, 0, 0, F / 2, Hf);
        place(FBackGroundR, F / 2, 0, F / 2, Hf);
        // The vector layers cover only the half that can be edited, while both backgrounds keep
        // their places.
        place(fvector, 0, 0, F / 2, Hf);
        place(fvectorcolorsep, 0, 0, F / 2, Hf);
        break;
    case pe_right:
        // The right half of a cover covers the extra height too.
        place(FBackGroundL, 0, 0, F / 2, Hf);
        place(FBackGroundR, F / 2, 0, F / 2, Hf);
        place(fvector, F / 2, 0, F / 2, Hf);
        place(fvectorcolorsep, F / 2, 0, F / 2, Hf);
        break;
    }
    if (fllom)
        fllom->setdocbounds((F - Hf) / 2, (Hf - thick) / 2, Hf, thick, 270, false);
    updateRightHalfVisibility();
    if (activa)
        activate();
}

void TDtpPage::updateRightHalfVisibility()
{
    // The right half of a page that is not split is placed 0 x 0: the
    // minimum size would keep it as a small box at the top left, so it is
    // hidden instead (no drawing, no clicks, no drops).
    if (!FBackGroundR)
        return;
    const bool placed =
        editable() != pe_all || (!FBackGroundR->filename().isEmpty() && FBackGroundR->DocWidth() > 0);
    // Compared first so that a state already right does not set off another visibility change.
    if (FBackGroundR->Visible() != placed)
        FBackGroundR->setVisible(placed);
}

// Calls SetSize with the size the page already has, to take up a changed spine thickness. It
// updates the millimetre layout only; activate is still needed to show it.
void TDtpPage::CalcLlom()
{
    if (fllom)
        SetSize(DocWidth(), DocHeight(), false);
}

void TDtpPage::activate()
{
    activate(true);
}

// Converts the page to pixels and centres it in the canvas. With controls false the shapes are not
// activated: images that are visible only get settleModel, and the spine only its mouse setting.
void TDtpPage::activate(bool controls)
{
    // Pixels are millimetres / 25.4 * dpi: at 60 dpi, also the fallback without a document, 254 mm
    // give 600 pixels.
    const double d = parent ? parent->DocDpi() : 60.0;
    const auto [S, ea, ha, F, Hf] = extents();
    const double Wp = DocWidth() / 25.4 * d;
    const double Hp = DocHeight() / 25.4 * d;
    const double Sp = S / 25.4 * d;
    const double eap = ea / 25.4 * d;
    const double hap = ha / 25.4 * d;
    // Without a canvas the container is 0 x 0, which centres the page on the origin, shifted by
    // the document's offsets.
    const QRectF container = canvas ? canvas->boundingRect() : QRectF();
    const double ofx = parent ? parent->ofx() : 0;
    const double ofy = parent ? parent->ofy() : 0;
    pleft2->setRect(0, 0, Wp + Sp + eap, Hp + hap);
    // In a container 1000 wide, a page of 600 with an offset of 20 lands at x = 220.
    pleft2->setPos((container.width() - (Wp + Sp + eap)) / 2 + ofx, (container.height() - (Hp + hap)) / 2 + ofy);
    repaintPaintLayer();

    for (TDtpImage *s : {static_cast<TDtpImage *>(FBackGroundL), static_cast<TDtpImage *>(FBackGroundR),
                         static_cast<TDtpImage *>(fvector), static_cast<TDtpImage *>(fvectorcolorsep)}) {
        if (!s)
            continue;
        if (controls)
            s->activate();
        else if (s->Visible())
            s->settleModel();
    }
    for (TDtpShape *s : GetDtpShapes()) {
        // While a template is being accepted the free shapes take no mouse. The setting is renewed
        // on each activation, so leaving that mode needs an activate to bring it back.
        s->setHittest(!FInModeAccceptTemplate);
        if (controls)
            s->activate();
        else if (auto *image = dynamic_cast<TDtpImage *>(s); image && image->Visible())
            image->settleModel();
    }
    if (fllom) {
        // The finish is asked again here because the product may have changed since the spine was
        // created.
        fllom->setHittest(!FInModeAccceptTemplate && !spineRemovedByFinish());
        if (controls)
            fllom->activate();
    }
}

// Scales position and size of the free shapes by two factors and leaves their angle alone; 2 and 1
// double the horizontal values only. The fixed shapes are placed by SetSize instead.
void TDtpPage::recolocashapes(float pw, float ph)
{
    for (TDtpShape *s : GetDtpShapes())
        s->setdocbounds(s->DocLeft() * pw, s->DocTop() * ph, s->DocWidth() * pw, s->DocHeight() * ph, s->DocAngle(),
                        false);
}

// Gives the upright box around a shape that may be turned, in millimetres on the page. The four
// corners of the control are mapped to pleft2 and the extremes kept: a control 100 x 20 turned by
// 90 degrees gives a box 20 wide and 100 high. The shape must have a control.
void TDtpPage::GetBounds(TDtpShape *s, float &mostl, float &mostt, float &mostr, float &mostb)
{
    const TBaseFMXDtp *c = s->control();
    const double w = c->Width();
    const double h = c->Height();
    const QPointF corners[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    double l = 0, t = 0, r = 0, b = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF p = c->mapToItem(pleft2, corners[i]);
        // The first corner sets all four limits. Starting from zero would wrongly pull the page
        // origin into the box.
        if (i == 0 || p.x() < l)
            l = p.x();
        if (i == 0 || p.y() < t)
            t = p.y();
        if (i == 0 || p.x() > r)
            r = p.x();
        if (i == 0 || p.y() > b)
            b = p.y();
    }
    const double d = parent ? parent->DocDpi() : 60.0;
    mostl = static_cast<float>(l / d * 25.4);
    mostt = static_cast<float>(t / d * 25.4);
    mostr = static_cast<float>(r / d * 25.4);
    mostb = static_cast<float>(b / d * 25.4);
}

// ------------------------------------------------------------------ rendering switches

void TDtpPage::refresh()
{
    for (TDtpShape *s : {static_cast<TDtpShape *>(FBackGroundL), static_cast<TDtpShape *>(FBackGroundR),
                         static_cast<TDtpShape *>(fvector), static_cast<TDtpShape *>(fvectorcolorsep)})
        if (s)
            s->Refresh();
    for (TDtpShape *s : GetDtpShapes())
        s->Refresh();
    if (fllom)
        fllom->Refresh();
}

// Loads in passes: the free shapes that are plain images, the backgrounds, the remaining free
// shapes, then vector layers and spine. The list is taken once so both passes over the free shapes
// see the same set.
void TDtpPage::Highres(bool sync)
{
    const QList<TDtpShape *> shapes = GetDtpShapes();
    for (TDtpShape *s : shapes)
        if (isExactly<TDtpImage>(s))
            s->highres(sync);
    if (FBackGroundL)
        FBackGroundL->highres(sync);
    if (FBackGroundR)
        FBackGroundR->highres(sync);
    for (TDtpShape *s : shapes)
        if (!isExactly<TDtpImage>(s))
            s->highres(sync);
    if (fvector)
        fvector->highres(sync);
    if (fvectorcolorsep)
        fvectorcolorsep->highres(sync);
    if (fllom)
        fllom->highres(sync);
}

void TDtpPage::Lowres()
{
    for (TDtpShape *s : {static_cast<TDtpShape *>(FBackGroundL), static_cast<TDtpShape *>(FBackGroundR),
                         static_cast<TDtpShape *>(fvector), static_cast<TDtpShape *>(fvectorcolorsep)})
        if (s)
            s->lowres();
    for (TDtpShape *s : GetDtpShapes())
        s->lowres();
    if (fllom)
        fllom->lowres();
}

// Only visible images without their picture are loaded, and synchronously. A right background
// hidden by updateRightHalfVisibility is therefore skipped.
void TDtpPage::loadMissingPictures()
{
    QList<TDtpShape *> shapes = fixedObjects();
    shapes += GetDtpShapes();
    for (TDtpShape *s : shapes)
        if (auto *image = dynamic_cast<TDtpImage *>(s); image && image->Visible() && image->pictureMissing())
            image->highres(true);
}

void TDtpPage::DoMustRepaint()
{
    for (TDtpShape *s : {static_cast<TDtpShape *>(FBackGroundL), static_cast<TDtpShape *>(FBackGroundR),
                         static_cast<TDtpShape *>(fvector), static_cast<TDtpShape *>(fvectorcolorsep), fllom})
        if (s)
            s->DoMustRepaint();
    const QList<TDtpShape *> shapes = GetDtpShapes();
    for (int i = 0; i < shapes.size(); ++i) {
        try {
            shapes[i]->DoMustRepaint();
        } catch (const std::exception &e) {
            // The index and class name are put in front of the message so that the failing shape
            // can be found, as in "s.domustrepaint:3:" and so on. The loop stops at the first
            // failure, and errors of the fixed objects above pass through unchanged.
            throw Exception(QStringLiteral("s.domustrepaint:") + QString::number(i) + QLatin1Char(':') +
                            shapes[i]->ClassName() + QLatin1Char(':') + exceptionMessage(e));
        }
    }
}

// ------------------------------------------------------------------ queries

QList<TDtpShape *> TDtpPage::GetDtpShapes() const
{
    QList<TDtpShape *> L;
    L.reserve(fxmldata->LShapes.size());
    for (const TBaseshape *m : fxmldata->LShapes)
        if (auto *s = dynamic_cast<TDtpShape *>(m->data))
            L.append(s);
    return L;
}

// The index must lie within LShapes, which is not checked here. The result is null when the model
// has no live shape.
TDtpShape *TDtpPage::getshape(int i) const
{
    return dynamic_cast<TDtpShape *>(fxmldata->LShapes.at(i)->data);
}

TDtpShape *TDtpPage::getshapebyid(const QString &shapeid) const
{
    for (TDtpShape *s : GetDtpShapes())
        if (s->id() == shapeid)
            return s;
    return nullptr;
}

int TDtpPage::getshapeindex(const TDtpShape *s) const
{
    for (int i = 0; i < fxmldata->LShapes.size(); ++i)
        if (fxmldata->LShapes[i]->data == s)
            return i;
    return -1;
}

// Free shapes are searched first and the first match wins, the image itself before its resources.
Idtpresource *TDtpPage::findresource(const QString &resid) const
{
    for (TDtpShape *s : GetDtpShapes()) {
        auto *image = dynamic_cast<TDtpImage *>(s);
        if (!image)
            continue;
        if (image->id() == resid)
            return image;
        if (Idtpresource *r = image->findresource(resid))
            return r;
    }
    const TDtpImage *fixed[] = {FBackGroundL, FBackGroundR, fvector, fvectorcolorsep};
    Idtpresource *found = nullptr;
    for (const TDtpImage *f : fixed)
        if (f && f->id() == resid)
            found = const_cast<TDtpImage *>(f);
    // Among the fixed objects the last match wins, and a resource found inside one replaces an
    // object found by its own id.
    for (const TDtpImage *f : fixed)
        if (f)
            if (Idtpresource *r = f->findresource(resid))
                found = r;
    return found;
}

// The entries are allocated here and left to whoever holds the list. A background is listed only
// when it holds a user image, while image shapes are listed without that test.
void TDtpPage::GetListUserImas(QList<TDocImageInfo *> &L) const
{
    const TSession *session = sessionIfAny();
    const QString dir = session ? session->GetDirImas() : QString();
    auto add = [&](const TDtpImage *image) {
        L.append(new TDocImageInfo(dir + image->filename(), image->crop().angle, false, 0, 0, 0));
    };
    for (const TDtpImage *bg : {FBackGroundL, FBackGroundR})
        if (bg && bg->isuserimage())
            add(bg);
    for (TDtpShape *s : GetDtpShapes())
        if (auto *image = dynamic_cast<TDtpImage *>(s))
            add(image);
}

// Turns each calendar event that has text into a date in the calendar's own year and month, marked
// as recurring every year. The entries are allocated here and left to the list's holder.
void TDtpPage::GetListCalendarMyEvents(QList<TCalendarDate *> &L) const
{
    for (const TDtpShape *s : GetDtpShapes()) {
        if (s->family() != ShapeFamily::calendar)
            continue;
        // The cast is unchecked and rests on the family test just above.
        const auto *cal = static_cast<const TbaseCalendar *>(s->xmldata());
        for (const TEventCal *e : cal->LEvents) {
            if (e->text.isEmpty())
                continue;
            auto *d = new TCalendarDate(EncodeDate(cal->fany, cal->fmes, e->dia));
            d->allyears = true;
            d->nom = e->text;
            L.append(d);
        }
    }
}

bool TDtpPage::EmptyUserImages() const
{
    for (const TDtpImage *bg : {FBackGroundL, FBackGroundR})
        if (bg && bg->isuserimage())
            return false;
    for (TDtpShape *s : GetDtpShapes())
        if (auto *image = dynamic_cast<TDtpImage *>(s); image && image->isuserimage())
            return false;
    return true;
}

// Tells whether some box other than ima could take a picture: editable by this user, clickable and
// larger than zero. ima may be null, and then nothing is excluded. Without a session there is no
// user to test against, so the answer is false.
bool TDtpPage::HihaCasellesReceptores(const TDtpImage *ima) const
{
    const TSession *session = sessionIfAny();
    if (!session)
        return false;
    const QString &user = session->userid;
    auto receives = [&](const TDtpImage *bg) {
        return bg && bg != ima && bg->Visible() && bg->xmldata()->GetTrueEditable(user) && bg->DocWidth() > 0 &&
               bg->DocHeight() > 0 && bg->xmldata()->clickable;
    };
    const TPageEditable ed = editable();
    bool any = false;
    if ((ed == pe_all || ed == pe_left) && receives(FBackGroundL))
        any = true;
    if ((ed == pe_all || ed == pe_right) && receives(FBackGroundR))
        any = true;
    if (any)
        return true;
    const TBaseshape *own = ima ? ima->xmldata() : nullptr;
    for (const TBaseshape *m : fxmldata->LShapes)
        if (isExactly<TbaseImage>(m) && m != own && m->GetTrueEditable(user) && m->FDocWidth > 0 &&
            m->FDocHeight > 0 && m->clickable)
            return true;
    return false;
}

// The size test tells a loaded texture from the white 1 x 1 picture that stands for none.
bool TDtpPage::TeJPGTexture() const
{
    const PagePictures &p = pictures();
    const QImage &texture = istapa() ? p.bmcovertexture : p.bmbodytexture;
    const bool jpg = istapa() ? p.coverjpgtexture : p.bodyjpgtexture;
    return texture.width() > 1 && texture.height() > 1 && jpg;
}

void TDtpPage::setbackground(const QString &filename, bool addresource, bool uploadresource, bool thumb,
                             const Timainfo *imainfo, TPagePart pos)
{
    // Every part other than pp_right goes to the left background, which is also the one that fills
    // an unsplit page.
    TDtpBackGround *bg = pos == pp_right ? FBackGroundR : FBackGroundL;
    if (!bg)
        throw Exception(QStringLiteral("setbackground: the page has no background"));
    bg->LoadImageFromFile(filename, addresource, uploadresource, {}, QString(), thumb, imainfo, true, true);
}

void TDtpPage::shapecopy(TDtpShape *s)
{
    if (OnShapeCopyEvent)
        OnShapeCopyEvent(s);
}

TObject *TDtpPage::shapepaste()
{
    return OnShapePasteEvent ? OnShapePasteEvent() : nullptr;
}

// ------------------------------------------------------------------ class-wide pictures

void TDtpPage::SetLogo(const QString &filename)
{
    loadLogoFile(PageLogo::Logo, filename);
}

void TDtpPage::SetLogo(QIODevice &st)
{
    loadLogoStream(PageLogo::Logo, st);
}

void TDtpPage::SetLogoAlt(const QString &filename)
{
    loadLogoFile(PageLogo::LogoAlt, filename);
}

void TDtpPage::SetLogoAlt(QIODevice &st)
{
    loadLogoStream(PageLogo::LogoAlt, st);
}

void TDtpPage::SetLogoMini(const QString &filename)
{
    loadLogoFile(PageLogo::LogoMini, filename);
}

void TDtpPage::SetLogoMini(QIODevice &st)
{
    loadLogoStream(PageLogo::LogoMini, st);
}

void TDtpPage::SetLogoJobnum(const QString &filename)
{
    loadLogoFile(PageLogo::LogoJobnum, filename);
}

void TDtpPage::SetLogoJobnum(QIODevice &st)
{
    loadLogoStream(PageLogo::LogoJobnum, st);
}

void TDtpPage::SetBarcode(const QImage &bm)
{
    // A deep copy, so the stored barcode does not depend on a pixel buffer the caller may own and
    // reuse.
    pictures().bmbarcode = bm.copy();
}

void TDtpPage::SetCoverTexture(const QString &filename)
{
    PagePictures &p = pictures();
    loadTexture(p.bmcovertexture, p.coverjpgtexture, filename);
}

void TDtpPage::SetBodyTexture(const QString &filename)
{
    PagePictures &p = pictures();
    loadTexture(p.bmbodytexture, p.bodyjpgtexture, filename);
}

QImage TDtpPage::bmlogo()
{
    return logoOrBlank(PageLogo::Logo);
}

QImage TDtpPage::bmlogoalt()
{
    return logoOrBlank(PageLogo::LogoAlt);
}

QImage TDtpPage::bmlogomini()
{
    return logoOrBlank(PageLogo::LogoMini);
}

QImage TDtpPage::bmlogojobnum()
{
    return logoOrBlank(PageLogo::LogoJobnum);
}

const QImage &TDtpPage::bmcovertexture()
{
    return pictures().bmcovertexture;
}

const QImage &TDtpPage::bmbodytexture()
{
    return pictures().bmbodytexture;
}

// ------------------------------------------------------------------ change protocol

QString TDtpPage::AddUndoAndLock()
{
    QString result;
    if (fpreviewing || (parent && !parent->UndosEnabled()))
        return result;
    if (FChanging == 0 && parent) {
        // The picture and the model must be taken now, before the edit, since they are what an
        // undo goes back to.
        QImage bm = snapshotthumb();
        result = parent->openChange(std::move(bm), snapshotxml());
        fopenChange = OpenChange{result};
    }
    ++FChanging;
    return result;
}

std::unique_ptr<XmlDocument> TDtpPage::snapshotxml() const
{
    auto doc = std::make_unique<XmlDocument>();
    XmlNode root = doc->createDocumentElement("xml");
    fxmldata->savetonode(root, false, nullptr, QString());
    return doc;
}

QImage TDtpPage::snapshotthumb()
{
    // getthumb divides by this factor, so the picture comes out PageThumbWidth wide whatever the
    // page's size.
    if (parent && parent->undoswidthbitmaps())
        return getthumb(static_cast<float>(pleft2->rect().width()) / PageThumbWidth);
    // A picture of its own, not memory left as it was: the history panel
    // scales it up.
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
}

// Compares the stored state with the present one as serialised bytes, so it counts on the same
// page always being written the same way.
bool TDtpPage::changedNothing(const TDtpUndo *u) const
{
    return u && u->xml && u->xml->toBytes() == snapshotxml()->toBytes();
}

bool TDtpPage::dropChangeOfNothing(const OpenChange &c)
{
    TDtpUndo *u = parent ? parent->FindUndo(c.undoid) : nullptr;
    if (!changedNothing(u))
        return false;
    parent->DelUndo(u);
    return true;
}

// Notes the state of the history and the page for backToMark. The newest entry of either list is
// at index count - 1.
PageHistoryMark TDtpPage::historyMark() const
{
    PageHistoryMark m;
    if (!parent)
        return m;
    m.undos = parent->UndosCount();
    if (m.undos > 0)
        m.newest = parent->GetUndo(m.undos - 1)->id;
    m.redos = parent->RedosCount();
    if (m.redos > 0)
        m.newestRedo = parent->GetRedo(m.redos - 1)->id;
    m.pageid = fxmldata->id;
    m.page = snapshotxml()->toBytes();
    return m;
}

// Drops the undo entries added since the mark, but only when the page is byte for byte what it was
// then. With a change still open, another page id, or a history shorter than or different from the
// mark's, it returns false and touches nothing.
bool TDtpPage::backToMark(const PageHistoryMark &m)
{
    if (!parent || FChanging > 0 || m.page.isEmpty() || m.pageid != fxmldata->id)
        return false;
    // The history taken back meanwhile (an undo) is no longer the mark's.
    if (parent->UndosCount() < m.undos || (m.undos > 0 && parent->GetUndo(m.undos - 1)->id != m.newest))
        return false;
    if (snapshotxml()->toBytes() != m.page)
        return false;
    // Removes from the newest end: with 3 entries at the mark and 5 now, indexes 4 and 3 go.
    while (parent->UndosCount() > m.undos)
        parent->DelUndo(parent->GetUndo(parent->UndosCount() - 1));
    parent->restoreDroppedRedos(m.redos, m.newestRedo);
    return true;
}

// Closes one level; only the last one closes the undo entry and tells the listeners.
void TDtpPage::ConfirmUndoAndUnLock()
{
    if (fpreviewing)
        return;
    // Held at zero because with undo switched off AddUndoAndLock counts nothing. Such an edit
    // still gets through to the notifications below.
    FChanging = std::max(0, FChanging - 1);
    if (FChanging == 0 && fopenChange) {
        const OpenChange c = *fopenChange;
        fopenChange.reset();
        if (parent)
            parent->closeChange(c.undoid);
        // An edit that left the page as it was loses its undo entry, and the listeners are not
        // called.
        if (dropChangeOfNothing(c))
            return;
    }
    // Whether the project is modified is the document's to tell from the
    // pages themselves, so no change writes it here.
    if (FChanging != 0)
        return;
    if (onPageChanged)
        onPageChanged(this);
    if (onPageNotifyDocChanged)
        onPageNotifyDocChanged(this);
}

// Brings the counter back to zero when changes were left open. The entry still open is closed and
// kept in the history, not deleted, so the edits made meanwhile can still be undone.
void TDtpPage::resetchangecounter()
{
    if (FChanging > 0)
        pageObjectsLog(QStringLiteral("page ") + fid + QStringLiteral(": ") + QString::number(FChanging) +
                           QStringLiteral(" change(s) left open; the edits made since fell into them"),
                       true);
    FChanging = 0;
    if (fopenChange && parent)
        parent->closeChange(fopenChange->undoid, true);
    fopenChange.reset();
}

// Deletes the undo entry and takes one level off the counter, but does not restore the page's
// content. An id without an entry changes nothing, the counter included.
void TDtpPage::CancelUndoAndUnLock(const QString &id)
{
    if (!parent)
        return;
    TDtpUndo *u = parent->FindUndo(id);
    if (!u)
        return;
    std::optional<OpenChange> c;
    if (fopenChange && fopenChange->undoid == id) {
        c = fopenChange;
        fopenChange.reset();
        parent->closeChange(id);
    }
    parent->DelUndo(u);
    FChanging = std::max(0, FChanging - 1);
}

// Until endPreview, AddUndoAndLock, ConfirmUndoAndUnLock and AbortChange return at once. A change
// should therefore not begin on one side of the switch and end on the other, or the counter would
// be off.
void TDtpPage::beginPreview()
{
    fpreviewing = true;
}

void TDtpPage::endPreview()
{
    fpreviewing = false;
}

void TDtpPage::AbortChange(const QString &id)
{
    // A change of the preview never opened.
    if (fpreviewing)
        return;
    const int before = FChanging;
    CancelUndoAndUnLock(id);
    // Takes off exactly one level. A nested change has no undo entry of its own, so the call above
    // left the counter alone and it is lowered here; if that call did lower it, nothing more is
    // taken.
    if (FChanging == before)
        FChanging = std::max(0, FChanging - 1);
}

QImage TDtpPage::getthumb(float d)
{
    QImage bm;
    getthumb(d, bm);
    return bm;
}

// Tells whether the page's own fill is sure to overwrite every pixel inside the thumbnail's frame:
// solid, opaque, visible, and not clipped or altered by itself or an ancestor. getthumb skips
// clearing and drawing what lies below only on this answer, so a doubtful case must give false.
bool TDtpPage::fillCoversThumb() const
{
    const QBrush b = pleft2->brush();
    if (b.style() != Qt::SolidPattern || b.color().alpha() != 255 || !pleft2->isVisible())
        return false;
    const QRectF r = pleft2->rect();
    // QTransform orders its types by complexity, so above TxScale means turned, sheared or in
    // perspective, where the page's edges no longer run along the pixel rows.
    if (shownArea(r) != r || pleft2->effectiveOpacity() < 1.0 || pleft2->sceneTransform().type() > QTransform::TxScale)
        return false;
    if (pleft2->flags() & QGraphicsItem::ItemClipsToShape)
        return false;
    for (const QGraphicsItem *i = pleft2; i; i = i->parentItem()) {
        if (i->graphicsEffect() || i->cacheMode() != QGraphicsItem::NoCache)
            return false;
        if (i != pleft2 && (i->flags() & (QGraphicsItem::ItemClipsChildrenToShape | QGraphicsItem::ItemClipsToShape)))
            return false;
    }
    return true;
}

// Draws the page into bm, with d page pixels to one thumbnail pixel: 600 x 400 at d = 4 gives 150
// x 100, and a side is never below 1. A fitting picture that is not shared is reused.
void TDtpPage::getthumb(float d, QImage &bm)
{
    const bool hidden = !pleft2->isVisible();
    // Rendering a scene skips invisible items, so a hidden page is shown for the moment and hidden
    // again by the guard below.
    if (hidden) {
        pleft2->setVisible(true);
        refresh();
    }
    const QRectF r = pleft2->rect();
    const int w = std::max(1, static_cast<int>(std::nearbyint(r.width() / d)));
    const int h = std::max(1, static_cast<int>(std::nearbyint(r.height() / d)));
    // Drawing into a shared picture would copy it first: a new one is
    // cheaper then.
    if (bm.size() != QSize(w, h) || bm.format() != QImage::Format_ARGB32_Premultiplied || !bm.isDetached())
        bm = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    FOnGetThumbState = true;
    // Puts back opacities, state flag and visibility on leaving, also when drawing throws.
    struct Restore
    {
        TDtpPage *page;
        bool hidden;
        QList<std::pair<QGraphicsItem *, qreal>> leftOut;
        ~Restore()
        {
            for (const auto &[item, opacity] : leftOut)
                item->setOpacity(opacity);
            page->FOnGetThumbState = false;
            if (hidden)
                page->pleft2->setVisible(false);
        }
    } restore{this, hidden, {}};
    // The size limit leaves room for an inside between the two-pixel bands cleared below.
    const bool covers = w > 8 && h > 8 && fillCoversThumb();
    // What lies below the page among its siblings (the page on screen, when
    // this is another) is drawn over entirely by the page's fill, inside the
    // frame the drawing is held to: it is left out, made transparent rather
    // than hidden so that focus and grabs stay where they are.
    // Another page above it (the page on screen, made after this one) would
    // be drawn over the thumbnail: it is always left out the same way.
    if (pleft2->parentItem() && !(pleft2->flags() & QGraphicsItem::ItemStacksBehindParent)) {
        bool above = false;
        // childItems() is in stacking order, so siblings met before pleft2 lie below the page and
        // later ones above it.
        for (QGraphicsItem *i : pleft2->parentItem()->childItems()) {
            if (i == pleft2) {
                above = true;
                continue;
            }
            if ((above ? !isPageLayout(i) : !covers) || !i->isVisible() || i->opacity() <= 0)
                continue;
            // The opacity is noted before it is set to 0, so the guard can give back the exact
            // value.
            restore.leftOut.append({i, i->opacity()});
            i->setOpacity(0);
        }
    }
    // The picture starts transparent. Where the page's fill is opaque and
    // covers the inside of the frame, only a band two pixels wide along the
    // edges (the frame and the page's outer pixels, whose rounding is left
    // to the painter) is cleared: the fill overwrites the rest, whatever the
    // picture held, and clearing 1.6 MB per thumbnail was most of a
    // strip's redraw.
    if (covers) {
        const QRgb clear = 0;
        for (int y : {0, 1, h - 2, h - 1})
            std::fill_n(reinterpret_cast<QRgb *>(bm.scanLine(y)), w, clear);
        // For w = 150 these are columns 0, 1, 148 and 149; the rows at top and bottom are already
        // done.
        for (int y = 2; y < h - 2; ++y) {
            auto *row = reinterpret_cast<QRgb *>(bm.scanLine(y));
            row[0] = row[1] = row[w - 2] = row[w - 1] = clear;
        }
    } else {
        bm.fill(Qt::transparent);
    }
    QPainter painter(&bm);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One pixel is left free on each side for the frame: a 150 x 100 picture is drawn into 148 x
    // 98.
    const QRectF target(1, 1, w - 2, h - 2);
    if (QGraphicsScene *scene = pleft2->scene()) {
        scene->render(&painter, target, pleft2->mapRectToScene(r), Qt::IgnoreAspectRatio);
    } else {
        // A page outside any scene is rendered through a scene of its own.
        QGraphicsScene own;
        own.addItem(pleft2);
        own.render(&painter, target, pleft2->mapRectToScene(r), Qt::IgnoreAspectRatio);
        // A scene deletes the items it still holds when it is destroyed, so the page has to be
        // taken out before own goes.
        own.removeItem(pleft2);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0xFF), 1));
    painter.setBrush(Qt::NoBrush);
    // Half-pixel offsets put the one-pixel pen on pixel centres, so without antialiasing the frame
    // falls exactly on the outermost rows and columns. It is drawn last, over the page's edge.
    painter.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
}

// ------------------------------------------------------------------ wiring and selection

void TDtpPage::AttachShape(TDtpShape *s, bool add)
{
    s->OnPreChange = [this](TDtpShape *o) { return DoShapePreChange(o); };
    s->OnCancelPreChange = [this](const QString &undoid) { DoShapeCancelPreChange(undoid); };
    s->OnChange = [this](TDtpShape *o) { DoShapeChange(o); };
    s->OnSelected = [this](TDtpShape *o) { DoShapeSelected(o); };
    s->OnDlbClicked = [this](TObject *o) { DoShapeDblClick(o); };
    s->OnShapeMouseBoundsChange = [this](TDtpShape *o, bool lt, bool rt, bool lb, bool rb, bool m, bool shift) {
        DoShapeMouseBoundsChange(o, lt, rt, lb, rb, m, shift);
    };
    s->OnShapeMouseDown = [this](TObject *o) { DoShapeMouseDown(o); };
    s->OnShapeMouseup = [this](TObject *o, Qt::KeyboardModifiers shift, Qt::MouseButton button, float x, float y) {
        DoShapeMouseUp(o, shift, button, x, y);
    };
    s->OnShapekeyDown = [this](TObject *o, quint16 &key, QChar &keyChar, Qt::KeyboardModifiers shift) {
        DoShapeKeyDown(o, key, keyChar, shift);
    };
    s->OnShapeMouseMove = [this](TObject *o, Qt::KeyboardModifiers shift, float x, float y) {
        DoShapeMouseMove(o, shift, x, y);
    };
    if (add)
        fxmldata->LShapes.append(s->xmldata());
}

// Makes s the current shape; null clears the selection. Selecting the current shape again does
// nothing, so the callbacks run only on a real change.
void TDtpPage::SelectShape(TDtpShape *s, bool fromdrag)
{
    if (s == FCurrentShape)
        return;
    // Called while the old shape is still current, so a handler can finish work on it; the
    // argument is null when nothing was selected.
    if (Onprecurrentshapechange)
        Onprecurrentshapechange(FCurrentShape);
    if (FCurrentShape)
        FCurrentShape->Refresh();
    FCurrentShape = s;
    if (s)
        s->Refresh();
    repaintPaintLayer();
    if (OnShapeSelected)
        OnShapeSelected(s, fromdrag);
}
