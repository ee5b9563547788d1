/*
 * Checks the product catalogue's in-memory tree and the finishes read into it: texts by language,
 * lookups by id, the page counts a product offers, XML reading and destruction. The Tree fixture
 * links store, environments, categories and products both ways, down through the L lists and up
 * through pare. The store's language callback reads the fixture's own lang, so a test switches
 * language by assigning that member. In the page-count tests the option selected in a product's
 * finish record leads, by its id, to the sub-record whose limits apply.
 */
#include "exceptions.h"
#include "testsupport.h"
#include "uwebacabado.h"
#include "uwebproduct.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

QString productFinishesXml()
{
    return QString::fromUtf8(testsupport::readFile(testsupport::dataPath("catalogue/prodacabados.xml")));
}

// A product inside a store, reached through its category and environment.
struct Tree
{
    // Declared before the store, so it is destroyed after it: the store's callback reads this
    // member. The callback captures this, so a Tree has to stay where it was built.
    QString lang = "ES";
    std::unique_ptr<TWebproductStore> store;

    explicit Tree(int environments = 1, int categories = 1)
    {
        store = std::make_unique<TWebproductStore>([this] { return lang; });
        for (int e = 0; e < environments; ++e) {
            // Only the environment is handed the callback; a category or product gets no more than
            // its pare link, so leaving that unset would cut it off from the language.
            auto *env = new TWebproductEntorno(store->fOnCurrentlang);
            env->id = QString("E%1").arg(e);
            env->pare = store.get();
            store->L.append(env);
            for (int c = 0; c < categories; ++c) {
                auto *cat = new TWebproductcat;
                // Numbered by position, so category 1 of environment 2 is "E2C1"; Lookups relies
                // on these ids.
                cat->id = QString("E%1C%2").arg(e).arg(c);
                cat->pare = env;
                env->L.append(cat);
            }
        }
    }
    // Takes positions in the lists, not ids, and does not check that the id is new, which Lookups
    // uses to plant a duplicate. The product goes with its category, so the returned pointer is
    // good only while the Tree lives.
    TWebproduct *addProduct(int env, int cat, const QString &id)
    {
        TWebproductcat *c = store->L[env]->L[cat];
        auto *p = new TWebproduct;
        p->id = id;
        p->pare = c;
        c->L.append(p);
        return p;
    }
};

} // namespace

// The fields checked at the end are first moved off their cleared values, so one that SetDefs
// forgot would show. A new field needs a line both in the setup and in the checks.
TEST(Product, SetDefsClearsEverythingButTheId)
{
    TSubprodAcabado s;
    s.id = "101";
    s.gruixpag = s.lomoancho = 1.5f;
    s.minpag = s.maxpag = s.anchotapa = s.altotapa = s.anchotapasang = s.altotapasang = 7;
    s.eliminalomo = s.eliminalomo2 = s.modiflomo = s.modifgruixpag = s.nodisp = s.modifpredef = true;
    s.modifanchotapa = s.modifaltotapa = s.modifminpag = s.modifmaxpag = true;
    s.modifanchotapasang = s.modifaltotapasang = true;
    s.SetDefs();
    EXPECT_EQ(s.id, "101");
    EXPECT_EQ(s.gruixpag, 0.0f);
    EXPECT_EQ(s.lomoancho, 0.0f);
    EXPECT_EQ(s.minpag, 0);
    EXPECT_EQ(s.maxpag, 0);
    EXPECT_EQ(s.anchotapa, 0);
    EXPECT_EQ(s.altotapa, 0);
    EXPECT_EQ(s.anchotapasang, 0);
    EXPECT_EQ(s.altotapasang, 0);
    // One flag left true is enough to fail the whole expression, though the message will not say
    // which.
    EXPECT_FALSE(s.eliminalomo || s.eliminalomo2 || s.modiflomo || s.modifgruixpag || s.nodisp || s.modifpredef ||
                 s.modifanchotapa || s.modifaltotapa || s.modifminpag || s.modifmaxpag || s.modifanchotapasang ||
                 s.modifaltotapasang);
}

