// Building the page's live objects from its model and keeping the two in
// step while objects are added, removed and reordered.
#include "udtppage.h"

#include "pagefixedmodels.h"
#include "pagegeometry.h"
#include "pagesession.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "usession.h"

#include <QGraphicsRectItem>

namespace {

// Changes the model alone and dereferences it unchecked, so a caller that passes a slot of the
// page model must have filled that slot first.
void setModelBounds(TBaseshape *m, float x, float y, float w, float h)
{
    m->FDocLeft = x;
    m->FDocTop = y;
    m->FDocWidth = w;
    m->FDocHeight = h;
}

} // namespace

// The note is kept in fnotedFailures and logged with the page id in front. Initfromxmldata empties
// the list when it starts, so the notes describe the latest build.
void TDtpPage::noteFailure(const QString &className, const QString &objectId, const QString &message)
{
    const QString note = className + QLatin1Char(':') + objectId + QLatin1Char(':') + message;
    fnotedFailures.append(note);
    pageObjectsLog(QStringLiteral("page ") + fxmldata->id + QStringLiteral(": kept without showing it: ") + note,
                   true);
}

// Returns a live object for the model even when building fails, so the caller can attach the
// result without a null check. The raw pointer m passes into the ownership of that object: the
// built shape, or an UnbuiltShape that stands in for it.
TDtpShape *TDtpPage::buildListedShape(TBaseshape *m, bool lowres, bool loadresources, bool hittest,
                                      const QString &overridedir)
{
    std::unique_ptr<TDtpShape> s;
    try {
        s = TDtpShape::CreateFromString(m->ClassName(), pleft2, this);
    } catch (const std::exception &e) {
        noteFailure(m->ClassName(), m->id, exceptionMessage(e));
        return new UnbuiltShape(pleft2, this, std::unique_ptr<TBaseshape>(m));
    }
    s->setHittest(hittest);
    try {
        // From here the shape owns the model. The handlers still read m->id, which relies on the
        // model staying alive after a failed initialisation.
        s->Initfromxmldata(std::unique_ptr<TBaseshape>(m), lowres, loadresources, overridedir);
    } catch (const EInitEffect &e) {
        // The object is complete; only the listed effects show nothing.
        noteFailure(s->ClassName(), m->id, e.message() + QLatin1Char(':') + e.details().join(QLatin1Char(';')));
    } catch (const std::exception &e) {
        noteFailure(s->ClassName(), m->id, exceptionMessage(e));
        // The model is taken back before the half-built shape is destroyed, because deleting a
        // shape deletes the model it holds. The failure is noted before this, while the shape can
        // still give its class name.
        std::unique_ptr<TBaseshape> kept = s->releaseXmlData();
        s.reset();
        return new UnbuiltShape(pleft2, this, std::move(kept));
    }
    return s.release();
}

// Unlike a listed object, a fixed one is not replaced when it fails: it stays in place and the
// failure is noted. The model is also passed as a plain pointer because owned is moved away before
// the note and the back pointer need it.
void TDtpPage::initFixed(TDtpShape *s, TBaseshape *model, std::unique_ptr<TBaseshape> owned, bool lowres,
                         bool loadresources, const QString &overridedir)
{
    try {
        s->Initfromxmldata(std::move(owned), lowres, loadresources, overridedir);
    } catch (const EInitEffect &e) {
        noteFailure(s->ClassName(), model->id, e.message() + QLatin1Char(':') + e.details().join(QLatin1Char(';')));
    } catch (const std::exception &e) {
        noteFailure(s->ClassName(), model->id, exceptionMessage(e));
    }
    // Set on success and on failure alike, so the model leads back to its object in both cases.
    model->data = s;
}

