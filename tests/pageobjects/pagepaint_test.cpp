// The page's editing aids: selection and the forwarding of its objects'
// events, the alignment guides, the page numbers, and the painting over the
// objects, checked by pixels and against golden pictures.
#include "pagetest.h"

#include "imagecompare.h"
#include "pagelogos.h"
#include "pagepaintrules.h"
#include "ubasefmxdtp.h"
#include "udtprectangle.h"
#include "exceptions.h"

#include <QGraphicsRectItem>
#include <QPainter>
#include <QTemporaryDir>

#include <optional>

namespace {

// ------------------------------------------------------------------ rules

TEST(GuideRules, EdgesWithinTwoMillimetresInTestOrder)
{
    const GuideEdges move = movingEdges(false, false, false, false, true);
    const GuideEdges rightBottom = movingEdges(false, false, false, true, false);
    const GuideEdges leftTop = movingEdges(true, false, false, false, false);
    EXPECT_TRUE(move.left && move.top && move.right && move.bottom);
    EXPECT_TRUE(!rightBottom.left && !rightBottom.top && rightBottom.right && rightBottom.bottom);
    EXPECT_TRUE(leftTop.left && leftTop.top && !leftTop.right && !leftTop.bottom);
    EXPECT_TRUE(movingEdges(false, true, false, false, false).top);
    EXPECT_TRUE(movingEdges(false, false, true, false, false).bottom);

    using G = std::optional<float>;
    const struct
    {
        const char *what;
        GuideEdges edges;
        GuideBounds moving;
        QList<GuideBounds> others;
        G left, top, right, bottom;
    } cases[] = {
        {"left edge 1.5 mm right of a right edge", move, {101.5f, 50, 151.5f, 80}, {{10, 0, 100, 20}}, 100, {}, {}, {}},
        {"2 mm: no guide", move, {102, 50, 152, 80}, {{10, 0, 100, 20}}, {}, {}, {}, {}},
        {"left edges first, then right edges", move, {11, 21, 99, 60}, {{10, 20, 100, 40}}, 10, 20, 100, {}},
        {"bottom against top, then bottom", move, {0, 0, 5, 39}, {{50, 40, 60, 39.5f}}, {}, {}, {}, 40},
        {"right-bottom handle: never left or top", rightBottom, {10, 20, 99, 39}, {{10, 20, 100, 40}}, {}, {}, 100,
         40},
        {"left-top handle: never right or bottom", leftTop, {11, 21, 100, 40}, {{10, 20, 100, 40}}, 10, 20, {}, {}},
        {"the first object keeps the guide", move, {50, 0, 60, 10}, {{0, 100, 49, 120}, {0, 100, 50.5f, 120}}, 49, {},
         {}, {}},
    };
    for (const auto &c : cases) {
        const GuidePositions g = findGuides(c.edges, c.moving, c.others);
        EXPECT_EQ(g.left, c.left) << c.what;
        EXPECT_EQ(g.top, c.top) << c.what;
        EXPECT_EQ(g.right, c.right) << c.what;
        EXPECT_EQ(g.bottom, c.bottom) << c.what;
    }
    EXPECT_DOUBLE_EQ(guideThickness(60), 2);
    EXPECT_NEAR(guideThickness(300), 5.9055, 1e-4);
}

TEST(PageNumbers, ByKindAndFirstLastRule)
{
    const struct
    {
        int apptype, fls, count, i;
        int left, right;
    } cases[] = {
        {0, 0, 10, 0, 0, 0},  // the cover
        {0, 0, 10, 3, 5, 6},  {0, 2, 10, 3, 6, 7},  {0, 2, 10, 1, 2, 3},
        {1, 0, 10, 9, 16, 16}, {1, 0, 10, 5, 8, 9}, {1, 0, 10, 1, 1, 1},
        {0, 1, 10, 4, 6, 7},  // another first-last rule counts as the other kinds
        {2, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        const PageNumberInputs in{c.apptype, c.fls, c.count};
        EXPECT_EQ(pageNumberFor(in, c.i, true), c.left) << c.apptype << " " << c.fls << " " << c.i;
        EXPECT_EQ(pageNumberFor(in, c.i, false), c.right) << c.apptype << " " << c.fls << " " << c.i;
    }
}

// ------------------------------------------------------------------ the page

class PageEditing : public PageTest
{
protected:
    // The session and its product go after the document.
    ~PageEditing() override { doc.reset(); }

    TDtpImage *photo(TDtpPage *p, float x, float y, float w, float h, float a = 0)
    {
        return addShape<TDtpImage>(p, "TDtpImage", x, y, w, h, a);
    }

    QString log()
    {
        bool error = false;
        return product.s->GetLog(error);
    }

    ProductSession product;
};

TEST_F(PageEditing, SelectionFiresOnlyOnAChange)
{
    TDtpPage *p = newPage(300, 200);
    TDtpImage *a = photo(p, 10, 10, 50, 50);
    TDtpImage *b = photo(p, 100, 10, 50, 50);
    QStringList events;
    auto name = [&](TObject *o) { return o == a ? "a" : o == b ? "b" : o ? "?" : "nil"; };
    p->Onprecurrentshapechange = [&](TObject *o) { events << QStringLiteral("pre:") + name(o); };
    p->OnShapeSelected = [&](TObject *o, bool fromdrag) {
        events << QStringLiteral("sel:") + name(o) + (fromdrag ? ":drag" : "");
    };
    p->setCurrentShape(a);
    p->setCurrentShape(a);
    p->SelectShape(b, true);
    p->setCurrentShape(nullptr);
    p->setCurrentShape(nullptr);
    EXPECT_EQ(events, QStringList({"pre:nil", "sel:a", "pre:a", "sel:b:drag", "pre:b", "sel:nil"}));
    // The object's own selection event selects it.
    a->OnSelected(a);
    EXPECT_EQ(p->CurrentShape(), a);
}

TEST_F(PageEditing, DoubleClickAndKeyOnlyFromTheCurrentObject)
{
    TDtpPage *p = newPage(300, 200);
    TDtpImage *a = photo(p, 10, 10, 50, 50);
    TDtpImage *b = photo(p, 100, 10, 50, 50);
    // Unassigned: the objects are not compared.
    p->OnShapeDblClicked = nullptr;
    p->OnShapeKeyDown = nullptr;
    a->OnDlbClicked(a);
    quint16 key = Qt::Key_A;
    QChar ch('a');
    b->OnShapekeyDown(b, key, ch, Qt::NoModifier);
    EXPECT_FALSE(log().contains("not the current one"));

    QList<TObject *> clicked, keyed;
    p->OnShapeDblClicked = [&](TObject *o) { clicked << o; };
    p->OnShapeKeyDown = [&](TObject *o, quint16 &k, QChar &c, Qt::KeyboardModifiers) {
        keyed << o;
        k = Qt::Key_B;
        c = 'b';
    };
    p->setCurrentShape(a);
    a->OnDlbClicked(a);
    a->OnShapekeyDown(a, key, ch, Qt::NoModifier);
    EXPECT_EQ(clicked, QList<TObject *>({a}));
    EXPECT_EQ(keyed, QList<TObject *>({a}));
    EXPECT_EQ(key, Qt::Key_B); // the handler's changes reach the object
    EXPECT_EQ(ch, QChar('b'));

    // From another object: logged and dropped, nothing raised.
    EXPECT_EQ(errorOf([&] { b->OnDlbClicked(b); }), "<no error>");
    EXPECT_EQ(errorOf([&] { b->OnShapekeyDown(b, key, ch, Qt::NoModifier); }), "<no error>");
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(keyed.size(), 1);
    EXPECT_TRUE(log().contains("page: double click from an object that is not the current one dropped:TDtpImage:" +
                               b->id()));
    EXPECT_TRUE(log().contains("page: key from an object that is not the current one dropped:TDtpImage:" + b->id()));
}

TEST_F(PageEditing, GuidesWhileAPhotoMovesAndNoneAfterTheRelease)
{
    product.s->genconfig->showguias = true;
    doc->setDocDpi(300);
    TDtpPage *p = newPage(300, 200);
    p->activate();
    photo(p, 10, 10, 90, 40);
    TDtpImage *moved = photo(p, 101.5f, 60, 50, 30);
    int forwarded = 0;
    p->OnShapeMouseBoundsChange = [&](TObject *) { ++forwarded; };
    QGraphicsRectItem *page = p->GetLayout();

    moved->OnShapeMouseBoundsChange(moved, false, false, false, false, true, false);
    EXPECT_EQ(forwarded, 1);
    ASSERT_EQ(p->guideLeft()->parentItem(), page);
    const QRectF g = p->guideLeft()->rect();
    EXPECT_NEAR(g.left(), 100 / 25.4 * 300, 1e-3);
    EXPECT_NEAR(g.width(), 5.9055, 1e-3);
    EXPECT_NEAR(g.height(), page->rect().height(), 1e-3);
    EXPECT_EQ(p->guideTop()->parentItem(), nullptr);
    EXPECT_EQ(p->guideRight()->parentItem(), nullptr);

    // Resizing by the right-bottom handle: no left guide.
    moved->OnShapeMouseBoundsChange(moved, false, false, false, true, false, false);
    EXPECT_EQ(p->guideLeft()->parentItem(), nullptr);
    EXPECT_EQ(p->guideLeft()->scene(), nullptr);

    // A mouse release takes every guide away.
    moved->OnShapeMouseBoundsChange(moved, false, false, false, false, true, false);
    ASSERT_NE(p->guideLeft()->parentItem(), nullptr);
    moved->OnShapeMouseup(moved, Qt::NoModifier, Qt::LeftButton, 0, 0);
    for (QGraphicsRectItem *guide : {p->guideLeft(), p->guideTop(), p->guideRight(), p->guideBottom()}) {
        EXPECT_EQ(guide->parentItem(), nullptr);
        EXPECT_EQ(guide->scene(), nullptr);
    }
}

TEST_F(PageEditing, GuidesOfTurnedPhotosAndNoneForTextsOrWithoutTheSetting)
{
    product.s->genconfig->showguias = true;
    TDtpPage *p = newPage(300, 200);
    p->activate();
    // 40 x 20 turned by 90 degrees about its centre (70, 60): bounds 60..80.
    photo(p, 50, 50, 40, 20, 90);
    TDtpImage *moved = photo(p, 81, 100, 30, 30);
    moved->OnShapeMouseBoundsChange(moved, false, false, false, false, true, false);
    ASSERT_EQ(p->guideLeft()->parentItem(), p->GetLayout());
    EXPECT_NEAR(p->guideLeft()->rect().left(), 80 / 25.4 * 60, 0.05);
    EXPECT_NEAR(p->guideLeft()->rect().width(), 2, 1e-6); // 60 dpi: at least 2 pixels
    moved->OnShapeMouseup(moved, Qt::NoModifier, Qt::LeftButton, 0, 0);

    // A text box shows none, and its change still goes on.
    TDtpShape *text = addShape(p, "TDtpMemo", 81, 100, 30, 30);
    int forwarded = 0;
    p->OnShapeMouseBoundsChange = [&](TObject *) { ++forwarded; };
    text->OnShapeMouseBoundsChange(text, false, false, false, false, true, false);
    EXPECT_EQ(forwarded, 1);
    EXPECT_EQ(p->guideLeft()->parentItem(), nullptr);

    product.s->genconfig->showguias = false;
    moved->OnShapeMouseBoundsChange(moved, false, false, false, false, true, false);
    EXPECT_EQ(p->guideLeft()->parentItem(), nullptr);
    EXPECT_EQ(forwarded, 2);
}

TEST_F(PageEditing, LastInnerPageAndNumbersOfThePages)
{
    product.prod.apptype = 1;
    TDtpPage *cover = newPage(300, 200, pe_all, true);
    QList<TDtpPage *> inner;
    for (int i = 0; i < 9; ++i)
        inner << newPage(300, 200);
    EXPECT_FALSE(cover->IsLastInnerPage());
    EXPECT_TRUE(inner.last()->IsLastInnerPage());
    EXPECT_FALSE(inner[7]->IsLastInnerPage());
    EXPECT_EQ(inner.last()->PageNumberOf(9, true), 16);
    EXPECT_EQ(inner[4]->PageNumberOf(5, false), 9);
    // A back cover at the end: the page before it is the last inner one.
    TDtpPage *back = newPage(300, 200, pe_all, true);
    EXPECT_FALSE(back->IsLastInnerPage());
    EXPECT_TRUE(inner.last()->IsLastInnerPage());
    EXPECT_FALSE(inner[7]->IsLastInnerPage());
}

// ------------------------------------------------------------------ painting

// The page as the view shows it: the page rectangle of the scene, the other
// pages hidden.
QImage renderPage(TdtpDocument *doc, TDtpPage *p)
{
    for (int i = 0; i < doc->PageCount(); ++i)
        doc->GetPage(i)->setVisible(doc->GetPage(i) == p);
    return renderPageArea(p, p->GetLayout()->rect());
}

QImage logoPicture(int w, int h, QColor fill)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(fill);
    QPainter p(&bm);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(0, 0, w, h);
    return bm;
}

// A picture kept beside the golden comparison for a look.
QString checkedRender(const QImage &bm, const QString &name)
{
    bm.save(testsupport::renderOutputPath(name), "PNG");
    return testsupport::matchesGolden(bm, "renders/" + name + ".png", 8, 60);
}

class PagePainting : public PageEditing
{
protected:
    PagePainting()
    {
        product.prod.apptype = 0;
        product.prod.FirstLastSimple = 0;
        product.prod.pliegue_ombra = true;
        product.prod.logo = {10, 10, 30, 15}; // millimetres
        product.prod.logoinlomo = true;
        product.prod.logoinlomoy = 5;
        product.prod.logo_int = {};
        product.prod.logo_int.x = 0;
        product.prod.logo_int.y = 0;
        product.prod.logo_int.w = 40;
        product.prod.logo_int.h = 15;
        product.prod.logo_int.textl = 4;
        product.prod.logo_int.textt = 8;
        product.prod.logo_int.textr = 4;
        product.prod.logo_int.textb = 1;
        product.prod.logo_int.textfs = 10;
        setPageLogo(PageLogo::Logo, logoPicture(60, 30, QColor(40, 120, 220)));
        setPageLogo(PageLogo::LogoMini, logoPicture(20, 20, QColor(230, 120, 30)));
        setPageLogo(PageLogo::LogoJobnum, logoPicture(80, 30, QColor(250, 230, 90)));
        doc->setPageNumeracio(pn_inflat);
    }