// The objects are built once and only the language changes between the checks, so a text has to be
// worked out at each call and not kept from an earlier one.
TEST(Product, TextsFollowTheEnvironmentsLanguage)
{
    Tree tree;
    TWebproductEntorno *env = tree.store->L[0];
    TWebproductcat *cat = env->L[0];
    TWebproduct *p = tree.addProduct(0, 0, "P");
    const WebWordList words{{"ES", "Libro"}, {"EN", "Book"}};
    p->Lname = p->Ldesc = p->LVoidImaDesktop = p->LVoidImaWeb = p->LTapaText = p->LLomoText = words;
    cat->Lname = cat->Ldesc = words;
    env->Lprodname = env->Lsubprodname = env->Ldesc = env->Lname = words;
    tree.store->LDesc = tree.store->Lcatprodname = tree.store->LcompraDesc = words;

    // EN gives "Book" and ES gives "Libro". FR has no entry in the list, so the first word,
    // "Libro", is expected.
    for (const auto &[lang, text] : {std::pair{"EN", "Book"}, std::pair{"ES", "Libro"}, std::pair{"FR", "Libro"}}) {
        tree.lang = lang;
        for (const QString &t :
             {p->name(), p->desc(), p->voidimadesktoptext(), p->voidimawebtext(), p->tapatext(), p->lomotext(),
              cat->name(), cat->desc(), env->prodname(), env->subprodname(), env->desc(), env->name(),
              tree.store->desc(), tree.store->catprodname(), tree.store->compradesc()})
            EXPECT_EQ(t, text) << lang;
    }

    // Outside a tree there is no callback: the first text stands.
    TWebproduct loose;
    // EN stands first here, the reverse of the list above, so "Book" can only come from the order
    // and not from a preference for ES.
    loose.Lname = {{"EN", "Book"}, {"ES", "Libro"}};
    EXPECT_EQ(loose.name(), "Book");
}

TEST(Product, Lookups)
{
    // Three environments of two categories each. "B" goes into the last category of the last
    // environment, so findprod has to get through the whole tree to reach it.
    Tree tree(3, 2);
    tree.addProduct(0, 0, "A");
    TWebproduct *deep = tree.addProduct(2, 1, "B");
    tree.addProduct(2, 1, "B"); // a later duplicate is never found
    EXPECT_EQ(tree.store->findprod("B"), deep);
    // Ids are compared with case: "b" does not find "B".
    EXPECT_EQ(tree.store->findprod("b"), nullptr);
    EXPECT_EQ(tree.store->findprod("Z"), nullptr);
    EXPECT_TRUE(tree.store->L[2]->TeCat("E2C1"));
    // "E0C1" exists in the store but under environment 0; TeCat answers for its own environment
    // only.
    EXPECT_FALSE(tree.store->L[2]->TeCat("E0C1"));
    EXPECT_TRUE(tree.store->L[2]->L[1]->TeProd("B"));
    EXPECT_FALSE(tree.store->L[0]->L[0]->TeProd("B"));

    auto *a1 = new TprodAcabado;
    a1->id = "10";
    auto *a2 = new TprodAcabado;
    a2->id = "10";
    // Both finishes carry the id "10", so the search has to return the earlier one, a1. From here
    // they belong to the product and are freed with it.
    deep->Lacabados = {a1, a2};
    EXPECT_EQ(deep->findprodacabado("10"), a1);
    EXPECT_EQ(deep->findprodacabado("11"), nullptr);

    TTemplatePrice price("T1", 2.5f, "Extra", "10\n20");
    EXPECT_EQ(price.templateid, "T1");
    EXPECT_EQ(price.preu, 2.5f);
    EXPECT_EQ(price.desc, "Extra");
    EXPECT_EQ(price.disabledacabados, "10\n20");
    // These prices are made with new because the product takes them over, unlike the local one
    // above, which is only inspected.
    auto *t1 = new TTemplatePrice("T", 1, "", "");
    deep->LTemplatePrices = {new TTemplatePrice("S", 1, "", ""), t1};
    EXPECT_EQ(deep->findtemplateprice("T"), t1);
    EXPECT_EQ(deep->findtemplateprice("t"), nullptr);

    // A part's template lists take ids in order, without a duplicate check.
    TProductPart part;
    part.AddTemplate("S", false);
    part.AddTemplate("D", true);
    part.AddTemplate("D", true);
    EXPECT_EQ(part.LTemplatesSimples, QStringList{"S"});
    // The inner parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(part.LTemplatesDobles, (QStringList{"D", "D"}));

    // "2" comes twice, at positions 1 and 3, so Find has to stop at the first match.
    for (const char *id : {"1", "2", "3", "2"}) {
        auto *s = new TSubprodAcabado;
        s->id = id;
        a1->L.append(s);
    }
    EXPECT_EQ(a1->Find("2"), a1->L[1]);
    EXPECT_EQ(a1->Find("9"), nullptr);

    // The preset choice skips entries that are not available.
    EXPECT_EQ(a1->TeModifPredef(), nullptr);
    // Position 0 is a preset but not available, while positions 2 and 3 are both available
    // presets. The first usable one, position 2, wins, so list order decides.
    a1->L[0]->modifpredef = a1->L[0]->nodisp = true;
    a1->L[2]->modifpredef = true;
    a1->L[3]->modifpredef = true;
    EXPECT_EQ(a1->TeModifPredef(), a1->L[2]);
}