// Works in two ways. With a model in x the page drops its objects and takes x over; with null it
// rebuilds from the model it already has, as readAndBuild does after reading. The order is fixed
// models out, page size, listed objects, fixed objects, then callbacks.
void TDtpPage::Initfromxmldata(std::unique_ptr<TBasePage> x, bool lowres, bool loadresources, bool hittest,
                               bool isfromtemplate, QList<TDtpImage *> *Lcaselles, QList<TDtpShape *> *Ltexts,
                               TPagePart pos, bool moveobjectsbydimdifs, QPointF forcesize,
                               const QString &overridedir)
{
    const bool reuse = !x;
    if (x) {
        // The objects go while fxmldata is still the old model, since freeing walks its lists. The
        // lenient form is used, so a listed model without a live object is deleted instead of
        // raising an exception.
        freeAllObjects(false);
        // The document lists its pages by their models.
        if (parent) {
            // The document's list holds plain pointers, so the slot is switched to the new model
            // before the assignment below destroys the old one.
            QList<TBasePage *> &pages = parent->xmldata()->LPagesInfo;
            if (const qsizetype i = pages.indexOf(fxmldata.get()); i >= 0)
                pages[i] = x.get();
        }
        fxmldata = std::move(x);
        fxmldata->data = this;
    }
    fnotedFailures.clear();

    // The fixed models the page binds below: those its fixed objects hold
    // already, the others taken out of the page model before the missing
    // objects are made with models of their own.
    auto held = [](const TDtpShape *s) { return s ? s->xmldata() : nullptr; };
    using pagefixed::takeFixedModel;
    auto modelL = takeFixedModel(fxmldata->FBackGroundXmlDataL, held(FBackGroundL), "left background");
    auto modelR = takeFixedModel(fxmldata->FBackGroundXmlDataR, held(FBackGroundR), "right background");
    auto modelVector = takeFixedModel(fxmldata->FBackGroundXmlDataVector, held(fvector), "vector layer");
    auto modelColorSep =
        takeFixedModel(fxmldata->FBackGroundXmlDataVectorColorSep, held(fvectorcolorsep), "colour-separation layer");
    auto modelLlom = takeFixedModel(fxmldata->FLlomXmlData, held(fllom), "spine text");

    CreateFixedShapes(hittest);

    // The size before SetSize is the base for scaling the objects further down, so it has to be
    // read here.
    const float oldW = DocWidth();
    const float oldH = DocHeight();
    // Both dimensions must be non-zero; a size with one zero counts as not forced.
    const bool forced = forcesize.x() != 0 && forcesize.y() != 0;
    const float tw = forced ? static_cast<float>(forcesize.x()) : oldW;
    const float th = forced ? static_cast<float>(forcesize.y()) : oldH;
    // When pos names one half, the width stands for that half and is doubled. A forced 200 x 150
    // gives a page 200 wide for pp_both and 400 wide for pp_left.
    SetSize(pos == pp_both ? tw : 2 * tw, th, false);
    const float W = DocWidth();
    const float H = DocHeight();
    const auto [S, ea, ha, F, Hf] = extents();

    // The loop runs over a copy, so a change to LShapes while objects are built or attached cannot
    // disturb it.
    const QList<TBaseshape *> models = fxmldata->LShapes;
    for (TBaseshape *m : models) {
        TDtpShape *s = buildListedShape(m, lowres, loadresources, hittest, overridedir);
        const bool built = !dynamic_cast<UnbuiltShape *>(s);
        if (built && isfromtemplate)
            s->setIsfromtemplate(true);
        if (built && m->editable) {
            // The lists receive plain pointers to objects the page keeps, so they must not outlive
            // those objects.
            if (Lcaselles && isExactly<TDtpImage>(s))
                Lcaselles->append(static_cast<TDtpImage *>(s));
            if (Ltexts && s->ClassName() == QLatin1String("TDtpMemo"))
                Ltexts->append(s);
        }
        if (moveobjectsbydimdifs) {
            // Works from the bounds as read. With a forced size as well, the scaling below is
            // applied to the result of this step.
            const ShapeBounds b = stretchForSpine({m->FDocLeft, m->FDocTop, m->FDocWidth, m->FDocHeight}, istapa(),
                                                  pos, W, H, S, static_cast<float>(ea), static_cast<float>(ha));
            setModelBounds(m, b.x, b.y, b.w, b.h);
        }
        // Scales by the ratio of new to old size. With oldW 200 and tw 400, an object at left 50
        // with width 30 moves to left 100 with width 60.
        if (forced)
            setModelBounds(m, tw * m->FDocLeft / oldW, th * m->FDocTop / oldH, tw * m->FDocWidth / oldW,
                           th * m->FDocHeight / oldH);
        // freeListed finds the object through this pointer, and its strict form raises an
        // exception when it is missing.
        m->data = s;
        AttachShape(s, false);
    }

    if (fllom) {
        pagefixed::bindSlot(fxmldata->FLlomXmlData, modelLlom.model);
        // This is the first of two conditions on the spine's mouse input; once the page is bound,
        // the end of the build narrows it again with Modificable().
        fllom->setHittest(hittest && !spineRemovedByFinish());
        initFixed(fllom, modelLlom.model, std::move(modelLlom.owned), lowres, loadresources, overridedir);
        CalcLlom();
    } else if (modelLlom.owned) {
        // A page without a spine keeps the model as it was read.
        fxmldata->FLlomXmlData = std::move(modelLlom.owned);
    }
    if (fvector) {
        pagefixed::bindSlot(fxmldata->FBackGroundXmlDataVector, modelVector.model);
        initFixed(fvector, modelVector.model, std::move(modelVector.owned), lowres, loadresources, overridedir);
    }
    if (fvectorcolorsep) {
        pagefixed::bindSlot(fxmldata->FBackGroundXmlDataVectorColorSep, modelColorSep.model);
        initFixed(fvectorcolorsep, modelColorSep.model, std::move(modelColorSep.owned), lowres, loadresources,
                  overridedir);
    }

    // The fixed models' geometry follows the editable part.
    switch (editable()) {
    case pe_right:
        // Each background model takes one half of F. With F 600 and Hf 200 the left one gets 0, 0,
        // 300, 200 and the right one 300, 0, 300, 200.
        setModelBounds(modelL.model, 0, 0, F / 2, Hf);
        setModelBounds(modelR.model, F / 2, 0, F / 2, Hf);
        // The vector layers cover just the editable half. Their slots are dereferenced here, so
        // this must stay after the binding above.
        setModelBounds(fxmldata->FBackGroundXmlDataVector.get(), F / 2, 0, F / 2, Hf);
        setModelBounds(fxmldata->FBackGroundXmlDataVectorColorSep.get(), F / 2, 0, F / 2, Hf);
        break;
    case pe_left:
        setModelBounds(modelL.model, 0, 0, F / 2, Hf);
        setModelBounds(modelR.model, F / 2, 0, F / 2, Hf);
        setModelBounds(fxmldata->FBackGroundXmlDataVector.get(), 0, 0, F / 2, Hf);
        setModelBounds(fxmldata->FBackGroundXmlDataVectorColorSep.get(), 0, 0, F / 2, Hf);
        break;
    case pe_all:
        setModelBounds(fxmldata->FBackGroundXmlDataVector.get(), 0, 0, F, Hf);
        setModelBounds(fxmldata->FBackGroundXmlDataVectorColorSep.get(), 0, 0, F, Hf);
        // A picture on the right keeps the two halves apart. Without one the left model spans the
        // whole width and the right model's bounds stay as they were.
        if (!modelR.model->ffilename.isEmpty()) {
            setModelBounds(modelL.model, 0, 0, F / 2, Hf);
            setModelBounds(modelR.model, F / 2, 0, F / 2, Hf);
        } else {
            setModelBounds(modelL.model, 0, 0, F, Hf);
        }
        break;
    }

    // Puts the model back in its slot, then initialises the object with it. This runs after the
    // switch above, so the background starts with its final bounds.
    auto bindBackground = [&](TDtpBackGround *bg, std::unique_ptr<TBaseBackground> &slot,
                              pagefixed::FixedModel<TBaseBackground> &m) {
        TBaseBackground *c = m.model;
        pagefixed::bindSlot(slot, c);
        initFixed(bg, c, std::move(m.owned), lowres, loadresources, overridedir);
        // Applies to a rebuild from the page's own model; a model passed in x skips it. A resource
        // job registered under this background's id is detached first, so it can no longer be
        // found by that id.
        if (reuse && c->ffilename.isEmpty()) {
            // Without a picture the background is a colour fill.
            if (TSession *session = sessionIfAny())
                if (LocalResourcePtr job = session->FindResourceBySenderId(bg->id()))
                    job->setSenderid(QString());
            c->FImaInfo->origin = ro_color;
            bg->GenColor();
            bg->setOrigin(fo_none);
        }
    };
    if (pos != pp_right && FBackGroundL)
        bindBackground(FBackGroundL, fxmldata->FBackGroundXmlDataL, modelL);
    if (pos != pp_left && FBackGroundR)
        bindBackground(FBackGroundR, fxmldata->FBackGroundXmlDataR, modelR);
    // A background model the page did not take (the other half's) goes here.
    // The size was set before the halves were bound: whether the right one
    // shows is known only now.
    updateRightHalfVisibility();

    if (fllom && fllom->Hittest())
        fllom->setHittest(Modificable());
    // The argument is false while the document is still opening, and true otherwise, including for
    // a page without a parent.
    if (loadresources)
        activate(!(parent && parent->opening()));
    if (onPageChanged)
        onPageChanged(this);
}

