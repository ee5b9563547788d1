// Price, weight and shipping: the local calculation and the server's.
#include "labserver_fixture.h"
#include "sessiontest.h"

#include "regional.h"
#include "rounding.h"
#include "uhttputil.h"
#include "uwebproduct.h"
#include "umagento.h"
#include "upricecalc.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

using testsupport::LabServerWithFiles;

const QByteArray kTariff = "<tarifa><zones>"
                           "<zona><name>Z0</name><limits><limit><kg>100</kg><fixe>50</fixe></limit></limits></zona>"
                           "<zona><name>PEN</name><preuperkg>1</preuperkg><limits>"
                           "<limit><kg>1</kg><fixe>4</fixe></limit>"
                           "<limit><kg>5</kg><fixe>6</fixe></limit>"
                           "<limit><kg>10</kg><fixe>9,5</fixe></limit></limits></zona>"
                           "</zones></tarifa>";

struct Option
{
    QString id;
    FinishOptionValues values;
};

FinishOptionValuesGetter valuesOf(const QList<Option> &options)
{
    return [options](const QString &id) {
        for (const Option &o : options)
            if (o.id.compare(id, Qt::CaseInsensitive) == 0)
                return o.values;
        return FinishOptionValues();
    };
}

TEST(PriceRoutines, BaseGrowsWithPagesForBooks)
{
    const struct
    {
        int apptype, minpag, numpages;
        float price;
    } cases[] = {{0, 24, 30, 23}, {8, 24, 30, 23}, {0, 22, 30, 24}, {0, 24, 20, 18}, {1, 24, 30, 20}, {6, 24, 40, 20}};
    for (const auto &c : cases) {
        PriceInput in;
        in.apptype = c.apptype;
        in.base = 20;
        in.perpage = 0.5f;
        in.minpag = c.minpag;
        in.numpages = c.numpages;
        in.optionValues = valuesOf({});
        EXPECT_FLOAT_EQ(CalcPrice(in), c.price) << c.apptype << " " << c.numpages;
    }
}

// Options: each once in the price (letter case ignored), every listing in
// the weight; an option a base template rules out counts in neither; a base
// template counts once per listing.
TEST(PriceRoutines, OptionsAndTemplates)
{
    FinishOptionValues a;
    a.internalname = "tapa dura";
    a.pricemulti = 1.1f;
    a.priceinc = 2;
    a.priceincperpage = 0.1f;
    a.pesmulti = 2;
    a.pesinc = 0.5f;
    FinishOptionValues b;
    b.internalname = "brillo";
    b.pricemulti = 1.2f;
    b.priceinc = 3;
    b.pesmulti = 1;
    b.pesinc = 0.25f;
    FinishOptionValues ruled;
    ruled.pricemulti = 10;
    ruled.pesmulti = 10;

    PriceInput in;
    in.apptype = 0;
    in.base = 10;
    in.perpage = 1;
    in.minpag = 20;
    in.numpages = 30;
    in.options = {"A", "B", "a", "R"};
    in.optionValues = valuesOf({{"A", a}, {"B", b}, {"R", ruled}});
    const QStringList pages{"T1", "T1", "T1", "T9"};
    in.baseTemplates = &pages;
    in.templates = {{"T1", 1.5f, 0, "x\r\nr\nY"}};

    // base 20; mult 1.1 x 1.2 = 1.32; inc 2 + 0.1 x 10 + 3 = 6; 20 x 1.32 + 6 + 3 x 1.5
    EXPECT_NEAR(CalcPrice(in), 36.9, 1e-4);
    // weight: base 20 (perpage 1); mult 2 x 1 x 2; inc 0.5 + 0.25 + 0.5
    in.base = 1;
    in.perpage = 0.1f;
    EXPECT_NEAR(CalcWeight(in), 2 * 4 + 1.25, 1e-5);

    // Without base templates nothing is ruled out.
    in.baseTemplates = nullptr;
    in.base = 10;
    in.perpage = 1;
    EXPECT_NEAR(CalcPrice(in), 20 * 1.32 * 10 + 6, 1e-3);
}