namespace {
// One row of the page-count table: the product's own settings, the options chosen, and the limits
// and list expected once both have been applied.
struct PagesCase
{
    const char *label;
    int minpag, maxpag, incpag, firstlast;
    // Options selected: (modifminpag, minpag, modifmaxpag, maxpag) per finish.
    QList<std::tuple<bool, int, bool, int>> options;
    // The limits are reported even when the list comes out empty, so a row states them separately
    // from the list.
    int wantMin, wantMax;
    QStringList wantList;
};
} // namespace

// Each row builds a fresh product with one finish per options entry, each finish having a single
// option that is already selected, then asks for the page counts with and without a list.
TEST(Product, AllowedPageCounts)
{
    // Includes the upper end only when the step lands on it: 22 to 58 by 4 gives ten counts, the
    // last one 58. The step must be positive, or the loop would not end.
    auto range = [](int from, int to, int step) {
        QStringList l;
        for (int n = from; n <= to; n += step)
            l << QString::number(n);
        return l;
    };
    // An option's minimum counts only above the product's and its maximum only below: 20-100 with
    // 30 and 60 becomes 30-60, but with 10 and 200 stays 20-100. A firstlast of 2 takes 2 off both
    // limits, so 24-60 becomes 22-58. Step 0 lists the minimum alone, even 30 over a maximum of
    // 20, while a maximum of 0 lists nothing whatever the step.
    const PagesCase cases[] = {
        {"no selections", 20, 100, 10, 0, {}, 20, 100, range(20, 100, 10)},
        {"options narrow both limits",
         20,
         100,
         10,
         0,
         {{true, 30, false, 0}, {false, 0, true, 60}},
         30,
         60,
         range(30, 60, 10)},
        {"an option never lowers the minimum", 20, 100, 10, 0, {{true, 10, true, 200}}, 20, 100, range(20, 100, 10)},
        {"first and last pages single", 24, 60, 4, 2, {}, 22, 58, range(22, 58, 4)},
        {"step 0 offers the minimum", 20, 100, 0, 0, {}, 20, 100, {"20"}},
        {"negative step offers the minimum", 20, 100, -4, 0, {}, 20, 100, {"20"}},
        {"no maximum lists nothing", 20, 0, 10, 0, {}, 20, 0, {}},
        {"step 0 offers the minimum above the maximum", 30, 20, 0, 0, {}, 30, 20, {"30"}},
        {"a finish raising the minimum above the maximum, step 0",
         20,
         40,
         0,
         0,
         {{true, 50, false, 0}},
         50,
         40,
         {"50"}},
        {"minimum above maximum with a step lists nothing", 30, 20, 5, 0, {}, 30, 20, {}},
        {"step 0 without a maximum lists nothing", 30, 0, 0, 0, {}, 30, 0, {}},
        {"step past the maximum", 20, 25, 10, 0, {}, 20, 25, {"20"}},
    };
    for (const PagesCase &c : cases) {
        TWebproduct p;
        p.minpag = c.minpag;
        p.maxpag = c.maxpag;
        p.incpag = c.incpag;
        p.FirstLastSimple = c.firstlast;
        // Keeps the finishes, and with them the options the product's records point at, alive
        // through both calls below.
        std::vector<std::unique_ptr<TwebAcabado>> finishes;
        for (const auto &[modmin, mn, modmax, mx] : c.options) {
            // The finish's position serves as its id, "0", "1" and so on, so the finishes of one
            // row stay distinct.
            auto finish = std::make_unique<TwebAcabado>(QString::number(finishes.size()), nullptr);
            TWebAcabadoOption *option = finish->AddCatOption("C")->AddOption("O");
            auto *pa = new TprodAcabado;
            pa->id = finish->id;
            pa->selected = option;
            auto *sub = new TSubprodAcabado;
            // Has to equal the string given to AddOption: that is how the selected option is
            // matched to its limits.
            sub->id = "O";
            sub->modifminpag = modmin;
            sub->minpag = mn;
            sub->modifmaxpag = modmax;
            sub->maxpag = mx;
            pa->L.append(sub);
            p.Lacabados.append(pa);
            finishes.push_back(std::move(finish));
        }
        // The old entry must be gone afterwards, also in rows that expect an empty list, so the
        // call replaces the contents and does not append. The -1 values show that both limits are
        // really written.
        QStringList list{"stale"};
        qint32 mn = -1, mx = -1;
        p.findpaginespossibles(mn, mx, &list);
        EXPECT_EQ(mn, c.wantMin) << c.label;
        EXPECT_EQ(mx, c.wantMax) << c.label;
        EXPECT_EQ(list, c.wantList) << c.label;
        // The list is optional. The limits are reset first so that results left from the previous
        // call cannot pass for new ones.
        mn = mx = -1;
        p.findpaginespossibles(mn, mx, nullptr);
        EXPECT_EQ(mn, c.wantMin) << c.label;
        EXPECT_EQ(mx, c.wantMax) << c.label;
    }
}

