// The editable page: its fixed objects, the spine and the cover extras of
// the finishes, sizes and layout, queries and the class-wide pictures.
#include "pagetest.h"

#include "imagecompare.h"
#include "pagegeometry.h"
#include "ubasecalendar.h"
#include "ubasefmxdtp.h"
#include "ufilecolec.h"
#include "ulocalresource.h"
#include "uwebcalendar.h"

#include <QBuffer>

#include <algorithm>
#include <QTemporaryDir>

namespace {

// Each modif switch says whether the value after it counts. A case names just the fields it turns
// on, and the defaults leave the rest without effect.
struct Finish
{
    bool modifminpag = false;
    int minpag = 0;
    bool modiflomo = false;
    float lomoancho = 0;
    bool modifgruixpag = false;
    float gruixpag = 0;
};

// Checks the spine arithmetic case by case, with the product, its finishes and the page count all
// given in the table. No document or page takes part.
TEST(SpineWidth, FromPagesFinishesAndTheFirstLastRule)
{
    // S is what is added to the minimum width m, so the drawn spine is m + S. For 40 pages with 20
    // included at 0.1 mm, S = (40 - 20) * 0.1 = 2 and the spine is 5 + 2 = 7. Fewer pages than the
    // included ones count as none extra. S goes negative when a finish sets a spine narrower than
    // m: 3 - 5 = -2.
    const struct
    {
        int pages, minpag, firstlast, apptype;
        float t, m;
        QList<Finish> finishes;
        float S;
    } cases[] = {
        {40, 20, 0, 0, 0.1f, 5, {}, 2},                     // drawn 7 mm
        {10, 20, 0, 0, 0.1f, 5, {}, 0},                     // drawn 5 mm
        {10, 20, 0, 0, 0.1f, 5, {{.modiflomo = true, .lomoancho = 3}}, -2}, // drawn 3 mm
        {40, 20, 2, 0, 0.1f, 5, {}, 2.2f},                  // minpag 18
        {40, 20, 2, 1, 0.1f, 5, {}, 2},                     // not for other kinds
        {40, 20, 0, 0, 0.1f, 5, {{.modifminpag = true, .minpag = 30}}, 1},
        {40, 20, 0, 0, 0.1f, 5, {{.modifminpag = true, .minpag = 10}}, 2}, // only raised
        {40, 20, 0, 0, 0.1f, 5, {{.modifgruixpag = true, .gruixpag = 0.2f}}, 4},
        {40, 20, 0, 0, 0.1f, 5, {{.modiflomo = true, .lomoancho = 8}}, 2}, // only lowered
    };
    for (const auto &c : cases) {
        TWebproduct prod;
        prod.minpag = c.minpag;
        prod.FirstLastSimple = c.firstlast;
        prod.apptype = c.apptype;
        // The finishes keep raw pointers to their chosen options, so this list owns the options
        // and has to live until the width has been calculated.
        std::vector<std::unique_ptr<TWebAcabadoOption>> chosen;
        for (const Finish &f : c.finishes) {
            auto *finish = new TprodAcabado;
            auto *sub = new TSubprodAcabado;
            sub->id = "O";
            sub->modifminpag = f.modifminpag;
            sub->minpag = f.minpag;
            sub->modiflomo = f.modiflomo;
            sub->lomoancho = f.lomoancho;
            sub->modifgruixpag = f.modifgruixpag;
            sub->gruixpag = f.gruixpag;
            finish->L.append(sub);
            // The option carries the same id "O" as the sub-finish above, which ties the
            // customer's choice to the values under test.
            chosen.push_back(std::make_unique<TWebAcabadoOption>("O", nullptr));
            finish->selected = chosen.back().get();
            prod.Lacabados.append(finish);
        }
        // The results are float sums such as 22 * 0.1, so they are compared within a small
        // tolerance.
        EXPECT_NEAR(CalcLlomWidth({&prod, c.t, c.m, c.pages}), c.S, 1e-5) << c.pages << " " << c.minpag;
    }
    // Without a product: every physical page at the document's thickness.
    EXPECT_FLOAT_EQ(CalcLlomWidth({nullptr, 0.5f, 2, 12}), 6);
    // A finish without a chosen option changes nothing.
    TWebproduct prod;
    prod.minpag = 20;
    auto *finish = new TprodAcabado;
    auto *sub = new TSubprodAcabado;
    // If this minimum of 40 counted, the result would be (40 - 40) * 0.1 = 0. The expected 2 comes
    // from the product's own 20, because finish->selected is not set here.
    sub->modifminpag = true;
    sub->minpag = 40;
    finish->L.append(sub);
    prod.Lacabados.append(finish);
    EXPECT_NEAR(CalcLlomWidth({&prod, 0.1f, 5, 40}), 2, 1e-5);
}

class Page : public PageTest
{
};

// Checks which background takes clicks for each editable part, and that page and objects share one
// set of models: the page's model holds the very instances its fixed objects answer, and each
// checked model points back to its object through data.
TEST_F(Page, FixedObjectsAndTheirModels)
{
    TDtpPage *inner = newPage(400, 200, pe_left);
    EXPECT_EQ(inner->llom(), nullptr);
    EXPECT_EQ(inner->ShapeCount(), 0);
    const TBasePage *m = inner->xmldata();
    EXPECT_EQ(m->data, inner);
    EXPECT_EQ(m->FBackGroundXmlDataL.get(), inner->backgroundL()->xmldata());
    EXPECT_EQ(m->FBackGroundXmlDataR.get(), inner->backgroundR()->xmldata());
    EXPECT_EQ(m->FBackGroundXmlDataVector.get(), inner->backgroundvector()->xmldata());
    EXPECT_EQ(m->FBackGroundXmlDataVectorColorSep.get(), inner->backgroundvectorcolorsep()->xmldata());
    EXPECT_EQ(inner->backgroundL()->xmldata()->data, inner->backgroundL());
    EXPECT_TRUE(inner->backgroundL()->Hittest()); // the editable half
    EXPECT_FALSE(inner->backgroundR()->Hittest());
    EXPECT_FALSE(inner->backgroundvector()->Hittest());
    EXPECT_TRUE(inner->backgroundL()->CropFixedAspectRatio());
    EXPECT_EQ(inner->backgroundL()->AllowMovement(), TAllowMovement());

    TDtpPage *right = newPage(400, 200, pe_right);
    EXPECT_FALSE(right->backgroundL()->Hittest());
    EXPECT_TRUE(right->backgroundR()->Hittest());

    TDtpPage *cover = newPage(300, 200, pe_all, true);
    ASSERT_NE(cover->llom(), nullptr);
    EXPECT_EQ(cover->llom()->ClassName(), "TDtpLlom");
    EXPECT_EQ(cover->xmldata()->FLlomXmlData.get(), cover->llom()->xmldata());
    // The spine is laid out lying down and turned by 270 degrees, so its DocHeight is the
    // thickness seen across the cover and its DocWidth runs along the cover's height.
    EXPECT_EQ(cover->llom()->DocAngle(), 270);
    // The page rectangle clips its objects and shows white.
    EXPECT_TRUE(cover->GetLayout()->flags() & QGraphicsItem::ItemClipsChildrenToShape);
    EXPECT_EQ(cover->GetLayout()->parentItem(), container);
}

TEST_F(Page, SpineFollowsThePageCount)
{
    // With no product session the width is physical pages times this thickness, and the minimum is
    // added only in the height of the spine object.
    doc->setGruix_pagina(0.1f);
    doc->setGruix_minim(5);
    TDtpPage *cover = newPage(300, 200, pe_all, true);
    EXPECT_FLOAT_EQ(cover->getllomwidth(), 0); // no inner page yet
    EXPECT_FLOAT_EQ(cover->llom()->DocHeight(), 5);
    for (int i = 0; i < 20; ++i)
        newPage(300, 200);
    // Each of the 20 inner pages counts as two physical pages, and the cover as none. That gives
    // 40 * 0.1 = 4 for the width and 5 + 4 = 9 for the drawn height.
    EXPECT_EQ(doc->NumFisicalPages(), 40);
    EXPECT_FLOAT_EQ(cover->getllomwidth(), 4);
    EXPECT_NEAR(cover->llom()->DocHeight(), 9, 1e-4);
    EXPECT_FLOAT_EQ(doc->GetPage(1)->getllomwidth(), 0); // only covers have one
    EXPECT_TRUE(cover->llom()->Visible());
    // Both values have to go to zero: either one alone would still give the spine some thickness.
    // The setters themselves bring the cover up to date, with no SetSize in between.
    doc->setGruix_minim(0);
    doc->setGruix_pagina(0);
    EXPECT_FALSE(cover->llom()->Visible()); // nothing to show
}

TEST_F(Page, CoverExtrasOfTheFinishesAndTheSpinePlace)
{
    // The session supplies the product whose finishes the class-wide calculations read, so it must
    // exist before they are called.
    ProductSession product;
    TSubprodAcabado *sub = product.addChosenFinish();
    sub->modifanchotapa = true;
    sub->anchotapa = 6;
    sub->modifaltotapa = true;
    sub->altotapa = 4;
    TSubprodAcabado *bleed = product.addChosenFinish();
    bleed->modifanchotapasang = true;
    bleed->anchotapasang = 3;
    bleed->altotapa = 9; // not switched on

    TDtpPage *cover = newPage(300, 200, pe_all, true);
    for (int i = 0; i < 5; ++i)
        newPage(300, 200); // 10 physical pages at 1 mm: S = 10
    int ea = 0, ha = 0;
    TDtpPage::CalcDifDimsTapaPerAcabados(ea, ha);
    EXPECT_EQ(ea, 6);
    EXPECT_EQ(ha, 4);
    // The same variables are passed again on purpose. ha falls from 4 to 0, which shows that the
    // call overwrites its results instead of adding to them, and that a height whose switch is off
    // is ignored.
    TDtpPage::CalcDifSangTapaPerAcabados(ea, ha);
    EXPECT_EQ(ea, 3);
    EXPECT_EQ(ha, 0);

    // Both halves need a picture for the cover to split. Without them one background would cover
    // the whole width.
    cover->backgroundL()->setFilename("a.jpg");
    cover->backgroundR()->setFilename("b.jpg");
    cover->SetSize(300, 200, true); // a cover with a spine lays out again
    EXPECT_FLOAT_EQ(cover->getllomwidth(), 10);
    // The full width is 300 + 6 for the finish + 10 for the spine = 316, so each half gets 158.
    // The height is 200 + 4 = 204. The 3 mm of bleed is not part of these sizes.
    EXPECT_BOUNDS(cover->backgroundL(), 0, 0, 158, 204);
    EXPECT_BOUNDS(cover->backgroundR(), 158, 0, 158, 204);
    EXPECT_BOUNDS(cover->backgroundvector(), 0, 0, 316, 204);
    // These are the bounds before turning. The centre is (56 + 204 / 2, 97 + 10 / 2) = (158, 102),
    // the middle of the cover, so once turned the spine covers x from 153 to 163 over the full
    // height.
    EXPECT_BOUNDS(cover->llom(), 56, 97, 204, 10);
    EXPECT_EQ(cover->llom()->DocAngle(), 270);
    // The page rectangle is F x Hf at 60 dpi, centred in the container.
    const QRectF r = cover->GetLayout()->rect();
    EXPECT_NEAR(r.width(), 316 / 25.4 * 60, 1e-3);
    EXPECT_NEAR(r.height(), 204 / 25.4 * 60, 1e-3);
    // The container is 800 pixels wide and the page about 746.5, which leaves roughly 26.8 on each
    // side.
    EXPECT_NEAR(cover->GetLayout()->pos().x(), (800 - r.width()) / 2, 1e-3);

    // A finish that removes the spine: not hit-testable, no text.
    sub->eliminalomo = true;
    doc->setOfx(10);
    EXPECT_FALSE(cover->llom()->Hittest());
    // The offset is added in pixels to the centred position. The expected value still uses the
    // width measured before the spine was removed.
    EXPECT_NEAR(cover->GetLayout()->pos().x(), (800 - r.width()) / 2 + 10, 1e-3);
}

TEST_F(Page, SetSizePlacesTheFixedObjectsByEditablePart)
{
    // Bounds are left, top, width and height in millimetres. Both halves keep their places
    // whichever is editable; only the two vector layers move, to lie over the editable half.
    const struct
    {
        TPageEditable editable;
        std::array<float, 4> left, right, layers;
    } cases[] = {
        {pe_left, {0, 0, 200, 150}, {200, 0, 200, 150}, {0, 0, 200, 150}},
        {pe_right, {0, 0, 200, 150}, {200, 0, 200, 150}, {200, 0, 200, 150}},
    };
    for (const auto &c : cases) {
        TDtpPage *p = newPage(400, 150, c.editable);
        EXPECT_BOUNDS(p->backgroundL(), c.left[0], c.left[1], c.left[2], c.left[3]);
        EXPECT_BOUNDS(p->backgroundR(), c.right[0], c.right[1], c.right[2], c.right[3]);
        EXPECT_BOUNDS(p->backgroundvector(), c.layers[0], c.layers[1], c.layers[2], c.layers[3]);
        EXPECT_BOUNDS(p->backgroundvectorcolorsep(), c.layers[0], c.layers[1], c.layers[2], c.layers[3]);
    }
    // A whole page without two pictures has one background over all of it.
    TDtpPage *all = newPage(400, 150);
    EXPECT_BOUNDS(all->backgroundL(), 0, 0, 400, 150);
    EXPECT_BOUNDS(all->backgroundvector(), 0, 0, 400, 150);
    // The same size on an inner page: nothing but the layout.
    all->backgroundL()->setdocbounds(1, 1, 50, 50, 0, false);
    // The odd bounds set above act as a marker: if this call placed the fixed objects again, the
    // background would return to 0, 0, 400, 150.
    all->SetSize(400, 150, true);
    EXPECT_BOUNDS(all->backgroundL(), 1, 1, 50, 50);
}

// The right half of a page that is not split draws nothing and takes no
// click: the page's top left shows the left background, not a white box.
TEST_F(Page, TheRightHalfOfAnUnsplitPageIsAbsent)
{
    doc->setDocDpi(60);
    const struct
    {
        TPageEditable editable;
        bool rightShown;
    } cases[] = {{pe_all, false}, {pe_left, true}, {pe_right, true}};
    for (const auto &c : cases) {
        TDtpPage *p = newPage(300, 200, c.editable);
        // Pages of earlier rounds stay in the document and share the scene, so they are hidden to
        // keep them out of the picture and the hit list.
        for (int i = 0; i < doc->PageCount(); ++i)
            doc->GetPage(i)->setVisible(doc->GetPage(i) == p);
        // Asking for the size the page already has runs its layout again after the visibility
        // change, before the right half is checked.
        p->SetSize(p->DocWidth(), p->DocHeight(), true);
        TDtpImage *left = p->backgroundL();
        // Both colours are equal, so the sampled pixel has the same value wherever it lies and
        // whatever the direction of the fill.
        left->Setcolor(0xFF2040A0u);
        left->Setcolor2(0xFF2040A0u);
        left->Setcolordir(1);
        left->Refresh();
        EXPECT_EQ(p->backgroundR()->control()->isVisible(), c.rightShown) << c.editable;
        // On split pages the right half is meant to show, so the checks for a stray white box
        // apply to the whole page alone.
        if (c.rightShown)
            continue;
        const QImage bm = renderPageArea(p, QRectF(0, 0, 80, 60));
        bm.save(testsupport::renderOutputPath("page_unsplit_topleft"), "PNG");
        EXPECT_EQ(bm.pixel(20, 15), 0xFF2040A0u);
        // The scene is searched in its own coordinates, so the page point is mapped first. The
        // left control must be among the hits too; otherwise a point that missed the page would
        // also pass the check on the right half.
        const QPointF topLeft = p->GetLayout()->mapToScene(QPointF(20, 15));
        const auto hits = scene.items(topLeft);
        EXPECT_TRUE(std::none_of(hits.begin(), hits.end(),
                                 [&](QGraphicsItem *i) { return i == p->backgroundR()->control(); }));
        EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [&](QGraphicsItem *i) { return i == left->control(); }));
    }
}

