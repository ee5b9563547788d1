// The hand-written page of tests/data/model/page.xml, read field by field,
// written back in the same form and round-tripped.
#include "modeltest.h"
#include "testsupport.h"
#include "ubasebarcode.h"
#include "ubaseimage.h"
#include "ubasepage.h"
#include "ubaserectangle.h"

namespace {

// Every test gets its own freshly read page, so a test may change or rewrite it without affecting
// the others.
class PageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture carries no spine text; a page made while one is known
        // would otherwise write it.
        page.FLlomXmlData.reset();
        readPage(page, fixture);
    }

    // The fixture as the facade writes it: byte-order mark, no layout.
    static QByteArray canonical(const QByteArray &bytes)
    {
        // The bytes pass through the XML classes only and not through the page, so the result is
        // an independent reference for what writePage should give.
        XmlDocument doc;
        doc.parse(bytes);
        return doc.toBytes();
    }

    // Declared first because members are built in this order: the point is in force before the
    // page is made and read, and it is given back only after the page is destroyed.
    DecimalMarkGuard mark{QLatin1Char('.')};
    QByteArray fixture = testsupport::readFile(testsupport::dataPath("model/page.xml"));
    TBasePage page;
};

// Fetches effect i as the expected kind. LEffects.value(i) gives null past the end of the list, so
// a missing effect and one of another kind fail in the same way, with the index in the message. A
// call whose result is not used checks the kind alone.
template<class T>
T *effectAt(const TBaseshape *s, int i)
{
    auto *e = dynamic_cast<T *>(s->LEffects.value(i));
    EXPECT_NE(e, nullptr) << "effect " << i;
    return e;
}

} // namespace

TEST_F(PageFixture, PageAttributesAndChildren)
{
    EXPECT_EQ(page.id, "PAGE0001");
    EXPECT_EQ(page.basetemplateid, "TPL0001");
    EXPECT_TRUE(page.modificable);
    EXPECT_FALSE(page.nonewobjects);
    EXPECT_EQ(page.name, QStringLiteral("Página 1"));
    EXPECT_EQ(page.lang, "ES");
    EXPECT_TRUE(page.Fistapa);
    EXPECT_EQ(page.FDocWidth, 420.0f);
    EXPECT_EQ(page.FDocHeight, 297.0f);
    EXPECT_EQ(page.vista->compid, "C12");
    EXPECT_EQ(page.vista->vistaid, "V3");
    EXPECT_EQ(page.sepcolor->nom, "Oro viejo");
    EXPECT_EQ(page.sepcolor->filename, "sep gold.png");
    EXPECT_EQ(page.sepcolor->c, 10);
    EXPECT_EQ(page.sepcolor->m, 20);
    EXPECT_EQ(page.sepcolor->y, 30);
    EXPECT_EQ(page.sepcolor->k, 40);
    EXPECT_EQ(page.FMarginLeft, 10.0f);
    // Values such as 10.5 and 12.25 are exact in binary, so they can be compared with == after
    // being read from text.
    EXPECT_EQ(page.FMarginright, 10.5f);
    EXPECT_EQ(page.FMarginTop, 12.25f);
    EXPECT_EQ(page.FMarginbottom, 8.0f);
    EXPECT_EQ(page.FmarginExtra, 3.0f);
    EXPECT_EQ(page.currentstateid, "ST1");
    // ASSERT ends the test here when the count is wrong, before the list is indexed.
    ASSERT_EQ(page.LStates.size(), 1);
    EXPECT_EQ(page.LStates[0]->id, "ST1");
    // The state keeps its own XML document, and attributes of its root can be read back from
    // there.
    EXPECT_EQ(page.LStates[0]->x->documentElement().attribute("kind"), "snapshot");
}