// OnTemplateLoaded runs even when the build failed, before the exception is raised. When the
// reading itself fails, readAndBuild throws first and the callback is not reached. The unnamed
// bool is ignored.
void TDtpPage::loadfromnode(const XmlNode &n, bool lowres, bool loadresources, bool hittest, bool isfromtemplate,
                            QList<TDtpImage *> *Lcaselles, QList<TDtpShape *> *Ltexts, TPagePart pos, bool,
                            bool assignllomdata, bool moveobjectsbyllom, QPointF forcesize, bool assignids,
                            const WebConstantList *LConstants, bool modifnonewobjects, const QString &overridedir)
{
    const bool failed = readAndBuild(n, lowres, loadresources, hittest, isfromtemplate, Lcaselles, Ltexts, pos,
                                     assignllomdata, moveobjectsbyllom, forcesize, assignids, LConstants,
                                     modifnonewobjects, overridedir);
    if (OnTemplateLoaded)
        OnTemplateLoaded(this);
    if (failed)
        throw Exception(QStringLiteral("page:errorinitxml"));
}

// Reads both halves with the spine data and the ids, without scaling or moving objects, and does
// not call OnTemplateLoaded.
void TDtpPage::loadsnapshot(const XmlNode &n)
{
    if (readAndBuild(n, true, true, true, false, nullptr, nullptr, pp_both, true, false, QPointF(0, 0), true, nullptr,
                     true, QString()))
        throw Exception(QStringLiteral("page:errorinitxml"));
}

