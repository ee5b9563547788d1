// The purchase summary: the options that price the product, every amount
// it shows under the VAT and breakdown settings, the local price against
// the server's, and its failures.
#include "orderscene.h"

#include "storestyle.h"
#include "ubitmapspeedbutton.h"

#include <QPlainTextEdit>

using namespace ordertest;

namespace {

// A product of five finishes: F1 pre, F2 post, F3 neither, F4 pre and post,
// F5 pre without a choice; F9 is a catalogue finish the product lacks.
void fiveFinishes()
{
    catalogueFinish(QStringLiteral("F1"), {{QStringLiteral("K1"), {{QStringLiteral("O1a"), 5}, {QStringLiteral("O1b"), 8}}}});
    catalogueFinish(QStringLiteral("F2"), {{QStringLiteral("K2"), {{QStringLiteral("O2a")}, {QStringLiteral("O2b")}}}});
    catalogueFinish(QStringLiteral("F3"), {{QStringLiteral("K3"), {{QStringLiteral("O3a")}}}});
    catalogueFinish(QStringLiteral("F4"), {{QStringLiteral("K4"), {{QStringLiteral("O4a")}}}});
    catalogueFinish(QStringLiteral("F5"), {{QStringLiteral("K5"), {{QStringLiteral("O5a")}}}});
    catalogueFinish(QStringLiteral("F9"), {{QStringLiteral("K9"), {{QStringLiteral("O9a")}}}});
    productFinish(QStringLiteral("F1"), true, false, {"O1a", "O1b"}, QStringLiteral("O1a"));
    productFinish(QStringLiteral("F2"), false, true, {"O2a"}, QStringLiteral("O2a"));
    productFinish(QStringLiteral("F3"), false, false, {"O3a"}, QStringLiteral("O3a"));
    productFinish(QStringLiteral("F4"), true, true, {"O4a"}, QStringLiteral("O4a"));
    productFinish(QStringLiteral("F5"), true, false, {"O5a"});
}

QStringList lineTexts(const TWNDCistell &pane, const char *label)
{
    QStringList L;
    for (const QWidget *line : pane.lines())
        L.append(line->findChild<QLabel *>(QString::fromLatin1(label))->text());
    return L;
}

} // namespace