TEST_F(PageFixture, FixedObjects)
{
    const TBaseBackground &l = *page.FBackGroundXmlDataL;
    EXPECT_EQ(l.id, "BGL");
    EXPECT_EQ(l.ffilename, "fondo_izq.jpg");
    EXPECT_EQ(l.FImaInfo->origin, ro_template);
    EXPECT_EQ(l.FImaInfo->colec, "TPL0001");
    EXPECT_EQ(l.FImaInfo->imah, 3508);
    EXPECT_EQ(l.FDocWidth, 210.0f);
    EXPECT_TRUE(l.fisfromtemplate);

    const TBaseBackground &r = *page.FBackGroundXmlDataR;
    EXPECT_EQ(r.id, "BGR");
    // The right half starts where the left one ends: 210 is the width of the left background and
    // half of the page's 420.
    EXPECT_EQ(r.FDocLeft, 210.0f);
    EXPECT_TRUE(r.nomodifnoprint);
    EXPECT_EQ(r.FImaInfo->origin, ro_color);
    // These colours are held as signed 32-bit values widened to 64 bits, so 0xFF336699 is stored
    // as -13408615. Comparing with the plain unsigned number, 4281558681, would fail.
    EXPECT_EQ(r.fcolor, qint64(qint32(0xFF336699u)));
    EXPECT_EQ(r.fcolor2, qint64(qint32(0xFFFFCC00u)));
    EXPECT_EQ(r.fcolordir, 0);
    ASSERT_EQ(r.LEffects.size(), 1);
    EXPECT_NE(dynamic_cast<TBaseBAWEffect *>(r.LEffects[0]), nullptr);

    const TBaseVector &v = *page.FBackGroundXmlDataVector;
    EXPECT_EQ(v.id, "VEC");
    EXPECT_EQ(v.name, "Capa");
    // The flags are set to a mixture of true and false, so a reader that ignored the attributes
    // and left one value everywhere would be noticed.
    EXPECT_TRUE(v.perm);
    EXPECT_TRUE(v.nomove);
    EXPECT_FALSE(v.copyable);
    EXPECT_FALSE(v.clickable);
    EXPECT_FALSE(v.editable);
    EXPECT_TRUE(v.fblocked);
    EXPECT_FALSE(v.fautocrop);
    EXPECT_EQ(v.FImaInfo->imaw, 4961);

    const TBaseVectorColorSep &s = *page.FBackGroundXmlDataVectorColorSep;
    EXPECT_EQ(s.id, "SEP");
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.ffilename, "sep.png");
    EXPECT_EQ(s.forigfilename, ""); // stored empty: the frame's picture was replaced
    // An object whose origin is ro_db also carries the field name and project in DDBdata, so the
    // two are checked together.
    EXPECT_EQ(s.FImaInfo->origin, ro_db);
    EXPECT_EQ(s.DDBdata->fieldname, "logo");
    EXPECT_EQ(s.DDBdata->projorigin, "PRJ7");

    EXPECT_EQ(page.LShapes.size(), 4); // the fixed objects are not listed
}

