// The product catalogue reply, against the laboratory server.
#include "servertestutil.h"
#include "storefixture.h"

#include "uhttputil.h"
#include "ustrutils.h"
#include "uwebproduct.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstring>

namespace {

using storefixture::storeFile;

// The eight job callbacks, each recording its name when a job finishes.
struct ProductCallbacks
{
    // Holds the names recorded since the last clear, in firing order. of() empties it before each
    // look, so one job's callback cannot be taken for another's.
    QStringList fired;
    // The returned closure keeps a pointer to this object, not a copy of it. A copied or moved
    // ProductCallbacks would therefore go on recording into the one it came from, and the object
    // has to outlive the jobs that hold its callbacks.
    TWebresourceEndevent named(const QString &name)
    {
        return [this, name](TObject *, bool) { fired.append(name); };
    }
    // The callback a job was made with, by firing it.
    QString of(const WebResourcePtr &job)
    {
        // The job is finished by hand and its callback has to run inside Finalize(), since the
        // list is read straight after. value(0) gives an empty string when nothing fired, so a job
        // without a callback fails the comparison instead of reading past the list.
        fired.clear();
        job->Finalize(false);
        return fired.value(0);
    }
    // All eight have the same type, so two of them swapped in a call would still compile. The
    // differing names are what make such a swap show.
    TWebresourceEndevent store = named("store"), entornoImage = named("entornoImage"), entornoIco = named("entornoIco"),
                         catImage = named("catImage"), catIco = named("catIco"), prodImage = named("prodImage"),
                         prodImageTheme = named("prodImageTheme"), prodIco = named("prodIco");
};

// Calls the catalogue functions of the shared client object and hands them the recording
// callbacks. The parsed trees own their nodes, so a test keeps the returned list in a local for as
// long as it uses references into it.
class ProductCatalogue : public LabServerSuite
{
protected:
    static void SetUpTestSuite() { startServer({storeFile("Getproducts.xml")}); }

    // The fullest call: the reply's stores as a list, with test entries left out, JNG accepted,
    // and cache and cipher on unless a test says otherwise. The substore has a blank in it so that
    // the query shows how it is encoded.
    std::vector<std::unique_ptr<TWebproductStore>> stores(bool addtest = false, bool injng = true,
                                                          bool cacheandcrypt = true)
    {
        return util->GetProducts2("DESKTOP", "ST1", "SUB 1", addtest, cb.store, cb.entornoImage, cb.entornoIco,
                                  cb.catImage, cb.catIco, cb.prodImage, cb.prodImageTheme, cb.prodIco, injng,
                                  cacheandcrypt);
    }
    // The call that gives one store only. When the reply holds several it is the first of them,
    // which StoresOfTheReply checks.
    std::unique_ptr<TWebproductStore> first()
    {
        return util->GetProducts("DESKTOP", "ST1", "SUB1", false, cb.store, cb.entornoImage, cb.entornoIco, cb.catImage,
                                 cb.catIco, cb.prodImage, cb.prodImageTheme, cb.prodIco, true, true);
    }