TEST_F(Page, RecolocashapesScalesOnlyListedObjects)
{
    TDtpPage *p = newPage(400, 200);
    auto *a = addShape(p, "TDtpRectangle", 10, 20, 30, 40, 15);
    auto *b = addShape(p, "TDtpImage", 50, 60, 70, 80);
    // The factors are horizontal and vertical. With 2 and 1, left and width double (10 to 20, 30
    // to 60) while top, height and angle stay. The fixed background keeps its 400 x 200.
    p->recolocashapes(2, 1);
    EXPECT_BOUNDS(a, 20, 20, 60, 40);
    EXPECT_EQ(a->DocAngle(), 15);
    EXPECT_BOUNDS(b, 100, 60, 140, 80);
    EXPECT_BOUNDS(p->backgroundL(), 0, 0, 400, 200);
}

TEST_F(Page, GetBoundsOfATurnedObject)
{
    TDtpPage *p = newPage(400, 200);
    const struct
    {
        float angle;
        std::array<float, 4> b; // left, top, right, bottom
    } cases[] = {{0, {10, 20, 50, 40}}, {90, {20, 10, 40, 50}}, {180, {10, 20, 50, 40}}};
    // An object turns about its centre, here (30, 30). At 90 degrees the 40 x 20 box becomes 20
    // wide and 40 high, so it spans 20 to 40 across and 10 to 50 down.
    for (const auto &c : cases) {
        auto *s = addShape(p, "TDtpRectangle", 10, 20, 40, 20, c.angle);
        float l = 0, t = 0, r = 0, b = 0;
        p->GetBounds(s, l, t, r, b);
        EXPECT_NEAR(l, c.b[0], 1e-3) << c.angle;
        EXPECT_NEAR(t, c.b[1], 1e-3) << c.angle;
        EXPECT_NEAR(r, c.b[2], 1e-3) << c.angle;
        EXPECT_NEAR(b, c.b[3], 1e-3) << c.angle;
    }
}

