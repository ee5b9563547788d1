// Building a page from its model and keeping the two in step: the build,
// stretching for the spine, forced sizes, page elements, new objects,
// removal, drawing order, clearing and the change counter.
#include "pagetest.h"

#include "pagegeometry.h"
#include "ubasecalendar.h"
#include "ubasehtmlmemo.h"
#include "ubasememo.h"
#include "ubaserectangle.h"
#include "ubasetable.h"
#include "ubasefmxdtp.h"

namespace {

// Serialises one model under a root element of its own, so two calls can be compared byte for
// byte. The build tests take such a copy before and after to prove that a model came through
// untouched.
QByteArray xmlOf(const TBaseshape *m)
{
    XmlDocument d;
    m->savetonode(d.createDocumentElement("elem"), TOnExternalSave(), QString());
    return d.toBytes();
}

// Appends a new model to the page's list and returns a pointer that stays usable after the page
// model is moved into a build: the move hands over the TBasePage, while the shape stays at its
// address.
template<class T>
T *addModel(TBasePage &page, float x, float y, float w, float h)
{
    auto *m = new T(nullptr);
    m->FDocLeft = x;
    m->FDocTop = y;
    m->FDocWidth = w;
    m->FDocHeight = h;
    page.LShapes.append(m);
    return m;
}

// A bare page model with only its size set. It comes as a unique_ptr because Initfromxmldata takes
// the model by move, so a test that wants to look at it afterwards must keep the raw pointer
// first.
std::unique_ptr<TBasePage> pageModel(float w, float h)
{
    auto m = std::make_unique<TBasePage>(nullptr);
    m->FDocWidth = w;
    m->FDocHeight = h;
    return m;
}

// Names the listed objects in list order. The backgrounds and the vector layers are not in that
// list, so a page with five models gives five names.
QStringList classesOf(const TDtpPage *p)
{
    QStringList L;
    for (const TDtpShape *s : p->GetDtpShapes())
        L << s->ClassName();
    return L;
}

class PageBuild : public PageTest
{
protected:
    // Passes the few arguments the tests vary and fixes the rest. The page takes the model over,
    // so the caller's unique_ptr is empty once this returns.
    void build(TDtpPage *p, std::unique_ptr<TBasePage> m, TPagePart pos = pp_both, bool stretch = false,
               QPointF forcesize = QPointF(0, 0), bool fromTemplate = false, QList<TDtpImage *> *frames = nullptr,
               QList<TDtpShape *> *texts = nullptr)
    {
        // As the document builds its pages: while loading.
        doc->setLoading(true);
        p->Initfromxmldata(std::move(m), true, false, true, fromTemplate, frames, texts, pos, stretch, forcesize,
                           QString());
        doc->setLoading(false);
    }
};

// Follows one build from model to page: five models of four kinds, one background with a picture
// and one with an effect. The raw addresses are taken before the move, since the checks are about
// identity: the page must adopt these very models and not work on copies.
TEST_F(PageBuild, BuildsEveryObjectAndBindsTheFixedModels)
{
    TDtpPage *p = doc->NewPage(pe_all, false);
    auto m = pageModel(420, 297);
    addModel<TbaseImage>(*m, 10, 10, 100, 80)->editable = true;
    addModel<TbaseMemo>(*m, 10, 100, 100, 20);
    addModel<TbaseRectangle>(*m, 200, 10, 50, 50);
    addModel<TbaseCalendar>(*m, 200, 100, 150, 100);
    addModel<TbaseImage>(*m, 300, 10, 100, 80)->editable = false;
    m->FBackGroundXmlDataR->ffilename = "right.jpg";
    m->FBackGroundXmlDataL->LEffects.append(new TBaseBAWEffect);
    const TBaseBackground *originalL = m->FBackGroundXmlDataL.get();
    TBasePage *raw = m.get();
    int builtWhenAnnounced = -1;
    // Records the count at the moment of the event, not afterwards. A page that announced itself
    // before its objects were made would leave a smaller number here.
    p->onPageChanged = [&](TObject *) { builtWhenAnnounced = p->ShapeCount(); };

    QList<TDtpImage *> frames;
    QList<TDtpShape *> texts;
    build(p, std::move(m), pp_both, false, QPointF(0, 0), true, &frames, &texts);

    EXPECT_EQ(p->xmldata(), raw);
    EXPECT_EQ(raw->data, p);
    EXPECT_EQ(builtWhenAnnounced, 5); // the build ends with the page's change
    EXPECT_EQ(classesOf(p), QStringList({"TDtpImage", "TDtpMemo", "TDtpRectangle", "TDtpCalendar", "TDtpImage"}));
    // Models and live objects run in parallel: index i in LShapes and in the page's list is the
    // same object, and the model's data pointer leads back to it.
    for (int i = 0; i < p->ShapeCount(); ++i) {
        EXPECT_EQ(raw->LShapes[i]->data, p->getshape(i));
        EXPECT_TRUE(p->getshape(i)->isfromtemplate());
    }
    EXPECT_EQ(frames, QList<TDtpImage *>({static_cast<TDtpImage *>(p->getshape(0))})); // editable frames only
    EXPECT_EQ(texts, QList<TDtpShape *>({p->getshape(1)}));
    EXPECT_TRUE(p->notedFailures().isEmpty());

    // The fixed objects are bound to the page model's own, with their effects.
    EXPECT_EQ(raw->FBackGroundXmlDataL.get(), originalL);
    EXPECT_EQ(p->backgroundL()->xmldata(), originalL);
    EXPECT_EQ(originalL->data, p->backgroundL());
    EXPECT_EQ(p->backgroundL()->effects().size(), 1);
    EXPECT_EQ(p->backgroundR()->filename(), "right.jpg");
    // A right picture splits the page between the two backgrounds.
    EXPECT_BOUNDS(p->backgroundL(), 0, 0, 210, 297);
    // The page is 420 wide, so each background gets 420 / 2 = 210 and the right one starts at 210,
    // while the vector layer still spans the full width.
    EXPECT_BOUNDS(p->backgroundR(), 210, 0, 210, 297);
    EXPECT_BOUNDS(p->backgroundvector(), 0, 0, 420, 297);
}

// A model whose class has no live counterpart must not be lost, or saving the page would drop the
// customer's content. An UnbuiltShape takes its place in the list, which keeps the indexes of
// models and objects matched, and the reason goes into the page's noted failures.
TEST_F(PageBuild, ObjectsThatCannotBeBuiltKeepTheirModels)
{
    TDtpPage *p = doc->NewPage(pe_all, false);
    auto m = pageModel(420, 297);
    auto *photo = addModel<TbaseImage>(*m, 10, 10, 100, 80);
    // The second effect is of the base class, which cannot be built. The photo must still be built
    // with the first one, and its model must keep both.
    photo->LEffects = {new TBaseToSepiaEffect, new Tbaseffect};
    addModel<TbaseHtmlMemo>(*m, 10, 100, 100, 20)->id = "HTML1";
    addModel<TbaseMemo>(*m, 10, 150, 100, 20);
    addModel<TbaseTable>(*m, 200, 10, 100, 100)->id = "TABLE1";
    // The copies are taken before the build, since the build is what could alter the models.
    QList<QByteArray> before;
    for (const TBaseshape *s : m->LShapes)
        before << xmlOf(s);
    TBasePage *raw = m.get();

    build(p, std::move(m));

    EXPECT_EQ(classesOf(p), QStringList({"TDtpImage", "UnbuiltShape", "TDtpMemo", "UnbuiltShape"}));
    ASSERT_EQ(raw->LShapes.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(xmlOf(raw->LShapes[i]), before[i]) << i;
    // Each note reads class, id and reason, in the order of the list. The photo was given no id
    // here, so the expected text reads it from the model.
    EXPECT_EQ(p->notedFailures(),
              QStringList({"TDtpImage:" + photo->id + ":init effect:Tbaseffect:class not known:Tbaseffect",
                           "TbaseHtmlMemo:HTML1:class not known:TbaseHtmlMemo",
                           "TbaseTable:TABLE1:class not known:TbaseTable"}));
    // The photo is built with what could be built; the kept ones show nothing.
    EXPECT_EQ(static_cast<TDtpImage *>(p->getshape(0))->effects().size(), 1);
    EXPECT_FALSE(p->getshape(1)->Visible());
    EXPECT_FALSE(p->getshape(1)->Hittest());
    p->activate();
    EXPECT_FALSE(p->getshape(1)->HasControl());
    EXPECT_TRUE(p->getshape(2)->HasControl());
}

// Checks the arithmetic alone, without a page. Into a right half, x grows by half the page: 10 +
// 420 / 2 = 220. On a 400 cover with 10 of spine, an object wholly right of the middle moves by
// 10, from 250 to 260. One across the middle is scaled by 410 / 400 = 1.025, so x 150 becomes
// 153.75 and width 100 becomes 102.5. The taller row scales y and height by 204 / 200 = 1.02,
// giving 102 and 51.
TEST(SpineStretch, ObjectsFollowTheirHalfOrTheWholeCover)
{
    const struct
    {
        bool istapa;
        TPagePart pos;
        float W, H, S, ea, ha;
        ShapeBounds in, out;
    } cases[] = {
        {false, pp_right, 420, 297, 0, 0, 0, {10, 5, 50, 20}, {220, 5, 50, 20}}, // into the right half
        {false, pp_left, 420, 297, 0, 0, 0, {10, 5, 50, 20}, {10, 5, 50, 20}},
        {false, pp_both, 420, 297, 0, 0, 0, {10, 5, 50, 20}, {10, 5, 50, 20}},
        {true, pp_both, 400, 200, 10, 0, 0, {250, 5, 100, 20}, {260, 5, 100, 20}},       // past the spine
        {true, pp_both, 400, 200, 10, 0, 0, {150, 5, 100, 20}, {153.75f, 5, 102.5f, 20}}, // across the middle
        {true, pp_both, 400, 200, 10, 0, 0, {50, 5, 100, 20}, {50, 5, 100, 20}},         // the left half
        {true, pp_both, 400, 200, 10, 0, 0, {200, 5, 0, 20}, {205, 5, 0, 20}},           // on the middle
        {true, pp_both, 400, 200, 0, 0, 4, {250, 100, 100, 50}, {250, 102, 100, 51}},    // taller only
        {true, pp_both, 400, 200, 0, 0, 0, {250, 5, 100, 20}, {250, 5, 100, 20}},        // nothing to make room for
    };
    for (const auto &c : cases) {
        const ShapeBounds b = stretchForSpine(c.in, c.istapa, c.pos, c.W, c.H, c.S, c.ea, c.ha);
        // The float comparison allows for rounding in the scaling. The text after it names the row
        // by its x and cover flag when a check fails.
        EXPECT_FLOAT_EQ(b.x, c.out.x) << c.in.x << " " << c.istapa;
        EXPECT_FLOAT_EQ(b.y, c.out.y) << c.in.x << " " << c.istapa;
        EXPECT_FLOAT_EQ(b.w, c.out.w) << c.in.x << " " << c.istapa;
        EXPECT_FLOAT_EQ(b.h, c.out.h) << c.in.x << " " << c.istapa;
    }
}

// The same placing rules seen through a whole build: a single page put into half of a spread, a
// cover widened by its spine, and a page forced to another size.
TEST_F(PageBuild, SinglePageModelIntoAHalfAndForcedSizes)
{
    const struct
    {
        TPagePart pos;
        bool stretch;
        float x;
    } cases[] = {{pp_right, true, 220}, {pp_left, true, 10}, {pp_right, false, 10}};
    // The 210 wide model ends up on a 420 wide page in each row, but only the stretched right-hand
    // one moves its photo, from 10 to 10 + 210 = 220.
    for (const auto &c : cases) {
        TDtpPage *p = doc->NewPage(pe_all, false);
        auto m = pageModel(210, 297);
        addModel<TbaseImage>(*m, 10, 20, 50, 40);
        build(p, std::move(m), c.pos, c.stretch);
        EXPECT_EQ(p->DocWidth(), 420);
        EXPECT_FLOAT_EQ(p->getshape(0)->DocLeft(), c.x) << c.pos << c.stretch;
    }

    // A cover 10 mm of spine wider than its 400 mm template.
    doc->setGruix_pagina(1);
    // The spine's width follows from the number of pages, so the inner pages have to exist before
    // the cover is built. Ten pages of thickness 1 give the 10 mm checked below.
    TDtpPage *cover = doc->NewPage(pe_all, true);
    while (doc->NumFisicalPages() < 10)
        doc->NewPage(pe_all, false);
    auto m = pageModel(400, 200);
    m->Fistapa = true;
    addModel<TbaseImage>(*m, 250, 10, 100, 50);
    addModel<TbaseImage>(*m, 150, 10, 100, 50);
    build(cover, std::move(m), pp_both, true);
    EXPECT_FLOAT_EQ(cover->getllomwidth(), 10);
    EXPECT_FLOAT_EQ(cover->getshape(0)->DocLeft(), 260);
    EXPECT_FLOAT_EQ(cover->getshape(0)->DocWidth(), 100);
    EXPECT_FLOAT_EQ(cover->getshape(1)->DocLeft(), 153.75f);
    EXPECT_FLOAT_EQ(cover->getshape(1)->DocWidth(), 102.5f);

    TDtpPage *forced = doc->NewPage(pe_all, false);
    m = pageModel(200, 100);
    addModel<TbaseImage>(*m, 20, 10, 40, 20);
    // Width and height are scaled apart: 400 / 200 = 2 across and 300 / 100 = 3 down. The photo at
    // 20, 10 with size 40 x 20 therefore lands at 40, 30 with size 80 x 60.
    build(forced, std::move(m), pp_both, false, QPointF(400, 300));
    EXPECT_EQ(forced->DocWidth(), 400);
    EXPECT_EQ(forced->DocHeight(), 300);
    EXPECT_BOUNDS(forced->getshape(0), 40, 30, 80, 60);
}

// Loads a saved page element over a page that already has a rectangle. The old object must be gone
// afterwards, the size must come from the element, and the loaded event must fire once.
TEST_F(PageBuild, LoadfromnodeRebuildsFromAPageElement)
{
    TDtpPage *p = newPage(300, 200);
    addShape(p, "TDtpRectangle", 0, 0, 50, 50);
    auto m = pageModel(320, 210);
    addModel<TbaseImage>(*m, 10, 10, 100, 80)->id = "IMG";
    addModel<TbaseMemo>(*m, 10, 100, 100, 20);
    XmlDocument d;
    m->savetonode(d.createDocumentElement("xml"), false, TOnExternalSave(), QString());
    const XmlNode pag = d.documentElement().firstChild("pag");

    int loaded = 0;
    p->OnTemplateLoaded = [&](TObject *sender) {
        EXPECT_EQ(sender, p);
        ++loaded;
    };
    p->loadfromnode(pag, true, false, true, false, nullptr, nullptr, pp_both, false, false, false, QPointF(0, 0),
                    true, nullptr, false, QString());
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(classesOf(p), QStringList({"TDtpImage", "TDtpMemo"}));
    EXPECT_EQ(p->getshape(0)->xmldata()->id, "IMG");
    EXPECT_EQ(p->DocWidth(), 320);
    EXPECT_EQ(p->backgroundL()->xmldata()->data, p->backgroundL());

    // The model's reading errors reach the caller as they are.
    XmlDocument bad;
    bad.parse("<pag><formes/></pag>");
    EXPECT_EQ(errorOf([&] {
                  p->loadfromnode(bad.documentElement(), true, false, true, false, nullptr, nullptr, pp_both, false,
                                  false, false, QPointF(0, 0), true, nullptr, false, QString());
              }),
              "basepage.load()>size not found");

    // A page model that lost a fixed object cannot be built: the page says so
    // once it has bound what it has and told its listeners.
    TDtpPage *q = newPage(300, 200);
    (void)q->xmldata()->FBackGroundXmlDataVector.release(); // still the layer's own
    XmlDocument plain;
    plain.parse("<pag><size width=\"300\" height=\"200\"/><formes/></pag>");
    EXPECT_EQ(errorOf([&] {
                  q->loadfromnode(plain.documentElement(), true, false, true, false, nullptr, nullptr, pp_both,
                                  false, false, false, QPointF(0, 0), true, nullptr, false, QString());
              }),
              "page:errorinitxml");
    EXPECT_TRUE(q->notedFailures().last().endsWith("the page model has no vector layer"));
}

// Each new object is centred on the editable area, with a size that is a share of it. A photo on a
// 200 x 200 page is 0.4 x 200 = 80 wide and 80 / 1.33 = 60.1504 high, so it starts at 60 and
// 69.9248. With only the right half of a 400 page editable, x becomes 200 + 60 = 260.
TEST_F(PageBuild, NewShapeSizesAndPlacesEachKind)
{
    const struct
    {
        const char *classe;
        float w, h;
        TPageEditable editable;
        float pageW, pageH;
        std::array<float, 4> bounds;
    } cases[] = {
        {"TDtpImage", 200, 200, pe_all, 200, 200, {60, 69.9248f, 80, 60.1504f}},
        {"TDtpImage", 400, 200, pe_left, 400, 200, {60, 69.9248f, 80, 60.1504f}},
        {"TDtpImage", 400, 200, pe_right, 400, 200, {260, 69.9248f, 80, 60.1504f}},
        {"TDtpClipArt", 200, 200, pe_all, 200, 200, {60, 69.9248f, 80, 60.1504f}},
        {"TDtpMemo", 200, 100, pe_all, 200, 100, {60, 40, 80, 20}},
        {"TDtpRectangle", 200, 100, pe_all, 200, 100, {80, 40, 40, 20}},
        {"TDtpBarcode", 200, 100, pe_all, 200, 100, {80, 40, 40, 20}},
        {"TDtpCalendar", 400, 200, pe_left, 400, 200, {50, 50, 100, 100}},
    };
    for (const auto &c : cases) {
        TDtpPage *p = newPage(c.pageW, c.pageH, c.editable);
        int changed = 0;
        p->onPageChanged = [&](TObject *) { ++changed; };
        TDtpShape *s = p->NewShape(c.classe);
        EXPECT_EQ(s->ClassName(), c.classe);
        EXPECT_BOUNDS(s, c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3]);
        EXPECT_EQ(s->DocAngle(), 0);
        EXPECT_EQ(p->getshape(p->ShapeCount() - 1), s);
        EXPECT_EQ(changed, 1) << c.classe; // one change
        EXPECT_EQ(p->changing(), 0);
    }
    // An unknown class: the factory's error, the change closed again.
    TDtpPage *p = newPage(200, 200);
    EXPECT_EQ(errorOf([&] { p->NewShape("TDtpNothing"); }), "class not known:TDtpNothing");
    // The counter must be back at 0 although the factory threw. Left open, it would turn later
    // changes into nested ones that are not announced.
    EXPECT_EQ(p->changing(), 0);

    // A new photo frame takes its autocrop from the configuration.
    ProductSession session;
    session.s->genconfig->autocrop = false;
    EXPECT_FALSE(static_cast<TDtpImage *>(newPage(200, 200)->NewShape("TDtpImage"))->autocrop());
    session.s->genconfig->autocrop = true;
    EXPECT_TRUE(static_cast<TDtpImage *>(newPage(200, 200)->NewShape("TDtpImage"))->autocrop());
}

TEST_F(PageBuild, RemovingTheCurrentObject)
{
    TDtpPage *p = newPage(200, 200);
    TDtpShape *a = p->NewShape("TDtpImage");
    TDtpShape *b = p->NewShape("TDtpMemo");
    // Selected before the handlers are assigned, so the list holds only the events of the removal.
    p->setCurrentShape(b);
    QStringList events;
    p->Onprecurrentshapechange = [&](TObject *s) {
        EXPECT_EQ(static_cast<TDtpShape *>(s)->ClassName(), "TDtpMemo"); // still alive
        events << "pre";
    };
    p->OnShapeSelected = [&](TObject *s, bool fromdrag) {
        events << (s ? "selected" : "selected nil");
        EXPECT_FALSE(fromdrag);
    };
    p->onPageChanged = [&](TObject *) { events << "changed"; };
    p->RemoveShape(b);
    EXPECT_EQ(events, QStringList({"pre", "selected nil", "changed"}));
    EXPECT_EQ(p->CurrentShape(), nullptr);
    EXPECT_EQ(p->GetDtpShapes(), QList<TDtpShape *>({a}));
    // Removal takes the model out along with the live object, which keeps the two lists the same
    // length.
    EXPECT_EQ(p->xmldata()->LShapes.size(), 1);
    events.clear();
    p->RemoveShape(a); // not current: no selection events
    EXPECT_EQ(events, QStringList({"changed"}));
    EXPECT_EQ(errorOf([&] { p->RemoveShape(nullptr); }), "removeshape nil");
}

TEST_F(PageBuild, DrawingOrderOfModelsAndControls)
{
    TDtpPage *p = newPage(200, 200);
    TDtpShape *photo = p->NewShape("TDtpImage");
    TDtpShape *text = p->NewShape("TDtpMemo");
    TDtpShape *box = p->NewShape("TDtpRectangle");
    p->activate();
    // Qt returns child items in stacking order, lowest first, so this list is the order of
    // drawing. The cast skips children that are not controls of a page object.
    auto controls = [&] {
        QList<TDtpShape *> L;
        for (QGraphicsItem *item : p->GetLayout()->childItems())
            if (auto *c = dynamic_cast<TBaseFMXDtp *>(item))
                L << c->pare;
        return L;
    };
    // The front of the listed objects is still below the colour separation layer, so the moved
    // text is expected last but one among the controls.
    p->MoveShapeToFront(text);
    EXPECT_EQ(p->GetDtpShapes(), QList<TDtpShape *>({photo, box, text}));
    EXPECT_EQ(controls().last(), p->backgroundvectorcolorsep());
    EXPECT_EQ(controls()[controls().size() - 2], text);

    // The back is likewise bounded: the box goes to index 3, directly above the two backgrounds
    // and the vector layer.
    p->MoveShapeToBack(box);
    EXPECT_EQ(p->GetDtpShapes(), QList<TDtpShape *>({box, photo, text}));
    EXPECT_EQ(controls().mid(0, 4), QList<TDtpShape *>({p->backgroundR(), p->backgroundL(), p->backgroundvector(), box}));

    int changed = 0;
    p->onPageChanged = [&](TObject *) { ++changed; };
    const QList<TDtpShape *> before = controls();
    // Moving a fixed object is silently ignored: the order stays and no change is announced.
    p->MoveShapeToFront(p->backgroundL());
    p->MoveShapeToBack(p->backgroundR());
    EXPECT_EQ(controls(), before);
    EXPECT_EQ(changed, 0);
}

TEST_F(PageBuild, ClearingListedAndFixedObjects)
{
    TDtpPage *p = newPage(400, 200);
    addShape(p, "TDtpImage", 10, 0, 100, 50);  // ends before the middle
    addShape(p, "TDtpImage", 150, 0, 100, 50); // ends beyond it
    TDtpShape *right = addShape(p, "TDtpImage", 300, 0, 50, 50);
    p->setCurrentShape(right);
    int selected = 0;
    p->OnShapeSelected = [&](TObject *, bool) { ++selected; };
    // An object belongs to the right when its right edge passes the middle at 200. The one at 150
    // ends at 250 and goes, the one at 10 ends at 110 and stays.
    p->ClearLShapes(pp_right);
    EXPECT_EQ(p->ShapeCount(), 1);
    EXPECT_FLOAT_EQ(p->getshape(0)->DocLeft(), 10);
    EXPECT_EQ(p->CurrentShape(), nullptr);
    EXPECT_EQ(selected, 0); // forgotten without an event
    p->ClearLShapes(pp_left);
    EXPECT_EQ(p->ShapeCount(), 0);

    addShape(p, "TDtpMemo", 10, 0, 100, 50);
    // Unlike ClearLShapes, this also removes the fixed objects and their models, so pointers to
    // them must not be used afterwards.
    p->ClearAllShapes();
    EXPECT_EQ(p->ShapeCount(), 0);
    EXPECT_EQ(p->backgroundL(), nullptr);
    EXPECT_EQ(p->backgroundvectorcolorsep(), nullptr);
    EXPECT_EQ(p->xmldata()->FBackGroundXmlDataL, nullptr);
    EXPECT_EQ(p->xmldata()->FBackGroundXmlDataVectorColorSep, nullptr);

    // A model without its live object is an error of the strict clearing.
    TDtpPage *q = newPage(400, 200);
    q->xmldata()->LShapes.append(new TbaseImage);
    EXPECT_EQ(errorOf([&] { q->ClearLShapes(pp_both); }), "clearlshapes:s=nil");
}

TEST_F(PageBuild, ChangeCounterAnnouncesTheOutermostClosing)
{
    TDtpPage *p = newPage(200, 200);
    QStringList events;
    p->onPageChanged = [&](TObject *) { events << "changed"; };
    p->onPageNotifyDocChanged = [&](TObject *) { events << "notify"; };
    // Openings nest. The first returns the id of its snapshot, the second only raises the counter
    // to 2, so the first closing below brings it to 1 in silence and the second to 0 with both
    // events.
    EXPECT_EQ(p->AddUndoAndLock().size(), 32); // the snapshot's id
    EXPECT_EQ(p->AddUndoAndLock(), QString());
    changeModel(p);
    p->ConfirmUndoAndUnLock();
    EXPECT_TRUE(events.isEmpty());
    p->ConfirmUndoAndUnLock();
    EXPECT_EQ(events, QStringList({"changed", "notify"}));
    p->ConfirmUndoAndUnLock(); // at 0 it stays 0 and announces
    EXPECT_EQ(p->changing(), 0);
    // Two events from the outermost closing and two more from the surplus one make four.
    EXPECT_EQ(events.size(), 4);

    // With undo switched off an opening leaves the counter alone, so it must be switched on again
    // before the cancel is tried.
    doc->setUndosEnabled(false); // no counting on opening
    p->AddUndoAndLock();
    EXPECT_EQ(p->changing(), 0);
    doc->setUndosEnabled(true);
    p->AddUndoAndLock();
    p->CancelUndoAndUnLock("unknown"); // no such step: nothing changes
    EXPECT_EQ(p->changing(), 1);
    p->resetchangecounter();
    EXPECT_EQ(p->changing(), 0);
}

} // namespace