TEST_F(PageFixture, PhotoFrame)
{
    ASSERT_EQ(page.LShapes.size(), 4);
    // The cast checks the real class of the object as well as giving access to its fields; the
    // order in LShapes is the order in the document.
    const auto *img = dynamic_cast<const TbaseImage *>(page.LShapes[0]);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->ClassName(), "TbaseImage");
    EXPECT_EQ(img->id, "IMG1");
    EXPECT_EQ(img->name, QStringLiteral("Foto & más"));
    EXPECT_TRUE(img->PropsAlwaysVisible);
    EXPECT_EQ(img->editableuser, "U1");
    EXPECT_TRUE(img->fnoshadowmodif);
    EXPECT_TRUE(img->fnofiletemodif);
    EXPECT_EQ(img->FDocWidth, 100.5f);
    EXPECT_EQ(img->FDocHeight, 75.25f);
    // 12.3 has no exact binary form, yet the check holds because the text and the literal both
    // round to the same nearest float.
    EXPECT_EQ(img->FDocLeft, 12.3f);
    EXPECT_EQ(img->FDocTop, 20.0f);
    EXPECT_EQ(img->FDocAngle, -15.5f);
    EXPECT_EQ(img->fscripts->moved, "alert('x')");
    // A script that is not set reads as an empty text.
    EXPECT_EQ(img->fscripts->deleted, "");

    // The current file name and the original one are separate fields and differ here, so swapping
    // them would show.
    EXPECT_EQ(img->ffilename, "IMG_0001.jpg");
    EXPECT_EQ(img->forigfilename, "default.jpg");
    EXPECT_TRUE(img->destacadaenbackoffice);
    EXPECT_TRUE(img->fnomodifframes);
    EXPECT_FALSE(img->FOnlyModifIma);
    EXPECT_EQ(img->fvarima, "#FOTO1#");
    EXPECT_EQ(img->FImaInfo->origin, ro_user);
    EXPECT_EQ(img->FImaInfo->name, "IMG_0001.jpg");
    EXPECT_EQ(img->FImaInfo->imaw, 4000);
    EXPECT_EQ(img->FImaInfo->imah, 3000);
    EXPECT_EQ(img->DDBdata->fieldname, "photo");
    // Negative when stored, in the same way as the colours of the right background.
    EXPECT_EQ(img->fcolor, qint64(qint32(0xFFFF8000u)));
    EXPECT_EQ(img->fcolor2, qint64(qint32(0xFF0080FFu)));
    EXPECT_EQ(img->fcolordir, 1);
    // The crop numbers are sums of powers of two, 0.0625 being 1/16, so the float comparisons are
    // exact.
    EXPECT_EQ(img->FCrop->x, 0.125f);
    EXPECT_EQ(img->FCrop->y, 0.0625f);
    EXPECT_EQ(img->FCrop->w, 0.75f);
    EXPECT_EQ(img->FCrop->h, 0.875f);
    EXPECT_EQ(img->FCrop->angle, 90);
    EXPECT_TRUE(img->FCrop->flip);
    EXPECT_FALSE(img->FCrop->flop);
    EXPECT_FALSE(img->fautocrop);
    EXPECT_TRUE(img->fexifdata->setted);
    EXPECT_EQ(img->fexifdata->gps.lat, 41.375f);
    EXPECT_EQ(img->fexifdata->gps.long_, 2.125f);
    EXPECT_EQ(img->fexifdata->camera->make, "Canon");
    EXPECT_EQ(img->fexifdata->camera->model, "EOS 5D");

    // These numbers belong to the frame itself. Its stretch effect holds a second set of the same
    // type with other values, for example ScaleFactorRed 1.0625 there against 1.5 here, so the two
    // cannot be mixed up unnoticed.
    const TValues &h = img->dochistovalues;
    EXPECT_EQ(h.OriginalRangeLeftred, 12);
    EXPECT_EQ(h.OriginalRangeLeftgreen, 8);
    EXPECT_EQ(h.OriginalRangeLeftblue, 4);
    EXPECT_EQ(h.ScaleFactorRed, 1.5);
    EXPECT_EQ(h.ScaleFactorGreen, 1.25);
    EXPECT_EQ(h.ScaleFactorBlue, 1.125);
    EXPECT_EQ(h.StretchFactor, 1.0);
    EXPECT_EQ(h.TailPercentLeftred, 0.5);
    EXPECT_EQ(h.TailPercentLeftGreen, 0.25);
    EXPECT_EQ(h.TailPercentLeftBlue, 0.75);
    EXPECT_EQ(h.TailPercentRightRed, 99.5);
    EXPECT_EQ(h.TailPercentRightGreen, 99.25);
    EXPECT_EQ(h.TailPercentRightBlue, 99.75);
}

