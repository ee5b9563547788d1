// A page taking another template: the objects of a part, taking them off
// and putting them back, the search for the old object whose content a new
// one takes, the copy with its effect rules, and the drag mode.
#include "pagetest.h"

#include "ubasememo.h"
#include "xmldom.h"
#include "udtpeffect.h"

#include <QBuffer>

namespace {

// Runs the steps of a template change one by one on a 400 x 200 page. The old objects are
// collected with getelements and taken off with cutelements; new ones are then placed,
// assignelements moves content into them and reports what nobody took, and the old ones end in
// freeelements or return through uncutelements. Between cut and end the page no longer lists the
// objects, so the fixture keeps them in old and frees them when a test ends. A test that frees
// them or puts them back itself must leave old empty.
class TemplateExchange : public PageTest
{
protected:
    // Pictures are registered with the open project.
    TemplateExchange() { session.s->currentproj->filename = session.env.home.path() + "/PROJECTS/P1.xml"; }

    // A photo frame; picture: the file it shows (empty: none).
    TDtpImage *photo(float x, float y, float w, float h, const QString &name = {}, const QString &key = {},
                     const QString &picture = {})
    {
        // The key is stored as the original file name and the picture as the current one, so a
        // frame can have a key to be matched by and still be empty.
        auto *s = addShape<TDtpImage>(page, "TDtpImage", x, y, w, h);
        s->xmldata()->name = name;
        s->getxmlData()->forigfilename = key;
        s->getxmlData()->ffilename = picture;
        return s;
    }

    // A memo counts as edited when its text differs from its original text; equal texts mean there
    // is nothing of the user's to carry over.
    TDtpShape *memo(float x, const QString &origtext, const QString &text)
    {
        TDtpShape *s = addShape(page, "TDtpMemo", x, 10, 80, 30);
        auto *m = static_cast<TbaseMemo *>(s->xmldata());
        m->forigtext = origtext;
        m->ftext = text;
        return s;
    }

    // The old objects of the whole page, taken off it.
    QList<TDtpShape *> cutAll()
    {
        QList<TDtpShape *> L;
        page->getelements(L, pp_both);
        page->cutelements(L);
        old = L;
        return L;
    }

    // The body runs before the members are destroyed, so the page is still there to free the
    // objects.
    ~TemplateExchange() override
    {
        QList<TDtpShape *> L = old;
        page->freeelements(L);
    }

    ProductSession session;
    TDtpPage *page = newPage(400, 200);

    // Objects cut from the page and not yet freed or put back.
    QList<TDtpShape *> old;
};

} // namespace

TEST_F(TemplateExchange, ElementsOfAPart)
{
    TDtpShape *a = photo(150, 10, 40, 30);
    // The page is 400 wide, so its middle is at 200, exactly where this frame starts. It is
    // returned for pp_both only; a ends at 190 and c starts at 250, clear of the middle.
    TDtpShape *b = photo(200, 10, 40, 30); // on the middle: neither half
    TDtpShape *c = photo(250, 10, 40, 30);
    const struct
    {
        TPagePart pos;
        QList<TDtpShape *> expected;
    } cases[] = {{pp_left, {a}}, {pp_right, {c}}, {pp_both, {a, b, c}}};
    for (const auto &k : cases) {
        QList<TDtpShape *> L;
        page->getelements(L, k.pos);
        EXPECT_EQ(L, k.expected) << k.pos;
    }
}

TEST_F(TemplateExchange, CutObjectsStayFadedAndComeBackReversedAtTheEnd)
{
    TDtpShape *a = photo(10, 10, 40, 30);
    TDtpShape *b = photo(60, 10, 40, 30);
    TDtpShape *c = photo(110, 10, 40, 30);
    for (TDtpShape *s : {a, b, c})
        s->control();
    const QList<TDtpShape *> L{a, c};
    page->cutelements(L);
    EXPECT_EQ(page->GetDtpShapes(), QList<TDtpShape *>({b}));
    EXPECT_DOUBLE_EQ(a->opacity(), 0.2);
    // Off the list but still shown, at opacity 0.2.
    EXPECT_TRUE(a->control()->isVisible());

    // The list is walked from its end and each object appended: {a, c} onto {b} gives b, c, a. The
    // caller's list keeps its two entries.
    page->uncutelements(L);
    EXPECT_EQ(page->GetDtpShapes(), QList<TDtpShape *>({b, c, a}));
    EXPECT_DOUBLE_EQ(a->opacity(), 1.0);
    EXPECT_EQ(L.size(), 2);
}

TEST_F(TemplateExchange, FreedObjectsLeaveNoSelectionBehind)
{
    TDtpShape *a = photo(10, 10, 40, 30);
    // The object to be freed is the selected one, so the page has to drop its pointer to it;
    // freeing also empties the list, which would otherwise hold dead pointers.
    page->setCurrentShape(a);
    QList<TDtpShape *> L{a};
    page->cutelements(L);
    page->freeelements(L);
    EXPECT_TRUE(L.isEmpty());
    EXPECT_EQ(page->CurrentShape(), nullptr);
}