    // A member and not a local of stores(), because the jobs in the returned trees still point to
    // it after the call.
    ProductCallbacks cb;
};

// Walks one branch of the reply from store to environment, category and product. At each level it
// checks the texts, the pointer back to the parent and which callback each image job was given.
TEST_F(ProductCatalogue, TheRequestAndTheTree)
{
    const auto list = stores();
    // The blank of "SUB 1" is sent as %20 and the keys come in this order.
    EXPECT_EQ(lastRawQuery("Getproducts"), "STORE=ST1&SUBSTORE=SUB%201&PLATFORM=DESKTOP");
    EXPECT_TRUE(last("Getproducts").value("keyValid").toBool());
    EXPECT_TRUE(keptInCache("Getproducts"));
    ASSERT_EQ(list.size(), 1u);
    const TWebproductStore &s = *list[0];
    EXPECT_EQ(s.id, "ST1");
    EXPECT_EQ(s.code, "Tienda Uno");
    EXPECT_EQ(s.LDesc.size(), 2);
    EXPECT_EQ(s.LcompraDesc.value(0).value, "Comprar");
    EXPECT_EQ(s.Lcatprodname.value(0).value, "Productos");
    // Firing the job proves which of the eight callbacks it carries; comparing the function
    // objects themselves is not possible.
    EXPECT_EQ(cb.of(s.image_stream), "store");

    ASSERT_EQ(s.L.size(), 1); // the test environment is left out
    const TWebproductEntorno &e = *s.L[0];
    // Compares addresses: the child must point to the very object that sits in the list, not to a
    // copy made while parsing.
    EXPECT_EQ(e.pare, &s);
    EXPECT_EQ(e.url, "https://shop/books");
    EXPECT_EQ(e.priceurl, "https://shop/prices");
    EXPECT_EQ(e.Lname.value(1).value, "Photo books");
    EXPECT_EQ(e.Lsubprodname.value(0).value, "Libro de fotos");
    // The icon's name has a blank, which must be encoded exactly once in the address; a second
    // encoding would give %2520.
    EXPECT_EQ(e.ico_stream->url(), server->baseUrl() + "/GetProductIco?ICO=books%20ico.png");
    EXPECT_EQ(cb.of(e.image_stream), "entornoImage");
    EXPECT_EQ(cb.of(e.ico_stream), "entornoIco");

    ASSERT_EQ(e.L.size(), 1);
    const TWebproductcat &c = *e.L[0];
    EXPECT_EQ(c.pare, &e);
    EXPECT_EQ(c.code, "SQ");
    EXPECT_EQ(c.Ldesc.value(0).value, "Formato cuadrado");
    EXPECT_EQ(cb.of(c.image_stream), "catImage");
    EXPECT_EQ(cb.of(c.ico_stream), "catIco");

    ASSERT_EQ(c.L.size(), 2); // the test product is left out
    const TWebproduct &p = *c.L[0];
    EXPECT_EQ(p.pare, &c);
    EXPECT_EQ(p.id, "P1");
    // Unlike lomo_var below, whose %23TITLE%23 arrives as #TITLE#, this attribute keeps its
    // percent signs. Decoding it would give "sq 30".
    EXPECT_EQ(p.internalname, "sq%2030"); // as is
    EXPECT_EQ(p.url, "https://shop/sq30");
    EXPECT_EQ(p.lomo_var, "#TITLE#");
    EXPECT_EQ(p.LVoidImaDesktop.value(0).value, "Arrastra aquí");
    EXPECT_EQ(p.LTapaText.value(0).value, "Título");
    EXPECT_EQ(p.LLomoText.value(0).value, "Lomo");
    // ACCEPTJNG is -1 here because stores() passes injng as true; with false the address ends in
    // 0, as NoCryptAsksForAPlainReply checks.
    EXPECT_EQ(p.image_stream->url(), server->baseUrl() + "/GetProductImage?IMAGE=my%20book.png&ACCEPTJNG=-1");
    EXPECT_EQ(p.image_theme_stream->url(), server->baseUrl() + "/GetProductImage?IMAGE=theme%20img.png&ACCEPTJNG=-1");
    EXPECT_EQ(cb.of(p.image_stream), "prodImage");
    EXPECT_EQ(cb.of(p.image_theme_stream), "prodImageTheme");
    EXPECT_EQ(cb.of(p.ico_stream), "prodIco");
    EXPECT_EQ(p.image_stream->p, &p);
    EXPECT_TRUE(p.image_stream->file2precheck().isEmpty());

    // Attributes, with either decimal mark.
    EXPECT_TRUE(p.logo_alt);
    EXPECT_FLOAT_EQ(p.logo.x, 1.5f);
    EXPECT_FLOAT_EQ(p.logo.h, 10);
    EXPECT_FLOAT_EQ(p.logo_int.h, 6);
    EXPECT_TRUE(p.logo_int.textdisabled);
    EXPECT_FLOAT_EQ(p.logo_int.textb, 4);
    EXPECT_FLOAT_EQ(p.logo_int.textfs, 11);
    EXPECT_FALSE(p.logoinlomo);
    EXPECT_FLOAT_EQ(p.logoinlomoy, 7.5f);
    EXPECT_FALSE(p.auto_info.disabled);
    EXPECT_FALSE(p.manual_info.disabled);
    EXPECT_EQ(p.lomotext_size, 120);
    EXPECT_FLOAT_EQ(p.gruix_pagina, 0.12f);
    EXPECT_FLOAT_EQ(p.gruix_minim, 2);
    // Compared as one list so that a failure prints the three page values together.
    EXPECT_EQ(QList<int>({p.minpag, p.maxpag, p.incpag}), QList<int>({20, 100, 2}));
    EXPECT_TRUE(p.shadow_def && p.filet_def && p.pliegue_warning && p.pliegue_ombra);
    EXPECT_FLOAT_EQ(p.IMAS_PER_PAGE_OPTIMUS, 2.5f);
    EXPECT_EQ(p.FirstLastSimple, 1);
    EXPECT_TRUE(p.Lomo_visible && p.Lomo_OnlyModifText);
    EXPECT_EQ(p.Lomo_align, 2);
    EXPECT_TRUE(p.StartOnCover && p.CoverButton && p.nopageexchange && p.noframereassignontemplate &&
                p.newuserclipartsperm && p.newuserimasperm && p.newusertextsperm && p.TimeMachineVisible &&
                p.AddImaVisible && p.AddTextVisible && p.SelectBackOnPageChange && p.ExpertModeEnabled &&
                p.AutoAllowDestHorz && p.AutoAllowDestVert);
    EXPECT_FLOAT_EQ(p.VoidImaTransp, 50);
    EXPECT_EQ(p.apptype, 3);
    EXPECT_EQ(p.horzdestpagemult, 2);
    EXPECT_EQ(p.vertdestpagemult, 3);
    EXPECT_FLOAT_EQ(p.precio_base, 12.5f);
    EXPECT_FLOAT_EQ(p.precio_pag_extra, 0.5f);
    EXPECT_FLOAT_EQ(p.peso_base, 800);
    EXPECT_FLOAT_EQ(p.peso_pag_extra, 10);
    EXPECT_TRUE(p.envio_gratis);
    EXPECT_FALSE(p.targeta1cara);
    EXPECT_FALSE(p.showpageoptions);
    EXPECT_FLOAT_EQ(p.alto_pag_extra, 0.1f);

    // Embedded lists, design sources, fonts, sizes, themes and templates.
    ASSERT_EQ(p.LTemplatePrices.size(), 2);
    // The prices come from a document inside an attribute: templates_prices holds percent-encoded
    // XML, which is decoded and then parsed on its own.
    EXPECT_EQ(p.LTemplatePrices[0]->templateid, "T7");
    EXPECT_FLOAT_EQ(p.LTemplatePrices[0]->preu, 1.5f);
    EXPECT_EQ(p.LTemplatePrices[0]->desc, "Extra page");
    EXPECT_EQ(p.LTemplatePrices[0]->disabledacabados, "A1");
    EXPECT_FLOAT_EQ(p.LTemplatePrices[1]->preu, 0);
    ASSERT_EQ(p.Lacabados.size(), 1);
    EXPECT_EQ(p.Lacabados[0]->id, "A1");
    EXPECT_TRUE(p.Lacabados[0]->pre);
    EXPECT_TRUE(p.manual_info.usetemplatesfromprod_cover && p.manual_info.templatesfromthemeonlyespecials);
    EXPECT_TRUE(p.auto_info.templatesfromtheme_tapa && p.auto_info.templatesfromprod_cos);
    EXPECT_FALSE(p.auto_info.templatesfromtheme_cos);
    EXPECT_FALSE(p.fontinfo.all);
    EXPECT_EQ(p.fontinfo.LFonts, QStringList({"F1", "F2"}));
    EXPECT_FLOAT_EQ(p.ForceTemplateSizes.tapa.x, 610);
    EXPECT_FLOAT_EQ(p.ForceTemplateSizes.tapa.y, 305.5f);
    EXPECT_FLOAT_EQ(p.ForceTemplateSizes.simple.x, 0); // disabled: w and h ignored
    EXPECT_FLOAT_EQ(p.ForceTemplateSizes.simple.y, 0);
    EXPECT_FLOAT_EQ(p.ForceTemplateSizes.doble.x, 600);
    EXPECT_EQ(p.LThemes, QStringList({"TH1", "TH2"}));
    // The cover's container lists TC1, NOT and TC2, and the middle one is dropped for its element
    // name. The cover has no split into single and double pages, so its ids all land in the double
    // list.
    EXPECT_EQ(p.tapa->LTemplatesDobles, QStringList({"TC1", "TC2"})); // not the "template" element
    EXPECT_TRUE(p.tapa->LTemplatesSimples.isEmpty());
    // The inner pages do have the split: ids under simples and ids under dobles go to separate
    // lists.
    EXPECT_EQ(p.cos->LTemplatesSimples, QStringList({"TS1", "TS2"}));
    EXPECT_EQ(p.cos->LTemplatesDobles, QStringList({"TD1"}));
}

// A product with nothing but its containers takes every default.
TEST_F(ProductCatalogue, Defaults)
{
    // The store is held in a local because p refers into its tree and would dangle if the result
    // were a temporary.
    const auto store = first();
    const TWebproduct &p = *store->L[0]->L[0]->L[1];
    EXPECT_EQ(p.id, "P2");
    // This default and several below are not zero, so a field that is merely zeroed when its
    // attribute is missing fails here.
    EXPECT_EQ(p.lomotext_size, 90);
    EXPECT_FLOAT_EQ(p.logo_int.textfs, 8);
    EXPECT_FLOAT_EQ(p.VoidImaTransp, 80);
    EXPECT_EQ(p.horzdestpagemult, 1);
    EXPECT_EQ(p.vertdestpagemult, 1);
    // These flags are true when absent. A missing attribute must therefore not be read as a false
    // one.
    EXPECT_TRUE(p.targeta1cara);
    EXPECT_TRUE(p.showpageoptions);
    EXPECT_TRUE(p.logoinlomo);
    EXPECT_TRUE(p.auto_info.disabled);
    EXPECT_TRUE(p.manual_info.disabled);
    EXPECT_FALSE(p.manual_info.usetemplatesfromprod);
    EXPECT_FALSE(p.logo_alt);
    EXPECT_TRUE(p.fontinfo.all);
    EXPECT_TRUE(p.fontinfo.LFonts.isEmpty());
    EXPECT_FLOAT_EQ(p.ForceTemplateSizes.tapa.x, 0);
    EXPECT_TRUE(p.LTemplatePrices.isEmpty());
    EXPECT_TRUE(p.Lacabados.isEmpty());
    EXPECT_TRUE(p.Ldesc.isEmpty());
    // Without an icon name the job is still made, with an empty value in its address, so
    // ico_stream can be used without a null check.
    EXPECT_EQ(p.ico_stream->url(), server->baseUrl() + "/GetProductIco?ICO=");
}

// Test environments and products only on demand; categories have no flag.
TEST_F(ProductCatalogue, TestEntriesOnlyWithAddtest)
{
    // The same reply as in TheRequestAndTheTree: with the flag the environments grow from one to
    // two and the products of the first category from two to three, the test entries coming last.
    const auto with = stores(true);
    ASSERT_EQ(with[0]->L.size(), 2);
    EXPECT_EQ(with[0]->L[1]->id, "ETEST");
    EXPECT_EQ(with[0]->L[1]->L.size(), 1);
    ASSERT_EQ(with[0]->L[0]->L[0]->L.size(), 3);
    EXPECT_EQ(with[0]->L[0]->L[0]->L[2]->id, "PT");
}

TEST_F(ProductCatalogue, StoresOfTheReply)
{
    // The empty containers are there because the reader refuses an environment that lacks them;
    // see MissingContainersFailTheCall.
    const QByteArray store = "<entornos id=\"%1\"><entorno id=\"E\"><prodname/><subprodname/><desc/><name/>"
                             "<categories/></entorno></entornos>";
    // replace() changes the array it is called on, so each store is made from a fresh copy and the
    // pattern keeps its %1. The element named other sits between the stores to show that it is
    // skipped and not counted.
    const QByteArray three = "<substores>" + QByteArray(store).replace("%1", "A") + "<other id=\"X\"/>" +
                             QByteArray(store).replace("%1", "B") + QByteArray(store).replace("%1", "C") +
                             "</substores>";
    server->setFile("Getproducts.xml", three);
    const auto list = stores();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]->id, "C");
    EXPECT_EQ(first()->id, "A");
    // This variant returns a list object with Count() and its own indexing. The callbacks are left
    // empty, which must not hinder the parsing.
    const auto threadList =
        util->GetProducts3("DESKTOP", "ST1", "SUB1", false, {}, {}, {}, {}, {}, {}, {}, {}, false, true);
    ASSERT_EQ(threadList->Count(), 3);
    EXPECT_EQ((*threadList)[1]->id, "B");

    // Three stages of failure: a proper root with no store in it, a root of another name, and a
    // reply with no root element at all.
    const struct
    {
        QByteArray reply;
        QString error;
    } cases[] = {
        {"<substores><other/></substores>", "Num stores=0"},
        {"<products/>", "tag error"},
        {"<!-- nothing -->", "doc.root=nil"},
    };
    for (const auto &c : cases) {
        server->setFile("Getproducts.xml", c.reply);
        EXPECT_EQ(errorOf([&] { first(); }), c.error) << c.reply.constData();
    }
}