TEST_F(PageFixture, EffectsOfThePhotoFrame)
{
    ASSERT_FALSE(page.LShapes.isEmpty());
    const TBaseshape *img = page.LShapes[0];
    // The frame carries ten effects, each of a different kind, and the index used below is their
    // order in the document. That order has to survive reading.
    ASSERT_EQ(img->LEffects.size(), 10);

    auto *redeye = effectAt<TBaseRedEyeEffect>(img, 0);
    ASSERT_EQ(redeye->Count(), 2);
    float x, y, w, h;
    // Positions count from 0, so this is the second eye. Get returns its four numbers through the
    // reference arguments.
    redeye->Get(1, x, y, w, h);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.375f);
    EXPECT_EQ(w, 0.0625f);
    EXPECT_EQ(h, 0.03125f);

    auto *stretch = effectAt<TBaseStretchHistogramEffect>(img, 1);
    EXPECT_EQ(stretch->v->OriginalRangeLeftblue, 7);
    EXPECT_EQ(stretch->v->ScaleFactorRed, 1.0625);
    EXPECT_EQ(stretch->v->StretchFactor, 0.75);
    EXPECT_EQ(stretch->v->TailPercentRightBlue, 99.75);

    // This effect is checked for its kind and position only.
    effectAt<TBaseToSepiaEffect>(img, 2);
    EXPECT_EQ(effectAt<TBaseDifEffect>(img, 3)->fvalue, 2.5f);
    EXPECT_EQ(effectAt<TBaseTranspEffect>(img, 4)->fvalue, 0.5f);

    auto *bc = effectAt<TBaseBrilloContrastEffect>(img, 5);
    EXPECT_EQ(bc->fbrillo, 0.5f);
    // The contrast is negative, so the sign has to survive reading too.
    EXPECT_EQ(bc->fcontraste, -0.25f);
    EXPECT_EQ(bc->fsaturation, 0.125f);

    auto *mask = effectAt<TBaseMaskEffect>(img, 6);
    EXPECT_EQ(mask->ffilename, "heart.png");
    // A mask has image information of its own, separate from that of the frame it is applied to.
    EXPECT_EQ(mask->FImaInfo->origin, ro_colec);
    EXPECT_EQ(mask->FImaInfo->colec, "MASKS7");
    EXPECT_EQ(mask->FImaInfo->name, "heart");
    EXPECT_EQ(mask->FImaInfo->imaw, 800);
    EXPECT_EQ(mask->FImaInfo->imah, 600);

    auto *frame = effectAt<TBaseFrameEffect>(img, 7);
    EXPECT_EQ(frame->ffilename, "gold.png");
    EXPECT_EQ(frame->FImaInfo->origin, ro_template);

    auto *filet = effectAt<TBaseFiletEffect>(img, 8);
    EXPECT_EQ(filet->fcolor, 0xFFFF0000u);
    EXPECT_EQ(filet->fdim, 1.5f);

    auto *shadow = effectAt<TBaseOmbraEffect>(img, 9);
    EXPECT_EQ(shadow->dif, 0.4f);
    EXPECT_EQ(shadow->transp, 0.05f);
}

