// The themes reply, against the laboratory server.
#include "servertestutil.h"
#include "storefixture.h"

#include "uhttputil.h"
#include "uwebtheme.h"

#include <gtest/gtest.h>

namespace {

using storefixture::storeFile;

// Asks the laboratory server for a stored themes reply and checks the query sent, the tree of main
// themes and themes built from it, and the errors raised for altered replies. The fixture hands
// GetThemes six callbacks that only record a name, so finalizing a resource tells which callback
// it was wired to. The error test swaps the served file before each call and compares the message
// that comes back.
class ThemesReply : public LabServerSuite
{
protected:
    static void SetUpTestSuite() { startServer({storeFile("GetThemes.xml")}); }

    // Each callback has a different name, so two swapped arguments show up as a wrong name later.
    // The flag ends up in the image addresses as ACCEPTJNG=-1 for true and ACCEPTJNG=0 for false.
    std::vector<std::unique_ptr<TWebMainTheme>> themes(bool injng = true)
    {
        return util->GetThemes("ST 1", named("mainIco"), named("mainImage"), named("ico"), named("image"),
                               named("voidIma"), named("background"), injng);
    }
    TWebresourceEndevent named(const QString &name)
    {
        // The name is captured by value because the callback is run long after the parameter is
        // gone; the list it appends to belongs to the fixture.
        return [this, name](TObject *, bool) { fired.append(name); };
    }
    QString of(const WebResourcePtr &job)
    {
        // Emptied first, so that the name returned comes from this job alone. A job that runs no
        // callback gives an empty string, since value(0) tolerates an empty list.
        fired.clear();
        job->Finalize(false);
        return fired.value(0);
    }