// Takes one finish record through three states: nothing selected, an option without a sub-record,
// and an option with one. Only the last may move the minimum, from 20 to 40.
TEST(Product, UnselectedOrUnknownOptionsChangeNothing)
{
    TwebAcabado finish("10", nullptr);
    TWebAcabadoOption *known = finish.AddCatOption("C")->AddOption("O1");
    // Added to the category created on the line before, so the two options differ only in whether
    // the product has a sub-record for them.
    TWebAcabadoOption *unknown = finish.LCatOptions[0]->AddOption("O2");
    TWebproduct p;
    p.minpag = 20;
    p.maxpag = 100;
    // No id is set on this record: the limits are reached through selected and the sub-record's id
    // alone.
    auto *pa = new TprodAcabado;
    auto *sub = new TSubprodAcabado;
    sub->id = "O1";
    sub->modifminpag = true;
    sub->minpag = 40;
    pa->L.append(sub);
    p.Lacabados.append(pa);

    qint32 mn, mx;
    p.findpaginespossibles(mn, mx, nullptr); // nothing selected
    EXPECT_EQ(mn, 20);
    pa->selected = unknown;
    p.findpaginespossibles(mn, mx, nullptr);
    EXPECT_EQ(mn, 20);
    pa->selected = known;
    p.findpaginespossibles(mn, mx, nullptr);
    EXPECT_EQ(mn, 40);
    EXPECT_EQ(mx, 100);
}