TEST(Summary, OptionListsExcludeSubstituteAndOrderTheLines)
{
    OrderEnvironment env;
    fiveFinishes();
    struct Case
    {
        const char *exclusion;
        const char *substitute;
        QStringList priced;
        QStringList lines; // the finishes of the summary lines, in order
    };
    const QList<Case> cases = {
        {nullptr, nullptr, {"O1a", "O2a", "O3a", "O4a"}, {"F1", "F4", "F2"}},
        {"F1", nullptr, {"O2a", "O3a", "O4a"}, {"F4", "F2"}},
        {"F4", nullptr, {"O1a", "O2a", "O3a"}, {"F1", "F2"}},
        {nullptr, "O2b", {"O1a", "O2b", "O3a", "O4a"}, {"F1", "F4", "F2"}},
        {nullptr, "O1b", {"O1b", "O2a", "O3a", "O4a"}, {"F1", "F4", "F2"}},
        // An option of no product finish changes nothing.
        {nullptr, "O9a", {"O1a", "O2a", "O3a", "O4a"}, {"F1", "F4", "F2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.exclusion ? c.exclusion : "-") + " " + (c.substitute ? c.substitute : "-"));
        std::vector<TResumitem> items;
        const QStringList priced = TWNDCistell::GetLAcabados(c.exclusion ? prodFinish(c.exclusion) : nullptr,
                                                             c.substitute ? option(c.substitute) : nullptr, &items);
        EXPECT_EQ(priced, c.priced);
        QStringList lines;
        for (const TResumitem &item : items)
            lines.append(item.pa->id);
        EXPECT_EQ(lines, c.lines);
    }
    // The substituted option that the product did not list got a neutral
    // entry, so that the summary and the order can name it.
    const TSubprodAcabado *added = prodFinish("F2")->Find(QStringLiteral("O2b"));
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->nodisp);
    EXPECT_FALSE(added->eliminalomo);
    EXPECT_EQ(added->minpag, 0);
    EXPECT_EQ(prodFinish("F2")->L.size(), 2);
}

TEST(Summary, AmountsFollowTheVatAndBreakdownSettings)
{
    OrderEnvironment env;
    catalogueFinish(QStringLiteral("F1"), {{QStringLiteral("K1"), {{QStringLiteral("O1a"), 5}}}});
    productFinish(QStringLiteral("F1"), true, false, {"O1a"}, QStringLiteral("O1a"));
    TWNDCistell pane;
    pane.resize(320, 611);
    struct Case
    {
        bool vatnoshow;
        bool nobreakdown;
        QStringList amounts;
        QString shipping;
        bool vatShown;
        bool shippingShown;
    };
    // (20 + 5 + 5 shipping) x 1.21 = 36.30; with the VAT hidden every amount
    // shown includes it, the shipping too, so that they add up to the total.
    const QList<Case> cases = {
        {false, false, {"20,00 €", "5,00 €"}, "5,00 €", true, true},
        {true, false, {"24,20 €", "6,05 €"}, "6,05 €", false, true},
        {false, true, {"20,00 €", "5,00 €"}, "5,00 €", true, false},
        {true, true, {"24,20 €", "6,05 €"}, "6,05 €", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.vatnoshow) + std::to_string(c.nobreakdown));
        env.session()->genconfig->vatnoshow = c.vatnoshow;
        env.session()->genconfig->pricedesglosenoshow = c.nobreakdown;
        const QStringList pages = {QStringLiteral("COVER")};
        EXPECT_FLOAT_EQ(pane.GetPreu(20, &pages, false), 36.3f);
        EXPECT_EQ(pane.Lpreutotal()->text(), QStringLiteral("36,30 €"));
        EXPECT_EQ(pane.LIVA()->text(), QStringLiteral("6,30 €"));
        EXPECT_EQ(pane.Lpreutotalsiniva()->text(), QStringLiteral("30,00 €"));
        EXPECT_EQ(pane.LEnviament()->text(), c.shipping);
        EXPECT_EQ(pane.LpreuIva()->text(), QStringLiteral("IVA 21,00 %"));
        EXPECT_EQ(lineTexts(pane, "Label6"), QStringList({"Libro de prueba", "Name F1"}));
        EXPECT_EQ(lineTexts(pane, "Label8"), QStringList({"20 páginas", "Name O1a"}));
        EXPECT_EQ(lineTexts(pane, "Label7"), c.amounts);
        EXPECT_EQ(pane.findChild<QWidget *>(QStringLiteral("LSenseIva"))->isHidden(), !c.vatShown);
        EXPECT_EQ(pane.findChild<QWidget *>(QStringLiteral("LIvaPercent"))->isHidden(), !c.vatShown);
        EXPECT_EQ(pane.findChild<QWidget *>(QStringLiteral("LLogistica"))->isHidden(), !c.shippingShown);
        for (const QWidget *line : pane.lines())
            EXPECT_EQ(line->findChild<QLabel *>(QStringLiteral("Label7"))->isHidden(), c.nobreakdown);
        EXPECT_FALSE(pane.Bpreu()->isHidden());
    }
    // Clear takes it all back.
    pane.Clear();
    EXPECT_TRUE(pane.lines().isEmpty());
    EXPECT_TRUE(pane.Lpreutotal()->text().isEmpty());
    EXPECT_TRUE(pane.MDesc()->toPlainText().isEmpty());
    EXPECT_TRUE(pane.Bpreu()->isHidden());
}

TEST(Summary, PagesLinesHeightAndUnknownPrices)
{
    OrderEnvironment env;
    QStringList finishes;
    for (int i = 0; i < 9; ++i) {
        const QString f = QStringLiteral("F%1").arg(i);
        const QString o = QStringLiteral("O%1").arg(i);
        catalogueFinish(f, {{QStringLiteral("K%1").arg(i), {{o}}}});
        productFinish(f, true, false, {o}, i < 1 ? o : QString());
        finishes.append(f);
    }
    TWebproduct *p = env.session()->prod;
    p->FirstLastSimple = 2;
    TWNDCistell pane;
    pane.resize(320, 611);
    // Ten physical pages of a product whose first and last pages are
    // single count as twelve.
    ASSERT_GT(pane.GetPreu(10, nullptr, false), 0);
    ASSERT_EQ(pane.lines().size(), 2);
    EXPECT_EQ(lineTexts(pane, "Label8").first(), QStringLiteral("12 páginas"));
    EXPECT_EQ(pane.LResum2()->height(), 2 * 40);
    // More lines than fit: the pane's height less 300, scrolled.
    for (TprodAcabado *pa : p->Lacabados)
        pa->selected = pa->L.isEmpty() ? nullptr : env.session()->findacabadooption(pa->L.first()->id);
    ASSERT_GT(pane.GetPreu(10, nullptr, false), 0);
    EXPECT_EQ(pane.lines().size(), 10);
    EXPECT_EQ(pane.LResum2()->height(), 611 - 300);
    // A local calculation that raises shows "?" values and logs the error.
    env.session()->magento->tarifa = QStringLiteral("<tarifa><zones/></tarifa>");
    EXPECT_FLOAT_EQ(pane.GetPreu(10, nullptr, false), -2);
    EXPECT_TRUE(pane.lines().isEmpty());
    EXPECT_EQ(pane.Lpreutotal()->text(), QStringLiteral("?"));
    EXPECT_EQ(pane.LIVA()->text(), QStringLiteral("?"));
    EXPECT_EQ(pane.LEnviament()->text(), QStringLiteral("?"));
    EXPECT_EQ(pane.Lpreutotalsiniva()->text(), QStringLiteral("?"));
    EXPECT_EQ(pane.LpreuIva()->text(), QStringLiteral("? %"));
    const LogLine failure = logLine(QStringLiteral("precio por envio no encontrado"));
    EXPECT_TRUE(failure.found);
    EXPECT_TRUE(failure.error);
}