// Each product's attributes are read by name whatever their order, which
// changes from product to product here; of a repeated name the first counts,
// and names the reader does not know change nothing.
TEST_F(ProductCatalogue, AttributesByNameInAnyOrder)
{
    // Wraps the attributes in a product whose required containers are present but empty, so only
    // the attributes can make a difference.
    const auto product = [](const QByteArray &attributes) {
        return "<product " + attributes +
               "><name/><desc/><temas/><tapa><templates/></tapa><cos><templates><simples/><dobles/></templates></cos>"
               "</product>";
    };
    // P1 has an unknown name between known ones, P2 another order and minpag twice (5, then 6), P3
    // a single flag, and P4 numbers that cannot be read: "x" and " 12 " with blanks around it.
    const QByteArray reply =
        "<entornos id=\"S\"><entorno id=\"E\"><prodname/><subprodname/><desc/><name/><categories>"
        "<category id=\"C\"><name/><desc/><products>" +
        product("id=\"P1\" minpag=\"4\" extra=\"1\" maxpag=\"8\" url=\"a%20b\" ancho=\"1,5\"") +
        product("maxpag=\"9\" id=\"P2\" minpag=\"5\" minpag=\"6\" ancho=\"2.5\" url=\"c\"") +
        product("id=\"P3\" Lomo_visible=\"true\"") + product("id=\"P4\" minpag=\"x\" maxpag=\" 12 \"") +
        "</products></category></categories></entorno></entornos>";
    server->setFile("Getproducts.xml", reply);
    const auto list = stores();
    const auto &products = list[0]->L[0]->L[0]->L;
    ASSERT_EQ(products.size(), 4);
    // P2 keeps 5, the first minpag. P3 follows two products that have page counts and a width, so
    // its zeros also show that nothing carries over from the product before. P4 gets 0 for both
    // numbers.
    const struct
    {
        const char *id;
        int minpag, maxpag;
        float ancho;
        const char *url;
        bool lomoVisible;
    } expected[] = {
        {"P1", 4, 8, 1.5f, "a b", false},
        {"P2", 5, 9, 2.5f, "c", false},
        {"P3", 0, 0, 0, "", true},
        {"P4", 0, 0, 0, "", false},
    };
    for (int i = 0; i < 4; ++i) {
        const TWebproduct &p = *products[i];
        const auto &e = expected[i];
        EXPECT_EQ(p.id, e.id);
        EXPECT_EQ(p.minpag, e.minpag) << e.id;
        EXPECT_EQ(p.maxpag, e.maxpag) << e.id;
        EXPECT_FLOAT_EQ(p.ancho, e.ancho) << e.id;
        EXPECT_EQ(p.url, e.url) << e.id;
        EXPECT_EQ(p.Lomo_visible, e.lomoVisible) << e.id;
    }
}

