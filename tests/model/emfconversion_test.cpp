// A page of the older template description turned into page objects.
#include "modeltest.h"
#include "ubasecalendar.h"
#include "ubaseemf.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubaserectangle.h"
#include "ubasetable.h"

namespace {

// The page is twice as wide as it is high; the background crop is later checked against that
// ratio.
const float kPageW = 200;
const float kPageH = 100;

TEMFImage *addImage(TEmfPage &t, const QString &tipus, const QString &id, const QString &emfid, float x, float y,
                    float w, float h)
{
    auto *i = new TEMFImage;
    i->tipus = tipus;
    i->id = id;
    i->emfid = emfid;
    i->nom = tipus + QStringLiteral(" item");
    i->x1 = x, i->y1 = y;
    // Corner 1 is the top left, corner 2 the top right and corner 3 the bottom left. A box at 10,
    // 10 of 40 x 20 gives (10, 10), (50, 10) and (10, 30). The fourth corner is left unset.
    i->x2 = x + w, i->y2 = y;
    i->x3 = x, i->y3 = y + h;
    t.LImages.append(i);
    // The item already belongs to the page's list; the pointer is returned so that a test can
    // adjust one more field in the same statement.
    return i;
}

template<class T>
T *shapeAt(const TBasePage &page, int i)
{
    // value gives null for an index out of range, so a missing shape is reported by number instead
    // of tripping the list's own index check.
    auto *s = dynamic_cast<T *>(page.LShapes.value(i));
    EXPECT_NE(s, nullptr) << "shape " << i;
    return s;
}

// Every test starts with a fresh template page, target page and tag. Tests fill t first and then
// call convert, which reads it.
class EmfConversion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t.width = kPageW;
        t.height = kPageH;
        t.marginleft = 1, t.marginright = 2, t.margintop = 3, t.marginbottom = 4;
        t.fixedpos = true;
    }

    void convert(const TOncalcShapePosEvent &calc = nullptr, const TOnfinddimima &dims = nullptr)
    {
        // The position and the numbers 7 and 9 are there to be recognised: the position event
        // checks that they arrive unchanged, and the picture size event does the same with the
        // address of tag.
        page.emftemplatetonative(t, pp_right, 7, 9, calc, dims, &tag);
    }

    TEmfPage t;
    TBasePage page;
    TObject tag;
};

} // namespace

TEST_F(EmfConversion, PageTakesTheTemplateSizeAndMargins)
{
    // A non-zero value, because the page must end up with an extra margin of 0.
    page.FmarginExtra = 5;
    page.clear(); // the fixed objects come back
    convert();
    EXPECT_TRUE(page.nonewobjects);
    EXPECT_EQ(page.FDocWidth, kPageW);
    EXPECT_EQ(page.FDocHeight, kPageH);
    EXPECT_EQ(page.FMarginLeft, 1.0f);
    EXPECT_EQ(page.FMarginright, 2.0f);
    EXPECT_EQ(page.FMarginTop, 3.0f);
    EXPECT_EQ(page.FMarginbottom, 4.0f);
    EXPECT_EQ(page.FmarginExtra, 0.0f);
    EXPECT_TRUE(page.FBackGroundXmlDataL && page.FBackGroundXmlDataR && page.FBackGroundXmlDataVector &&
                page.FBackGroundXmlDataVectorColorSep);
    EXPECT_TRUE(page.LShapes.isEmpty());
}