    ~PagePainting() override
    {
        for (PageLogo l : {PageLogo::Logo, PageLogo::LogoMini, PageLogo::LogoJobnum})
            setPageLogo(l, QImage());
    }

    // A cover and three spreads of 400 x 200 mm with 10 mm margins.
    void makeBook()
    {
        doc->setGruix_pagina(2.5f);
        doc->setGruix_minim(2);
        cover = newPage(300, 200, pe_all, true);
        for (int i = 0; i < 3; ++i)
            spreads << newPage(400, 200);
        for (TDtpPage *p : QList<TDtpPage *>{cover} + spreads) {
            TBasePage *m = p->xmldata();
            m->FMarginLeft = m->FMarginright = m->FMarginTop = m->FMarginbottom = 10;
            p->SetSize(p->DocWidth(), p->DocHeight(), true);
        }
    }

    TDtpPage *cover = nullptr;
    QList<TDtpPage *> spreads;
};

QRgb at(const QImage &bm, double x, double y)
{
    return bm.pixel(qRound(x), qRound(y));
}

// Opaque pixels darker than white in the columns x - 1 to x between rows y0
// and y1: a dashed line there shows.
int greyIn(const QImage &bm, int x, int y0, int y1)
{
    int n = 0;
    for (int cx = std::max(0, x - 1); cx <= x; ++cx)
        for (int y = y0; y < y1; ++y) {
            const QRgb c = bm.pixel(cx, y);
            n += qAlpha(c) == 255 && qRed(c) < 250 ? 1 : 0;
        }
    return n;
}

TEST_F(PagePainting, GoldenCoverWithSpineAndLogos)
{
    makeBook();
    ASSERT_GE(cover->llom()->DocHeight(), 12);
    cover->llom()->setOpacity(0); // the page's own painting only, not the spine's text
    const QImage bm = renderPage(doc.get(), cover);
    EXPECT_EQ(checkedRender(bm, "page_cover"), QString());
    // No fold on a cover with a visible spine: the middle stays white.
    EXPECT_EQ(at(bm, bm.width() / 2.0, 60), 0xFFFFFFFFu);
    // The maker's logo: 30 x 15 mm, 1 cm from the margin's left and bottom.
    const double mm = 60 / 25.4;
    const double left = 10 * mm + 10 * mm;
    EXPECT_EQ(qBlue(at(bm, left + 20 * mm, bm.height() - 20 * mm - 7.5 * mm)), 220);
}

TEST_F(PagePainting, GoldenSpreadWithFoldGutterMarginsAndNumbers)
{
    makeBook();
    const QImage bm = renderPage(doc.get(), spreads[0]);
    EXPECT_EQ(checkedRender(bm, "page_spread"), QString());
    const double mm = 60 / 25.4;
    EXPECT_EQ(at(bm, 5 * mm, 100 * mm), qRgba(93, 93, 93, 255)); // the shaded margin (A2000000 over white)
    // The numbers of index 1: 1 at the left, 2 at the right, white squares.
    const double q = 60 * 0.19685039;
    EXPECT_EQ(at(bm, 10 * mm + q + 1, bm.height() - 10 * mm - 2 * q + 1), 0xFFFFFFFFu);
    // The gutter darkens towards the fold.
    EXPECT_LT(qRed(at(bm, bm.width() / 2.0 - 2, 100 * mm)), qRed(at(bm, bm.width() / 2.0 - 20, 100 * mm)));
}

TEST_F(PagePainting, GoldenLastSpreadWithInnerLogoWarningAndHandles)
{
    makeBook();
    TDtpPage *last = spreads.last();
    ASSERT_TRUE(last->IsLastInnerPage());
    last->setwarning("Resolución baja");
    EXPECT_EQ(checkedRender(renderPage(doc.get(), last), "page_last_warning"), QString());

    // A selected photo: its handles in the view. An empty photo shows at the
    // product's empty-photo opacity, and so do its outline and handles.
    product.prod.VoidImaTransp = 100;
    TDtpImage *ima = photo(last, 30, 30, 80, 60);
    last->setCurrentShape(ima);
    const QImage bm = renderPage(doc.get(), last);
    bm.save(testsupport::renderOutputPath("page_last_selected"), "PNG");
    // The warning box's dark middle.
    EXPECT_NEAR(qRed(at(bm, bm.width() / 2.0 - 120, bm.height() / 2.0)), 0.9 * 0x3C + 0.1 * 255, 2);

    // The thumbnail: the page frame, but neither the warning box nor the handles.
    const QImage thumb = last->getthumb(1);
    thumb.save(testsupport::renderOutputPath("page_last_thumb"), "PNG");
    EXPECT_EQ(at(thumb, thumb.width() / 2.0 - 120, thumb.height() / 2.0), 0xFFFFFFFFu);
    const double mm = 60 / 25.4;
    const int photoLeft = qRound(30 * mm);
    EXPECT_EQ(greyIn(thumb, photoLeft, qRound(40 * mm), qRound(80 * mm)), 0); // no outline along the photo
    EXPECT_GT(greyIn(bm, photoLeft, qRound(40 * mm), qRound(80 * mm)), 20);   // where the view has one
    // The rotation handle: a circle of 15 px over the middle of the top edge,
    // its outline crossed above the edge and absent from the thumbnail.
    const int midX = qRound(70 * mm);
    const int topY = qRound(30 * mm);
    EXPECT_GT(greyIn(bm, midX, topY - 10, topY - 5), 0);
    EXPECT_EQ(greyIn(thumb, midX, topY - 10, topY - 5), 0);
    EXPECT_GT(greyIn(thumb, 1, 10, thumb.height() - 10), 20); // the frame inside the white border
}

TEST_F(PagePainting, PreviewClearsTheMarginBandsAndDrawsNoAids)
{
    makeBook();
    TDtpPage *p = spreads[0];
    TDtpImage *ima = photo(p, 30, 30, 80, 60);
    p->setCurrentShape(ima);
    p->setwarning("x");
    // A rectangle reaching over the left margin band.
    addShape<TDtpRectangle>(p, "TDtpRectangle", 2, 120, 40, 30)->setColor(0xFF2E7D32u);
    doc->setPreviewMode(true);
    doc->vistaenabled = false;
    const double mm = 60 / 25.4;
    // On the view's opaque surface the bands show the view behind the page,
    // the rectangle only inside the margins.
    for (int i = 0; i < doc->PageCount(); ++i)
        doc->GetPage(i)->setVisible(doc->GetPage(i) == p);
    const QImage view = renderPageOnView(p);
    view.save(testsupport::renderOutputPath("page_preview_view"), "PNG");
    EXPECT_EQ(at(view, 5 * mm, 100 * mm), kViewBackground);
    EXPECT_EQ(at(view, 5 * mm, 135 * mm), kViewBackground);
    EXPECT_EQ(at(view, 200 * mm, 5 * mm), kViewBackground);
    EXPECT_EQ(at(view, 20 * mm, 135 * mm), 0xFF2E7D32u);
    EXPECT_EQ(at(view, 150 * mm, 100 * mm), 0xFFFFFFFFu);
    QImage bm = renderPage(doc.get(), p);
    bm.save(testsupport::renderOutputPath("page_preview"), "PNG");
    EXPECT_EQ(qAlpha(at(bm, 5 * mm, 100 * mm)), 0);                  // a cleared band
    EXPECT_EQ(qAlpha(at(bm, 5 * mm, 135 * mm)), 0);
    EXPECT_EQ(greyIn(bm, qRound(30 * mm), qRound(40 * mm), qRound(80 * mm)), 0); // no handles
    EXPECT_EQ(at(bm, bm.width() / 2.0 - 120, bm.height() / 2.0), 0xFFFFFFFFu); // no warning box
    const int frameX = static_cast<int>(10 * mm + 0.5);
    EXPECT_GT(greyIn(bm, frameX, 40, 200), 20); // the frame around the margins
    doc->vistaenabled = true;
    bm = renderPage(doc.get(), p);
    EXPECT_EQ(greyIn(bm, frameX, 40, 200), 0);

    // Out of preview the bands are shaded over the page again.
    doc->setPreviewMode(false);
    bm = renderPage(doc.get(), p);
    EXPECT_EQ(at(bm, 5 * mm, 100 * mm), qRgba(93, 93, 93, 255));
}

// An image whose warning test fails, as a broken picture state could.
class FailingWarningImage : public TDtpImage
{
public:
    using TDtpImage::TDtpImage;
    bool HasWarning() const override { throw Exception("no state"); }
};

TEST_F(PagePainting, AFailingStepIsLoggedOnceAndTheRestIsDrawn)
{
    makeBook();
    TDtpPage *p = spreads[0];
    auto *ima = new FailingWarningImage(p->GetLayout(), p);
    p->AttachShape(ima, true);
    ima->setdocbounds(30, 30, 80, 60, 0, false);
    p->setCurrentShape(ima);
    QImage bm;
    EXPECT_EQ(errorOf([&] { bm = renderPage(doc.get(), p); }), "<no error>");
    renderPage(doc.get(), p);
    const QString text = log();
    EXPECT_EQ(text.count("page._Onpaint exception:no state"), 1);
    const double mm = 60 / 25.4;
    EXPECT_EQ(at(bm, 5 * mm, 100 * mm), qRgba(93, 93, 93, 255)); // the margins still shaded
}

TEST_F(PagePainting, CoverLogoOfApptypeTwoOnlyOnTheLastPage)
{
    product.prod.apptype = 2;
    makeBook();
    const double mm = 60 / 25.4;
    const double x = 20 * mm + 20 * mm;
    auto logoShown = [&](TDtpPage *p) {
        const QImage bm = renderPage(doc.get(), p);
        return qBlue(at(bm, x, bm.height() - 20 * mm - 7.5 * mm)) == 220;
    };
    EXPECT_FALSE(logoShown(cover));
    TDtpPage *back = newPage(300, 200, pe_all, true);
    back->xmldata()->FMarginLeft = back->xmldata()->FMarginbottom = 10;
    back->xmldata()->FMarginright = back->xmldata()->FMarginTop = 10;
    back->SetSize(300, 200, true);
    EXPECT_TRUE(logoShown(back));
}

} // namespace