// Numbers and flags are read from the attribute's bytes as the text
// conversions read the text: either decimal mark, exponents, blanks, other
// scripts' digits, signs, empty values and words.
TEST_F(ProductCatalogue, NumbersReadAsTheTextConversionsReadThem)
{
    // Among them are 99999999999, too large for a 32-bit int, 1e400, too large for a double, and
    // Arabic-Indic digits for 3 and for 1,5. The position in this list becomes the product's
    // number, so the results can be matched up again.
    const QStringList texts = {"1,5", "1.5", "2.5e1", "1E-2", "1,5e1", " 2.5 ", "2.5 ", "", " ", "abc", "-0", "+3",
                               "-1", "0", "1.", ".5", ",5", "0x10", "1,5,0", "1e", "99999999999", "1e400",
                               "\u0663", "\u0661,\u0665", "true", "FALSE", "-1.0", "12345678901234567890"};
    QByteArray products;
    for (int i = 0; i < texts.size(); ++i) {
        // The same text goes into a float, an int and two flags, so each conversion meets texts
        // meant for the others.
        const QByteArray t = texts[i].toUtf8();
        products += "<product id=\"P" + QByteArray::number(i) + "\" ancho=\"" + t + "\" minpag=\"" + t +
                    "\" Lomo_visible=\"" + t + "\" logoinlomo=\"" + t +
                    "\"><name/><desc/><temas/><tapa><templates/></tapa><cos><templates><simples/><dobles/>"
                    "</templates></cos></product>";
    }
    server->setFile("Getproducts.xml", "<entornos id=\"S\"><entorno id=\"E\"><prodname/><subprodname/><desc/><name/>"
                                       "<categories><category id=\"C\"><name/><desc/><products>" +
                                           products + "</products></category></categories></entorno></entornos>");
    const auto list = stores();
    const auto &read = list[0]->L[0]->L[0]->L;
    ASSERT_EQ(read.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const TWebproduct &p = *read[i];
        const QString &t = texts[i];
        // The expected value is computed, not written down: the test holds the reader to the text
        // conversions, and a change in those moves both sides together.
        const float ancho = StrToFloatDefault(t, 0);
        // Compares the bits because == calls -0 and 0 equal; the text "-0" would otherwise pass
        // with its sign lost.
        EXPECT_EQ(std::memcmp(&p.ancho, &ancho, sizeof ancho), 0) << t.toStdString() << " " << p.ancho;
        EXPECT_EQ(p.minpag, StrToIntDefault(t, 0)) << t.toStdString();
        // The two flags have opposite defaults, so a text that is no boolean must give false here
        // and true on the next line. A reader with one fixed fallback would fail one of them.
        EXPECT_EQ(p.Lomo_visible, StrToBoolDefault(t, false)) << t.toStdString();
        EXPECT_EQ(p.logoinlomo, StrToBoolDefault(t, true)) << t.toStdString();
    }
}