TEST_F(EmfConversion, ItemsBecomePageObjects)
{
    // Fourteen items give eight shapes. The vector item and the page-filling image go into fixed
    // layers, the linked FRAME and MASK2 become effects of other images, the frame linked to
    // "nobody" is dropped, and the disabled image is skipped.
    addImage(t, "VEC", "V1", "", 0, 0, kPageW, kPageH)->editable = false;
    addImage(t, "MASK", "MK", "E1", 10, 10, 40, 20);
    addImage(t, "FALSE_MASK", "FM", "E2", 60, 10, 40, 20);
    addImage(t, "IMAGE", "P1", "E3", 10, 40, 30, 30);
    addImage(t, "IMAGE", "P2", "E4", 50, 40, 30, 30)->grayscale = true;
    addImage(t, "CLIPART", "C1", "E5", 90, 40, 10, 10);
    addImage(t, "CALENDARI", "K1", "", 100, 40, 50, 40)->editable = false;
    addImage(t, "TAULA", "T1", "", 150, 40, 40, 20);
    addImage(t, "RECTANGLE", "R1", "", 150, 70, 40, 20)->color = 0x00FF8000;
    // The box runs from (-2, -1) to (202, 101), so it covers the page with some overhang. That
    // turns an ordinary IMAGE into the background instead of a shape.
    addImage(t, "IMAGE", "BG", "", -2, -1, 204, 102); // fills the page
    // linkid refers to the emfid of the target, here E1, and not to its id, MK.
    addImage(t, "FRAME", "FR", "", 0, 0, 1, 1)->linkid = "E1";
    addImage(t, "MASK2", "M2", "", 0, 0, 1, 1)->linkid = "E3";
    addImage(t, "FRAME", "XX", "", 0, 0, 1, 1)->linkid = "nobody";
    addImage(t, "IMAGE", "OFF", "E9", 0, 0, 5, 5)->enabled = false;
    convert();

    const TBaseVector &v = *page.FBackGroundXmlDataVector;
    EXPECT_EQ(v.ffilename, ""); // a non-editable vector item leaves the picture out
    EXPECT_FALSE(v.editable);
    EXPECT_EQ(v.name, "VEC item");
    EXPECT_TRUE(v.fisfromtemplate);
    EXPECT_EQ(v.FDocWidth, kPageW);
    EXPECT_EQ(v.FImaInfo->origin, ro_template);

    ASSERT_EQ(page.LShapes.size(), 8);
    auto *mask = shapeAt<TbaseImage>(page, 0);
    // The shape keeps the emfid of its item, the same value that the FRAME item links to.
    EXPECT_EQ(mask->tagstring, "E1");
    EXPECT_EQ(mask->name, "MASK item");
    EXPECT_TRUE(mask->fisfromtemplate);
    // A MASK item describes a hole for a picture: its own file goes into the mask effect and the
    // image stays empty.
    EXPECT_EQ(mask->ffilename, "");
    EXPECT_EQ(mask->FDocLeft, 10.0f);
    EXPECT_EQ(mask->FDocWidth, 40.0f);
    ASSERT_EQ(mask->LEffects.size(), 2); // its mask, then the frame of the second pass
    auto *me = dynamic_cast<TBaseMaskEffect *>(mask->LEffects[0]);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->ffilename, "MK.png");
    EXPECT_EQ(me->FImaInfo->origin, ro_template);
    auto *fe = dynamic_cast<TBaseFrameEffect *>(mask->LEffects[1]);
    ASSERT_NE(fe, nullptr);
    EXPECT_EQ(fe->ffilename, "FR.png");

    EXPECT_TRUE(shapeAt<TbaseImage>(page, 1)->LEffects.isEmpty()); // a false mask has none

    auto *photo = shapeAt<TbaseImage>(page, 2);
    // File names are the item id plus an extension: jpg for photos and backgrounds, png for
    // cliparts, masks, frames and the vector layer.
    EXPECT_EQ(photo->ffilename, "P1.jpg");
    EXPECT_EQ(photo->FImaInfo->name, "P1.jpg");
    EXPECT_EQ(photo->FImaInfo->origin, ro_template);
    ASSERT_EQ(photo->LEffects.size(), 1);
    EXPECT_EQ(dynamic_cast<TBaseMaskEffect *>(photo->LEffects[0])->ffilename, "M2.png");

    auto *grey = shapeAt<TbaseImage>(page, 3);
    // A greyscale IMAGE acts as a placeholder. It is marked nomodifnoprint and gets no file,
    // although the item has an id.
    EXPECT_TRUE(grey->nomodifnoprint);
    EXPECT_EQ(grey->ffilename, "");

    auto *clip = shapeAt<Tbaseclipart>(page, 4);
    EXPECT_EQ(clip->ffilename, "C1.png");
    EXPECT_EQ(clip->tagstring, "E5");
    EXPECT_TRUE(clip->fautocrop);

    auto *cal = shapeAt<TbaseCalendar>(page, 5);
    EXPECT_FALSE(cal->editable);
    EXPECT_EQ(cal->name, "CALENDARI item");
    EXPECT_EQ(cal->FDocLeft, 100.0f);
    EXPECT_EQ(cal->FDocHeight, 40.0f);

    auto *table = shapeAt<TbaseTable>(page, 6);
    // The table takes over its place on the page but arrives without rows.
    EXPECT_EQ(table->rowscount(), 0);
    EXPECT_EQ(table->FDocTop, 40.0f);

    auto *rect = shapeAt<TbaseRectangle>(page, 7);
    // The colour is copied bit for bit; no opaque alpha is filled in.
    EXPECT_EQ(rect->fcolor, 0x00FF8000u);
    EXPECT_EQ(rect->FDocWidth, 40.0f);

    const TBaseBackground &bg = *page.FBackGroundXmlDataL;
    EXPECT_EQ(bg.ffilename, "BG.jpg");
    // The background takes the page's box and not the item's -2, -1, 204 x 102. It goes to the
    // left half even though convert asks for pp_right.
    EXPECT_EQ(bg.FDocLeft, 0.0f);
    EXPECT_EQ(bg.FDocWidth, kPageW);
    EXPECT_EQ(bg.FDocHeight, kPageH);
    EXPECT_EQ(bg.FDocAngle, 0.0f);
    EXPECT_EQ(page.FBackGroundXmlDataR->ffilename, ""); // only the left half
}