// A template's list is read as the laboratory reads it: each id without
// the blanks around it, so that an option written "A3L " is ruled out.
TEST(PriceRoutines, ATemplateRulesOutAnIdWrittenWithBlanks)
{
    FinishOptionValues layFlat;
    layFlat.priceinc = 8;
    layFlat.pesinc = 50;
    PriceInput in;
    in.apptype = 0;
    in.base = 30;
    in.minpag = 4;
    in.numpages = 4;
    in.options = {"A3L"};
    in.optionValues = valuesOf({{"A3L", layFlat}});
    const QStringList pages{"SPREADS"};
    in.baseTemplates = &pages;
    for (const char *list : {"A3L", "A3L ", " a3l\r\n", "x\n\tA3L \n\n"}) {
        SCOPED_TRACE(list);
        in.templates = {{"SPREADS", 0, 0, QString::fromLatin1(list)}};
        EXPECT_FLOAT_EQ(CalcPrice(in), 30);
        EXPECT_FLOAT_EQ(CalcWeight(in), 30);
    }
    EXPECT_EQ(ruledOutIdLines(QStringLiteral(" A1 \r\n\r\n  \nB2\rC3\t")), QStringList({"A1", "B2", "C3"}));
}

TEST(PriceRoutines, DebugLines)
{
    DecimalMarkGuard comma(',');
    FinishOptionValues a;
    a.internalname = "tapa";
    a.pricemulti = 1.5f;
    a.pesmulti = 1;
    PriceInput in;
    in.base = 20;
    in.perpage = 0.5f;
    in.minpag = 24;
    in.numpages = 30;
    in.options = {"A"};
    in.optionValues = valuesOf({{"A", a}});
    QStringList lines;
    in.debug = &lines;
    CalcPrice(in);
    EXPECT_EQ(lines, (QStringList{"calpreu precio_base:20,000", "calpreu minpag:24", "calpreu fisicalpages:30",
                                  "calpreu preciopag:0,500", "calpreu: acabado tapa", "calpreu: multiplicador: 1,500",
                                  "calpreu: incremento: 0,000", "calpreu: incremento x pag extra: 0,000",
                                  "calpreu: multiplicador per acabados: 1,500",
                                  "calpreu: incrementador per acabados: 0,000", "calpreu-> preu:34,500",
                                  "calpreu-> preu plantilles:0,000", "calpreu-> preu+preu plantilles:34,500"}));
    lines.clear();
    CalcWeight(in);
    EXPECT_EQ(lines.first(), "calpes: acabado tapa");
    EXPECT_EQ(lines.last(), "calcpes-> pes +pes plantilles:23,000");
}

TEST(PriceRoutines, ShippingFromTheTariff)
{
    const struct
    {
        QString zone;
        float weight;
        bool found;
        float cost;
    } cases[] = {{"PEN", 0.5f, true, 4}, {"PEN", 1, true, 6},  {"PEN", 5, true, 9.5f},
                 {"PEN", 12, false, -1}, {"Z0", 99, true, 50}, {"pen", 0.5f, false, -1}};
    for (const auto &c : cases) {
        float cost = -1;
        EXPECT_EQ(ShippingCost(kTariff, c.zone, c.weight, cost), c.found) << c.weight;
        EXPECT_FLOAT_EQ(cost, c.cost);
    }
    float cost = 0;
    EXPECT_EQ(errorOf([&] { ShippingCost("<t/>", "PEN", 1, cost); }), "n=nil");
    EXPECT_EQ(errorOf([&] { ShippingCost("<t><zones><zona><name>PEN</name></zona></zones></t>", "PEN", 1, cost); }),
              "n=nil");
    EXPECT_NE(errorOf([&] { ShippingCost("not xml", "PEN", 1, cost); }), "<no error>");
}

