/*
 * Builds page objects by class name, keeps their bounds and effects in a model, and lays them out
 * on a control made on demand. Effects live in two halves: the model's list holds their data, and
 * each entry's data pointer leads to the live effect, or is null when none could be built. An edit
 * asks for an undo step through firePreChange, changes the model, then confirms with fireChange;
 * while a document loads, bounds are only stored. All objects share one mouse record, which
 * setdocbounds consults so that a drag does not open a step for every move. After releaseXmlData
 * an object has no model and may only be freed.
 */
#include "udtpshape.h"

#include "clock.h"
#include "rounding.h"
#include "ubasefmxdtp.h"
#include "udtpbarcode.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "udtprectangle.h"
#include "usession.h"
#include "ustrutils.h"
#include "xmldom.h"

#include <QGraphicsItem>

#include <mutex>
#include <utility>

namespace {

// Holds bare pointers to a control and an object. freeControl and the destructor clear them when
// they point at what is being freed.
TDownInfo g_downInfo;

struct ShapeKindEntry
{
    QString liveName;
    QString modelName;
    ShapeMaker maker;
};

// The maker returns a bare pointer that the caller must own; CreateFromString wraps it at once.
template<class T>
ShapeKindEntry ownKind(const QString &modelName)
{
    return {T::StaticClassName(), modelName,
            [](QGraphicsItem *canvasl, TDtpPage *pare) -> TDtpShape * { return new T(canvasl, pare); }};
}

// The kinds of this library; the text and calendar kinds are added by
// their own library (registerTextCalendarKinds).
QList<ShapeKindEntry> &shapeKinds()
{
    // Built on the first call, so a library that registers its kinds during static initialisation
    // finds the list ready. Callers get the list itself and may change it.
    static QList<ShapeKindEntry> kinds{
        ownKind<TDtpImage>(TbaseImage::StaticClassName()),
        ownKind<TDtpClipArt>(Tbaseclipart::StaticClassName()),
        ownKind<TDtpBackGround>(TBaseBackground::StaticClassName()),
        ownKind<TDtpRectangle>(TbaseRectangle::StaticClassName()),
        ownKind<TDtpBarcode>(Tbasebarcode::StaticClassName()),
        ownKind<TDtpVector>(TBaseVector::StaticClassName()),
        ownKind<TDtpVectorColorSep>(TBaseVectorColorSep::StaticClassName()),
    };
    return kinds;
}

// The order in which AddDtpEffect moves the kinds it knows to the end.
const QList<Teffectclass> &effectOrder()
{
    static const QList<Teffectclass> order{
        effectClass<TRedEyeEffect>(),         effectClass<TStretchHistogramEffect>(), effectClass<TBAWEffect>(),
        effectClass<TToSepiaEffect>(),        effectClass<TBrilloContrastEffect>(),   effectClass<TDifEffect>(),
        effectClass<TTranspEffect>(),         effectClass<TMaskEffect>(),             effectClass<TFrameEffect>(),
        effectClass<TFiletEffect>(),          effectClass<TOmbraEffect>(),
    };
    return order;
}

TDtpEffect *liveEffect(const Tbaseffect *b)
{
    // Gives null both for an unbound model and for data of another type, so callers need only one
    // test.
    return dynamic_cast<TDtpEffect *>(b->data);
}

} // namespace

TDownInfo &DownInfo()
{
    return g_downInfo;
}

void SetShapeMouseDown(TDownInfo &d, bool down)
{
    d.FMousedownn = down;
    // Release leaves the old time in place, which does no harm because IsShapeMouseDown tests the
    // flag first.
    if (down)
        d.FMousedownntime = Clock::monotonicMs();
}

bool IsShapeMouseDown(int ms)
{
    // The comparison is strict. With a press at 1000 and ms 200, the answer is still false at 1200
    // and true from 1201; with ms 0 it is false within the millisecond of the press.
    return g_downInfo.FMousedownn && Clock::monotonicMs() - g_downInfo.FMousedownntime > ms;
}