    QStringList fired;
};

TEST_F(ThemesReply, TheRequestAndTheTree)
{
    // Must stay alive to the end of the test: m, t and t2 below are references into it.
    const auto list = themes();
    EXPECT_EQ(lastRawQuery("GetThemes"), "STORE=ST%201");
    EXPECT_TRUE(last("GetThemes").value("keyValid").toBool());
    EXPECT_TRUE(keptInCache("GetThemes"));
    ASSERT_EQ(list.size(), 2u);
    const TWebMainTheme &m = *list[0];
    EXPECT_EQ(m.internalname, "Bodas clásicas");
    EXPECT_EQ(m.url, "https://shop/bodas");
    EXPECT_EQ(m.Ldesc.value(0).value, "Temas de boda");
    EXPECT_EQ(m.ico_stream->url(), server->baseUrl() + "/GetThemeICO?ICO=bodas.png");
    // Only the file name is escaped, its space becoming %20; the ampersand before ACCEPTJNG stays
    // a separator.
    EXPECT_EQ(m.image_stream->url(), server->baseUrl() + "/GetThemeImage?IMAGE=bodas%20img.png&ACCEPTJNG=-1");
    EXPECT_EQ(of(m.ico_stream), "mainIco");
    EXPECT_EQ(of(m.image_stream), "mainImage");

    ASSERT_EQ(m.L.size(), 2); // "Theme" is not "theme"
    const TWebTheme &t = *m.L[0];
    // Compares addresses: the parent pointer must lead to the very object the returned list owns.
    EXPECT_EQ(t.pare, &m);
    EXPECT_EQ(t.image, "white one.png");
    EXPECT_EQ(t.voidima, "void w.png");
    EXPECT_EQ(t.background, "bck w.jpg");
    EXPECT_EQ(t.voidima_stream->url(), server->baseUrl() + "/GetThemeVoidIma?VOIDIMA=void%20w.png");
    EXPECT_EQ(t.background_stream->url(), server->baseUrl() + "/GetThemeEditorBackground?BACKGROUND=bck%20w.jpg");
    EXPECT_EQ(of(t.ico_stream), "ico");
    EXPECT_EQ(of(t.image_stream), "image");
    EXPECT_EQ(of(t.voidima_stream), "voidIma");
    EXPECT_EQ(of(t.background_stream), "background");

    // Cover (tapa) and body (cos) carry different values for the same settings, so reading one
    // part's attribute into the other fails here. A value is read even when its flag is off: cos
    // has force_filet false and still the value 3.
    EXPECT_TRUE(t.tapa->override_bck_color);
    EXPECT_EQ(t.tapa->override_bck_color_value, 16777215);
    EXPECT_FALSE(t.cos->override_bck_color);
    EXPECT_TRUE(t.tapa->force_filet);
    EXPECT_FALSE(t.cos->force_filet);
    EXPECT_EQ(t.tapa->force_filet_value, 2);
    EXPECT_EQ(t.cos->force_filet_value, 3);
    EXPECT_EQ(t.tapa->override_filet_color_value, 255);
    EXPECT_EQ(t.cos->override_filet_color_value, 1);
    EXPECT_EQ(t.tapa->override_text_color_value, 65280);
    EXPECT_TRUE(t.cos->override_text_color);
    EXPECT_EQ(t.cos->override_text_color_value, 42);
    EXPECT_TRUE(t.fixedpalete);
    EXPECT_EQ(t.fixedpaletestr, "#FFFFFF,#000000");
    EXPECT_TRUE(t.lineal);

    ASSERT_EQ(t.LConstants.size(), 2); // any child element is a constant
    EXPECT_EQ(t.LConstants[0]->key, "#NAME1#");
    EXPECT_EQ(t.LConstants[0]->desc, "Nombre 1");
    EXPECT_EQ(t.LConstants[0]->maxchars, 20);
    EXPECT_EQ(t.LConstants[0]->tipus, wc_text);
    EXPECT_EQ(t.LConstants[1]->tipus, wc_fixed);
    EXPECT_EQ(t.LConstants[1]->maxchars, 0);

    // The cover's backgrounds and templates are double pages.
    EXPECT_EQ(t.tapa->LBackgroundsDobles, QStringList({"B1", "B2"}));
    EXPECT_TRUE(t.tapa->LBackgroundsSimples.isEmpty());
    EXPECT_EQ(t.tapa->backgroundsdobles_predef, "B1");
    EXPECT_EQ(t.tapa->LTemplatesDobles, QStringList({"TT1", "TT2"}));
    EXPECT_TRUE(t.tapa->LTemplatesSimples.isEmpty());
    EXPECT_EQ(t.tapa->templatesdobles_predef, "TT1");
    EXPECT_EQ(t.tapa->LClipArts, QStringList({"CL1"}));
    EXPECT_EQ(t.tapa->LMasks, QStringList({"MK1"}));
    EXPECT_EQ(t.tapa->frames_predef, "FR1");

    // The body fills both the single and the double lists, where the cover fills only the double
    // ones.
    EXPECT_EQ(t.cos->LTemplatesSimples, QStringList({"S1", "S2"}));
    EXPECT_EQ(t.cos->templatessimples_predef, "S1");
    EXPECT_EQ(t.cos->LTemplatesDobles, QStringList({"D1"}));
    EXPECT_EQ(t.cos->LBackgroundsSimples, QStringList({"BS1"}));
    EXPECT_EQ(t.cos->LBackgroundsDobles, QStringList({"BD1", "BD2"}));
    EXPECT_EQ(t.cos->backgroundsdobles_predef, "BD1");
    EXPECT_EQ(t.cos->LClipArts, QStringList({"CC1"}));
    EXPECT_EQ(t.cos->masks_predef, "CM1");
    EXPECT_EQ(t.cos->LFrames, QStringList({"CF1"}));

    // Without body double templates: single templates only, no artwork.
    const TWebTheme &t2 = *m.L[1];
    EXPECT_EQ(t2.cos->LTemplatesSimples, QStringList({"S9"}));
    EXPECT_TRUE(t2.cos->LClipArts.isEmpty());
    EXPECT_TRUE(t2.cos->cliparts_predef.isEmpty());
    EXPECT_TRUE(t2.cos->LTemplatesDobles.isEmpty());
    EXPECT_FALSE(t2.fixedpalete);
    EXPECT_TRUE(t2.fixedpaletestr.isEmpty());
    EXPECT_FALSE(t2.lineal);
    EXPECT_TRUE(t2.tapa->LTemplatesDobles.isEmpty());

    // Empty callbacks are accepted here, as the resources are not finalized.
    const auto listed = util->GetThemes2("ST", {}, {}, {}, {}, {}, {}, false);
    ASSERT_EQ(listed->Count(), 2);
    EXPECT_EQ((*listed)[1]->id, "M2");
}

// ACCEPTJNG goes on the image addresses only.
TEST_F(ThemesReply, AcceptJngOnlyOnImages)
{
    const auto list = themes(false);
    const TWebTheme &t = *list[0]->L[0];
    // A false flag is sent as 0, not left out, and stays the last parameter.
    EXPECT_TRUE(list[0]->image_stream->url().endsWith("&ACCEPTJNG=0"));
    EXPECT_TRUE(t.image_stream->url().endsWith("&ACCEPTJNG=0"));
    for (const WebResourcePtr &job : {list[0]->ico_stream, t.ico_stream, t.voidima_stream, t.background_stream})
        EXPECT_FALSE(job->url().contains("ACCEPTJNG")) << job->url().toStdString();
}

// Strict values, required containers and constant types fail the call whole.
TEST_F(ThemesReply, BadRepliesFailTheCall)
{
    // Each case alters a fresh copy of this text, so changes never add up from one case to the
    // next.
    const QByteArray good = storeFile("GetThemes.xml").bytes;
    const struct
    {
        // An empty "to" deletes the attribute or element. A deleted attribute and an empty one
        // read alike: both end in an error about the value ''.
        QByteArray from, to;
        QString error;
    } cases[] = {
        {" cos_force_filet_value=\"3\"", "", "'' is not a valid integer value"},
        {"tapa_force_filet=\"True\"", "tapa_force_filet=\"yes\"", "'yes' is not a valid boolean value"},
        {"<palette fixed=\"-1\"", "<palette fixed=\"\"", "'' is not a valid boolean value"},
        {" type=\"1\"", "", "'' is not a valid integer value"},
        {" type=\"1\"", " type=\"4\"", "constant type=4"},
        {" type=\"1\"", " type=\"-1\"", "constant type=-1"},
        {"<cliparts predef=\"CL1\"><clipart id=\"CL1\"/></cliparts>", "", "theme:tapa/cliparts=nil"},
        {"<simples predef=\"S1\"><template id=\"S1\"/><template id=\"S2\"/></simples>", "",
         "theme:cos/templates/simples=nil"},
        {"<frames predef=\"CF1\"><frame id=\"CF1\"/></frames>", "", "theme:cos/frames=nil"},
        {"<dobles predef=\"BD1\"><background id=\"BD1\"/><background id=\"BD2\"/></dobles>", "",
         "theme:cos/backgrounds/dobles=nil"},
    };
    for (const auto &c : cases) {
        QByteArray reply = good;
        // Replaces every occurrence, not just the first.
        reply.replace(c.from, c.to);
        // If the stored file no longer holds the searched text, the reply would stay good and the
        // case would test nothing.
        ASSERT_NE(reply, good) << c.from.constData();
        server->setFile("GetThemes.xml", reply);
        EXPECT_EQ(errorOf([&] { themes(); }), c.error) << c.from.constData();
    }

    // Two different stops: a reply of no bytes is refused by its size, while a lone comment has
    // bytes but no root element.
    server->setFile("GetThemes.xml", "");
    EXPECT_EQ(errorOf([&] { themes(); }), "ms.size=0");
    server->setFile("GetThemes.xml", "<!-- none -->");
    EXPECT_EQ(errorOf([&] { themes(); }), "doc.root=nil");
}

} // namespace