TEST_F(EmfConversion, PositionAndPictureSizeEvents)
{
    TEMFImage *rotated = addImage(t, "IMAGE", "P1", "E1", 0, 0, 0, 0);
    // The corners of a 10 x 5 box turned by 90 degrees: the width runs down from (0, 0) to (0, 10)
    // and the height runs left to (-5, 0).
    rotated->x2 = 0, rotated->y2 = 10, rotated->x3 = -5, rotated->y3 = 0, rotated->angle = 90;
    addImage(t, "IMAGE", "BG", "", 0, 0, kPageW, kPageH);

    // Both events log into one list, so the final comparison also fixes the order in which they
    // are called.
    QList<QString> asked;
    const TOncalcShapePosEvent calc = [&](TEMFObject *item, TPagePart pos, float difw, float difh, float pagew,
                                          float pageh, float &offsetx, float &incw) {
        EXPECT_EQ(pos, pp_right);
        EXPECT_EQ(difw, 7.0f);
        EXPECT_EQ(difh, 9.0f);
        EXPECT_EQ(pagew, kPageW);
        EXPECT_EQ(pageh, kPageH);
        asked << static_cast<TEMFImage *>(item)->id;
        offsetx = 100;
        incw = 2;
    };
    const TOnfinddimima dims = [&](const QString &file, TObject *obj, qint32 &w, qint32 &h) {
        EXPECT_EQ(obj, &tag);
        asked << file;
        w = 4000;
        h = 3000;
    };
    convert(calc, dims);

    auto *img = shapeAt<TbaseImage>(page, 0);
    // The unrotated box starts at -7.5, and the event moves it by 100 to 92.5. The event's incw of
    // 2 widens 10 to 12, while the height stays 5.
    EXPECT_NEAR(img->FDocLeft, -7.5f + 100, 1e-4);
    EXPECT_NEAR(img->FDocTop, 2.5f, 1e-4);
    EXPECT_EQ(img->FDocWidth, 12.0f);
    EXPECT_EQ(img->FDocHeight, 5.0f);
    EXPECT_EQ(img->FDocAngle, 90.0f);
    EXPECT_EQ(img->FImaInfo->imaw, 4000);
    EXPECT_EQ(img->FImaInfo->imah, 3000);
    // A 12 x 5 crop centred in a 4000 x 3000 picture keeps the full width.
    float w, h, x, y;
    Tbasecrop::fix(1, 1, 0, 0, 0, 4000, 3000, 12.0f / 5.0f, true, w, h, x, y);
    EXPECT_EQ(img->FCrop->w, w);
    EXPECT_EQ(img->FCrop->h, h);
    EXPECT_EQ(img->FCrop->y, y);
    // The box is 2.4 times as wide as high, the picture only 1.33 times. At full width 4000 / 2.4,
    // about 1667 of the 3000 rows, remain, so h has to be below 1.
    EXPECT_LT(img->FCrop->h, 1.0f);

    // The background covers the page whatever the event says; its crop
    // follows the page's shape.
    const TBaseBackground &bg = *page.FBackGroundXmlDataL;
    EXPECT_EQ(bg.FDocLeft, 0.0f);
    EXPECT_EQ(bg.FDocWidth, kPageW);
    // The page ratio is 2, so the background keeps 2000 of the 3000 rows.
    Tbasecrop::fix(1, 1, 0, 0, 0, 4000, 3000, kPageW / kPageH, true, w, h, x, y);
    EXPECT_EQ(bg.FCrop->h, h);
    // The position is asked for before the picture size, since the crop depends on the widened
    // box. The background appears only with its file name: no position event is raised for it.
    EXPECT_EQ(asked, QList<QString>({"P1", "P1.jpg", "BG.jpg"}));
}