// ------------------------------------------------------------------ factory

std::unique_ptr<TDtpShape> TDtpShape::CreateFromString(const QString &s, QGraphicsItem *canvasl, TDtpPage *pare)
{
    for (const ShapeKindEntry &k : shapeKinds()) {
        if (k.liveName == s || k.modelName == s) {
            std::unique_ptr<TDtpShape> shape(k.maker(canvasl, pare));
            // The base constructor does not set the model's link back to its object, so it is made
            // here before anyone can see the object.
            shape->fxmldata->data = shape.get();
            return shape;
        }
    }
    throw Exception(QStringLiteral("class not known:") + s);
}

void TDtpShape::RegisterClass(const QString &liveName, const QString &modelName, ShapeMaker maker)
{
    QList<ShapeKindEntry> &kinds = shapeKinds();
    // Only live names are compared. Registering one again replaces its entry in place, so there is
    // never a second entry for the same live name.
    for (ShapeKindEntry &k : kinds) {
        if (k.liveName == liveName) {
            k = {liveName, modelName, std::move(maker)};
            return;
        }
    }
    kinds.append({liveName, modelName, std::move(maker)});
}

// ------------------------------------------------------------------ lifetime

TDtpShape::TDtpShape(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model)
    : fid(NewGuidString()), canvasl(canvasl), fxmldata(std::move(model)), pare(pare)
{
    // A kind's new model is not from a template; a kept model stays as read.
    SetShapeMouseDown(g_downInfo, false);
}

TDtpShape::~TDtpShape()
{
    *m_lifeCell = nullptr;
    // Runs while the model still exists, as the effects are found through it. If releaseXmlData
    // has given the model away, clearEffects returns at once.
    clearEffects();
    freeControl();
    if (g_downInfo.s == this)
        g_downInfo.s = nullptr;
}

TdtpDocument *TDtpShape::document() const
{
    return pare ? pare->parent : nullptr;
}

float TDtpShape::docDpi() const
{
    const TdtpDocument *doc = document();
    // Without a document 60 dots per inch are assumed, so 25.4 mm come out as 60 pixels.
    return doc ? doc->DocDpi() : 60.0f;
}

bool TDtpShape::docLoading() const
{
    const TdtpDocument *doc = document();
    return doc && doc->loading();
}

bool TDtpShape::docOpening() const
{
    const TdtpDocument *doc = document();
    return doc && doc->opening();
}

// ------------------------------------------------------------------ control

TBaseFMXDtp *TDtpShape::newControl()
{
    return new TBaseFMXDtp;
}

TBaseFMXDtp *TDtpShape::Getcontrol()
{
    if (!fcontrol) {
        // Stored before the hook runs, so a controlCreated that calls control() gets this one and
        // does not start a second.
        fcontrol = newControl();
        fcontrol->pare = this;
        controlCreated();
        if (canvasl)
            fcontrol->setParentItem(canvasl);
        fcontrol->SetHitTest(FHitTest);
        fcontrol->setVisible(fvisible);
        // Wired last, so that placing the control and setting its hit test and visibility cannot
        // reach the object's handlers.
        AttachControlEvents(fcontrol);
    }
    return fcontrol;
}

void TDtpShape::freeControl()
{
    if (!fcontrol)
        return;
    // The record is cleared before the delete, so it never points at a freed control. A later
    // Getcontrol builds a new one from the fields kept here.
    if (g_downInfo.c == fcontrol)
        g_downInfo.c = nullptr;
    delete fcontrol; // leaves its parent and scene
    fcontrol = nullptr;
}

QImage TDtpShape::onePixel()
{
    // Every object starts with one and goes back to one in low resolution:
    // they share its bits until one draws into its own.
    static const QImage shared = [] {
        QImage bm(1, 1, QImage::Format_ARGB32_Premultiplied);
        bm.fill(Qt::transparent);
        return bm;
    }();
    return shared;
}