TEST_F(TemplateExchange, FindMatchOrder)
{
    // Old frames, as a template left them.
    TDtpImage *keyed = photo(10, 10, 60, 40, "", "k.jpg", "p1.jpg");         // landscape, key k
    TDtpImage *named = photo(80, 10, 60, 40, "slot", "other.jpg", "p2.jpg"); // landscape, named
    TDtpImage *emptyPortrait = photo(150, 10, 40, 60, "", "", "");
    TDtpImage *fullPortrait = photo(200, 10, 40, 60, "", "", "p3.jpg");
    const QList<TDtpShape *> L2 = cutAll();

    // In the first row the key fits keyed, which comes earlier in the list, yet the name decides.
    // The second asks for portrait and still gets the landscape keyed, as a key outranks
    // orientation. In the third emptyPortrait comes first but has no picture, so fullPortrait is
    // taken.
    const struct
    {
        const char *what;
        QString name, key;
        bool landscape;
        TDtpShape *expected;
    } cases[] = {
        {"the name wins over an earlier key", "slot", "k.jpg", true, named},
        {"then the key", "", "k.jpg", false, keyed},
        {"portrait with a picture first", "", "none.jpg", false, fullPortrait},
        {"landscape with a picture", "", "none.jpg", true, keyed},
        {"an unknown name falls back to the key", "nope", "k.jpg", true, keyed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDtpPage::FindMatch("TDtpImage", c.name, c.key, L2, false, false, c.landscape), c.expected)
            << c.what;
    (void)emptyPortrait;

    // Only landscape frames: a portrait one takes the first of them.
    const QList<TDtpShape *> landscapes{keyed, named};
    EXPECT_EQ(TDtpPage::FindMatch("TDtpImage", "", "x", landscapes, false, false, false), keyed);
    // Another class never matches; strict asks the same from-template flag.
    EXPECT_EQ(TDtpPage::FindMatch("TDtpClipArt", "", "", L2, false, false, true), nullptr);
    keyed->setIsfromtemplate(true);
    // The flag asked for is false and keyed now has true, so it is passed over in spite of its
    // key; the search goes on to named, the other landscape frame with a picture.
    EXPECT_EQ(TDtpPage::FindMatch("TDtpImage", "", "k.jpg", L2, false, true, true), named);
}

TEST_F(TemplateExchange, ContentMovesAndLeftoversStayListed)
{
    TDtpImage *p1 = photo(10, 10, 60, 40, "", "a.jpg", "p1.jpg");
    TDtpImage *p2 = photo(80, 10, 60, 40, "", "b.jpg", "p2.jpg");
    TDtpImage *spare = photo(150, 10, 60, 40, "", "c.jpg", "p3.jpg");
    TDtpShape *unedited = memo(220, "Title", "Title");
    TDtpShape *edited = memo(300, "Title", "My trip");
    const QList<TDtpShape *> L = cutAll();

    // The new template's objects.
    photo(10, 100, 60, 40, "", "b.jpg"); // takes p2 by key
    // The new frames come in the opposite order of the old ones, so matching by position would
    // swap the pictures.
    photo(80, 100, 60, 40, "", "a.jpg"); // takes p1
    auto *clip = addShape<TDtpImage>(page, "TDtpClipArt", 150, 100, 40, 40);
    TDtpShape *newMemo = memo(220, "Title", "Title");
    QList<TDtpShape *> L2;
    page->assignelements(L, pp_both, false, L2);

    // The clip art is of another class and takes nothing, so spare is left over. Of the two memos
    // the edited one gives its text although the unedited one comes first. L itself keeps all
    // five.
    EXPECT_EQ(L2, QList<TDtpShape *>({spare, unedited}));
    EXPECT_EQ(static_cast<TbaseMemo *>(newMemo->xmldata())->ftext, "My trip");
    EXPECT_EQ(L.size(), 5);
    (void)p1;
    (void)p2;
    (void)edited;
    (void)clip;
}

TEST_F(TemplateExchange, MaskAndFrameFollowThePhotos)
{
    const struct
    {
        const char *what;
        bool noframereassign;
        bool expectEffects;
    } cases[] = {{"effects move", false, true}, {"the product keeps the template's frames", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        session.prod.noframereassignontemplate = c.noframereassign;
        TDtpImage *framed = photo(10, 10, 60, 40, "", "a.jpg", "p1.jpg");
        QBuffer picture;
        picture.open(QIODevice::ReadWrite);
        QImage(40, 30, QImage::Format_ARGB32_Premultiplied).save(&picture, "PNG");
        // Saving leaves the buffer's position at its end; the mask is read from the start.
        picture.seek(0);
        framed->AddDtpEffect<TMaskEffect>()->LoadImageFromStream(&picture, "m.png", false, false, {}, QString(),
                                                                 nullptr);
        const QList<TDtpShape *> L = cutAll();

        TDtpImage *taker = photo(10, 100, 60, 40, "", "a.jpg");
        // No old frame has this key, and the only one there is goes to taker, yet this frame is
        // expected to get the mask too.
        TDtpImage *unmatched = photo(80, 100, 60, 40, "", "z.jpg");
        QList<TDtpShape *> L2;
        page->assignelements(L, pp_both, false, L2);
        EXPECT_EQ(taker->FindDtpEffect<TMaskEffect>() != nullptr, c.expectEffects);
        EXPECT_EQ(unmatched->FindDtpEffect<TMaskEffect>() != nullptr, c.expectEffects);
        for (TDtpImage *image : {taker, unmatched})
            if (auto *mask = image->FindDtpEffect<TMaskEffect>()) {
                EXPECT_EQ(mask->bitmap().size(), QSize(40, 30)); // the picture came along
                EXPECT_EQ(mask->filename(), "m.png");
            }

        // Both rows share one page. Frames left here would be cut as old ones in the next row, and
        // cutAll would overwrite old. Freeing old also empties it, so the destructor doesn't free
        // the objects twice.
        QList<TDtpShape *> fresh;
        page->getelements(fresh, pp_both);
        page->cutelements(fresh);
        page->freeelements(fresh);
        page->freeelements(old);
    }
}

TEST_F(TemplateExchange, HalfOfASpreadTakesOnlyItsObjects)
{
    TDtpImage *left = photo(10, 10, 60, 40, "", "a.jpg", "p1.jpg");
    // Same key as the left frame, so the key alone can't tell them apart; only the right one is
    // cut and offered.
    TDtpImage *right = photo(250, 10, 60, 40, "", "a.jpg", "p2.jpg");
    QList<TDtpShape *> L;
    page->getelements(L, pp_right);
    page->cutelements(L);
    old = L;
    TDtpImage *newRight = photo(260, 100, 60, 40, "", "a.jpg");
    QList<TDtpShape *> L2;
    page->assignelements(L, pp_right, false, L2);
    EXPECT_TRUE(L2.isEmpty());
    EXPECT_EQ(L, QList<TDtpShape *>({right}));
    (void)left;
    (void)newRight;
}

TEST_F(TemplateExchange, DragModeLetsTheMouseThrough)
{
    TDtpImage *image = photo(10, 10, 60, 40);
    auto *bg = addShape<TDtpImage>(page, "TDtpClipArt", 100, 10, 40, 40);
    // The predicate picks the objects that still react to the mouse, here clip art only; switching
    // the mode off needs none.
    page->setInAcceptToBackgroundDragged(true, [](const TObject *o) { return dynamic_cast<const TDtpClipArt *>(o) != nullptr; });
    EXPECT_TRUE(page->InModeAcceptTemplate());
    EXPECT_FALSE(image->Hittest());
    EXPECT_TRUE(bg->Hittest());
    page->activate(); // the layout keeps the mode
    EXPECT_FALSE(image->Hittest());
    page->setInAcceptToBackgroundDragged(false);
    EXPECT_TRUE(image->Hittest());
}

TEST_F(TemplateExchange, TemplateThatCannotBeReadLeavesThePageAsItWas)
{
    TDtpImage *kept = photo(10, 10, 60, 40, "slot", "a.jpg", "p1.jpg");
    kept->AddDtpEffect<TFiletEffect>();
    photo(250, 10, 60, 40);
    QList<TDtpShape *> L;
    page->getelements(L, pp_left);
    page->cutelements(L);
    old = L;

    XmlDocument broken;
    // Reading fails at the missing size, after the left half was already cut.
    XmlNode pag = broken.createDocumentElement("pag"); // no size, no objects
    EXPECT_EQ(errorOf([&] {
                  page->loadfromnode(pag, true, true, true, true, nullptr, nullptr, pp_left, false, false, false,
                                     QPointF(), false, nullptr, false, QString());
              }),
              "basepage.load()>size not found"); // the reader's own words
    EXPECT_EQ(page->ShapeCount(), 1); // the right half's photo, rebuilt
    // The remaining photo was rebuilt as a new object, so it is recognised by its position and not
    // by a pointer.
    EXPECT_EQ(page->getshape(0)->DocLeft(), 250);
    EXPECT_EQ(page->DocWidth(), 400);

    page->uncutelements(L);
    // The page owns kept again; left in old, it would be freed by the destructor as well.
    old.clear();
    EXPECT_EQ(page->ShapeCount(), 2);
    // The same object, not a rebuilt one, appended behind the right half's photo with its effect
    // still on it.
    EXPECT_EQ(page->getshape(1), kept);
    EXPECT_TRUE(kept->FindDtpEffect<TFiletEffect>());
}