// Pins the starting values first, since the reader fills in nothing but the finish list and a new
// product relies on its defaults for the rest.
TEST(Product, ReadsTheProductFinishes)
{
    // A new product: the reply's finishes go into its empty list, every
    // other value keeps its starting one.
    TWebproduct p;
    EXPECT_TRUE(p.fontinfo.all);
    EXPECT_TRUE(p.fontinfo.LFonts.isEmpty());
    EXPECT_EQ(p.horzdestpagemult, 1);
    EXPECT_EQ(p.vertdestpagemult, 1);
    EXPECT_TRUE(p.showpageoptions);
    EXPECT_TRUE(p.logoinlomo);
    EXPECT_EQ(p.lomotext_size, 90);
    EXPECT_FALSE(p.targeta1cara || p.envio_gratis || p.tagbool || p.Lomo_visible || p.logo_alt);
    EXPECT_FALSE(p.manual_info.disabled || p.manual_info.usetemplatesfromprod_cover || p.auto_info.disabled);
    EXPECT_EQ(p.ForceTemplateSizes.tapa.x, 0.0f);
    EXPECT_EQ(p.ForceTemplateSizes.doble.y, 0.0f);
    EXPECT_EQ(p.apptype, 0);
    EXPECT_EQ(p.minpag, 0);
    EXPECT_EQ(p.maxpag, 0);
    EXPECT_EQ(p.incpag, 0);
    EXPECT_EQ(p.FirstLastSimple, 0);
    EXPECT_EQ(p.logo_int.textfs, 0.0f);
    EXPECT_FALSE(p.logo_int.textdisabled);
    // Stops the test here if either part is missing, because the next line dereferences both.
    ASSERT_TRUE(p.tapa && p.cos);
    EXPECT_TRUE(p.tapa->LTemplatesSimples.isEmpty() && p.cos->LTemplatesDobles.isEmpty());
    EXPECT_TRUE(p.Lacabados.isEmpty() && p.LTemplatePrices.isEmpty() && p.LThemes.isEmpty());
    EXPECT_FALSE(p.image_stream || p.image_theme_stream || p.ico_stream);
    EXPECT_EQ(p.pare, nullptr);
    EXPECT_EQ(p.data, nullptr);

    // A finish made by hand starts unselected, neither before nor after.
    TprodAcabado byHand;
    EXPECT_EQ(byHand.selected, nullptr);
    EXPECT_FALSE(byHand.pre || byHand.post);

    // The reader is static and adds to whichever list it is given. Given the product's own list,
    // the records are freed along with the product.
    TWebproduct::xmlprodacabos2List(productFinishesXml(), p.Lacabados);
    const QList<TprodAcabado *> &L = p.Lacabados;
    ASSERT_EQ(L.size(), 2);
    const TprodAcabado *a = L[0];
    EXPECT_EQ(a->id, "10");
    EXPECT_TRUE(a->pre);
    EXPECT_FALSE(a->post);
    EXPECT_EQ(a->selected, nullptr);
    ASSERT_EQ(a->L.size(), 3); // both groups, one list
    EXPECT_EQ(a->L[0]->id, "101");
    EXPECT_EQ(a->L[1]->id, "102");
    EXPECT_EQ(a->L[2]->id, "103");

    const TSubprodAcabado *s = a->L[0];
    EXPECT_EQ(s->anchotapa, 4);
    EXPECT_EQ(s->altotapa, 6);
    EXPECT_TRUE(s->modifanchotapa);
    EXPECT_TRUE(s->modifaltotapa);
    EXPECT_EQ(s->anchotapasang, 2);
    EXPECT_EQ(s->altotapasang, 3);
    EXPECT_TRUE(s->modifanchotapasang);
    // The height is 3 and yet its flag is false: value and flag are read separately, and a number
    // other than zero does not switch the flag on.
    EXPECT_FALSE(s->modifaltotapasang);
    EXPECT_TRUE(s->modifgruixpag);
    // 0.12 has no exact float form, so the comparison allows for rounding in the conversion.
    EXPECT_FLOAT_EQ(s->gruixpag, 0.12f);
    EXPECT_FLOAT_EQ(s->lomoancho, 3.5f);
    EXPECT_TRUE(s->modiflomo);
    EXPECT_FALSE(s->eliminalomo || s->eliminalomo2 || s->nodisp);
    EXPECT_TRUE(s->modifpredef);
    EXPECT_EQ(s->minpag, 30);
    EXPECT_TRUE(s->modifminpag);
    EXPECT_EQ(s->maxpag, 60);
    EXPECT_TRUE(s->modifmaxpag);

    // Unreadable numbers and booleans fall back to zero and false.
    const TSubprodAcabado *bad = a->L[1];
    EXPECT_EQ(bad->minpag, 0);
    EXPECT_EQ(bad->gruixpag, 0.0f);
    EXPECT_FALSE(bad->modifpredef);
    EXPECT_TRUE(bad->nodisp);
    EXPECT_TRUE(a->L[2]->eliminalomo && a->L[2]->eliminalomo2);
    // 102 cannot be the choice: its preset flag read as false and it is marked not available.
    EXPECT_EQ(a->TeModifPredef(), a->L[0]);

    EXPECT_EQ(L[1]->id, "20");
    EXPECT_FALSE(L[1]->pre);
    EXPECT_TRUE(L[1]->post);
    EXPECT_TRUE(L[1]->L.isEmpty());
}