void TDtpShape::releaseScreenResources()
{
    freeControl();
    FPaintBoxBm = onePixel();
}

void TDtpShape::repaintUnlessLoading()
{
    // Tests fcontrol and not control(), which would create a control merely to repaint it.
    if (!docLoading() && fcontrol && fvisible)
        fcontrol->Repaint();
}

void TDtpShape::Movetofront()
{
    if (fcontrol)
        fcontrol->BringToFront();
}

void TDtpShape::Movetoback()
{
    if (fcontrol)
        fcontrol->SendToBack();
}

void TDtpShape::Refresh()
{
    if (HasControl())
        fcontrol->Repaint();
}

void TDtpShape::resetcurrentdown()
{
    g_downInfo.c = nullptr;
}

// ------------------------------------------------------------------ events

QString TDtpShape::firePreChange()
{
    return OnPreChange ? OnPreChange(this) : QString();
}

void TDtpShape::fireChange()
{
    if (OnChange)
        OnChange(this);
}

void TDtpShape::EffectPreChange(TDtpEffect *)
{
    // The id of the step is not kept here; only setdocbounds stores one in the mouse record.
    firePreChange();
}

void TDtpShape::EffectChange(TDtpEffect *)
{
    fireChange();
}

void TDtpShape::BeginTransfer()
{
    // Drops the undo step last noted in the mouse record. The id is cleared afterwards so that the
    // same step is not cancelled twice.
    if (OnCancelPreChange)
        OnCancelPreChange(g_downInfo.undoid);
    g_downInfo.undoid.clear();
}

// ------------------------------------------------------------------ geometry

float TDtpShape::minwidth() const
{
    // The minimum grows with the page: Fminwidth holds for a page 426 wide, so a value of 1
    // becomes 2 on a page 852 wide. Without a page it is used unscaled. The height works alike
    // with 296.
    return pare ? pare->DocWidth() / 426.0f * Fminwidth : Fminwidth;
}

float TDtpShape::minheight() const
{
    return pare ? pare->DocHeight() / 296.0f * FMinHeight : FMinHeight;
}

void TDtpShape::activate()
{
    if (!fvisible)
        return;
    // Creates the control if there is none, which is why hidden objects leave above.
    TBaseFMXDtp *c = control();
    const double d = docDpi();
    // Millimetres become pixels by way of 25.4 mm to the inch: at 60 dpi, 254 mm are 600 pixels.
    // Width and height never go below one pixel, so a tiny object keeps an area.
    c->SetBounds(DocLeft() / 25.4 * d, DocTop() / 25.4 * d, std::max(1.0, DocWidth() / 25.4 * d),
                 std::max(1.0, DocHeight() / 25.4 * d));
    if (c->RotationAngle() != DocAngle())
        c->SetRotationAngle(DocAngle());
}

void TDtpShape::setdocbounds(float X, float Y, float w, float h, float a, bool generateChangeEvent)
{
    // The comparison is exact and uses the values asked for, before the minimum is applied. Equal
    // bounds cause neither an undo step nor an event.
    const bool poschanged = X != DocLeft() || Y != DocTop() || a != DocAngle();
    const bool sizechanged = w != DocWidth() || h != DocHeight();
    if (!poschanged && !sizechanged)
        return;
    const bool loading = docLoading();
    // During a held press no step is opened, or each mouse move of a drag would add one. The id is
    // kept in the mouse record for BeginTransfer.
    if (!IsShapeMouseDown(0) && !loading)
        g_downInfo.undoid = firePreChange();

    fxmldata->FDocLeft = X;
    fxmldata->FDocTop = Y;
    // Sizes below the minimum are raised: with a minimum of 2, a width of 1.5 is stored as 2.
    fxmldata->FDocWidth = std::max(minwidth(), w);
    fxmldata->FDocHeight = std::max(minheight(), h);
    fxmldata->FDocAngle = a;
    // While the document loads, the values are only stored: no control is created and no event
    // fired.
    if (loading)
        return;

    activate();
    // A hidden object is not laid out, so its control has nothing to give back.
    if (fvisible) {
        // The bounds are read back so that the model agrees with what is shown. At 60 dpi a width
        // of 0.2 mm would be 0.47 pixel, is laid out as 1 and returns as about 0.42 mm. The angle
        // is not read back.
        const TBaseFMXDtp *c = control();
        const double d = docDpi();
        fxmldata->FDocLeft = static_cast<float>(c->Position().x() * 25.4 / d);
        fxmldata->FDocTop = static_cast<float>(c->Position().y() * 25.4 / d);
        fxmldata->FDocWidth = static_cast<float>(c->Width() * 25.4 / d);
        fxmldata->FDocHeight = static_cast<float>(c->Height() * 25.4 / d);
    }
    if (poschanged && OnPosChange)
        OnPosChange(this);
    if (sizechanged && OnSizeChange)
        OnSizeChange(this);
    // With generateChangeEvent false the caller has to confirm the step itself; the position and
    // size events are fired either way.
    if (generateChangeEvent)
        fireChange();
}

