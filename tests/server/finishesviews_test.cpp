// The store's finishes and a product's views, against the laboratory server.
#include "servertestutil.h"
#include "storefixture.h"

#include "uhttputil.h"
#include "uwebacabado.h"
#include "uwebview.h"

#include <gtest/gtest.h>

namespace {

using storefixture::storeFile;

class FinishesViews : public LabServerSuite
{
protected:
    // Both replies are canned store files; the tests replace them through setFile when they need
    // another answer.
    static void SetUpTestSuite() { startServer({storeFile("GetAcabados.xml"), storeFile("GetViews.xml")}); }
};

TEST_F(FinishesViews, Finishes)
{
    int icons = 0;
    // The callback counts icon events; it fires when the icon's job is finalized below, not when
    // the list is read.
    const auto list = util->GetAcabados(
        "ST 1", [&](TObject *, bool) { ++icons; }, {}, {}, {}, true);
    EXPECT_EQ(lastRawQuery("GetAcabados"), "STORE=ST%201");
    EXPECT_TRUE(last("GetAcabados").value("keyValid").toBool());
    EXPECT_TRUE(keptInCache("GetAcabados"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]->id, "A3");
    EXPECT_EQ(list[2]->name(), "Encuadernación");
    EXPECT_EQ(list[0]->image_stream->url(), TBaseHttpUtil::GetAcabadoImageurl(server->baseUrl(), "cover.jpg", true));
    list[0]->ico_stream->Finalize(false);
    EXPECT_EQ(icons, 1);

    // The second call returns the same finishes in the same order, in a list object of its own.
    const auto listed = util->GetAcabados2("ST", {}, {}, {}, {}, false);
    ASSERT_EQ(listed->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((*listed)[i]->id, list[size_t(i)]->id);

    // A root element without children is a valid empty list, not an error, unlike the missing
    // parts in the Views test.
    server->setFile("GetAcabados.xml", "<acabados/>");
    EXPECT_TRUE(util->GetAcabados("ST2", {}, {}, {}, {}, false).empty());
}

// Foreign children are skipped; materials know their component.
TEST_F(FinishesViews, Views)
{
    const TViewData views = util->GetViews("VP 1");
    EXPECT_EQ(lastRawQuery("GetViews"), "VIEWPRODID=VP%201");
    EXPECT_TRUE(last("GetViews").value("keyValid").toBool());
    EXPECT_TRUE(keptInCache("GetViews"));
    ASSERT_EQ(views.Lviews.size(), 2u);
    EXPECT_EQ(views.Lviews[1]->id, "V2");
    EXPECT_EQ(views.Lviews[1]->name, "Open");
    ASSERT_EQ(views.LComps.size(), 2u);
    // Taken by reference, because the materials' pare pointer is compared with this component's
    // own address below.
    const TwebViewComp &c = *views.LComps[0];
    EXPECT_EQ(c.name, "Cover");
    ASSERT_EQ(c.LMat.size(), 2);
    EXPECT_EQ(c.LMat[1]->name, "Leather");
    EXPECT_EQ(c.LMat[1]->pare, &c);
    EXPECT_TRUE(views.LComps[1]->LMat.isEmpty());

    // The views are looked for before the components, so a reply with neither reports "views=nil".
    // One component without <mats> rejects the whole reply, even after a good one: C is complete,
    // D is not.
    const struct
    {
        QByteArray reply;
        QString error;
    } cases[] = {
        {"<p><comps/></p>", "GetViews:views=nil"},
        {"<p><views/></p>", "GetViews:comps=nil"},
        {"<p><views/><comps><comp id=\"C\"><mats/></comp><comp id=\"D\"/></comps></p>", "GetViews:mats=nil"},
        {"<!-- none -->", "GetViews:views=nil"},
    };
    for (const auto &c : cases) {
        server->setFile("GetViews.xml", c.reply);
        EXPECT_EQ(errorOf([&] { util->GetViews("VP"); }), c.error) << c.reply.constData();
    }
}

} // namespace