TEST_F(PageFixture, RectangleBarcodeAndClipart)
{
    ASSERT_EQ(page.LShapes.size(), 4);
    const auto *rect = dynamic_cast<const TbaseRectangle *>(page.LShapes[1]);
    ASSERT_NE(rect, nullptr);
    // Rectangle colours compare as plain unsigned numbers, unlike the sign-extended colours of the
    // photo frame.
    EXPECT_EQ(rect->fcolor, 0xFF0000FFu);
    EXPECT_EQ(rect->fcolor2, 0xFF00FF00u);
    EXPECT_EQ(rect->ftranspmmH, 20);
    EXPECT_EQ(rect->ftranspmmV, 10);
    EXPECT_EQ(rect->ftrama1, 2);
    EXPECT_EQ(rect->ftrama2, 3);
    EXPECT_TRUE(rect->paletelimited);
    ASSERT_EQ(rect->lcolors.size(), 2);
    // Palette entries keep their document order, so they can be checked by index.
    EXPECT_EQ(rect->lcolors[0]->name, "Rojo");
    EXPECT_EQ(rect->lcolors[0]->id, "COL1");
    EXPECT_EQ(rect->lcolors[0]->value, 0xFFFF0000u);
    EXPECT_EQ(rect->lcolors[1]->name, "Azul marino");
    EXPECT_EQ(rect->lcolors[1]->value, 0xFF000080u);
    ASSERT_EQ(rect->LEffects.size(), 1);
    EXPECT_EQ(effectAt<TBaseTranspEffect>(rect, 0)->fvalue, 0.25f);

    const auto *qr = dynamic_cast<const Tbasebarcode *>(page.LShapes[2]);
    ASSERT_NE(qr, nullptr);
    // The text shown and the original text are stored apart; here only the first has the query
    // part.
    EXPECT_EQ(qr->ftext, QStringLiteral("https://example.com/?q=ñ"));
    EXPECT_EQ(qr->forigtext, "https://example.com");

    const auto *clip = dynamic_cast<const Tbaseclipart *>(page.LShapes[3]);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->FDocAngle, 45.0f);
    EXPECT_TRUE(clip->FOnlyModifIma);
    EXPECT_TRUE(clip->FCrop->flop);
    EXPECT_EQ(clip->FImaInfo->origin, ro_colec);
    ASSERT_EQ(clip->LEffects.size(), 2);
    effectAt<TBaseRefleccioEffect>(clip, 0);
    auto *duo = effectAt<TBaseDuoToneEffect>(clip, 1);
    // The two tones are 64-bit but not sign-extended: 0xFF800000 stays 4286578688, where a photo
    // frame colour would be negative.
    EXPECT_EQ(duo->fcolor1, 0xFF800000LL);
    EXPECT_EQ(duo->fcolor2, 0xFFFFFFFFLL);
}

TEST_F(PageFixture, WritesTheSameFormAndIsStable)
{
    const QByteArray first = writePage(page);
    // The comparison is byte for byte, so a change in attribute order, in number format or in
    // which attributes are written fails here, even when the values are the same.
    EXPECT_EQ(first, canonical(fixture));

    TBasePage again;
    // Dropped before reading for the same reason as in SetUp, so that both pages start alike.
    again.FLlomXmlData.reset();
    readPage(again, first);
    // A second trip through reading and writing must add, lose or round nothing.
    EXPECT_EQ(writePage(again), first);
}

TEST_F(PageFixture, NumbersMoveBetweenDecimalMarks)
{
    // Written while the fixture's point is the decimal mark.
    const QByteArray dotted = writePage(page);
    QByteArray commas;
    {
        DecimalMarkGuard comma(QLatin1Char(','));
        commas = writePage(page);
        TBasePage readUnderComma;
        readUnderComma.FLlomXmlData.reset();
        // The file still has points while the comma is in force, so reading has to accept a mark
        // other than the regional one. Writing then uses the comma, which makes the result equal
        // to the page written directly.
        readPage(readUnderComma, dotted);
        EXPECT_EQ(writePage(readUnderComma), commas);
    } // the fixture's "." is back
    // Regional numbers carry the mark; border width, transparency and blur
    // always carry ".".
    EXPECT_TRUE(commas.contains("x=\"12,3000001907349\""));
    // 10.5 is exact and prints short, while 12.3 is written as its nearest float with 15 digits,
    // 12.3000001907349.
    EXPECT_TRUE(commas.contains("right=\"10,5\""));
    EXPECT_TRUE(commas.contains("brightness=\"0,5\""));
    EXPECT_TRUE(commas.contains("histo_scale_red=\"1,5\""));
    EXPECT_TRUE(commas.contains("<eye x=\"0,25\""));
    // This is the 1.5 width of the filet effect; the two values below belong to the transparency
    // effect, 0.5, and to the dif effect, 2.5.
    EXPECT_TRUE(commas.contains("dim=\"1.5\""));
    EXPECT_TRUE(commas.contains("<specific value=\"0.5\"/>"));
    EXPECT_TRUE(commas.contains("<specific value=\"2.5\"/>"));

    // The opposite direction: text written with commas is read while the point is in force, and it
    // must come back as the dotted form without a changed digit.
    TBasePage readUnderDot;
    readUnderDot.FLlomXmlData.reset();
    readPage(readUnderDot, commas);
    EXPECT_EQ(writePage(readUnderDot), dotted);
}