// Text without a root element and a root without finishes are both accepted quietly, unlike the
// unclosed element in the next test, which throws.
TEST(Product, FinishesWithoutRootAddNothing)
{
    QList<TprodAcabado *> L;
    TWebproduct::xmlprodacabos2List("", L);
    TWebproduct::xmlprodacabos2List("<!-- nothing -->", L);
    TWebproduct::xmlprodacabos2List("<x/>", L);
    EXPECT_TRUE(L.isEmpty());
}

// Reading is all or nothing. In the first two rows a good finish comes before the bad one, and
// still neither may stay in the list.
TEST(Product, BadFinishesLeaveTheListAsItWas)
{
    // On a finish, pre and post are both required and must be readable, whereas a sub-record's bad
    // boolean just becomes false. In the second row "-1" passes as a boolean: the complaint is
    // about the missing post, hence the empty quotes.
    const struct
    {
        const char *xml;
        const char *message; // empty: an XML error
    } cases[] = {
        {R"(<a><acabado id="1" pre="0" post="0"/><acabado id="2" post="0"/></a>)", "'' is not a valid boolean value"},
        {R"(<a><acabado id="1" pre="0" post="0"/><acabado id="2" pre="-1"/></a>)", "'' is not a valid boolean value"},
        {R"(<a><acabado id="1" pre="si" post="0"/></a>)", "'si' is not a valid boolean value"},
        {R"(<a><acabado id="1" pre="0" post="0">)", ""},
    };
    for (const auto &c : cases) {
        auto *before = new TprodAcabado;
        QList<TprodAcabado *> L{before};
        try {
            TWebproduct::xmlprodacabos2List(c.xml, L);
            ADD_FAILURE() << c.xml;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), c.message) << c.xml;
        } catch (const EXmlError &) {
            // An XML error is right only for the row without a message; in any other row it fails
            // here.
            EXPECT_STREQ(c.message, "") << c.xml;
        }
        ASSERT_EQ(L.size(), 1) << c.xml;
        EXPECT_EQ(L[0], before);
        // This list belongs to no product, so the test frees its entry itself.
        qDeleteAll(L);
    }
}

// The chosen option belongs to a finish outside the tree, and a product only points at it.
// Deleting it along with the product would leave the finish holding a freed option.
TEST(Product, FreesItsChildrenButNotTheChosenOptions)
{
    TwebAcabado finish("10", nullptr);
    TWebAcabadoOption *option = finish.AddCatOption("C")->AddOption("O");
    bool optionFreed = false;
    option->setOnfree([&](TObject *) { optionFreed = true; });

    QStringList order;
    // Watches the download without keeping it alive, while queued stands for the reference the
    // download queue would hold.
    std::weak_ptr<TWebResource> job;
    WebResourcePtr queued;
    {
        Tree tree;
        TWebproduct *p = tree.addProduct(0, 0, "P");
        auto *pa = new TprodAcabado;
        pa->selected = option;
        p->Lacabados.append(pa);
        p->image_stream = std::make_shared<TWebResource>(
            "http://lab/p", [](TObject *, bool) {}, p, "");
        job = queued = p->image_stream;
        p->setOnfree([&](TObject *sender) {
            EXPECT_EQ(sender, p);
            EXPECT_EQ(p->Lacabados.size(), 1); // called before anything is freed
            order << "product";
        });
        tree.store->L[0]->L[0]->setOnfree([&](TObject *) { order << "category"; });
        tree.store->L[0]->setOnfree([&](TObject *) { order << "environment"; });
    }
    // The handlers run from the top down because each object announces itself before it frees its
    // children.
    EXPECT_EQ(order, (QStringList{"environment", "category", "product"}));
    EXPECT_FALSE(optionFreed);
    ASSERT_FALSE(job.expired()); // the download queue still holds it
    // The product has let go of the job but the job lives on, so its callback and its pointer to
    // the product must be cleared; otherwise a download ending later would reach a freed product.
    EXPECT_FALSE(queued->hasOnGetted());
    EXPECT_EQ(queued->p, nullptr);
}