// The two kinds of failure end differently. A failed read restores the old page and rethrows; a
// failed build is noted and returned as true, leaving the page with what was built.
bool TDtpPage::readAndBuild(const XmlNode &n, bool lowres, bool loadresources, bool hittest, bool isfromtemplate,
                            QList<TDtpImage *> *Lcaselles, QList<TDtpShape *> *Ltexts, TPagePart pos,
                            bool assignllomdata, bool moveobjectsbyllom, QPointF forcesize, bool assignids,
                            const WebConstantList *LConstants, bool modifnonewobjects, const QString &overridedir)
{
    // A template that cannot be read leaves the page as it was: the page is
    // built again from this copy of its model.
    XmlDocument before;
    // The copy must be taken before clearForReading, which deletes the listed models. The node
    // belongs to the document in before, so both have to last until the restore.
    const XmlNode saved = fxmldata->savetonode(before.createDocumentElement("xml"), false, nullptr, QString());
    clearForReading(assignllomdata);

    try {
        fxmldata->loadfromnode(n, assignllomdata, false, pos, assignids, TOnExternalLoad(), LConstants, QString(),
                               modifnonewobjects);
    } catch (const std::exception &) {
        // Restores both halves and the spine whatever pos and assignllomdata asked for, because
        // the copy holds the whole page.
        fxmldata->loadfromnode(saved, true, false, pp_both, true, TOnExternalLoad(), nullptr, QString(), true);
        Initfromxmldata(nullptr, lowres, loadresources, hittest, false, nullptr, nullptr, pp_both, false, QPointF(),
                        QString());
        throw;
    }
    bool failed = false;
    try {
        Initfromxmldata(nullptr, lowres, loadresources, hittest, isfromtemplate, Lcaselles, Ltexts, pos,
                        moveobjectsbyllom, forcesize, overridedir);
    } catch (const std::exception &e) {
        // Added after Initfromxmldata has emptied the notes, so this one survives.
        noteFailure(QStringLiteral("TDtpPage"), fxmldata->id, exceptionMessage(e));
        failed = true;
    }

    for (TDtpImage *image : {static_cast<TDtpImage *>(FBackGroundL), static_cast<TDtpImage *>(FBackGroundR),
                             static_cast<TDtpImage *>(fvector)}) {
        if (!image)
            continue;
        // Done again here because a failed build may have stopped before initFixed set these
        // pointers.
        image->xmldata()->data = image;
        if (image->filename().isEmpty() && image->origin() != fo_none)
            image->setOrigin(fo_none);
    }
    if (fvectorcolorsep)
        fvectorcolorsep->xmldata()->data = fvectorcolorsep;
    if (fllom)
        fllom->xmldata()->data = fllom;
    return failed;
}