class SessionPrice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = TSession::instance();
        prod.id = "P1";
        prod.apptype = 0;
        prod.precio_base = 20;
        prod.precio_pag_extra = 0.5f;
        prod.peso_base = 0.5f;
        prod.peso_pag_extra = 0.01f;
        prod.minpag = 24;
        s->prod = &prod;
        s->magento->tarifa = QString::fromUtf8(kTariff);
        s->magento->provinciapredef->name = "Madrid";
        s->magento->provinciapredef->zona = "PEN";
        s->magento->provinciapredef->vat = 21;
        s->OnPriceChange = [this](TObject *) { ++priceChanges; };
    }
    void TearDown() override
    {
        // The demo finishes are the fixture's, not the session's.
        if (!demoFinishes.empty())
            s->LAcabados.reset();
        s->prod = nullptr;
        s->OnPriceChange = nullptr;
    }

    float price(int pages, const QStringList &options, bool debug = false, bool free = false,
                const QStringList *templates = nullptr)
    {
        return s->CalculaPreu(pages, options, templates, "Madrid", debug, false, free, shipping, vat);
    }

    // Every product of the demo store that lab serves, with each option of
    // each of its finishes (the others at their preset option) and three page
    // counts, priced by the program and by the laboratory: they must agree to
    // the cent, shipping and VAT alike, the program's total as it is shown
    // (in tenths with tenths). catalogue keeps the products; priced counts
    // the orders.
    void priceEveryDemoOrder(testsupport::LabServerProcess &lab, std::unique_ptr<TWebproductStore> &catalogue,
                             int &priced, bool tenths = false)
    {
        SessionEnvironment::useServer(lab.baseUrl());
        const QString store = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store");
        // The shop account as the demo login gives it.
        const QString login = QString::fromUtf8(testsupport::readFile(store + QStringLiteral("/MagentoLogin.xml")));
        auto element = [&login](const char *name) {
            return QRegularExpression(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)))
                .match(login)
                .captured(1);
        };
        s->magento->tarifa = QUrl::fromPercentEncoding(element("TARIFA").toLatin1());
        s->magento->provinciapredef->name = element("PROVNAME");
        s->magento->provinciapredef->zona = element("PROVZONA");
        s->magento->provinciapredef->vat = element("PROVVAT").toFloat();
        ASSERT_FALSE(s->magento->tarifa.isEmpty());

        catalogue = THttpUtil::instance()->GetProducts(QStringLiteral("DESKTOP"), s->storeid, s->substoreid, false, {},
                                                       {}, {}, {}, {}, {}, {}, {}, false, false);
        demoFinishes = THttpUtil::instance()->GetAcabados(s->storeid, {}, {}, {}, {}, false);
        s->LAcabados.emplace();
        for (const auto &f : demoFinishes)
            s->LAcabados->append(f.get());

        const QString province = s->magento->provinciapredef->name;
        for (TWebproductEntorno *entorno : catalogue->L)
            for (TWebproductcat *category : entorno->L)
                for (TWebproduct *product : category->L) {
                    s->prod = product;
                    // The preset option of every finish, then each option in turn.
                    QList<QStringList> orders;
                    QStringList preset;
                    QList<QList<TWebAcabadoOption *>> offered;
                    for (TprodAcabado *pa : product->Lacabados) {
                        TwebAcabado *finish = s->findacabado(pa->id);
                        ASSERT_TRUE(finish) << pa->id.toStdString();
                        QList<TWebAcabadoOption *> options;
                        for (TWebAcabadoCatOption *cat : finish->LCatOptions)
                            for (TWebAcabadoOption *o : cat->LOptions)
                                if (!(pa->Find(o->id) && pa->Find(o->id)->nodisp))
                                    options << o;
                        ASSERT_FALSE(options.isEmpty());
                        preset << options.first()->id;
                        offered << options;
                    }
                    orders << preset;
                    for (qsizetype f = 0; f < offered.size(); ++f)
                        for (TWebAcabadoOption *o : offered[f]) {
                            QStringList order = preset;
                            order[f] = o->id;
                            orders << order;
                        }
                    for (const int pages : {product->minpag, product->minpag + 1, product->maxpag})
                        for (const QStringList &order : orders) {
                            float localShipping = 0, localVat = 0;
                            const float local = s->CalculaPreu(pages, order, nullptr, province, false, false,
                                                               product->envio_gratis, localShipping, localVat);
                            const float server = s->CalculaPreu(pages, order, nullptr, province, false, true,
                                                                product->envio_gratis, shipping, vat);
                            const std::string what = product->id.toStdString() + " " + std::to_string(pages) + " " +
                                                     order.join(',').toStdString();
                            // The order window compares the total it shows
                            // with the laboratory's exactly.
                            const float shown = shownTotal(local, tenths);
                            EXPECT_EQ(double(shown), double(server)) << what;
                            EXPECT_EQ(QString::number(shown, 'f', 2).toStdString(),
                                      QString::number(server, 'f', 2).toStdString())
                                << what;
                            EXPECT_EQ(localShipping, shipping) << what;
                            EXPECT_EQ(localVat, vat) << what;
                            EXPECT_GT(local, 0) << what;
                            ++priced;
                        }
                }
    }

    // The session back without the demo catalogue, for the next store.
    void forgetDemoCatalogue()
    {
        s->prod = nullptr;
        s->LAcabados.reset();
        demoFinishes.clear();
    }

    // The demo store's files in store, the file named changed as change
    // leaves it.
    static void copyDemoStore(QTemporaryDir &store, const QString &changed,
                              const std::function<void(QByteArray &)> &change)
    {
        const QString demo = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store");
        for (const QString &f : QDir(demo).entryList(QDir::Files)) {
            QByteArray bytes = testsupport::readFile(demo + QLatin1Char('/') + f);
            if (f == changed)
                change(bytes);
            testsupport::writeFile(store.filePath(f), bytes);
        }
    }

    SessionEnvironment env;
    TSession *s = nullptr;
    TWebproduct prod;
    std::vector<std::unique_ptr<TwebAcabado>> demoFinishes;
    float shipping = -1, vat = -1;
    int priceChanges = 0;
};