TEST_F(Page, FindresourceListedFirstThenLastFixedMatch)
{
    TDtpPage *p = newPage(400, 200);
    auto *photo = addShape<TDtpImage>(p, "TDtpImage", 0, 0, 50, 50);
    TDtpEffect *mask = photo->AddDtpEffect<TMaskEffect>();
    // The search answers the resource interface, so the expected objects are cast to it before the
    // pointers are compared. An effect needs dynamic_cast because its base type need not be a
    // resource.
    EXPECT_EQ(p->findresource(photo->id()), static_cast<Idtpresource *>(photo));
    EXPECT_EQ(p->findresource(mask->id()), dynamic_cast<Idtpresource *>(mask));
    EXPECT_EQ(p->findresource("none"), nullptr);

    // The same id is given to more and more objects to show who wins: the later of two fixed
    // objects, then an effect on a fixed object, and finally a listed object over them all.
    p->backgroundL()->setId("X");
    p->backgroundvector()->setId("X");
    EXPECT_EQ(p->findresource("X"), static_cast<Idtpresource *>(p->backgroundvector()));
    TDtpEffect *frame = p->backgroundR()->AddDtpEffect<TFrameEffect>();
    frame->setId("X");
    EXPECT_EQ(p->findresource("X"), dynamic_cast<Idtpresource *>(frame)); // asked after the ids
    photo->setId("X");
    EXPECT_EQ(p->findresource("X"), static_cast<Idtpresource *>(photo));
}