TEST(Summary, ServerPriceMustBeTheTotalShown)
{
    struct Agree
    {
        float local, server;
        bool rounded, agree;
    };
    // With rounded, the local total goes to one decimal, halves to the even
    // neighbour: 12.25 (exact) gives 12.2, 12.45 (stored as 12.4499998)
    // 12.4 and 12.35 (stored as 12.3500004) 12.4. The server's total is
    // not rounded to tenths: any difference in the cents charged refuses,
    // a single-precision difference below the cent does not.
    const QList<Agree> table = {
        {12.25f, 12.2f, true, true},    {12.45f, 12.4f, true, true},    {12.35f, 12.4f, true, true},
        {12.35f, 12.35f, true, false},  {12.25f, 12.3f, true, false},   {12.35f, 12.35f, false, true},
        {12.35f, 12.36f, false, false}, {12.351f, 12.35f, false, true},  {12.35f, 12.4f, false, false},
        {48.4f, 48.39999771f, true, true}, {48.2f, 48.2185f, true, false}, {53.1f, 53.0585f, true, false},
    };
    for (const Agree &a : table)
        EXPECT_EQ(pricesAgree(a.local, a.server, a.rounded), a.agree) << a.local << " " << a.server << " " << a.rounded;

    OrderEnvironment env;
    catalogueFinish(QStringLiteral("F1"), {{QStringLiteral("K1"), {{QStringLiteral("O1a"), 5}}}});
    productFinish(QStringLiteral("F1"), true, false, {"O1a"}, QStringLiteral("O1a"));
    TWNDCistell pane;
    pane.resize(320, 611);
    auto reply = [&env](const QByteArray &preu) {
        env.server().setFile(QStringLiteral("CheckPrice.xml"),
                             "<xml><preu>" + preu + "</preu><preu_pes>5</preu_pes><vat>21</vat><log></log></xml>");
    };
    reply("36.3");
    EXPECT_FLOAT_EQ(pane.GetPreu(20, nullptr, true), 36.3f);
    EXPECT_EQ(pane.Lpreutotal()->text(), QStringLiteral("36,30 €"));
    // A different total refuses the order and leaves the display as it was,
    // a single cent too.
    for (const QByteArray &other : {QByteArray("38.5"), QByteArray("36.31")}) {
        SCOPED_TRACE(other.toStdString());
        reply(other);
        EXPECT_FLOAT_EQ(pane.GetPreu(20, nullptr, true), -2);
        EXPECT_EQ(pane.Lpreutotal()->text(), QStringLiteral("36,30 €"));
    }
    EXPECT_TRUE(logLine(QStringLiteral("Error de cálculo: local<>server")).error);
    // A reply that is no number is a failure too.
    reply("abc");
    EXPECT_FLOAT_EQ(pane.GetPreu(20, nullptr, true), -2);
    EXPECT_EQ(pane.Lpreutotal()->text(), QStringLiteral("36,30 €"));

    // With the VAT and the breakdown hidden the total shown is rounded to
    // tenths: 12.35 shows as 12,40 €, which a server total of 12.35 is not.
    env.session()->genconfig->vatnoshow = true;
    env.session()->genconfig->pricedesglosenoshow = true;
    env.session()->magento->provinciapredef->vat = 0;
    env.session()->prod->precio_base = 2.35f;
    reply("12.35");
    EXPECT_FLOAT_EQ(pane.GetPreu(20, nullptr, true), -2);
    EXPECT_EQ(pane.Lpreutotal()->text(), QStringLiteral("36,30 €"));
    reply("12.4");
    EXPECT_FLOAT_EQ(pane.GetPreu(20, nullptr, true), 12.4f);
    EXPECT_EQ(pane.Lpreutotal()->text(), QStringLiteral("12,40 €"));
}

TEST(Summary, OrderButtonFiresOnOk)
{
    OrderEnvironment env;
    catalogueFinish(QStringLiteral("F1"), {{QStringLiteral("K1"), {{QStringLiteral("O1a"), 5}}}});
    productFinish(QStringLiteral("F1"), true, false, {"O1a"}, QStringLiteral("O1a"));
    TWNDCistell pane;
    pane.resize(320, 611);
    int fired = 0;
    TObject *sender = nullptr;
    pane.OnOk = [&](TObject *s) {
        ++fired;
        sender = s;
    };
    ASSERT_GT(pane.GetPreu(20, nullptr, false), 0);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    WindowTestEnvironment::clickOver(pane.Bpreu());
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(sender, &pane);
    WindowTestEnvironment::screenshot(&pane, QStringLiteral("summary"));
}