TEST_F(SessionPrice, WorkedExamples)
{
    // 20 + 6 x 0.5 = 23; weight 0.56 kg ships for 4... the tariff's first
    // limit is 1 kg: 4; (23 + 4) x 1.21
    EXPECT_FLOAT_EQ(price(30, {}), 32.67f);
    EXPECT_FLOAT_EQ(shipping, 4);
    EXPECT_FLOAT_EQ(vat, 21);
    EXPECT_EQ(priceChanges, 1);
    EXPECT_TRUE(s->GetDebugPriceStr().isEmpty());

    // A tariff of one limit that ships for 5: (23 + 5) x 1.21 = 33.88.
    s->magento->tarifa = "<t><zones><zona><name>PEN</name><limits><limit><kg>50</kg><fixe>5</fixe></limit>"
                         "</limits></zona></zones></t>";
    EXPECT_FLOAT_EQ(price(30, {}), 33.88f);
    prod.FirstLastSimple = 2;
    EXPECT_FLOAT_EQ(price(30, {}), (24 + 5) * 1.21f);
    // Free shipping: no shipping, VAT still applied.
    EXPECT_FLOAT_EQ(price(30, {}, false, true), 24 * 1.21f);
    EXPECT_FLOAT_EQ(shipping, 0);
}

TEST_F(SessionPrice, FinishesAndTemplates)
{
    auto *a = new TwebAcabado("A", {});
    TWebAcabadoOption *o = a->AddCatOption("C")->AddOption("O1");
    o->internalname = "barniz";
    o->pricemulti = 1.5f;
    o->priceinc = 1;
    o->pesmulti = 1;
    s->LAcabados.emplace();
    s->LAcabados->append(a);
    // The template price reaches the calculation as data: its lines keep their
    // breaks, so the option on the second line is ruled out.
    prod.LTemplatePrices.append(new TTemplatePrice("T1", 2.5f, "", "X1\r\nO1"));
    const QStringList pages{"T1"};
    float withTemplate = price(30, {"O1"}, true, false, &pages);
    EXPECT_NEAR(withTemplate, (23 + 2.5 + 4) * 1.21, 1e-4);
    EXPECT_FALSE(s->GetDebugPriceStr().contains("barniz"));
    float without = price(30, {"O1", "O1"}, true);
    EXPECT_NEAR(without, (23 * 1.5 + 1 + 4) * 1.21, 1e-4);
    const QString debug = s->GetDebugPriceStr();
    EXPECT_TRUE(debug.contains("calpreu: acabado barniz\r\n"));
    EXPECT_EQ(debug.count("calpreu: acabado barniz"), 1);
    EXPECT_EQ(debug.count("calpes: acabado barniz"), 2);
    EXPECT_LT(debug.indexOf("calpes:"), debug.indexOf("preu enviament a Madrid:"));
    EXPECT_TRUE(debug.endsWith("iva Madrid:21.000\r\npreu final: 47.795\r\n") ||
                debug.endsWith("iva Madrid:21,000\r\npreu final: 47,795\r\n"))
        << debug.toStdString();

    // An option the catalogue does not hold changes nothing.
    EXPECT_FLOAT_EQ(price(30, {"GONE"}), 32.67f);
    price(30, {}, false);
    EXPECT_TRUE(s->GetDebugPriceStr().isEmpty());
}