void TDtpShape::setDocLeft(float v)
{
    // This setter and the three below pass the other bounds unchanged, so a single value goes
    // through the same minimum, undo step and events as a full move.
    setdocbounds(v, DocTop(), DocWidth(), DocHeight(), DocAngle(), true);
}

void TDtpShape::setDocTop(float v)
{
    setdocbounds(DocLeft(), v, DocWidth(), DocHeight(), DocAngle(), true);
}

void TDtpShape::setDocWidth(float v)
{
    setdocbounds(DocLeft(), DocTop(), v, DocHeight(), DocAngle(), true);
}

void TDtpShape::setDocHeight(float v)
{
    setdocbounds(DocLeft(), DocTop(), DocWidth(), v, DocAngle(), true);
}

QPoint TDtpShape::getScreenPix() const
{
    const double d = docDpi();
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Unlike activate there is
    // no lower limit, so a very small object can give 0.
    return QPoint(roundHalfEvenInt(DocWidth() / 25.4 * d), roundHalfEvenInt(DocHeight() / 25.4 * d));
}

void TDtpShape::setVisible(bool v)
{
    // Kept in the field as well, so a control made later starts with it.
    fvisible = v;
    if (fcontrol)
        fcontrol->setVisible(v);
}

void TDtpShape::setHittest(bool v)
{
    FHitTest = v;
    if (fcontrol)
        fcontrol->SetHitTest(v);
}

double TDtpShape::opacity() const
{
    return fcontrol ? fcontrol->opacity() : 1.0;
}

void TDtpShape::setOpacity(double v)
{
    // Without a control the value is dropped, and freeing the control loses it too.
    if (fcontrol)
        fcontrol->setOpacity(v);
}

void TDtpShape::savepng() const
{
    FPaintBoxBm.save(TSession::GetAppDir() + QStringLiteral("test.png"), "PNG");
}

// ------------------------------------------------------------------ model and effects

void TDtpShape::Initfromxmldata(std::unique_ptr<TBaseshape> x, bool lowres, bool loadresources,
                                const QString &overridedir)
{
    if (x) {
        // Must precede the exchange, because clearEffects works on the model the object holds at
        // that moment.
        clearEffects();
        const std::unique_ptr<TBaseshape> previous = std::exchange(fxmldata, std::move(x));
        fxmldata->data = this;
        // The page model named the model this object held: it names the new
        // one before the old goes.
        if (pare && previous)
            pare->modelReplaced(previous.get(), fxmldata.get());
    }
    QStringList failures;
    const QList<Tbaseffect *> models = fxmldata->LEffects;
    for (Tbaseffect *b : models) {
        // With a null x this skips the effects already built, so only those without a live object
        // are tried again.
        if (b->data)
            continue; // already bound
        std::unique_ptr<TDtpEffect> e;
        try {
            e = TDtpEffect::CreateFromString(b->ClassName(), this);
            // The effect takes ownership of b while the list goes on naming it. From here on b is
            // freed through its effect, not through the list.
            e->Initfromxmldata(std::unique_ptr<Tbaseffect>(b), lowres, loadresources, overridedir);
            // Wired only after the effect is bound, so the change events that a picture load fires
            // while binding find no listener and do not count as edits.
            wireEffect(e.get());
            b->data = e.release();
        } catch (const std::exception &ex) {
            // The model stays in the list, unbound, so it is saved as read.
            if (e && e->xmldata() == b)
                e->releaseXmlData().release();
            b->data = nullptr;
            failures << b->ClassName() + QLatin1Char(':') + exceptionMessage(ex);
        }
    }
    // Runs even when effects have failed, so the object is complete before the exception below
    // reports them.
    initOwnValues(lowres, loadresources, overridedir);
    if (!failures.isEmpty())
        throw EInitEffect(failures);
}