// Without cache and cipher the server is asked for a plain reply and the
// core neither keys the request nor keeps a cache copy; JNG is refused.
TEST_F(ProductCatalogue, NoCryptAsksForAPlainReply)
{
    // A fresh, empty directory, so that a single file in it is proof of a cache copy.
    QTemporaryDir cache;
    util->SetCacheDir(cache.path());
    // The arguments are addtest, injng and cacheandcrypt, in that order.
    const auto plain = stores(false, false, false);
    EXPECT_EQ(last("Getproducts").value("headers").toObject().value("user-agent").toString(), "nocrypt");
    EXPECT_FALSE(last("Getproducts").value("keyed").toBool());
    EXPECT_TRUE(QDir(cache.path()).isEmpty());
    EXPECT_TRUE(plain[0]->L[0]->L[0]->L[0]->image_stream->url().endsWith("&ACCEPTJNG=0"));

    // The counter-check: with the defaults the same directory does fill, so its emptiness above
    // came from the switch and not from a cache that was never used.
    stores();
    EXPECT_NE(last("Getproducts").value("headers").toObject().value("user-agent").toString(), "nocrypt");
    EXPECT_TRUE(last("Getproducts").value("keyValid").toBool());
    EXPECT_FALSE(QDir(cache.path()).isEmpty());
}