// The question is whether the page has a place for a photo other than the one passed in, so that
// photo never counts as its own place. A place must be clickable and not reserved for another
// user.
TEST_F(Page, PhotoPlacesForAnotherPhoto)
{
    TDtpPage *p = newPage(400, 200);
    auto *photo = addShape<TDtpImage>(p, "TDtpImage", 0, 0, 50, 50);
    EXPECT_FALSE(p->HihaCasellesReceptores(photo)); // no session, no answer

    ProductSession session;
    session.s->userid = "U1";
    EXPECT_TRUE(p->HihaCasellesReceptores(photo)); // the left background
    p->backgroundL()->xmldata()->clickable = false;
    // On a whole page that is not split the right background is absent.
    EXPECT_FALSE(p->HihaCasellesReceptores(photo));
    p->backgroundR()->xmldata()->clickable = false;
    EXPECT_FALSE(p->HihaCasellesReceptores(photo));
    auto *other = addShape<TDtpImage>(p, "TDtpImage", 60, 0, 50, 50);
    EXPECT_TRUE(p->HihaCasellesReceptores(photo));
    other->xmldata()->editableuser = "U2"; // someone else's
    EXPECT_FALSE(p->HihaCasellesReceptores(photo));
    other->xmldata()->editableuser = "U1";
    EXPECT_TRUE(p->HihaCasellesReceptores(photo));
    addShape(p, "TDtpClipArt", 0, 0, 50, 50); // not a photo place
    // Asked for the other photo, the first one is the place that counts. Once it is removed only
    // the clipart is left, and the answer turns to false.
    EXPECT_TRUE(p->HihaCasellesReceptores(other));
    p->RemoveShape(photo);
    EXPECT_FALSE(p->HihaCasellesReceptores(other));
}