std::unique_ptr<TBaseshape> TDtpShape::releaseXmlData()
{
    if (!fxmldata)
        return nullptr;
    for (Tbaseffect *b : fxmldata->LEffects) {
        if (TDtpEffect *e = liveEffect(b)) {
            // The effect has to let go of b before it is deleted, since deleting it would
            // otherwise free a model that the list still names.
            e->releaseXmlData().release(); // b stays in the list
            delete e;
        }
        b->data = nullptr;
    }
    fxmldata->data = nullptr;
    // From here fxmldata is null, and accessors such as DocLeft, which read through it, may no
    // longer be called.
    return std::move(fxmldata);
}

QList<TDtpEffect *> TDtpShape::effects() const
{
    QList<TDtpEffect *> L;
    // The result is a separate list, so highres and lowres can walk it whatever happens to the
    // model's own list meanwhile.
    for (const Tbaseffect *b : fxmldata->LEffects)
        if (TDtpEffect *e = liveEffect(b))
            L.append(e);
    return L;
}

TDtpEffect *TDtpShape::FindDtpEffect(const Teffectclass &ef) const
{
    for (const Tbaseffect *b : fxmldata->LEffects)
        if (TDtpEffect *e = liveEffect(b); e && ef.matches(e))
            return e;
    return nullptr;
}

int TDtpShape::geteffectindex(const TDtpEffect *effect) const
{
    const QList<Tbaseffect *> &L = fxmldata->LEffects;
    // The effect must not be null: unbound models have null data, and the first of them would
    // match.
    for (int i = 0; i < L.size(); ++i)
        if (L[i]->data == effect)
            return i;
    return -1;
}

void TDtpShape::MoveDtpEffectToFirst(const Teffectclass &ef)
{
    // Only the order changes: no event is fired, and an absent effect is ignored.
    if (const TDtpEffect *e = FindDtpEffect(ef))
        fxmldata->LEffects.move(geteffectindex(e), 0);
}

TDtpEffect *TDtpShape::AddDtpEffect(const Teffectclass &ef)
{
    TDtpEffect *e = FindDtpEffect(ef);
    // An effect already present is returned without events or a second copy.
    if (!e) {
        firePreChange();
        e = ef.create(this);
        // The link must be set before the sorting below, which finds effects through it.
        e->xmldata()->data = e;
        QList<Tbaseffect *> &L = fxmldata->LEffects;
        L.append(e->xmldata());
        // Each known kind found is moved to the end in turn, so the list ends in this order.
        // Adding a mask to filet, ombra gives filet, ombra, mask; moving the filet and then the
        // ombra leaves mask, filet, ombra. Kinds not in the order stay in front.
        for (const Teffectclass &c : effectOrder()) {
            if (const TDtpEffect *first = FindDtpEffect(c)) {
                const int i = geteffectindex(first);
                if (i != L.size() - 1)
                    L.move(i, L.size() - 1);
            }
        }
        fireChange();
    }
    wireEffect(e);
    return e;
}