TEST_F(SessionPrice, Errors)
{
    const int before = priceChanges;
    shipping = vat = -1;
    EXPECT_EQ(errorOf([&] { s->CalculaPreu(30, {}, nullptr, "Sevilla", true, false, false, shipping, vat); }),
              "no hay info de provincia");
    EXPECT_EQ(errorOf([&] { price(3000, {}); }), "precio por envio no encontrado"); // 30 kg
    s->magento->tarifa.clear();
    EXPECT_EQ(errorOf([&] { price(30, {}); }), "GetPricePerEnvio:self.magento.tarifa='");
    EXPECT_FLOAT_EQ(shipping, -1);
    EXPECT_FLOAT_EQ(vat, -1);
    EXPECT_EQ(priceChanges, before);
}

TEST_F(SessionPrice, OnTheServer)
{
    LabServerWithFiles server(
        {{"CheckPrice.xml", "<xml><preu>41.5</preu><preu_pes>6</preu_pes><vat>10</vat><log>srv%20log</log></xml>"}});
    ASSERT_TRUE(server.start());
    SessionEnvironment::useServer(server.baseUrl());
    const QStringList pages{"T1"};
    EXPECT_FLOAT_EQ(s->CalculaPreu(30, {"O1"}, &pages, "Sta Cruz", true, true, false, shipping, vat), 41.5f);
    EXPECT_FLOAT_EQ(shipping, 6);
    EXPECT_FLOAT_EQ(vat, 10);
    EXPECT_EQ(s->GetDebugPriceStr(), "srv log");
    EXPECT_EQ(priceChanges, 1);
    const QString query = server.requests("CheckPrice").last().toObject().value("query").toString();
    EXPECT_TRUE(query.startsWith("PRODID=P1&NUMPAGES=30&PROV=Sta%20Cruz&DEBUG=1")) << query.toStdString();
}

// The demo laboratory prices an order from the catalogue it serves, as the
// program prices it: every product of the demo store, with each option of
// each of its finishes (the others at their preset option) and three page
// counts, costs the same to the cent on both sides, shipping and VAT alike.
// The laboratory's price is its own: a client whose finish price is wrong
// no longer agrees with it.
TEST_F(SessionPrice, TheDemoLaboratoryPricesEveryProductLikeTheProgram)
{
    const QString store = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store");
    testsupport::LabServerProcess lab({store, {}, {}, {}});
    ASSERT_TRUE(lab.start());
    int priced = 0;
    std::unique_ptr<TWebproductStore> catalogue;
    ASSERT_NO_FATAL_FAILURE(priceEveryDemoOrder(lab, catalogue, priced));
    EXPECT_GE(priced, 5 * 3);
    const QString province = s->magento->provinciapredef->name;

    // "Brillo" on the square book costs 4 (plus VAT) more on both sides; a
    // client that believed it cost 3 disagrees with the laboratory.
    s->prod = catalogue->L[0]->L[0]->L[0];
    const QStringList matt{"A1H", "A2M", "A3C"}, gloss{"A1H", "A2B", "A3C"};
    const float mattPrice = s->CalculaPreu(20, matt, nullptr, province, false, true, false, shipping, vat);
    const float glossPrice = s->CalculaPreu(20, gloss, nullptr, province, false, true, false, shipping, vat);
    EXPECT_NEAR(glossPrice - mattPrice, 4 * 1.21, 0.005);
    s->findacabadooption(QStringLiteral("A2B"))->priceinc = 3;
    EXPECT_NE(s->CalculaPreu(20, gloss, nullptr, province, false, false, false, shipping, vat), glossPrice);
}