namespace {

// Dark pixels (text) inside a rectangle.
int darkIn(const QImage &bm, const QRectF &r)
{
    int n = 0;
    for (int y = qRound(r.top()); y < qRound(r.bottom()); ++y)
        for (int x = qRound(r.left()); x < qRound(r.right()); ++x)
            n += qRed(bm.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

TEST_F(PagePainting, CentredNumbersSpineLogoAndCoverBleed)
{
    TSubprodAcabado *bleed = product.addChosenFinish();
    bleed->modifanchotapasang = true;
    bleed->anchotapasang = 5;
    makeBook();
    const double mm = 60 / 25.4;
    const double q = 60 * 0.19685039;

    // Centred numbers: c = ((width of M / 2 - M.left) - q) / 2 from M.left.
    doc->setPageNumeracio(pn_infcenter);
    QImage bm = renderPage(doc.get(), spreads[0]);
    const double Ml = 10 * mm, Mw = 380 * mm, Mb = bm.height() - 10 * mm;
    const double c = ((Mw / 2 - Ml) - q) / 2;
    EXPECT_GT(darkIn(bm, QRectF(Ml + c, Mb - 2 * q, q, q)), 0);
    EXPECT_GT(darkIn(bm, QRectF(Ml + c + Mw / 2, Mb - 2 * q, q, q)), 0);
    EXPECT_EQ(darkIn(bm, QRectF(Ml + q, Mb - 2 * q, q, q)), 0); // not where pn_inflat puts it
    doc->setPageNumeracio(pn_none);
    bm = renderPage(doc.get(), spreads[0]);
    EXPECT_EQ(darkIn(bm, QRectF(Ml + c, Mb - 2 * q, q, q)), 0);

    // The cover's side margins grow by the bleed: 10 + 5 mm shaded.
    bm = renderPage(doc.get(), cover);
    EXPECT_EQ(at(bm, 14 * mm, 100 * mm), qRgba(93, 93, 93, 255));
    EXPECT_EQ(at(bm, 16 * mm, 100 * mm), 0xFFFFFFFFu);

    // The spine logo only on a spine of 12 mm or more.
    const double spineLogoY = bm.height() - 10 * mm - 0.8 / 2.54 * 60 / 2 - 5 * mm;
    auto spineLogo = [&] {
        const QImage cov = renderPage(doc.get(), cover);
        int orange = 0;
        for (int x = cov.width() / 2 - 8; x <= cov.width() / 2 + 8; ++x)
            orange += qRed(cov.pixel(x, qRound(spineLogoY))) == 230 && qGreen(cov.pixel(x, qRound(spineLogoY))) == 120;
        return orange > 0;
    };
    ASSERT_GE(cover->llom()->DocHeight(), 12);
    EXPECT_TRUE(spineLogo());
    doc->setGruix_pagina(1.5f); // 6 pages: 9 + 2 mm
    ASSERT_LT(cover->llom()->DocHeight(), 12);
    EXPECT_FALSE(spineLogo());
}

TEST_F(PagePainting, TexturesCoverThePage)
{
    makeBook();
    QTemporaryDir dir;
    QImage tex(8, 8, QImage::Format_ARGB32);
    tex.fill(QColor(10, 200, 30));
    const QString file = dir.filePath("body.png");
    ASSERT_TRUE(tex.save(file, "PNG"));
    TDtpPage::SetBodyTexture(file);
    const QImage inner = renderPage(doc.get(), spreads[0]);
    const QImage cov = renderPage(doc.get(), cover);
    TDtpPage::SetBodyTexture("");
    EXPECT_EQ(at(inner, 5, 100), qRgb(10, 200, 30)); // over the margins too
    EXPECT_EQ(at(inner, inner.width() / 2.0 - 100, 100), qRgb(10, 200, 30));
    EXPECT_NE(at(cov, cov.width() / 2.0 - 100, 100), qRgb(10, 200, 30)); // the cover has its own
}

// A picture drawn smaller and whole on a thumbnail's canvas through the
// copies kept for its object has the very pixels the canvas draws it with:
// plain pictures (filled), others (blitted) and pictures the shortcut leaves
// to the canvas, under several scales, clips and opacities, drawn once and
// again from what was kept, one after the other for the same object so that
// a changed picture never shows the one before.
TEST(ThumbScaledPictures, DrawnAsTheCanvasDrawsThem)
{
    const auto picture = [](QRgb inside, QRect where, QRgb outside = 0) {
        QImage bm(120, 80, QImage::Format_ARGB32_Premultiplied);
        bm.fill(outside);
        QPainter p(&bm);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(where, QColor::fromRgba(inside));
        return bm;
    };
    QImage twoColours = picture(0xFFFF0000u, QRect(0, 0, 60, 80), 0xFF00FF00u);
    const struct
    {
        const char *what;
        QImage bm;
    } pictures[] = {
        {"a page background", picture(0xFFFFFFFFu, QRect(1, 1, 118, 78))},
        {"opaque all over", picture(0xFFFF0000u, QRect(0, 0, 120, 80))},
        {"a block inside", picture(0xFF2040C0u, QRect(30, 20, 40, 30))},
        {"another background", picture(0xFF102030u, QRect(1, 1, 118, 78))},
        {"two colours", twoColours},
        {"half transparent", picture(0x80402010u, QRect(0, 0, 120, 80))},
        {"nothing", picture(0, QRect())},
        {"a page background again", picture(0xFFFFFFFFu, QRect(1, 1, 118, 78))},
    };
    const struct
    {
        qreal sx, sy, dx, dy;
    } scales[] = {{0.772, 0.772, 1, 1}, {0.5, 0.3, 3.4, 7.7}, {0.33, 0.6, 2.4, 1.3}, {0.61, 0.45, 1.6, 2.4}};
    const std::optional<QRectF> clips[] = {std::nullopt, QRectF(1, 1, 198, 148), QRectF(0.5, 0.25, 190.3, 140.7)};
    QImage ground(200, 150, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x)
            ground.setPixel(x, y, (x * 7 + y * 13) % 5 ? qPremultiply(qRgba(x, y, 255 - x, (x * y) % 256)) : 0);
    const int owner = 0;
    for (const auto &sc : scales)
        for (const auto &clip : clips)
            for (qreal opacity : {1.0, 0.5})
                for (const QRectF &D : {QRectF(13.3, 7.6, 150, 100), QRectF(0, 0, 120, 80)})
                    for (const auto &pc : pictures)
                        for (const QRectF &src : {QRectF(pc.bm.rect()), QRectF(0, 0, 119, 79)}) {
                            SCOPED_TRACE(std::string(pc.what) + " scale " + std::to_string(sc.sx) + "x" +
                                         std::to_string(sc.sy) + (clip ? " clipped" : "") + " opacity " +
                                         std::to_string(opacity));
                            const auto draw = [&](bool kept) {
                                QImage bm = ground.copy();
                                QPainter p(&bm);
                                if (clip)
                                    p.setClipRect(*clip);
                                p.setTransform(QTransform(sc.sx, 0, 0, sc.sy, sc.dx, sc.dy));
                                p.setOpacity(opacity);
                                if (!kept || !drawThumbScaled(&p, &owner, D, pc.bm, src))
                                    p.drawImage(D, pc.bm, src);
                                return bm;
                            };
                            const QImage canvas = draw(false);
                            EXPECT_TRUE(draw(true) == canvas) << "drawn once";
                            EXPECT_TRUE(draw(true) == canvas) << "drawn again";
                        }
    dropThumbScaledCopy(&owner);
}

// A thumbnail drawn into a picture that held anything before (a strip
// redrawing its thumbnail over the old one) has the very pixels of the same
// thumbnail drawn into a new picture: on the cover and a spread, in and out
// of preview, at several sizes, with an object turned over the page's edge,
// and with a page whose own fill does not cover the picture.
TEST_F(PagePainting, AThumbnailDrawnOverAnOldPictureIsTheNewPicture)
{
    makeBook();
    photo(spreads[0], 30, 30, 80, 60);
    addShape<TDtpRectangle>(spreads[0], "TDtpRectangle", -10, 150, 60, 40, 30)->setColor(0xFF2E7D32u);
    addShape<TDtpRectangle>(cover, "TDtpRectangle", 250, -5, 80, 40, 15)->setColor(0x802E7D32u);
    const struct
    {
        const char *what;
        bool preview;
        qreal pageOpacity;
    } cases[] = {{"editing", false, 1}, {"preview", true, 1}, {"faded page", false, 0.5}};
    for (const auto &c : cases) {
        doc->setPreviewMode(c.preview);
        for (TDtpPage *p : {cover, spreads[0]}) {
            p->GetLayout()->setOpacity(c.pageOpacity);
            for (float d : {1.0f, 2.0f, 3.3f}) {
                SCOPED_TRACE(std::string(c.what) + (p == cover ? " cover " : " spread ") + std::to_string(d));
                const QImage fresh = p->getthumb(d);
                for (QRgb old : {0xFFFF00FFu, 0x40102030u, 0u}) {
                    QImage bm(fresh.size(), QImage::Format_ARGB32_Premultiplied);
                    bm.fill(old);
                    const uchar *bits = bm.constBits();
                    p->getthumb(d, bm);
                    EXPECT_EQ(bm.constBits(), bits) << "drawn over, not made anew";
                    EXPECT_TRUE(bm == fresh) << std::hex << old;
                }
            }
            p->GetLayout()->setOpacity(1);
        }
    }
    doc->setPreviewMode(false);

    // A picture someone else holds is left as it was; one of another size
    // or kind is replaced.
    const QImage fresh = spreads[0]->getthumb(2);
    QImage bm(fresh.size(), QImage::Format_ARGB32_Premultiplied);
    bm.fill(0xFFFF00FFu);
    const QImage held = bm;
    spreads[0]->getthumb(2, bm);
    EXPECT_TRUE(bm == fresh);
    EXPECT_EQ(held.pixel(held.width() / 2, held.height() / 2), 0xFFFF00FFu);
    for (QImage other : {QImage(10, 10, QImage::Format_ARGB32_Premultiplied), QImage(fresh.size(), QImage::Format_RGB32)}) {
        spreads[0]->getthumb(2, other);
        EXPECT_TRUE(other == fresh);
    }
}

// In the designer every page lies on the same spot and the page on screen
// stays shown while another page's thumbnail is drawn. A page that lies
// below the drawn one (made before it) leaves no trace where the drawn
// page's fill covers its frame, and its own opacity is as it was after; a
// page whose fill does not cover (a faded page) still shows what lies
// below, as it did.
TEST_F(PagePainting, APageOnScreenBelowAThumbnailedPageLeavesNoTrace)
{
    TDtpPage *below = newPage(600, 300);
    below->SetSize(600, 300, true);
    addShape<TDtpRectangle>(below, "TDtpRectangle", 0, 0, 600, 300)->setColor(0xFFC62828u);
    TDtpPage *page = newPage(400, 200);
    page->SetSize(400, 200, true);
    photo(page, 30, 30, 80, 60);
    addShape<TDtpRectangle>(page, "TDtpRectangle", -10, 150, 60, 40, 30)->setColor(0xFF2E7D32u);
    doc->setCurrentpage(below);
    below->GetLayout()->setOpacity(0.9);
    ASSERT_TRUE(below->GetLayout()->isVisible());
    ASSERT_FALSE(page->GetLayout()->isVisible());
    // The page's frame as the scene draws it, where a thumbnail draws it.
    const auto sceneDrawing = [&](float d) {
        QGraphicsRectItem *layout = page->GetLayout();
        const QRectF r = layout->rect();
        QImage bm(qRound(r.width() / d), qRound(r.height() / d), QImage::Format_ARGB32_Premultiplied);
        bm.fill(Qt::transparent);
        page->setVisible(true);
        {
            QPainter painter(&bm);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            layout->scene()->render(&painter, QRectF(1, 1, bm.width() - 2, bm.height() - 2), layout->mapRectToScene(r),
                                    Qt::IgnoreAspectRatio);
        }
        page->setVisible(false);
        return bm;
    };
    const struct
    {
        const char *what;
        bool preview;
        qreal pageOpacity;
    } cases[] = {{"editing", false, 1}, {"preview", true, 1}, {"faded page", false, 0.5}};
    for (const auto &c : cases) {
        doc->setPreviewMode(c.preview);
        page->GetLayout()->setOpacity(c.pageOpacity);
        for (float d : {0.8f, 1.0f, 2.0f, 3.3f}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(d));
            const QImage drawnOver = sceneDrawing(d);
            const QImage over = page->getthumb(d);
            EXPECT_EQ(below->GetLayout()->opacity(), 0.9);
            EXPECT_TRUE(below->GetLayout()->isVisible());
            below->setVisible(false);
            const QImage drawnAlone = sceneDrawing(d);
            const QImage alone = page->getthumb(d);
            below->setVisible(true);
            if (c.pageOpacity == 1) {
                EXPECT_TRUE(drawnOver == drawnAlone) << "the scene drawing itself leaves the page below out";
                EXPECT_TRUE(over == alone);
            } else {
                EXPECT_FALSE(drawnOver == drawnAlone);
                EXPECT_FALSE(over == alone) << "the page below shows through";
            }
        }
    }
    page->GetLayout()->setOpacity(1);
    doc->setPreviewMode(false);
}

// The page on screen made after the thumbnailed page lies above it in the
// scene: a thumbnail (the strip's or the order's picture of another page)
// shows its own page only, whatever page is on screen.
TEST_F(PagePainting, APageOnScreenAboveAThumbnailedPageLeavesNoTrace)
{
    TDtpPage *page = newPage(400, 200);
    page->SetSize(400, 200, true);
    photo(page, 30, 30, 80, 60);
    addShape<TDtpRectangle>(page, "TDtpRectangle", -10, 150, 60, 40, 30)->setColor(0xFF2E7D32u);
    TDtpPage *above = newPage(600, 300);
    above->SetSize(600, 300, true);
    addShape<TDtpRectangle>(above, "TDtpRectangle", 0, 0, 600, 300)->setColor(0xFFC62828u);
    doc->setCurrentpage(above);
    ASSERT_TRUE(above->GetLayout()->isVisible());
    ASSERT_FALSE(page->GetLayout()->isVisible());
    for (bool preview : {false, true}) {
        doc->setPreviewMode(preview);
        for (float d : {0.8f, 1.0f, 2.0f, 3.3f}) {
            SCOPED_TRACE(std::string(preview ? "preview " : "editing ") + std::to_string(d));
            const QImage over = page->getthumb(d);
            EXPECT_TRUE(above->GetLayout()->isVisible());
            EXPECT_EQ(above->GetLayout()->opacity(), 1.0);
            above->setVisible(false);
            const QImage alone = page->getthumb(d);
            above->setVisible(true);
            EXPECT_TRUE(over == alone) << "the page on screen shows in another page's thumbnail";
        }
    }
    doc->setPreviewMode(false);
}

} // namespace