// A catalogue lacking a required container is refused whole, naming it.
TEST_F(ProductCatalogue, MissingContainersFailTheCall)
{
    const QByteArray good = storeFile("Getproducts.xml").bytes;
    // Has to match the data file byte for byte, since it is searched for as text. The same holds
    // for p2Cos and the edits below.
    const QByteArray p1Tapa = "<tapa><templates><templates id=\"TC1\"/><template id=\"NOT\"/>"
                              "<templates id=\"TC2\"/></templates></tapa>";
    const QByteArray p2Cos = "<cos><templates><simples/><dobles/></templates></cos>";
    const struct
    {
        // Where a container is renamed, its opening and closing tags are edited together. The
        // reply stays well formed and the failure comes from the missing container, not from the
        // XML parser.
        QList<QPair<QByteArray, QByteArray>> edits;
        QString error; // empty: any error
    } cases[] = {
        {{{"<prodname>", "<prodnameX>"}, {"</prodname>", "</prodnameX>"}}, "entorno:prodname=nil"},
        {{{"<categories>", "<categoriesX>"}, {"</categories>", "</categoriesX>"}}, "n=nil"},
        {{{"<products>", "<productsX>"}, {"</products>", "</productsX>"}}, "n=nil"},
        {{{"<desc><ES value=\"Formato%20cuadrado\"/></desc>", ""}}, "category:desc=nil"},
        {{{"<name><ES value=\"Cuadrado%2030\"/></name>", ""}}, "product:name=nil"},
        {{{"<temas><tema id=\"TH1\"/><tema id=\"TH2\"/></temas>", ""}}, "n=nil"},
        {{{p1Tapa, ""}}, "product:tapa=nil"},
        {{{p1Tapa, "<tapa/>"}}, "n=nil"},
        {{{p2Cos, ""}}, "product:cos=nil"},
        {{{p2Cos, "<cos/>"}}, "product:cos:templates=nil"},
        {{{"<dobles><template id=\"TD1\"/></dobles>", ""}}, "n=nil"},
        {{{"<rt_simple enabled=\"0\" w=\"300\" h=\"300\"/>", ""}}, "resize_templates:rt_simple=nil"},
        {{{"lomo_var=\"%23TITLE%23\"", "lomo_var=\"%ZZ\""}}, "String to be decoded contains invalid % escape sequence"},
        {{{"templates_prices=\"%3Cprices%3E", "templates_prices=\"%3Cprices%3E%3Cbroken"}}, ""},
    };
    for (const auto &c : cases) {
        // Starts again from the intact reply, so the edits of one case do not reach the next.
        QByteArray reply = good;
        for (const auto &[from, to] : c.edits)
            reply.replace(from, to);
        // An edit whose text is not found would leave the reply intact and test nothing. This
        // stops the run there and names the edit.
        ASSERT_NE(reply, good) << c.edits[0].first.constData();
        server->setFile("Getproducts.xml", reply);
        const QString error = errorOf([&] { stores(); });
        // Used for the price list with an unclosed element inside templates_prices: the embedded
        // document's parse error must fail the whole call, but its wording is not pinned down.
        if (c.error.isEmpty())
            EXPECT_NE(error, "<no error>");
        else
            EXPECT_EQ(error, c.error) << c.edits[0].first.constData();
    }
}

} // namespace