TEST_F(Page, UserPhotosAndEmptyPages)
{
    TDtpPage *p = newPage(400, 200);
    EXPECT_TRUE(p->EmptyUserImages());
    auto *photo = addShape<TDtpImage>(p, "TDtpImage", 0, 0, 50, 50);
    // A file name and a user origin are not enough for the page to count as filled: the photo must
    // also have a loaded picture, which setOrigin stands for below.
    photo->setFilename("IMG_1.jpg");
    Timainfo user;
    user.origin = ro_user;
    photo->setImainfo(user);
    Tbasecrop crop;
    crop.angle = 90;
    photo->setCrop(crop);
    EXPECT_TRUE(p->EmptyUserImages()); // nothing shown yet
    photo->setOrigin(fo_locallow);
    EXPECT_FALSE(p->EmptyUserImages());
    p->backgroundR()->setFilename("BG.jpg");
    p->backgroundR()->setOrigin(fo_localmini);
    p->backgroundR()->setImainfo(user);
    p->backgroundL()->setImainfo(user); // shows nothing: not listed
    QList<TDocImageInfo *> L;
    p->GetListUserImas(L);
    ASSERT_EQ(L.size(), 2);
    // Backgrounds come before the listed objects, although the photo was added to the page first.
    EXPECT_EQ(L[0]->filename, "BG.jpg");
    EXPECT_EQ(L[1]->filename, "IMG_1.jpg");
    EXPECT_EQ(L[1]->angle, 90);
    // The list's entries belong to the caller. After deleting them the list is cleared, so that
    // the next call does not leave dead pointers in front of its own entries.
    qDeleteAll(L);
    L.clear();
    // A listed frame is listed whatever it shows; the session gives the folder.
    photo->setOrigin(fo_none);
    ProductSession session;
    session.s->currentproj->filename = "/p/PROJECTS/P1.xml";
    p->GetListUserImas(L);
    ASSERT_EQ(L.size(), 2);
    EXPECT_EQ(L[1]->filename, session.s->GetDirImas() + "IMG_1.jpg");
    qDeleteAll(L);
}

