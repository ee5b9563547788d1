// The page's spine text, with a stand-in for the text kind registered under
// its stored name.
#include "modeltest.h"
#include "ubasepage.h"

namespace {

class TSpineStandIn : public TBaseshape
{
public:
    static QString StaticClassName() { return QStringLiteral("TBasellom"); }
    QString ClassName() const override { return StaticClassName(); }
    using TBaseshape::TBaseshape;
};

const char *kPage = "<pag><size width='1' height='1'/><formes>"
                    "<elem clase='TBasellom' id='SPINE' name='lomo'><Effects><effect class='TBaseBAWEffect'/>"
                    "</Effects></elem></formes></pag>";

} // namespace

TEST(PageSpine, ReadOnlyWhenAskedAndWrittenLast)
{
    TBaseshape::RegisterClass<TSpineStandIn>();
    TBasePage page;
    ASSERT_NE(page.FLlomXmlData, nullptr);
    EXPECT_EQ(page.FLlomXmlData->ClassName(), "TBasellom");
    page.FLlomXmlData->LEffects.append(new TBaseToSepiaEffect);

    XmlDocument doc;
    doc.parse(kPage);
    page.loadfromnode(doc.documentElement(), false, false, pp_both, true, nullptr, nullptr, QString(), true);
    EXPECT_NE(page.FLlomXmlData->id, "SPINE");
    ASSERT_EQ(page.FLlomXmlData->LEffects.size(), 1); // untouched, effects included
    EXPECT_TRUE(page.LShapes.isEmpty());

    TBaseshape *spine = page.FLlomXmlData.get();
    page.loadfromnode(doc.documentElement(), true, false, pp_both, true, nullptr, nullptr, QString(), true);
    EXPECT_EQ(page.FLlomXmlData.get(), spine);
    EXPECT_EQ(spine->id, "SPINE");
    EXPECT_EQ(spine->name, "lomo");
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
