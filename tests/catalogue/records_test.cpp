/*
 * Checks the catalogue's smaller records: picture collections and their items, fonts, translated
 * word lists and plain value records. One typed suite puts several collection types through the
 * same ownership checks, where items go with their collection but a download still queued
 * survives, cut off from its item. Word lists are tested from both ends, choosing a word by
 * language through a callback and reading the words from XML.
 */
#include "exceptions.h"
#include "umsgchat.h"
#include "uwebcalico.h"
#include "uwebclipart.h"
#include "uwebconstant.h"
#include "uwebfondo.h"
#include "uwebfont.h"
#include "uwebframe.h"
#include "uweblink.h"
#include "uwebmask.h"
#include "uwebproj.h"
#include "uwebview.h"

#include <gtest/gtest.h>

// Holds no state; it only lets the typed tests receive the collection type as TypeParam.
template<class TColec>
class Collection : public ::testing::Test
{
};
using Families = ::testing::Types<TWebClipart, TWebFondo, TWebMask, TWebFrame>;
// A type added here must offer L, additem, ico_stream and tag_string, and its items name, colec,
// bm_stream and tag_string, or the test below will not compile.
TYPED_TEST_SUITE(Collection, Families);

TYPED_TEST(Collection, ItemsBelongToTheCollectionAndGoWithIt)
{
    // The two jobs are meant to end differently: the icon's has no owner but the collection, while
    // the item's is also held by queued.
    std::weak_ptr<TWebResource> itemJob;
    std::weak_ptr<TWebResource> icoJob;
    WebResourcePtr queued; // the download queue's reference
    {
        TypeParam colec;
        EXPECT_TRUE(colec.L.isEmpty());
        EXPECT_FALSE(colec.ico_stream);
        EXPECT_TRUE(colec.tag_string.isEmpty());

        auto *first = colec.additem("star.png");
        // The same name twice gives two separate items: additem neither merges nor refuses
        // duplicates.
        auto *second = colec.additem("star.png");
        ASSERT_EQ(colec.L.size(), 2);
        EXPECT_NE(first, second);
        EXPECT_EQ(colec.L[0], first);
        EXPECT_EQ(second->name, "star.png");
        EXPECT_EQ(first->colec, &colec);
        EXPECT_FALSE(first->bm_stream);
        EXPECT_TRUE(first->tag_string.isEmpty());

        first->bm_stream = std::make_shared<TWebResource>(
            "http://lab/i", [](TObject *, bool) {}, first, "");
        itemJob = first->bm_stream;
        queued = first->bm_stream;
        colec.ico_stream = std::make_shared<TWebResource>("http://lab/c", nullptr, &colec, "");
        icoJob = colec.ico_stream;
    }
    EXPECT_TRUE(icoJob.expired());
    ASSERT_FALSE(itemJob.expired()); // still queued
    // Since the job outlives its item, the callback and the item pointer must have been cleared,
    // or the download would end by calling into freed memory.
    EXPECT_FALSE(queued->hasOnGetted());
    EXPECT_EQ(queued->p, nullptr);
    // Dropping the last reference has to end the job, which shows that nothing else was still
    // holding it.
    queued.reset();
    EXPECT_TRUE(itemJob.expired());
}

// Kept apart from the typed test because siblingitem is checked for frames alone.
TEST(Collection, FrameItemStartsWithoutSibling)
{
    TWebFrame frames;
    EXPECT_EQ(frames.additem("f")->siblingitem, nullptr);
}

TEST(WebFont, DefaultsAndAssignCopiesEveryValue)
{
    TWebFont fresh;
    EXPECT_TRUE(fresh.default_);
    EXPECT_FALSE(fresh._deprecated);
    EXPECT_FALSE(fresh.bold || fresh.italic || fresh.underline || fresh.system);
    EXPECT_EQ(fresh.vec_rise_correction_pc, 0.0f);

    // Each value is set away from its default, default_ to false included, so a value that assign
    // skipped would show up in the target.
    TWebFont source;
    source.name = "Liberation Sans";
    source.id = "F7";
    source.bold = source.italic = source.underline = source.system = true;
    source.filename = "LiberationSans-BoldItalic.ttf";
    source.default_ = false;
    source._deprecated = true;
    source.vec_rise_correction_pc = -2.5f;

    TWebFont target;
    TWebBase &asBase = target;
    asBase.assign(source); // virtual: the font's own assign
    EXPECT_EQ(target.name, "Liberation Sans");
    EXPECT_EQ(target.id, "F7");
    EXPECT_TRUE(target.bold && target.italic && target.underline && target.system);
    EXPECT_EQ(target.filename, "LiberationSans-BoldItalic.ttf");
    EXPECT_FALSE(target.default_);
    EXPECT_TRUE(target._deprecated);
    EXPECT_EQ(target.vec_rise_correction_pc, -2.5f);

    // Assigning from a record that is not a font copies the name it shares with one; the font's
    // own values stay as they started.
    TWebClipart named;
    named.name = "Flores";
    TWebFont fromOther;
    fromOther.assign(named);
    EXPECT_EQ(fromOther.name, "Flores");
    EXPECT_TRUE(fromOther.default_);
    EXPECT_TRUE(fromOther.id.isEmpty());
}