TEST_F(Page, CalendarEventsOfTheUser)
{
    TDtpPage *p = newPage(400, 200);
    TDtpShape *cal = addShape(p, "TDtpCalendar", 0, 0, 100, 100);
    auto *m = static_cast<TbaseCalendar *>(cal->xmldata());
    m->fmes = 3;
    m->fany = 2027;
    // The first event has the user's own text and the second only a text in the next field, so one
    // entry is expected. Its date joins the calendar's year and month with the event's day: 5
    // March 2027.
    m->addevent(5, "Cumple", "", "", "", "", "", false, false);
    m->addevent(9, "", "San X", "", "", "", "", false, false);
    QList<TCalendarDate *> L;
    p->GetListCalendarMyEvents(L);
    ASSERT_EQ(L.size(), 1);
    EXPECT_EQ(L[0]->d, EncodeDate(2027, 3, 5));
    EXPECT_EQ(L[0]->nom, "Cumple");
    EXPECT_TRUE(L[0]->allyears);
    qDeleteAll(L);
}

TEST_F(Page, TexturesAndLogos)
{
    QTemporaryDir dir;
    // The sizes 4 x 3 here and 6 x 5 below differ from the default 10 x 10, so the size alone
    // tells which picture is held.
    QImage bm(4, 3, QImage::Format_ARGB32);
    bm.fill(Qt::red);
    const QString jpg = dir.filePath("cover.jpg");
    const QString png = dir.filePath("body.png");
    ASSERT_TRUE(bm.save(jpg, "JPG"));
    ASSERT_TRUE(bm.save(png, "PNG"));

    TDtpPage *cover = newPage(300, 200, pe_all, true);
    TDtpPage *inner = newPage(300, 200);
    EXPECT_TRUE(cover->Modificable());
    // The textures belong to the class, not to a page, so each call reaches all covers or all
    // inner pages. Both are dropped again before the test ends, or later tests would find their
    // pages not modifiable.
    TDtpPage::SetCoverTexture(jpg);
    TDtpPage::SetBodyTexture(png);
    EXPECT_TRUE(cover->TeJPGTexture());
    EXPECT_FALSE(cover->Modificable());
    EXPECT_FALSE(inner->TeJPGTexture()); // not a JPEG
    TDtpPage::SetCoverTexture("");
    EXPECT_FALSE(cover->TeJPGTexture());
    EXPECT_EQ(TDtpPage::bmcovertexture().size(), QSize(1, 1));
    TDtpPage::SetBodyTexture("");

    // This is the picture held before any logo is loaded, so the check relies on no earlier
    // SetLogo in the same process having loaded one.
    EXPECT_EQ(TDtpPage::bmlogo().size(), QSize(10, 10));
    TDtpPage::SetLogo(dir.filePath("missing.png"));
    EXPECT_EQ(TDtpPage::bmlogo().size(), QSize(10, 10));
    TDtpPage::SetLogo(png);
    EXPECT_EQ(TDtpPage::bmlogo().size(), QSize(4, 3));
    QBuffer marked;
    marked.open(QIODevice::ReadWrite);
    // One byte stands in front of the PNG data, and SetLogoMini has to get past it to find the
    // picture. The buffer is rewound first because writing left its position at the end.
    marked.write("?");
    bm.scaled(6, 5).save(&marked, "PNG");
    marked.seek(0);
    TDtpPage::SetLogoMini(marked);
    EXPECT_EQ(TDtpPage::bmlogomini().size(), QSize(6, 5));
}

} // namespace
