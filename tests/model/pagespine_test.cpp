// The page's spine text.
#include "modeltest.h"
#include "ubasememo.h"
#include "ubasepage.h"

namespace {

// Loads one page element twice into the same TBasePage, first with the second argument of
// loadfromnode false, then true, to show that only the true call touches the spine. The spine
// object belongs to the page from construction and is filled in place, outside LShapes. Writing
// the page then shows where the spine falls among its objects.
const char *kPage = "<pag><size width='1' height='1'/><formes>"
                    "<elem clase='TBasellom' id='SPINE' name='lomo'><Effects><effect class='TBaseBAWEffect'/>"
                    "</Effects><TBasellom font='Lato'><![CDATA[Mi%20libro]]></TBasellom></elem></formes></pag>";

} // namespace

TEST(PageSpine, ReadOnlyWhenAskedAndWrittenLast)
{
    TBasePage page;
    ASSERT_NE(page.FLlomXmlData, nullptr);
    EXPECT_EQ(page.FLlomXmlData->ClassName(), "TBasellom");
    // An effect put in beforehand tells the loads apart: it survives the first one, and the second
    // replaces it with the file's effect instead of adding to it.
    page.FLlomXmlData->LEffects.append(new TBaseToSepiaEffect);

    XmlDocument doc;
    doc.parse(kPage);
    page.loadfromnode(doc.documentElement(), false, false, pp_both, true, nullptr, nullptr, QString(), true);
    EXPECT_NE(page.FLlomXmlData->id, "SPINE");
    ASSERT_EQ(page.FLlomXmlData->LEffects.size(), 1); // untouched, effects included
    EXPECT_TRUE(page.LShapes.isEmpty());

    TBasellom *spine = page.FLlomXmlData.get();
    page.loadfromnode(doc.documentElement(), true, false, pp_both, true, nullptr, nullptr, QString(), true);
    EXPECT_EQ(page.FLlomXmlData.get(), spine);
    EXPECT_EQ(spine->id, "SPINE");
    EXPECT_EQ(spine->name, "lomo");
    // The stored text is percent-encoded, so Mi%20libro comes back with a space.
    EXPECT_EQ(spine->ftext, "Mi libro");
    EXPECT_EQ(spine->ffontname, "Lato");
    EXPECT_FALSE(spine->fautomargin);
    ASSERT_EQ(spine->LEffects.size(), 1);
    EXPECT_NE(dynamic_cast<TBaseBAWEffect *>(spine->LEffects[0]), nullptr);
    EXPECT_TRUE(page.LShapes.isEmpty());

    // Written after the other fixed objects, before the listed ones.
    page.LShapes.append(TBaseshape::CreateFromString("Tbasebarcode").release());
    const QByteArray bytes = writePage(page);
    const qsizetype sep = bytes.indexOf("clase=\"TBaseVectorColorSep\"");
    const qsizetype llom = bytes.indexOf("clase=\"TBasellom\"");
    const qsizetype listed = bytes.indexOf("clase=\"Tbasebarcode\"");
    EXPECT_LT(sep, llom);
    EXPECT_LT(llom, listed);
}