// A product that ships free ("envio_gratis", as the catalogue may spell
// it) costs the same at the laboratory as in the program: the goods and VAT,
// no shipping; any other spelling is a product that pays its shipping.
TEST_F(SessionPrice, TheDemoLaboratoryPricesAFreeShippingProductLikeTheProgram)
{
    struct Case
    {
        const char *flag;
        bool free;
    };
    for (const Case c : {Case{"-1", true}, Case{"true", true}, Case{"0", false}, Case{"false", false}}) {
        SCOPED_TRACE(c.flag);
        QTemporaryDir store;
        ASSERT_NO_FATAL_FAILURE(copyDemoStore(store, QStringLiteral("Getproducts.xml"), [&c](QByteArray &bytes) {
            ASSERT_FALSE(bytes.contains("envio_gratis"));
            bytes.replace("<product id=", "<product envio_gratis=\"" + QByteArray(c.flag) + "\" id=");
        }));
        testsupport::LabServerProcess lab({store.path(), {}, {}, {}});
        ASSERT_TRUE(lab.start());
        int priced = 0;
        std::unique_ptr<TWebproductStore> catalogue;
        ASSERT_NO_FATAL_FAILURE(priceEveryDemoOrder(lab, catalogue, priced));
        EXPECT_GE(priced, 5 * 3);
        ASSERT_EQ(catalogue->L[0]->L[0]->L[0]->envio_gratis, c.free);
        // The last order's shipping, as the laboratory answered it.
        if (c.free)
            EXPECT_EQ(shipping, 0);
        else
            EXPECT_GT(shipping, 0);
        forgetDemoCatalogue();
    }
}

// A store that hides the VAT and the breakdown shows its totals in tenths,
// and its laboratory charges what is shown: the demo book with its preset
// finishes costs the total shown at every page count it is offered at,
// where the laboratory once charged the cents the customer never saw (and
// only 5 of the 49 counts could be ordered). A store that shows either
// amount is charged its total to the cent.
TEST_F(SessionPrice, TheDemoLaboratoryChargesTheTotalShownInTenthsWhereVatAndBreakdownAreHidden)
{
    if (!s->genconfig)
        s->genconfig = std::make_unique<TGenconfig>();
    struct Case
    {
        const char *config; // the store's settings in its session start
        bool vat, breakdown; // hidden, as the program reads the settings
    };
    const Case cases[] = {
        {"<vatnoshow value=\"-1\"/><pricedesglosenoshow value=\"-1\"/>", true, true},
        {"<vatnoshow value=\"-1\"/><pricedesglosenoshow value=\"0\"/>", true, false},
        {"<pricedesglosenoshow value=\"-1\"/>", false, true},
        {"", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        QTemporaryDir store;
        ASSERT_NO_FATAL_FAILURE(copyDemoStore(store, QStringLiteral("InitSession.xml"), [&c](QByteArray &bytes) {
            ASSERT_FALSE(bytes.contains("noshow"));
            bytes.replace("</config>", QByteArray(c.config) + "</config>");
        }));
        testsupport::LabServerProcess lab({store.path(), {}, {}, {}});
        ASSERT_TRUE(lab.start());
        s->genconfig->vatnoshow = c.vat;
        s->genconfig->pricedesglosenoshow = c.breakdown;
        int priced = 0;
        std::unique_ptr<TWebproductStore> catalogue;
        ASSERT_NO_FATAL_FAILURE(priceEveryDemoOrder(lab, catalogue, priced, s->pricesInTenths()));
        // The demo book with its preset hard cover, matt paper and sewn
        // binding at every even count from 4 to 100.
        s->prod = catalogue->L[0]->L[0]->L[0];
        const QStringList preset{"A1H", "A2M", "A3C"};
        const QString province = s->magento->provinciapredef->name;
        int roundedAway = 0;
        for (int pages = 4; pages <= 100; pages += 2) {
            float localShipping = 0, localVat = 0;
            const float local =
                s->CalculaPreu(pages, preset, nullptr, province, false, false, false, localShipping, localVat);
            const float charged = s->CalculaPreu(pages, preset, nullptr, province, false, true, false, shipping, vat);
            const float shown = shownTotal(local, s->pricesInTenths());
            EXPECT_EQ(moneyCents(charged), moneyCents(shown)) << pages << " pages, shown " << shown;
            if (moneyCents(shown) != moneyCents(local))
                ++roundedAway;
        }
        // In tenths, most counts' cents differ from the total's.
        if (c.vat && c.breakdown)
            EXPECT_GE(roundedAway, 40);
        else
            EXPECT_EQ(roundedAway, 0);
        forgetDemoCatalogue();
    }
    s->genconfig->vatnoshow = false;
    s->genconfig->pricedesglosenoshow = false;
}

} // namespace