void TDtpShape::RemoveDtpEffect(const Teffectclass &ef)
{
    TDtpEffect *e = FindDtpEffect(ef);
    if (!e)
        return;
    firePreChange();
    // Taken off the list before the delete, which frees the model too; the index can only be found
    // while the effect exists.
    fxmldata->LEffects.removeAt(geteffectindex(e));
    delete e;
    fireChange();
}

void TDtpShape::RemoveDtpEffects(const QList<Teffectclass> &L)
{
    const bool any = std::any_of(L.begin(), L.end(), [this](const Teffectclass &c) { return FindDtpEffect(c); });
    if (!any)
        return;
    firePreChange();
    for (const Teffectclass &c : L)
        RemoveDtpEffect(c);
    fireChange();
}

void TDtpShape::clearEffects()
{
    if (!fxmldata)
        return;
    // The list is emptied first and a copy walked, so nothing that looks at the model meanwhile
    // meets a freed entry.
    const QList<Tbaseffect *> L = fxmldata->LEffects;
    fxmldata->LEffects.clear();
    for (Tbaseffect *b : L) {
        if (TDtpEffect *e = liveEffect(b))
            delete e; // frees b
        else
            delete b;
    }
}

void TDtpShape::AssignEffects(TDtpShape *s)
{
    // s must be another object, as this would otherwise empty the very list that is about to be
    // copied.
    clearEffects();
    for (const Tbaseffect *b : s->fxmldata->LEffects) {
        XmlDocument x;
        XmlNode root = x.createDocumentElement("xml");
        // Each model is copied by writing it to a temporary XML node and reading it back into a
        // new effect, so the copy shares no data with its source through the model.
        b->savetonode(root);
        std::unique_ptr<TDtpEffect> e = TDtpEffect::CreateFromString(b->ClassName(), this);
        e->xmldata()->loadfromnode(root.firstChild("effect"));
        // A mask or a frame takes the picture its source shows.
        if (auto *copy = dynamic_cast<TresourceEffect *>(e.get()))
            if (auto *source = dynamic_cast<const TresourceEffect *>(liveEffect(b)))
                copy->AssignPicture(*source);
        fxmldata->LEffects.append(e->xmldata());
        wireEffect(e.release());
    }
}

void TDtpShape::wireEffect(TDtpEffect *e)
{
    // Capturing this is sound because the object deletes its effects itself, before it is gone.
    // The calls go through the virtual handlers, so a kind can react in its own way.
    e->OnPreChange = [this](TDtpEffect *s) { EffectPreChange(s); };
    e->OnEffectChange = [this](TDtpEffect *s) { EffectChange(s); };
}

void TDtpShape::Assign(TDtpShape *s, bool assignbounds, bool onlymainprop)
{
    // The bounds take the normal path, with its undo step and events, whereas the effects are
    // replaced without any.
    if (assignbounds)
        setdocbounds(s->DocLeft(), s->DocTop(), s->DocWidth(), s->DocHeight(), s->DocAngle(), true);
    if (!onlymainprop)
        AssignEffects(s);
}

void TDtpShape::highres(bool sync)
{
    for (TDtpEffect *e : effects())
        e->highres(sync);
}

void TDtpShape::lowres()
{
    for (TDtpEffect *e : effects())
        e->lowres();
}

// ------------------------------------------------------------------ UnbuiltShape

UnbuiltShape::UnbuiltShape(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model)
    : TDtpShape(canvasl, pare, std::move(model))
{
    // The object links itself to the model here, because it is not made by CreateFromString.
    fxmldata->data = this;
    // Hidden, so setdocbounds stores new bounds without asking for a control to read back.
    fvisible = false;
    FHitTest = false;
    FAllowMovement = {};
}

void UnbuiltShape::Initfromxmldata(std::unique_ptr<TBaseshape> x, bool, bool, const QString &)
{
    // The effect models inside x are left untouched and unbound, which lets them be saved as they
    // were read. A null x keeps the present model.
    if (x) {
        fxmldata = std::move(x);
        fxmldata->data = this;
    }
}
