// The price box: the finish options it prices, the finishes it fetches,
// the server's price under the busy indicator and its failures.
#include "wizardtest.h"

#include "exceptions.h"
#include "uappdata.h"
#include "umagento.h"
#include "uwndscreencontroller.h"

#include <QTest>

namespace {

using namespace wizardtest;

// A product's finish as the catalogue reply gives it: the options the
// product offers, an option marked "-" not available.
QString priceFinishXml(const QString &id, bool pre, bool post, const QStringList &options)
{
    QString x = QStringLiteral("<acabado id=\"") + id + QStringLiteral("\" pre=\"") + (pre ? "-1" : "0") +
                QStringLiteral("\" post=\"") + (post ? "-1" : "0") + QStringLiteral("\"><catsubacabado id=\"C") + id +
                QStringLiteral("\">");
    for (QString o : options) {
        const bool off = o.startsWith(QLatin1Char('-'));
        if (off)
            o.remove(0, 1);
        x += QStringLiteral("<subacabado id=\"") + o + QLatin1Char('"') + (off ? QStringLiteral(" nodisp=\"-1\"") : QString()) +
             QStringLiteral("/>");
    }
    return x + QStringLiteral("</catsubacabado></acabado>");
}

QString finishesXml(const QStringList &finishes)
{
    return QStringLiteral("<acabados>") + finishes.join(QString()) + QStringLiteral("</acabados>");
}

// One product priced in every test: a pre finish, a post finish, one that
// is neither, one the finishes catalogue does not hold, one not chosen;
// template T7 rules out the post finish A2, T9 names "A1X" (not A1).
QByteArray pricedStore()
{
    ProductSpec p{QStringLiteral("P1"), QString(), {QStringLiteral("M1")}};
    p.acabados = finishesXml({priceFinishXml("A1", true, false, {"A1H", "A1S"}), priceFinishXml("A2", false, true, {"A2M", "A2G"}),
                              priceFinishXml("A3", false, false, {"A3B"}), priceFinishXml("A9", true, false, {"A9X"}),
                              priceFinishXml("A4", true, false, {"A4X"})});
    p.templatesPrices = QStringLiteral("<prices><template id=\"T7\" price=\"1,5\" desc=\"x\" acabados=\"A2\"/>"
                                       "<template id=\"T8\" price=\"0\" desc=\"y\"/>"
                                       "<template id=\"T9\" price=\"0\" desc=\"z\" acabados=\"A1X\"/></prices>");
    return productsReply({{QStringLiteral("E1"), QString(), {{QStringLiteral("C1"), QString(), {p}}}}});
}

class PriceBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.loadStore(pricedStore());
        env.loadFinishes();
        TSession *s = env.session();
        s->prod = s->Findproduct(QStringLiteral("P1"));
        ASSERT_TRUE(s->prod);
        // A1 hard cover, A2 glossy, A3 the box; A9 (not in the catalogue)
        // with an option of another finish; A4 nothing chosen.
        auto option = [s](const char *id) { return s->findacabadooption(QString::fromLatin1(id)); };
        auto finish = [s](const char *id) { return s->prod->findprodacabado(QString::fromLatin1(id)); };
        finish("A1")->selected = option("A1H");
        finish("A2")->selected = option("A2G");
        finish("A3")->selected = option("A3B");
        finish("A9")->selected = option("A4X");
    }

    float localPrice(const QStringList &options, const QStringList *pages)
    {
        float pes = 0, vat = 0;
        return env.session()->CalculaPreu(20, options, pages, QStringLiteral("Barcelona"), false, false, false, pes,
                                          vat);
    }

    WizardEnvironment env;
};