// The spine's effects go only when its data will be read too; otherwise they remain in use.
void TDtpPage::clearForReading(bool spine)
{
    ClearLShapes(pp_both);
    // Reading empties the fixed models' effect lists; the live effects own
    // those models and go first.
    for (TDtpShape *s : {static_cast<TDtpShape *>(FBackGroundL), static_cast<TDtpShape *>(FBackGroundR),
                         static_cast<TDtpShape *>(fvector), static_cast<TDtpShape *>(fvectorcolorsep)})
        if (s)
            s->clearEffects();
    if (spine && fllom)
        fllom->clearEffects();
}

TDtpShape *TDtpPage::NewShape(const QString &classe)
{
    TPageChangeScope change(this);
    const auto [S, ea, ha, F, Hf] = extents();

    std::unique_ptr<TDtpShape> s = TDtpShape::CreateFromString(classe, pleft2, this);
    // New objects are sized against the part that can be edited, the whole width or one half of
    // it.
    const float B = editable() == pe_all ? F : F / 2;
    float w = s->DocWidth();
    float h = s->DocHeight();
    switch (s->family()) {
    case ShapeFamily::image:
        // With the whole page editable and F 600, the image becomes 240 wide and about 180.5 high.
        w = 0.4f * B;
        h = static_cast<float>(w * 0.7518796992481203);
        break;
    case ShapeFamily::memo:
        w = 0.4f * B;
        h = 0.2f * Hf;
        break;
    case ShapeFamily::barcode:
    case ShapeFamily::rectangle:
        w = 0.2f * B;
        h = 0.2f * Hf;
        break;
    case ShapeFamily::calendar:
        w = 0.5f * B;
        h = 0.5f * Hf;
        break;
    case ShapeFamily::other:
        break;
    }
    // Centres the object in the editable part. With F 600, the right half editable and w 120, left
    // is (300 - 120) / 2 + 300 = 390.
    float left = (F - w) / 2;
    if (editable() == pe_right)
        left = (F / 2 - w) / 2 + F / 2;
    else if (editable() == pe_left)
        left = (F / 2 - w) / 2;
    s->setdocbounds(left, (Hf - h) / 2, w, h, 0, false);
    TDtpShape *shape = s.release();
    AttachShape(shape, true);
    if (auto *image = dynamic_cast<TDtpImage *>(shape); image && isExactly<TDtpImage>(image)) {
        const TSession *session = sessionIfAny();
        if (session && session->genconfig)
            image->setAutocrop(session->genconfig->autocrop);
    }
    change.confirm();
    return shape;
}

