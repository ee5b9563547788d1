// The page object base: the factory, creation, bounds and their layout on
// screen, the effect list, copying, binding to a model and the mouse-down
// record.
#include "pagetest.h"

#include "hookguards.h"
#include "ubasebarcode.h"
#include "ubasecalendar.h"
#include "ubasehtmlmemo.h"
#include "ubasememo.h"
#include "ubaserectangle.h"
#include "ubasetable.h"
#include "udtpbarcode.h"
#include "udtprectangle.h"

#include <QRegularExpression>

namespace {

// Records the object's events in order.
struct EventLog
{
    // The handlers capture this, so the log has to stay at one address for as long as the object
    // may still fire events.
    explicit EventLog(TDtpShape *s)
    {
        s->OnPreChange = [this](TDtpShape *) {
            events << "pre";
            // The event is appended before the id is built, so the number is the position of this
            // "pre" in the log, counted from 1. The first event of an empty log gives U1; after
            // "pre", "pos", "change" the next "pre" would give U4.
            return QStringLiteral("U%1").arg(events.size());
        };
        s->OnChange = [this](TDtpShape *) { events << "change"; };
        s->OnPosChange = [this](TDtpShape *) { events << "pos"; };
        s->OnSizeChange = [this](TDtpShape *) { events << "size"; };
        s->OnCancelPreChange = [this](const QString &id) { events << "cancel " + id; };
    }
    QStringList events;
};

// Reads the order from the model's list and the names from the live effects, which it reaches
// through each model's data pointer. A model without a live effect shows as "unbound" plus its own
// class name, so a test can see both the order and the binding in one comparison.
QStringList classesOf(const TDtpShape *s)
{
    QStringList L;
    for (const Tbaseffect *b : s->xmldata()->LEffects)
        L << (b->data ? static_cast<TDtpEffect *>(b->data)->ClassName() : "unbound " + b->ClassName());
    return L;
}

class Shape : public PageTest
{
protected:
    // The minimum sizes expected in these tests depend on the page: 426 mm wide gives an image a
    // minimum width of 30 mm, and 213 mm gives 15.
    TDtpPage *page = newPage(426, 296);
};

TEST_F(Shape, FactoryMakesEachKindByLiveOrModelName)
{
    const struct
    {
        const char *live;
        const char *model;
    } kinds[] = {{"TDtpImage", "TbaseImage"},        {"TDtpClipArt", "Tbaseclipart"},
                 {"TDtpBackGround", "TBaseBackground"}, {"TDtpMemo", "TbaseMemo"},
                 {"TDtpLlom", "TBasellom"},         {"TDtpRectangle", "TbaseRectangle"},
                 {"TDtpCalendar", "TbaseCalendar"}, {"TDtpBarcode", "Tbasebarcode"},
                 {"TDtpVector", "TBaseVector"},     {"TDtpVectorColorSep", "TBaseVectorColorSep"}};
    for (const auto &k : kinds) {
        // Either name must lead to the same pair, a live object and its model. For instance
        // "TDtpImage" and "TbaseImage" both give a TDtpImage that holds a TbaseImage.
        for (const char *name : {k.live, k.model}) {
            std::unique_ptr<TDtpShape> s = TDtpShape::CreateFromString(name, page->GetLayout(), page);
            EXPECT_EQ(s->ClassName(), k.live) << name;
            EXPECT_EQ(s->xmldata()->ClassName(), k.model) << name;
            // The model points back at its live object. Code that walks the models, such as
            // classesOf for effects, relies on this kind of link.
            EXPECT_EQ(s->xmldata()->data, s.get()) << name;
            EXPECT_EQ(s->page(), page);
            EXPECT_FALSE(s->HasControl()) << name;
        }
    }
    // Names are compared in their exact case, so "tdtpimage" is refused although "TDtpImage" is
    // known. The error repeats the name as it was given.
    for (const char *name : {"tdtpimage", "TBASEIMAGE", "TbaseHtmlMemo", "TbaseTable", "TDtpShape", ""})
        EXPECT_EQ(errorOf([&] { TDtpShape::CreateFromString(name, page->GetLayout(), page); }),
                  QStringLiteral("class not known:") + name);
}

TEST_F(Shape, CreationDefaultsMinimumSizesAndPermissions)
{
    // An id is 32 upper-case hex digits, without braces or dashes.
    const QRegularExpression guid("^[0-9A-F]{32}$");
    const TAllowMovement all = AllMovements;
    const TAllowMovement noTransferCrop = TAllowMovement(am_move | am_rotate | am_resize);
    const struct
    {
        const char *classe;
        float minw, minh; // on a 426 x 296 mm page
        // The three sets belong to three page states: modificable without nonewobjects, not
        // modificable, and modificable with nonewobjects. An empty set means that no movement is
        // allowed.
        TAllowMovement free, notModificable, noNewObjects;
    } kinds[] = {
        {"TDtpImage", 30, 20, all, {}, TAllowMovement(am_transfer | am_crop)},
        {"TDtpClipArt", 5, 5, noTransferCrop, {}, TAllowMovement(am_move | am_rotate | am_resize) & TAllowMovement()},
        {"TDtpBackGround", 30, 20, {}, {}, {}},
        {"TDtpRectangle", 20, 10, noTransferCrop, {}, {}},
        {"TDtpBarcode", 20, 10, noTransferCrop, noTransferCrop, noTransferCrop},
        {"TDtpMemo", 20, 10, noTransferCrop, {}, {}},
        {"TDtpLlom", 20, 0, {}, {}, {}},
        {"TDtpCalendar", 20, 10, TAllowMovement(am_crop), {}, {}},
    };
    for (const auto &k : kinds) {
        // The previous round leaves nonewobjects set, so both flags are put back before the first
        // object of this kind is made.
        page->xmldata()->modificable = true;
        page->xmldata()->nonewobjects = false;
        std::unique_ptr<TDtpShape> s = TDtpShape::CreateFromString(k.classe, page->GetLayout(), page);
        EXPECT_TRUE(guid.match(s->id()).hasMatch()) << k.classe;
        EXPECT_TRUE(s->Visible());
        EXPECT_TRUE(s->Hittest());
        EXPECT_FALSE(s->isfromtemplate());
        EXPECT_FALSE(s->mustrepaint().enabled);
        EXPECT_FLOAT_EQ(s->minwidth(), k.minw) << k.classe;
        EXPECT_FLOAT_EQ(s->minheight(), k.minh) << k.classe;
        EXPECT_EQ(s->AllowMovement(), k.free) << k.classe;
        page->xmldata()->modificable = false;
        // The expectation is on a newly made object, not on s, because these rows describe the
        // permissions that an object gets at its creation.
        EXPECT_EQ(TDtpShape::CreateFromString(k.classe, page->GetLayout(), page)->AllowMovement(), k.notModificable)
            << k.classe;
        page->xmldata()->modificable = true;
        page->xmldata()->nonewobjects = true;
        // The clipart removes transfer and crop from the image's [transfer, crop].
        const TAllowMovement expected = QString(k.classe) == "TDtpClipArt" ? TAllowMovement() : k.noNewObjects;
        EXPECT_EQ(TDtpShape::CreateFromString(k.classe, page->GetLayout(), page)->AllowMovement(), expected)
            << k.classe;
    }
    // Half the page, half the minimum.
    page->SetSize(213, 148, false);
    EXPECT_FLOAT_EQ(TDtpShape::CreateFromString("TDtpImage", page->GetLayout(), page)->minwidth(), 15);
}

TEST_F(Shape, SetdocboundsEventsMinimumAndReadBack)
{
    // The starting bounds are the reference for the calls below: what fires depends on which
    // values differ from the ones held. The last argument decides whether "change" follows the
    // position or size event.
    auto *s = addShape(page, "TDtpRectangle", 10, 20, 50, 30);
    EventLog log(s);

    s->setdocbounds(10, 20, 50, 30, 0, true); // the current values
    EXPECT_TRUE(log.events.isEmpty());

    // Only x differs, 10 to 12, so there is a position event and no size event. "pre" comes first
    // because its handler supplies the id of the undo step.
    s->setdocbounds(12, 20, 50, 30, 0, true);
    EXPECT_EQ(log.events, QStringList({"pre", "pos", "change"}));
    // The id returned by the "pre" handler ends up in the mouse-down record, where BeginTransfer
    // later finds the step to cancel. The log was empty before this call, hence U1.
    EXPECT_EQ(DownInfo().undoid, "U1");
    log.events.clear();
    // Only the width differs, and the last argument is false, so the series ends with "size".
    s->setdocbounds(12, 20, 60, 30, 0, false);
    EXPECT_EQ(log.events, QStringList({"pre", "size"}));
    log.events.clear();
    s->setdocbounds(12, 20, 60, 30, 45, true); // an angle is a position change
    EXPECT_EQ(log.events, QStringList({"pre", "pos", "change"}));

    // Below the minimum (20 x 10 mm on this page): the minimum, as the
    // control gives it back at 60 dpi.
    s->setdocbounds(12, 20, 5, 2, 0, true);
    EXPECT_BOUNDS(s, 12, 20, 20, 10);
    const TBaseFMXDtp *c = s->control();
    // 20 mm at 60 dpi is 20 / 25.4 * 60 = 47.24 pixels, kept as a fraction. Rounding it to 47
    // would give back 19.9 mm.
    EXPECT_DOUBLE_EQ(c->Width(), 20 / 25.4 * 60);
    EXPECT_FLOAT_EQ(s->DocWidth(), static_cast<float>(c->Width() * 25.4 / 60));

    // While a press is held the drag's own undo step covers the change.
    log.events.clear();
    // The clock is read just before the press, and the hook below then puts the time 5 ms after
    // that reading. The press therefore counts as held without a real wait.
    const qint64 pressed = Clock::monotonicMs();
    SetShapeMouseDown(DownInfo(), true);
    {
        MonotonicHookGuard later([pressed] { return pressed + 5; });
        s->setdocbounds(13, 20, 20, 10, 0, true);
    }
    // The record is shared and not part of the object, so the press has to be ended here or later
    // calls would still see it as held.
    SetShapeMouseDown(DownInfo(), false);
    EXPECT_EQ(log.events, QStringList({"pos", "change"}));
}

TEST_F(Shape, SetdocboundsWhileLoadingOnlyStores)
{
    auto *s = addShape(page, "TDtpImage", 0, 0, 100, 100);
    // Dropping the control first makes the check below meaningful: a call that built or laid out a
    // control while loading would be noticed.
    s->lowres(); // no control
    EventLog log(s);
    // The flag has to be set around the call, since the same change outside loading would fire
    // "pre" and the events after it.
    doc->setLoading(true);
    s->setdocbounds(1.5f, 2.5f, 3, 4, 90, true);
    doc->setLoading(false);
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_FALSE(s->HasControl());
    // The size asked for was 3 x 4 mm and the image minimum on this page is 30 x 20, so both sides
    // are raised while the fractional position stays as given.
    EXPECT_BOUNDS(s, 1.5f, 2.5f, 30, 20); // the minimum still applies
    EXPECT_EQ(s->DocAngle(), 90);
}

TEST_F(Shape, HiddenObjectKeepsItsBounds)
{
    auto *s = addShape(page, "TDtpRectangle", 10, 20, 50, 30);
    s->setVisible(false);
    const TBaseFMXDtp *c = s->control();
    // The position is kept as a value, because the control is the same one throughout and would
    // otherwise be compared with itself.
    const QPointF before = c->Position();
    s->activate(); // an invisible object is not laid out
    EXPECT_EQ(c->Position(), before);
    s->setdocbounds(40, 50, 60, 70, 0, true);
    // The control has not moved, so the 40 and 50 read here cannot come from it. They are the
    // stored millimetres.
    EXPECT_BOUNDS(s, 40, 50, 60, 70);
    EXPECT_EQ(c->Position(), before);
}

TEST_F(Shape, ActivateLaysTheControlOutInViewPixels)
{
    auto *s = addShape(page, "TDtpRectangle", 10, 20, 50.8f, 25.4f, 30);
    const TBaseFMXDtp *c = s->control();
    EXPECT_EQ(c->parentItem(), page->GetLayout());
    // Pixels are mm / 25.4 * dpi, so 10 mm at 60 dpi is 23.62. Rounding here would shift the
    // object when its bounds are read back from the control.
    EXPECT_DOUBLE_EQ(c->Position().x(), 10.0 / 25.4 * 60); // not rounded
    EXPECT_DOUBLE_EQ(c->Position().y(), 20.0 / 25.4 * 60);
    // 50.8 mm is two inches, 120 pixels at 60 dpi. The tolerance is there because the bounds pass
    // through float before they become double.
    EXPECT_NEAR(c->Width(), 120, 1e-4);
    EXPECT_NEAR(c->Height(), 60, 1e-4);
    EXPECT_EQ(c->RotationAngle(), 30);
    EXPECT_EQ(c->transformOriginPoint(), QPointF(c->Width() / 2, c->Height() / 2)); // turns about its centre
    doc->setDocDpi(120);
    // The control is laid out again for the new resolution: two inches at 120 dpi are 240 pixels.
    s->activate();
    EXPECT_NEAR(c->Width(), 240, 1e-4);

    EXPECT_EQ(s->getScreenPix(), QPoint(240, 120));
    doc->setDocDpi(60);
    // There is no activate after this change of resolution, so the result follows the document's
    // current dpi and not the last layout of the control.
    EXPECT_EQ(s->getScreenPix(), QPoint(120, 60));
    s->setdocbounds(0, 0, 25.4f, 50.8f, 0, false);
    EXPECT_EQ(s->getScreenPix(), QPoint(60, 120));
}

TEST_F(Shape, VisibilityHitTestAndOpacity)
{
    std::unique_ptr<TDtpShape> s = TDtpShape::CreateFromString("TDtpRectangle", page->GetLayout(), page);
    EXPECT_EQ(s->opacity(), 1.0);
    // The opacity lives in the control and this object has none yet, so the value is dropped, not
    // remembered for later.
    s->setOpacity(0.3); // nothing to set
    EXPECT_EQ(s->opacity(), 1.0);
    // Unlike the opacity, these two are kept by the object: they are set here, before the control
    // is asked for, and it then comes up hidden and without hit testing.
    s->setVisible(false);
    s->setHittest(false);
    TBaseFMXDtp *c = s->control();
    EXPECT_FALSE(c->isVisible());
    EXPECT_FALSE(c->HitTest());
    // Turning hit testing off also takes the mouse buttons away from the item, so that clicks go
    // to what lies beneath. Turning it on has to give them back.
    EXPECT_EQ(c->acceptedMouseButtons(), Qt::NoButton);
    s->setVisible(true);
    s->setHittest(true);
    s->setOpacity(0.3);
    EXPECT_TRUE(c->isVisible());
    EXPECT_TRUE(c->HitTest());
    EXPECT_NE(c->acceptedMouseButtons(), Qt::NoButton);
    EXPECT_DOUBLE_EQ(s->opacity(), 0.3);
    // From here on c is only an address to compare with. It must not be dereferenced, because the
    // control is gone.
    s.reset(); // the control leaves the page with its object
    // At least one other child must remain, or the loop below would pass without comparing
    // anything.
    EXPECT_TRUE(page->GetLayout()->childItems().size() >= 1);
    for (QGraphicsItem *child : page->GetLayout()->childItems())
        EXPECT_NE(child, c);
}

TEST_F(Shape, EffectOrderOfAnObject)
{
    auto *s = addShape(page, "TDtpRectangle", 0, 0, 50, 50);
    // These two are added in the order in which they belong, so the list starts out the same as
    // the order of the calls.
    s->AddDtpEffect<TBrilloContrastEffect>();
    s->AddDtpEffect<TFrameEffect>();
    ASSERT_EQ(classesOf(s), QStringList({"TBrilloContrastEffect", "TFrameEffect"}));
    EventLog log(s);
    // The place comes from the effect's class and not from the order of the calls: added last, the
    // duotone goes to the front, and the red eye after it lands between the duotone and the
    // brightness effect.
    s->AddDtpEffect<TDuoToneEffect>();
    EXPECT_EQ(classesOf(s), QStringList({"TDuoToneEffect", "TBrilloContrastEffect", "TFrameEffect"}));
    EXPECT_EQ(log.events, QStringList({"pre", "change"}));
    s->AddDtpEffect<TRedEyeEffect>();
    EXPECT_EQ(classesOf(s), QStringList({"TDuoToneEffect", "TRedEyeEffect", "TBrilloContrastEffect", "TFrameEffect"}));

    // One of a class already there: the same effect, nothing else.
    log.events.clear();
    TDtpEffect *frame = s->FindDtpEffect<TFrameEffect>();
    // An object holds one effect of a class. Asking again returns the existing one, so callers can
    // use AddDtpEffect as find-or-create without causing an undo step.
    EXPECT_EQ(s->AddDtpEffect<TFrameEffect>(), frame);
    EXPECT_TRUE(log.events.isEmpty());
    // The resource base finds its kinds; the frame model's data is its effect.
    EXPECT_EQ(s->FindDtpEffect(effectClass<TresourceEffect>()), frame);
    EXPECT_EQ(frame->xmldata()->data, frame);
    EXPECT_EQ(s->geteffectindex(frame), 3);

    // Effects' own changes reach the object once AddDtpEffect wired them.
    static_cast<TBrilloContrastEffect *>(s->FindDtpEffect<TBrilloContrastEffect>())->setBrillo(0.5f);
    EXPECT_EQ(log.events, QStringList({"pre", "change"}));

    // This move sets the class order aside: the frame goes from index 3 to the front, ahead of the
    // duotone.
    s->MoveDtpEffectToFirst(effectClass<TFrameEffect>());
    EXPECT_EQ(classesOf(s).first(), "TFrameEffect");

    log.events.clear();
    // Neither class is present, so there is nothing to undo and not even the outer "pre" may fire.
    s->RemoveDtpEffects({effectClass<TMaskEffect>(), effectClass<TOmbraEffect>()});
    EXPECT_TRUE(log.events.isEmpty());
    // The mask is absent and adds nothing. The frame and the red eye give a "pre", "change" pair
    // each, inside the outer pair, which makes six events.
    s->RemoveDtpEffects({effectClass<TMaskEffect>(), effectClass<TFrameEffect>(), effectClass<TRedEyeEffect>()});
    // One outer step around the two removals' own.
    EXPECT_EQ(log.events, QStringList({"pre", "pre", "change", "pre", "change", "change"}));
    EXPECT_EQ(classesOf(s), QStringList({"TDuoToneEffect", "TBrilloContrastEffect"}));

    log.events.clear();
    // clearEffects empties the list silently, in contrast to RemoveDtpEffects. A caller that needs
    // an undo step or a repaint has to see to it.
    s->clearEffects();
    EXPECT_TRUE(s->xmldata()->LEffects.isEmpty());
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(Shape, EffectOrderOfAnImage)
{
    auto *image = addShape<TDtpImage>(page, "TDtpImage", 0, 0, 50, 50);
    // An image has an order of its own: the shadow is added before the outline here but must come
    // after it, at the end of the list.
    image->AddDtpEffect<TToSepiaEffect>();
    image->AddDtpEffect<TOmbraEffect>();
    image->AddDtpEffect<TFiletEffect>();
    EXPECT_EQ(classesOf(image), QStringList({"TToSepiaEffect", "TFiletEffect", "TOmbraEffect"}));
    image->AddDtpEffect<TTranspEffect>();
    EXPECT_EQ(classesOf(image), QStringList({"TToSepiaEffect", "TTranspEffect", "TFiletEffect", "TOmbraEffect"}));
    // The remaining effects are added out of their final order on purpose. The casts give the
    // braced list one common pointer type, without which its element type could not be deduced.
    for (auto *e : {static_cast<TDtpEffect *>(image->AddDtpEffect<TMaskEffect>()),
                    static_cast<TDtpEffect *>(image->AddDtpEffect<TFrameEffect>()),
                    static_cast<TDtpEffect *>(image->AddDtpEffect<TRedEyeEffect>()),
                    static_cast<TDtpEffect *>(image->AddDtpEffect<TDuoToneEffect>()),
                    static_cast<TDtpEffect *>(image->AddDtpEffect<TBrilloContrastEffect>())})
        ASSERT_TRUE(e);
    // The red eye stands before the duotone here, while on a rectangle it comes after it. A change
    // to one order must not be carried over to the other.
    EXPECT_EQ(classesOf(image), QStringList({"TRedEyeEffect", "TToSepiaEffect", "TTranspEffect", "TDuoToneEffect",
                                             "TBrilloContrastEffect", "TMaskEffect", "TFrameEffect", "TFiletEffect",
                                             "TOmbraEffect"}));
    // The image reports its mask and frame as picture owners by their ids.
    TDtpEffect *mask = image->FindDtpEffect<TMaskEffect>();
    // The resource interface is a separate base of the effect, so the pointer is converted with
    // dynamic_cast before comparing. The image's own id belongs to no such effect and gives null.
    EXPECT_EQ(image->findresource(mask->id()), dynamic_cast<Idtpresource *>(mask));
    EXPECT_EQ(image->findresource(image->id()), nullptr);
}

TEST_F(Shape, EffectSettersFireOnlyForNewValues)
{
    // The effect is made without an owner, so the setters have to work when there is no object to
    // report to. The unique_ptr owns it, and filet is only a typed view of it.
    std::unique_ptr<TDtpEffect> e = TDtpEffect::CreateFromString("TBaseFiletEffect", nullptr);
    auto *filet = static_cast<TFiletEffect *>(e.get());
    EXPECT_EQ(filet->color(), 0xFFFFFFFFu);
    EXPECT_EQ(filet->size(), 1.0f);
    QStringList events;
    filet->OnPreChange = [&](TDtpEffect *) { events << "pre"; };
    filet->OnEffectChange = [&](TDtpEffect *) { events << "change"; };
    filet->setSize(1.0f);
    EXPECT_TRUE(events.isEmpty());
    filet->setSize(2.5f);
    EXPECT_EQ(events, QStringList({"pre", "change"}));
    // The setter writes through to the model, which is what gets stored and copied.
    EXPECT_EQ(static_cast<TBaseFiletEffect *>(filet->xmldata())->fdim, 2.5f);
    filet->SetProps_NoEventsCall(0xFF112233u);
    EXPECT_EQ(filet->color(), 0xFF112233u);
    // Still the two events of setSize: the call that sets the colour adds none.
    EXPECT_EQ(events.size(), 2);

    const struct
    {
        const char *model, *live;
    } names[] = {{"TBaseOmbraEffect", "TOmbraEffect"},
                 {"TBaseMaskEffect", "TMaskEffect"},
                 {"TBaseFrameEffect", "TFrameEffect"},
                 {"TBaseDifEffect", "TDifEffect"},
                 {"TBaseTranspEffect", "TTranspEffect"},
                 {"TBaseBrilloContrastEffect", "TBrilloContrastEffect"},
                 {"TBaseStretchHistogramEffect", "TStretchHistogramEffect"},
                 {"TBaseRedEyeEffect", "TRedEyeEffect"},
                 {"TBaseToSepiaEffect", "TToSepiaEffect"},
                 {"TBaseBAWEffect", "TBAWEffect"},
                 {"TBaseDuoToneEffect", "TDuoToneEffect"},
                 {"TBaseRefleccioEffect", "TRefleccioEffect"},
                 {"TBaseResourceEffect", "TresourceEffect"}};
    for (const auto &n : names) {
        std::unique_ptr<TDtpEffect> made = TDtpEffect::CreateFromString(n.model, nullptr);
        EXPECT_EQ(made->ClassName(), n.live);
        EXPECT_EQ(made->xmldata()->ClassName(), n.model);
        EXPECT_EQ(made->xmldata()->data, made.get());
    }
    // This factory takes model names only. The live name "TMaskEffect" is refused here, although
    // the factory for objects accepts live names, and so are the plain base class and a name in
    // another case.
    for (const char *bad : {"Tbaseffect", "TBASEMASKEFFECT", "TMaskEffect"})
        EXPECT_EQ(errorOf([&] { TDtpEffect::CreateFromString(bad, nullptr); }), QStringLiteral("class not known:") + bad);
}

TEST_F(Shape, AssignCopiesBoundsAndEffectsThroughTheirXml)
{
    auto *from = addShape(page, "TDtpRectangle", 11, 12, 40, 30, 15);
    // AddDtpEffect returns the concrete type, so the setter can be chained. The values differ from
    // the defaults, white and 1, so a copy that lost them would show.
    from->AddDtpEffect<TFiletEffect>()->setColor(0xFF00FF00u);
    from->FindDtpEffect<TFiletEffect>()->setSize(3);
    from->AddDtpEffect<TOmbraEffect>();
    auto *to = addShape(page, "TDtpRectangle", 0, 0, 20, 20);
    to->AddDtpEffect<TToSepiaEffect>();

    EventLog log(to);
    // The effects are replaced, not merged: the sepia that the target had is gone afterwards. No
    // event fires.
    to->AssignEffects(from);
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(classesOf(to), QStringList({"TFiletEffect", "TOmbraEffect"}));
    auto *copy = to->FindDtpEffect<TFiletEffect>();
    // The copy must be a separate object with the target as its pare. Sharing the effect would let
    // a change on one object alter the other.
    EXPECT_NE(copy, from->FindDtpEffect<TFiletEffect>());
    EXPECT_EQ(copy->color(), 0xFF00FF00u);
    EXPECT_EQ(copy->size(), 3);
    EXPECT_EQ(copy->pare, to);

    to->clearEffects();
    // The two flags choose the parts: the first covers bounds, angle and effects, the second the
    // main properties of the kind. With only the second set, the target keeps its bounds and its
    // empty effect list.
    to->Assign(from, false, true); // only the main properties: nothing of the base
    EXPECT_TRUE(to->xmldata()->LEffects.isEmpty());
    EXPECT_BOUNDS(to, 0, 0, 20, 20);
    to->Assign(from, true, false);
    EXPECT_BOUNDS(to, 11, 12, 40, 30);
    EXPECT_EQ(to->DocAngle(), 15);
    EXPECT_EQ(classesOf(to), QStringList({"TFiletEffect", "TOmbraEffect"}));
}

TEST_F(Shape, InitfromxmldataBindsEffectsAndKeepsThoseItCannotBuild)
{
    auto model = std::make_unique<TbaseRectangle>();
    auto *filet = new TBaseFiletEffect;
    filet->fdim = 4;
    // The plain base effect has no live class, so it cannot be built. It sits between two good
    // ones to show that the effect after the failure is still bound.
    model->LEffects = {new TBaseToSepiaEffect, new Tbaseffect, filet};
    // The address is taken before the model is moved into the object, since the unique_ptr is null
    // after that.
    TBaseshape *raw = model.get();
    std::unique_ptr<TDtpShape> s = TDtpShape::CreateFromString("TDtpRectangle", page->GetLayout(), page);
    s->AddDtpEffect<TOmbraEffect>(); // replaced with the model

    // The error is caught by hand because its details are checked too, one entry for each effect
    // that failed. It is thrown after the whole list has been tried, so the object is usable when
    // it arrives.
    try {
        s->Initfromxmldata(std::move(model), true, false, QString());
        ADD_FAILURE() << "no error";
    } catch (const EInitEffect &e) {
        EXPECT_EQ(e.message(), "init effect");
        EXPECT_EQ(e.details(), QStringList({"Tbaseffect:class not known:Tbaseffect"}));
    }
    // Bound to the model; the effect that cannot be built keeps its place.
    EXPECT_EQ(s->xmldata(), raw);
    EXPECT_EQ(raw->data, s.get());
    EXPECT_EQ(classesOf(s.get()), QStringList({"TToSepiaEffect", "unbound Tbaseffect", "TFiletEffect"}));
    EXPECT_EQ(s->FindDtpEffect<TFiletEffect>()->size(), 4);
    // Three models are in the list but only two have live effects, so the count here can be lower
    // than that of LEffects.
    EXPECT_EQ(s->effects().size(), 2);

    // Again from the model it holds: only what is unbound is tried again.
    TDtpEffect *sepia = s->FindDtpEffect<TToSepiaEffect>();
    // A null model means the one already held. The base effect fails again and the error comes
    // back, while the sepia keeps its address because bound effects are not rebuilt.
    EXPECT_EQ(errorOf([&] { s->Initfromxmldata(nullptr, true, false, QString()); }), "init effect");
    EXPECT_EQ(s->FindDtpEffect<TToSepiaEffect>(), sepia);
    EXPECT_EQ(s->effects().size(), 2);
}

TEST_F(Shape, MouseDownRecordRunsOnTheMonotonicClock)
{
    qint64 now = 5000;
    // The hook reads now by reference, so each assignment below moves the clock without any
    // waiting.
    MonotonicHookGuard clock([&] { return now; });
    TDownInfo &d = DownInfo();
    EXPECT_FALSE(IsShapeMouseDown(0));
    SetShapeMouseDown(d, true);
    EXPECT_EQ(d.FMousedownntime, 5000);
    EXPECT_FALSE(IsShapeMouseDown(0)); // strictly more than 0 ms
    // 5001 - 5000 is 1 ms: more than 0, but not more than 1000. At 6001 the press has lasted 1001
    // ms and passes the longer limit as well.
    now = 5001;
    EXPECT_TRUE(IsShapeMouseDown(0));
    EXPECT_FALSE(IsShapeMouseDown(1000));
    now = 6001;
    EXPECT_TRUE(IsShapeMouseDown(1000));
    SetShapeMouseDown(d, false);
    EXPECT_FALSE(IsShapeMouseDown(0));
    // Releasing clears the pressed state but leaves the time of the press in the record, so the
    // time alone does not tell whether a press is held.
    EXPECT_EQ(d.FMousedownntime, 5000);

    auto *s = addShape(page, "TDtpRectangle", 0, 0, 30, 30);
    EventLog log(s);
    d.undoid = "U7";
    // A transfer takes the place of the change that was begun: the pending undo step is cancelled
    // by its id, and the id is then cleared so that it cannot be cancelled twice.
    s->BeginTransfer();
    EXPECT_EQ(log.events, QStringList({"cancel U7"}));
    EXPECT_TRUE(d.undoid.isEmpty());
    d.c = s->control();
    // The record holds a bare pointer to the control, which has to be dropped before that control
    // goes away.
    TDtpShape::resetcurrentdown();
    EXPECT_EQ(d.c, nullptr);
}

TEST_F(Shape, ControlsStackInDrawingOrder)
{
    auto *a = addShape(page, "TDtpRectangle", 0, 0, 30, 30);
    auto *b = addShape(page, "TDtpRectangle", 0, 0, 30, 30);
    auto *c = addShape(page, "TDtpRectangle", 0, 0, 30, 30);
    // childItems returns the items in stacking order, the lowest first, so the last entry is drawn
    // on top. Children that are not controls of these three objects are skipped.
    auto order = [&] {
        QList<TDtpShape *> L;
        for (QGraphicsItem *item : page->GetLayout()->childItems())
            if (auto *control = dynamic_cast<TBaseFMXDtp *>(item); control && control->pare != nullptr)
                if (control->pare == a || control->pare == b || control->pare == c)
                    L << control->pare;
        return L;
    };
    ASSERT_EQ(order(), QList<TDtpShape *>({a, b, c}));
    a->Movetofront();
    EXPECT_EQ(order(), QList<TDtpShape *>({b, c, a}));
    // Going to the back changes only the place of c; the other two keep their order, b below a.
    c->Movetoback();
    EXPECT_EQ(order(), QList<TDtpShape *>({c, b, a}));
    // The model's order is not the control's business.
    EXPECT_EQ(page->GetDtpShapes(), QList<TDtpShape *>({a, b, c}));
}

} // namespace