TEST_F(PriceBox, PricesTheChosenOptionsOfPreAndPostFinishesThatNoPageTemplateRulesOut)
{
    const QStringList none;
    const QStringList plain{"T8", "T8", "T9"};
    const QStringList ruling{"T8", "T7"};
    // A list written with blanks around its id rules the finish out all
    // the same, as the laboratory reads it.
    env.session()->prod->LTemplatePrices.append(
        new TTemplatePrice(QStringLiteral("T6"), 0, QString(), QStringLiteral(" A2 \r\n")));
    const QStringList blanks{"T6"};
    const struct
    {
        const char *label;
        const QStringList *pages;
        QStringList options;
    } cases[] = {
        // No page list: no finish is left out for templates; A3 (neither
        // pre nor post), A9 (not in the catalogue) and A4 (nothing chosen)
        // never count.
        {"no page list", nullptr, {"A1H", "A2G"}},
        {"empty page list", &none, {"A1H", "A2G"}},
        // "A1X" is not the finish A1.
        {"templates without a ruling", &plain, {"A1H", "A2G"}},
        {"a page template rules out A2", &ruling, {"A1H"}},
        {"a page template rules out \" A2 \"", &blanks, {"A1H"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(priceOptions(*env.session(), *env.session()->prod, c.pages), c.options);
        EXPECT_FLOAT_EQ(env.price->CalcPreu(20, c.pages, false), localPrice(c.options, c.pages));
    }
    // The price itself: base 20, hard cover 5, glossy paper 4, shipping 5,
    // VAT 21 %; the box (7) and the varnish (11) are not in it.
    EXPECT_NEAR(env.price->CalcPreu(20, nullptr, false), (20 + 5 + 4 + 5) * 1.21, 1e-3);
    EXPECT_FALSE(env.actions().contains("CheckPrice"));
}

// Every step that prices a book asks this box: where the store hides both
// the VAT and the breakdown, its local price is the total the purchase
// summary shows and the laboratory charges, in tenths; a store that shows
// either amount gets the cents.
TEST_F(PriceBox, WhereTheVatAndTheBreakdownAreHiddenTheLocalPriceIsInTenths)
{
    TSession *s = env.session();
    if (!s->genconfig)
        s->genconfig = std::make_unique<TGenconfig>();
    const struct
    {
        bool vatHidden, breakdownHidden;
        double price; // (20 + 5 + 4 + 5) x 1.21 = 41.14
    } cases[] = {{false, false, 41.14}, {true, false, 41.14}, {false, true, 41.14}, {true, true, 41.1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.vatHidden) + std::to_string(c.breakdownHidden));
        s->genconfig->vatnoshow = c.vatHidden;
        s->genconfig->pricedesglosenoshow = c.breakdownHidden;
        EXPECT_NEAR(env.price->CalcPreu(20, nullptr, false), c.price, 1e-4);
    }
    s->genconfig->vatnoshow = false;
    s->genconfig->pricedesglosenoshow = false;
}

TEST_F(PriceBox, FetchesTheFinishesWhenTheSessionHasNoneAndPricesLocallyWithoutTheBusyIndicator)
{
    TSession *s = env.session();
    // The product's choices point into the catalogue that is fetched again.
    for (TprodAcabado *pa : s->prod->Lacabados)
        pa->selected = nullptr;
    qDeleteAll(*s->LAcabados);
    s->LAcabados.reset();
    const qsizetype before = env.server().requests("GetAcabados").size();
    bool busyWhilePricing = true;
    s->OnPriceChange = [&](TObject *) { busyWhilePricing = env.busy(); };

    const float price = env.price->CalcPreu(20, nullptr, false);
    s->OnPriceChange = nullptr;

    EXPECT_NEAR(price, (20 + 5) * 1.21, 1e-3);
    ASSERT_EQ(env.server().requests("GetAcabados").size(), before + 1);
    EXPECT_EQ(env.lastQuery("GetAcabados").queryItemValue("STORE"), "ST1");
    ASSERT_TRUE(s->LAcabados);
    EXPECT_TRUE(s->findacabado("A1"));
    EXPECT_FALSE(busyWhilePricing);
    EXPECT_FALSE(env.busy());
}

TEST_F(PriceBox, OnTheServerSendsTheOptionsAndPagesUnderTheBusyIndicator)
{
    TSession *s = env.session();
    bool busyWhilePricing = false;
    s->OnPriceChange = [&](TObject *) { busyWhilePricing = env.busy(); };
    const QStringList pages{"T8", "T7"};

    const float price = env.price->CalcPreu(24, &pages, true);
    s->OnPriceChange = nullptr;

    EXPECT_FLOAT_EQ(price, 41.5f);
    EXPECT_TRUE(busyWhilePricing);
    EXPECT_FALSE(env.busy());
    const QUrlQuery q = env.lastQuery("CheckPrice");
    EXPECT_EQ(q.queryItemValue("PRODID"), "P1");
    EXPECT_EQ(q.queryItemValue("NUMPAGES"), "24");
    EXPECT_EQ(q.queryItemValue("PROV"), "Barcelona");
    EXPECT_EQ(env.lastBody("CheckPrice"), "<xml><acabados><acabado selected=\"A1H\" /></acabados>"
                                          "<pages><page baseid=\"T8\" /><page baseid=\"T7\" /></pages></xml>");
}

TEST_F(PriceBox, AFailureReachesTheCallerAndNeverLeavesTheInputBlocked)
{
    TSession *s = env.session();
    const struct
    {
        const char *label;
        const char *failing; // the action the laboratory refuses, or none
        bool withoutFinishes;
        bool onserver;
        bool withoutTariff;
    } cases[] = {
        {"the finishes fetch, on the server", "GetAcabados", true, true, false},
        {"the finishes fetch, locally", "GetAcabados", true, false, false},
        {"the server's price", "CheckPrice", false, true, false},
        {"no shipping price", nullptr, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        env.server().reset();
        env.forgetServerCache();
        if (c.failing)
            env.server().addRule({{"action", c.failing}, {"status", 500}, {"times", 0}});
        if (c.withoutFinishes) {
            for (TprodAcabado *pa : s->prod->Lacabados)
                pa->selected = nullptr;
            qDeleteAll(*s->LAcabados);
            s->LAcabados.reset();
        }
        const QString tariff = s->magento->tarifa;
        if (c.withoutTariff)
            s->magento->tarifa = QStringLiteral("<tarifa><zones/></tarifa>");
        EXPECT_NE(errorOf([&] { env.price->CalcPreu(20, nullptr, c.onserver); }), "<no error>");
        EXPECT_FALSE(env.busy());
        s->magento->tarifa = tariff;
        env.server().reset();
        if (!s->LAcabados)
            env.loadFinishes();
    }
}

TEST_F(PriceBox, OkDisablesItselfAndCancels)
{
    int cancelled = 0;
    showDialog(env.main, env.price, nullptr, nullptr, [&](TObject *sender) {
        EXPECT_EQ(sender, env.price);
        ++cancelled;
    });
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialogShown(env.price));
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("shown"));
    WindowTestEnvironment::clickOver(env.price->Bok());
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(env.price->Bok()->Enabled());
    EXPECT_FALSE(dialogShown(env.price));
}

} // namespace