TEST_F(EmfConversion, WithoutEventsTheItemBoxStands)
{
    addImage(t, "IMAGE", "P1", "E1", 10, 20, 30, 40);
    addImage(t, "VEC", "V1", "", 0, 0, 1, 1);
    convert();
    // The vector item takes no place among the shapes, so the image is number 0.
    auto *img = shapeAt<TbaseImage>(page, 0);
    EXPECT_EQ(img->FDocLeft, 10.0f);
    EXPECT_EQ(img->FDocTop, 20.0f);
    EXPECT_EQ(img->FDocWidth, 30.0f);
    EXPECT_EQ(img->FDocHeight, 40.0f);
    EXPECT_EQ(img->FImaInfo->imaw, 0);
    EXPECT_EQ(img->FCrop->h, 1.0f); // no picture size, no fitting
    // An editable vector item gives the layer its picture, over the whole page.
    EXPECT_EQ(page.FBackGroundXmlDataVector->ffilename, "V1.png");
    EXPECT_EQ(page.FBackGroundXmlDataVector->FDocHeight, kPageH);
}

TEST_F(EmfConversion, TextItemsBecomeTextBoxesAfterThePictures)
{
    addImage(t, "TAULA", "T1", "", 0, 0, 10, 10);
    struct Align
    {
        const char *h, *v;
        qint32 horz, vert;
    };
    // Horizontal letters map C, L, R, J to 0, 1, 2, 3, and vertical ones C, T, B to 0, 1, 2. An
    // unknown vertical letter such as "x" counts as 1, like T.
    const Align aligns[] = {{"C", "C", 0, 0}, {"L", "T", 1, 1}, {"R", "B", 2, 2}, {"J", "x", 3, 1}, {"?", "", 1, 1}};
    for (const Align &a : aligns) {
        auto *text = new TEMFText;
        text->value = QStringLiteral("Título ") + a.h;
        text->fontsize = 14.5f;
        text->fontname = QStringLiteral("Liberation Serif");
        text->fontcolor = 0xFF102030;
        text->bold = true;
        text->underline = true;
        text->editable = false;
        text->nom = QStringLiteral("texto");
        text->align = QLatin1String(a.h);
        text->valign = QLatin1String(a.v);
        text->x1 = 20, text->y1 = 30, text->x2 = 120, text->y2 = 30, text->x3 = 20, text->y3 = 50;
        t.LTexts.append(text);
    }
    // A disabled text produces nothing, so five texts give four text boxes; with the table the
    // page has five shapes.
    t.LTexts.last()->enabled = false;
    convert([](TEMFObject *, TPagePart, float, float, float, float, float &offsetx, float &incw) {
        offsetx = 1;
        incw = 3;
    });

    ASSERT_EQ(page.LShapes.size(), 5);
    EXPECT_NE(shapeAt<TbaseTable>(page, 0), nullptr);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(aligns[i].h);
        // Pictures are converted first, so the table is shape 0 and text i is shape i + 1.
        auto *m = shapeAt<TbaseMemo>(page, i + 1);
        EXPECT_EQ(m->ftext, QStringLiteral("Título ") + aligns[i].h);
        EXPECT_EQ(m->ffontsize, 14.5f);
        EXPECT_EQ(m->ffontname, "Liberation Serif");
        EXPECT_EQ(m->ffontcolor, 0xFF102030u);
        EXPECT_TRUE(m->fbold);
        // Italic is the one style left off, which would show a mix-up between the three flags.
        EXPECT_FALSE(m->fitalic);
        EXPECT_TRUE(m->funderline);
        EXPECT_TRUE(m->nomodifnoprint);
        EXPECT_FALSE(m->editable);
        EXPECT_EQ(m->name, "texto");
        EXPECT_EQ(m->FHorzTextAlign, aligns[i].horz);
        EXPECT_EQ(m->FVertTextAlign, aligns[i].vert);
        // The corners span 20 to 120, so the event's offset of 1 and incw of 3 give left 21 and
        // width 103. Top and height are not touched.
        EXPECT_EQ(m->FDocLeft, 21.0f);
        EXPECT_EQ(m->FDocTop, 30.0f);
        EXPECT_EQ(m->FDocWidth, 103.0f);
        EXPECT_EQ(m->FDocHeight, 20.0f);
    }
}