// The null check comes before the change scope opens, so a bad call starts no change.
void TDtpPage::RemoveShape(TDtpShape *s)
{
    if (!s)
        throw Exception(QStringLiteral("removeshape nil"));
    TPageChangeScope change(this);
    // The model leaves the list before the shape is deleted, since the model dies with it and the
    // list would keep a dangling pointer.
    fxmldata->LShapes.removeOne(s->xmldata());
    if (s == FCurrentShape) {
        // This handler still receives a living object. FCurrentShape is cleared before
        // OnShapeSelected, so that handler already sees no selection.
        if (Onprecurrentshapechange)
            Onprecurrentshapechange(s);
        FCurrentShape = nullptr;
        if (OnShapeSelected)
            OnShapeSelected(nullptr, false);
    }
    delete s;
    change.confirm();
}

void TDtpPage::MoveShapeToFront(TDtpShape *s)
{
    if (dynamic_cast<TDtpBackGround *>(s))
        return;
    TPageChangeScope change(this);
    s->Movetofront();
    QList<TBaseshape *> &L = fxmldata->LShapes;
    // The list follows the stacking, with the front at its end: moving A to the front turns A, B,
    // C into B, C, A.
    L.move(L.indexOf(s->xmldata()), L.size() - 1);
    // The colour-separation layer is raised afterwards so that it stays above the object just
    // moved.
    if (fvectorcolorsep)
        fvectorcolorsep->Movetofront();
    change.confirm();
}

void TDtpPage::MoveShapeToBack(TDtpShape *s)
{
    if (dynamic_cast<TDtpBackGround *>(s))
        return;
    TPageChangeScope change(this);
    s->Movetoback();
    QList<TBaseshape *> &L = fxmldata->LShapes;
    L.move(L.indexOf(s->xmldata()), 0);
    // Each of these goes below the one before it, so from the bottom the order ends as right
    // background, left background, vector layer, then the moved object.
    for (TDtpShape *f : {static_cast<TDtpShape *>(fvector), static_cast<TDtpShape *>(FBackGroundL),
                         static_cast<TDtpShape *>(FBackGroundR)})
        if (f)
            f->Movetoback();
    change.confirm();
}

void TDtpPage::ClearLShapes(TPagePart pos)
{
    freeListed(pos, true);
}

// With strict set, a model without a live object raises an exception; otherwise the model is
// deleted directly. The current object is dropped without the selection events that RemoveShape
// sends.
void TDtpPage::freeListed(TPagePart pos, bool strict)
{
    QList<TBaseshape *> &L = fxmldata->LShapes;
    const float middle = pos == pp_both ? 0 : extents().F / 2;
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (int i = static_cast<int>(L.size()) - 1; i >= 0; --i) {
        TBaseshape *m = L[i];
        auto *s = dynamic_cast<TDtpShape *>(m->data);
        if (!s && strict)
            throw Exception(QStringLiteral("clearlshapes:s=nil"));
        if (pos != pp_both) {
            // The right edge decides the half. With F 600 the middle is 300, so an object from 250
            // to 350 belongs to the right half and survives clearing the left one.
            const float right = m->FDocLeft + m->FDocWidth;
            if (pos == pp_right && !(right > middle))
                continue;
            if (pos == pp_left && !(right < middle))
                continue;
        }
        if (s && s == FCurrentShape)
            FCurrentShape = nullptr;
        L.removeAt(i);
        if (s)
            delete s; // and its model
        else
            delete m;
    }
}

void TDtpPage::ClearAllShapes()
{
    freeAllObjects(true);
}

// The page model itself stays, with its list emptied; Initfromxmldata relies on this before it
// puts another model in its place.
void TDtpPage::freeAllObjects(bool strict)
{
    freeListed(pp_both, strict);
    pagefixed::freeFixedObject(fllom, fxmldata->FLlomXmlData, FCurrentShape);
    pagefixed::freeFixedObject(FBackGroundL, fxmldata->FBackGroundXmlDataL, FCurrentShape);
    pagefixed::freeFixedObject(FBackGroundR, fxmldata->FBackGroundXmlDataR, FCurrentShape);
    pagefixed::freeFixedObject(fvector, fxmldata->FBackGroundXmlDataVector, FCurrentShape);
    pagefixed::freeFixedObject(fvectorcolorsep, fxmldata->FBackGroundXmlDataVectorColorSep, FCurrentShape);
}