TEST(WebWords, LanguageRuleThroughTheCallback)
{
    struct Case
    {
        WebWordList words;
        QString lang;
        QString expected;
    };
    // Languages match without regard to case. A match with an empty word falls back to the first
    // word, so "en" gives "Libro" in the first row; in the third the first word is itself empty,
    // and the later "Book" is not tried. Of two ES entries the first wins, and an empty list gives
    // an empty text.
    const Case cases[] = {
        {{{"ES", "Libro"}, {"EN", ""}}, "en", "Libro"},
        {{{"EN", "Book"}, {"ES", "Libro"}}, "fr", "Book"},
        {{{"ES", ""}, {"EN", "Book"}}, "ES", ""},
        {{{"ES", "Uno"}, {"ES", "Dos"}}, "es", "Uno"},
        {{}, "es", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(webWordFor(c.words, [&] { return c.lang; }), c.expected) << c.lang.toStdString();
    // Without a callback there is no language to match, so the first word is taken.
    EXPECT_EQ(webWordFor({{"ES", "Libro"}, {"EN", "Book"}}, nullptr), "Libro");
}

TEST(WebWords, ReadFromAChildElement)
{
    XmlDocument doc;
    // Only the child elements count as words: the loose text and the comment inside name are
    // passed over, which leaves three.
    doc.parse("<r><name>text<ES value='Cart%C3%B3n'/><!-- c --><en value='Cardboard'/><FR/></name>"
              "<bad><ES value='50%'/></bad></r>");
    const XmlNode r = doc.documentElement();
    const WebWordList words = readWebWords(r, "name");
    ASSERT_EQ(words.size(), 3);
    EXPECT_EQ(words[0].lang, "ES");
    // Values are percent-decoded as UTF-8: %C3%B3 is the two bytes of one accented letter.
    EXPECT_EQ(words[0].value, QString::fromUtf8("Cart\xC3\xB3n"));
    // The element's name is kept as written; case is evened out only when a word is chosen.
    EXPECT_EQ(words[1].lang, "en");
    // An element without a value still makes an entry, with an empty word.
    EXPECT_EQ(words[2].value, "");
    EXPECT_TRUE(readWebWords(r, "desc").isEmpty());
    // A percent sign without two hex digits after it is an error, whereas a missing element, as
    // above, is just an empty list.
    EXPECT_THROW(readWebWords(r, "bad"), EConvertError);
}

TEST(SmallRecords, ConstructorsStoreTheirArguments)
{
    TWebConstant k("#CALENDARYEAR#", "2025", "Year", 4, wc_text);
    EXPECT_EQ(k.key, "#CALENDARYEAR#");
    EXPECT_EQ(k.value, "2025");
    EXPECT_EQ(k.desc, "Year");
    EXPECT_EQ(k.maxchars, 4);
    EXPECT_EQ(k.tipus, wc_text);
    // The crop values are not constructor arguments and have to start at zero.
    EXPECT_EQ(k.cropx, 0.0f);
    EXPECT_EQ(k.cropy, 0.0f);
    EXPECT_EQ(k.cropw, 0.0f);
    EXPECT_EQ(k.croph, 0.0f);
    // Pins the numbers behind the names, so reordering the enum fails here.
    EXPECT_EQ(int(wc_ima), 0);
    EXPECT_EQ(int(wc_fixed), 3);

    TWebLink link("Shop", "https://shop.example/");
    EXPECT_EQ(link.url, "https://shop.example/");

    TwebProj proj("P1", "Summer", 45000.5, "U1", "PR1", "TH1", "EN1", 24, true);
    EXPECT_EQ(proj.data, 45000.5);
    // The texts all differ, so two arguments stored in each other's place would show.
    EXPECT_EQ(QStringList({proj.id, proj.name, proj.userid, proj.productid, proj.themeid, proj.entornoid}),
              QStringList({"P1", "Summer", "U1", "PR1", "TH1", "EN1"}));
    EXPECT_EQ(proj.fisicalpages, 24);
    EXPECT_TRUE(proj.nodeletable);
    EXPECT_EQ(proj.p, nullptr);

    TwebInvoice inv("I1", "Order", 45001.0, "U1", "PR1", "TH1", "EN1", 30, "P1");
    EXPECT_EQ(QStringList({inv.id, inv.name, inv.userid, inv.productid, inv.themeid, inv.entornoid, inv.projid}),
              QStringList({"I1", "Order", "U1", "PR1", "TH1", "EN1", "P1"}));
    EXPECT_EQ(inv.fisicalpages, 30);
    EXPECT_EQ(inv.data, 45001.0);

    // Made with new so that the delete below runs its destructor within the test; the materials
    // are handed over through LMat and must not be deleted separately.
    auto *comp = new TwebViewComp("C1");
    comp->LMat.append(new TwebViewMat("M1", comp));
    comp->LMat.append(new TwebViewMat("M2", comp));
    EXPECT_EQ(comp->LMat[1]->pare, comp);
    EXPECT_EQ(TwebView("V1").id, "V1");
    delete comp; // frees both materials

    TMsgChat msg;
    EXPECT_EQ(msg.time, 0.0);
    TwebCalIco ico;
    EXPECT_TRUE(ico.filename.isEmpty());
}
