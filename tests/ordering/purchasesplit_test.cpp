// The purchase summary's money as the customer reads it, store by store:
// the book's line is the book's own price, each finish's line what its
// option adds in the summary's order (never below zero but for a
// discount), the lines and "Logística" make "Total", "Total" and "IVA" make
// "Total con iva", and that is what the laboratory charges. Every store is
// read in "Mis proyectos", in the order window its "Comprar" opens, and
// ordered there against the laboratory started with the store's catalogue.
// And the one choice of finishes that those windows and the order make.
#include "browserscene.h"

#include "labpricing.h"
#include "rounding.h"
#include "uhttputil.h"
#include "uploadsize.h"
#include "usessionworkers.h"
#include "waitfor.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <functional>

using namespace ordertest;

namespace {

struct SplitOption
{
    const char *id;
    float multi = 1;
    float inc = 0;
    float perPage = 0;
    float weight = 0;
    bool discount() const { return multi < 1 || inc < 0 || perPage < 0; }
};

// A finish of the product (chosen before designing, or only at the order)
// with one option, the project's choice.
struct SplitFinish
{
    const char *id;
    bool post;
    SplitOption option;
};

struct SplitStore
{
    const char *what;
    float base;
    float perPage; // beyond the product's minimum of 2 pages; the book has 4
    float weight;  // grams
    bool freeShipping;
    QList<QPair<int, float>> tariff; // grams below which, shipping
    QList<SplitFinish> finishes;
    // The lines, then "Logística", "Total", "IVA" and "Total con iva", where
    // the walk that found the fault gave them; empty elsewhere.
    QStringList expected = {};
};

void PrintTo(const SplitStore &s, std::ostream *os)
{
    *os << s.what;
}

// A catalogue number: the shortest text that reads back as the same single,
// with the decimal comma.
QString decimal(float v)
{
    QString text;
    for (int digits = 1; digits <= 9; ++digits) {
        text = QString::number(double(v), 'g', digits);
        if (text.toFloat() == v)
            break;
    }
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString tariffOf(const SplitStore &row)
{
    QString limits;
    for (const auto &[grams, cost] : row.tariff)
        limits += QStringLiteral("<limit><kg>%1</kg><fixe>%2</fixe></limit>").arg(grams).arg(decimal(cost));
    return QStringLiteral("<tarifa><zones><zona><name>1</name><limits>") + limits +
           QStringLiteral("</limits></zona></zones></tarifa>");
}

// The laboratory's files of a store.
struct SplitLabFiles
{
    QByteArray products, finishes, login, session;
};

// The laboratory started with the store's figures as the session holds
// them: its product, its finishes catalogue, the shop account's province
// and tariff, and whether the store shows the VAT and the breakdown.
SplitLabFiles writeLabCatalogue(BrowserEnvironment &env)
{
    TSession *s = env.session();
    const TWebproduct *p = s->prod;
    QString finishes;
    for (const TwebAcabado *a : *s->LAcabados) {
        finishes += QStringLiteral("<acabado id=\"%1\">").arg(a->id);
        for (const TWebAcabadoCatOption *cat : a->LCatOptions) {
            finishes += QStringLiteral("<catsubacabado id=\"%1\">").arg(cat->id);
            for (const TWebAcabadoOption *o : cat->LOptions)
                finishes += QStringLiteral("<subacabado id=\"%1\" price_multi=\"%2\" price_inc=\"%3\" "
                                           "price_inc_per_page=\"%4\" pes_multi=\"%5\" pes_inc=\"%6\" "
                                           "pes_inc_per_page=\"%7\"/>")
                                .arg(o->id, decimal(o->pricemulti), decimal(o->priceinc),
                                     decimal(o->priceincperpage), decimal(o->pesmulti), decimal(o->pesinc),
                                     decimal(o->pesincperpage));
            finishes += QStringLiteral("</catsubacabado>");
        }
        finishes += QStringLiteral("</acabado>");
    }
    QString templates;
    for (const TTemplatePrice *tp : p->LTemplatePrices)
        templates += QStringLiteral("<template id=\"%1\" price=\"%2\" acabados=\"%3\"/>")
                         .arg(tp->templateid, decimal(tp->preu), QString(tp->disabledacabados).replace("\n", "&#10;"));
    const QString product =
        QStringLiteral("<product id=\"%1\" apptype=\"%2\" FirstLastSimple=\"%3\" minpag=\"%4\" precio_base=\"%5\" "
                       "precio_pag_extra=\"%6\" peso_base=\"%7\" peso_pag_extra=\"%8\" envio_gratis=\"%9\" ")
            .arg(p->id)
            .arg(p->apptype)
            .arg(p->FirstLastSimple)
            .arg(p->minpag)
            .arg(decimal(p->precio_base), decimal(p->precio_pag_extra), decimal(p->peso_base),
                 decimal(p->peso_pag_extra), p->envio_gratis ? QStringLiteral("-1") : QStringLiteral("0")) +
        QStringLiteral("templates_prices=\"%1\"/>")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("<prices>") + templates +
                                                             QStringLiteral("</prices>"))));
    const auto *province = s->magento->provinciapredef.get();
    SplitLabFiles lab;
    lab.products =
        ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><entornos id=\"ST1\">" + product + "</entornos>").toUtf8();
    lab.finishes = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><acabados>" + finishes + "</acabados>").toUtf8();
    lab.login = "<login><TARIFA>" + QUrl::toPercentEncoding(s->magento->tarifa) + "</TARIFA><PROVPREDEF><PROVNAME>" +
                province->name.toUtf8() + "</PROVNAME><PROVVAT>" + decimal(province->vat).toUtf8() +
                "</PROVVAT><PROVZONA>" + province->zona.toUtf8() + "</PROVZONA></PROVPREDEF></login>";
    const auto flag = [](bool on) { return on ? QByteArray("\"-1\"") : QByteArray("\"0\""); };
    lab.session = testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/server/store/InitSession.xml"))
                      .replace("<vatnoshow value=\"-1\"/>", "<vatnoshow value=" + flag(s->genconfig->vatnoshow) + "/>")
                      .replace("<pricedesglosenoshow value=\"-1\"/>",
                               "<pricedesglosenoshow value=" + flag(s->genconfig->pricedesglosenoshow) + "/>");
    env.server().setFile(QStringLiteral("Getproducts.xml"), lab.products);
    env.server().setFile(QStringLiteral("GetAcabados.xml"), lab.finishes);
    env.server().setFile(QStringLiteral("MagentoLogin.xml"), lab.login);
    env.server().setFile(QStringLiteral("InitSession.xml"), lab.session);
    return lab;
}

// The book of tests/data/designer (four pages: the cover and two spreads of
// the template "SPREADS") in PROJECTS as "Vacaciones", saved with those
// finish options; with pages, saved as a book of that many physical pages.
void writeSplitProject(BrowserEnvironment &env, const QStringList &chosen, int pages = 4)
{
    env.writeProject(QStringLiteral("SPLIT1"), QStringLiteral("Vacaciones"), 46011.5, QStringLiteral("U1"), true, 3);
    const QString file = projectsDir() + QStringLiteral("SPLIT1.xml");
    QByteArray xml = testsupport::readFile(file);
    QByteArray list;
    for (const QString &id : chosen)
        list += "<Acabado id=\"" + id.toUtf8() + "\"/>";
    xml.replace("<Acabados/>", "<Acabados>" + list + "</Acabados>");
    xml.replace("<pages fisicalpages=\"4\">", "<pages fisicalpages=\"" + QByteArray::number(pages) + "\">");
    writeFileAtomic(file, xml);
}

// The store on the program's side: the session's product and finishes as
// the catalogue gave them, and the project saved with each finish's option;
// then the laboratory with the same figures.
SplitLabFiles openStore(BrowserEnvironment &env, const SplitStore &row)
{
    TSession *s = env.session();
    TWebproduct *p = s->prod;
    p->precio_base = row.base;
    p->precio_pag_extra = row.perPage;
    p->minpag = 2;
    p->peso_base = row.weight;
    p->peso_pag_extra = 0;
    p->envio_gratis = row.freeShipping;
    s->magento->tarifa = tariffOf(row);
    QStringList chosen;
    for (const SplitFinish &f : row.finishes) {
        const SplitOption &o = f.option;
        // Each finish offers a plain option beside the chosen one.
        const QString plain = QString::fromLatin1(o.id) + QStringLiteral("0");
        catalogueFinish(QString::fromLatin1(f.id),
                        {{QStringLiteral("K") + QString::fromLatin1(f.id), {{QString::fromLatin1(o.id)}, {plain}}}});
        TWebAcabadoOption *option = ordertest::option(o.id);
        option->pricemulti = o.multi;
        option->priceinc = o.inc;
        option->priceincperpage = o.perPage;
        option->pesinc = o.weight;
        productFinish(QString::fromLatin1(f.id), !f.post, f.post, {QString::fromLatin1(o.id), plain});
        chosen << QString::fromLatin1(o.id);
    }
    writeSplitProject(env, chosen);
    return writeLabCatalogue(env);
}

qint64 centsOf(const QString &amount)
{
    QString t = amount;
    t.remove(QStringLiteral(" €"));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    EXPECT_TRUE(ok) << amount.toStdString();
    return moneyCents(v);
}

// What the summary shows: each line's option (empty for the book) and
// amount, then the four amounts below the lines.
struct ShownSummary
{
    QStringList options;
    QStringList amounts;
    QString shipping, total, vat, charged;

    QStringList texts() const { return amounts + QStringList{shipping, total, vat, charged}; }
};

ShownSummary shownSummary(TWNDCistell *pane)
{
    ShownSummary s;
    for (QWidget *line : pane->lines()) {
        EXPECT_TRUE(line->isVisible());
        const QString detail = line->findChild<QLabel *>(QStringLiteral("Label8"))->text();
        s.options << (s.amounts.isEmpty() ? QString() : detail.mid(5)); // "Name <id>"
        s.amounts << line->findChild<QLabel *>(QStringLiteral("Label7"))->text();
    }
    s.shipping = pane->LEnviament()->text();
    s.total = pane->Lpreutotalsiniva()->text();
    s.vat = pane->LIVA()->text();
    s.charged = pane->Lpreutotal()->text();
    for (QLabel *l : {pane->LEnviament(), pane->Lpreutotalsiniva(), pane->LIVA(), pane->Lpreutotal()})
        EXPECT_TRUE(l->isVisible()) << l->objectName().toStdString();
    return s;
}

// The rules every store's summary keeps.
void checkSplit(const SplitStore &row, const ShownSummary &shown)
{
    ASSERT_EQ(shown.amounts.size(), row.finishes.size() + 1);
    // The book's own price: its base and its pages beyond the minimum.
    EXPECT_EQ(centsOf(shown.amounts.first()), moneyCents(double(row.base) + 2 * double(row.perPage)));
    qint64 sum = 0;
    for (int i = 0; i < shown.amounts.size(); ++i) {
        const qint64 amount = centsOf(shown.amounts[i]);
        sum += amount;
        bool discount = false;
        for (const SplitFinish &f : row.finishes)
            if (QString::fromLatin1(f.option.id) == shown.options[i])
                discount = f.option.discount();
        if (!discount)
            EXPECT_GE(amount, 0) << "line " << i << ": " << shown.amounts[i].toStdString();
        else
            EXPECT_LT(amount, 0) << "line " << i << ": " << shown.amounts[i].toStdString();
    }
    EXPECT_EQ(sum + centsOf(shown.shipping), centsOf(shown.total)) << "the lines and Logística make Total";
    EXPECT_EQ(centsOf(shown.total) + centsOf(shown.vat), centsOf(shown.charged)) << "Total and IVA make the total";
    if (!row.expected.isEmpty())
        EXPECT_EQ(shown.texts(), row.expected);
}

// What ordering from the project list needs of the laboratory and the
// session: the customer owns the project, the calendar dictionaries are
// here, and the uploader has its size rule, as the designer's start sets
// it.
void readyToOrderFromTheList(BrowserEnvironment &env)
{
    env.server().setFile(QStringLiteral("IsUserDocOwner.txt"), "-1");
    env.session()->Calendar->calendardics.emplace();
    auto size = std::make_shared<UploadSizeSnapshot>();
    size->publish(UploadSizeBasis{});
    env.session()->putter->uploadSize = size;
    env.session()->resizer->uploadSize = size;
}

// "Mis proyectos"' "Comprar" as the customer clicks it, with the real
// designer loading and saving the project; true when the order window
// shows.
bool orderWindowFromTheList(BrowserEnvironment &env)
{
    OpenProjDesignerHooks fontsOnly;
    fontsOnly.InstallFonts = [] { return true; };
    OpenProjHooksGuard real(fontsOnly);
    if (!env.browser->Bpreu()->Enabled()) {
        ADD_FAILURE() << "no order from the list: " << env.mainMessage().toStdString();
        return false;
    }
    WindowTestEnvironment::clickOver(env.browser->Bpreu());
    QCoreApplication::processEvents();
    if (wndscreencontroller()->currentform != env.order) {
        ADD_FAILURE() << "no order window: " << env.mainMessage().toStdString();
        return false;
    }
    return true;
}

// The order window's "Comprar" as the customer clicks it (the photos go up
// first); the order's price check and request as the laboratory received
// them, empty when it never got the order.
struct SentOrder
{
    QJsonObject check;
    QByteArray body;
};

SentOrder placeOrder(BrowserEnvironment &env)
{
    wndscreencontroller()->hidemessage();
    WindowTestEnvironment::clickOver(env.order->WNDCistell->Bpreu());
    SentOrder sent;
    if (!waitFor([&] { return !env.server().requests(QStringLiteral("SetInvoice")).isEmpty(); })) {
        ADD_FAILURE() << "the order did not go: " << env.mainMessage().toStdString();
        return sent;
    }
    const QJsonArray checks = env.server().requests(QStringLiteral("CheckPrice"));
    EXPECT_EQ(checks.size(), 1);
    sent.check = checks.last().toObject();
    sent.body = QByteArray::fromBase64(
        env.server().requests(QStringLiteral("SetInvoice")).last().toObject().value(QStringLiteral("body")).toString().toLatin1());
    return sent;
}

// What the laboratory charges for the order sent, priced from its catalogue.
lab::PriceAnswer labCharge(const SplitLabFiles &files, const SentOrder &sent)
{
    const QUrlQuery query(sent.check.value(QStringLiteral("query")).toString());
    lab::PriceRequest request;
    request.catalogue = files.products.toStdString();
    request.finishes = files.finishes.toStdString();
    request.login = files.login.toStdString();
    request.productId = "P1";
    request.pages = query.queryItemValue(QStringLiteral("NUMPAGES")).toInt();
    request.province = query.queryItemValue(QStringLiteral("PROV"), QUrl::FullyDecoded).toStdString();
    request.body =
        QByteArray::fromBase64(sent.check.value(QStringLiteral("body")).toString().toLatin1()).toStdString();
    request.tenths = lab::storeShowsTenths(files.session.toStdString());
    return lab::labPrice(request);
}

class PurchaseSplit : public ::testing::TestWithParam<SplitStore>
{
};

const QList<QPair<int, float>> flatTariff = {{100000, 5}};
const QList<QPair<int, float>> demoTariff = {{2000, 4.95f}, {100000, 9.95f}};

} // namespace

TEST_P(PurchaseSplit, EveryWindowAndTheLaboratoryAgreeToTheCent)
{
    const SplitStore &row = GetParam();
    BrowserEnvironment env;
    const SplitLabFiles files = openStore(env, row);
    readyToOrderFromTheList(env);

    // "Mis proyectos".
    env.enter();
    env.select(QStringLiteral("Vacaciones"));
    const ShownSummary listed = shownSummary(env.browser->WNDCistell);
    {
        SCOPED_TRACE("Mis proyectos");
        checkSplit(row, listed);
    }
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("list"));

    // Its "Comprar": the order window.
    ASSERT_TRUE(orderWindowFromTheList(env));
    const ShownSummary ordered = shownSummary(env.order->WNDCistell);
    EXPECT_EQ(ordered.texts(), listed.texts());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("order"));

    // Ordered there: the laboratory prices the order from its catalogue.
    const SentOrder sent = placeOrder(env);
    ASSERT_FALSE(sent.body.isEmpty());
    const lab::PriceAnswer charged = labCharge(files, sent);
    ASSERT_TRUE(charged.ok) << charged.error;
    EXPECT_EQ(moneyCents(charged.total), centsOf(ordered.charged));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PurchaseSplit,
    ::testing::Values(
        SplitStore{"FixedIncrements", 20, 0.5f, 800, false, flatTariff,
                   {{"FA", false, {"A1", 1, 5}}, {"FB", true, {"B1", 1, 3}}, {"FC", false, {"C1", 1, 0}}}},
        SplitStore{"PerPageIncrements", 20, 0.5f, 800, false, flatTariff,
                   {{"FA", false, {"A1", 1, 2, 0.75f}}, {"FB", false, {"B1", 1, 0, 1.2f}}}},
        // Gloss at x1.15: the VAT and the total without it, each rounded on
        // its own, missed the total by a cent.
        SplitStore{"OneMultiplier", 29.9f, 0, 800, false, demoTariff,
                   {{"FA", false, {"A1", 1, 5}}, {"FB", false, {"B1", 1.15f, 0}}}},
        // The walk that found the book's line below zero: -15.45.
        SplitStore{"TwoMultipliers",
                   30.9f,
                   0,
                   800,
                   false,
                   demoTariff,
                   {{"FA", false, {"A1", 1, 5}}, {"FB", false, {"B1", 2, 0}}, {"FC", true, {"C1", 2.5f, 0}}},
                   {"30,90 €", "5,00 €", "30,90 €", "92,70 €", "4,95 €", "164,45 €", "34,53 €", "198,98 €"}},
        SplitStore{"ThreeMultipliers", 29.9f, 0, 800, false, demoTariff,
                   {{"FA", false, {"A1", 1.6f, 0}}, {"FB", false, {"B1", 1.6f, 0}}, {"FC", true, {"C1", 1.6f, 0}}}},
        SplitStore{"Discounts", 29.9f, 0, 800, false, demoTariff,
                   {{"FA", false, {"A1", 1, -2}}, {"FB", false, {"B1", 0.9f, 0}}, {"FC", true, {"C1", 1, 5}}}},
        // The gloss's weight carries the parcel over the tariff's step: the
        // jump shows on "Logística" alone.
        SplitStore{"AShippingStepCrossedByAnOption", 20, 0.5f, 900, false, {{1000, 5}, {100000, 10}},
                   {{"FA", false, {"A1", 1, 4, 0, 150}}, {"FB", false, {"B1", 1.3f, 0}}}},
        SplitStore{"FreeShipping", 20, 0.5f, 800, true, flatTariff,
                   {{"FA", false, {"A1", 1.5f, 0}}, {"FB", true, {"B1", 1, 2.5f}}}},
        // 62.50 with 21 % of VAT is 75.625: the half cent goes up, as
        // "##0.00" and every till round it.
        SplitStore{"AnExactHalfCent",
                   52.55f,
                   0,
                   800,
                   false,
                   demoTariff,
                   {{"FA", false, {"A1", 1, 5}}},
                   {"52,55 €", "5,00 €", "4,95 €", "62,50 €", "13,13 €", "75,63 €"}}),
    [](const ::testing::TestParamInfo<SplitStore> &info) { return std::string(info.param.what); });

// ------------------------------------------------------------------ one choice of finishes

namespace {

// The store the walks were made in: the cover ("A1": hard, 5, the preset;
// soft, not offered) and the paper ("A2": matt, the preset; gloss, 4)
// chosen before designing, the binding ("A3": sewn, the catalogue's preset;
// lay-flat, 8; spiral, 2 off) chosen at the order; a book of 29.90 with VAT
// at 21 % and 4.95 of shipping.
void walkedStore(BrowserEnvironment &env, bool spiralApart = false)
{
    TSession *s = env.session();
    s->prod->precio_base = 29.9f;
    s->prod->precio_pag_extra = 0;
    s->prod->peso_base = 800;
    s->magento->tarifa = QStringLiteral("<tarifa><zones><zona><name>1</name><limits>"
                                        "<limit><kg>2000</kg><fixe>4,95</fixe></limit>"
                                        "<limit><kg>100000</kg><fixe>9,95</fixe></limit></limits></zona></zones></tarifa>");
    catalogueFinish(QStringLiteral("A1"), {{QStringLiteral("AC1"), {{QStringLiteral("A1H"), 5, true}, {QStringLiteral("A1S")}}}});
    catalogueFinish(QStringLiteral("A2"), {{QStringLiteral("AC2"), {{QStringLiteral("A2M"), 0, true}, {QStringLiteral("A2B"), 4}}}});
    // The spiral in a category of its own where a choice rules spirals out.
    if (spiralApart)
        catalogueFinish(QStringLiteral("A3"),
                        {{QStringLiteral("AC3"), {{QStringLiteral("A3C"), 0, true}, {QStringLiteral("A3L"), 8}}},
                         {QStringLiteral("AC3E"), {{QStringLiteral("A3E"), -2}}}});
    else
        catalogueFinish(QStringLiteral("A3"), {{QStringLiteral("AC3"),
                                                {{QStringLiteral("A3C"), 0, true},
                                                 {QStringLiteral("A3L"), 8},
                                                 {QStringLiteral("A3E"), -2}}}});
    productFinish(QStringLiteral("A1"), true, false, {"A1H", "-A1S"});
    productFinish(QStringLiteral("A2"), true, false, {"A2M", "A2B"});
    productFinish(QStringLiteral("A3"), false, true, {"A3C", "A3L", "A3E"});
}

// The options an order's request names, in its order.
QStringList orderedOptions(const QByteArray &body)
{
    QStringList L;
    static const QRegularExpression selected(QStringLiteral("<acabado id=\"[^\"]*\" selected=\"([^\"]*)\""));
    const QString finishes = QString::fromUtf8(body.left(body.indexOf("<thumbsfile>")));
    for (auto m = selected.globalMatch(finishes); m.hasNext();)
        L << m.next().captured(1);
    return L;
}

TSubprodAcabado *entryOf(const char *finish, const char *option)
{
    return prodFinish(finish)->Find(QString::fromLatin1(option));
}

// Allowed from thirty pages: the book has four.
void fromThirtyPages(TSubprodAcabado *sub)
{
    sub->modifminpag = true;
    sub->minpag = 30;
}

struct ChoiceCase
{
    const char *what; // the case's name
    std::function<void(BrowserEnvironment &)> product; // how the product differs from the walked store
    QStringList saved;                                 // the project's options
    QString total;                                     // in both windows
    QStringList ordered;                               // what the order carries
};

QStringList lineNames(TWNDCistell *pane)
{
    QStringList L;
    for (QWidget *line : pane->lines())
        L << line->findChild<QLabel *>(QStringLiteral("Label6"))->text() + QStringLiteral(": ") +
                 line->findChild<QLabel *>(QStringLiteral("Label8"))->text();
    return L;
}

void PrintTo(const ChoiceCase &c, std::ostream *os)
{
    *os << c.what;
}

class PurchaseChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

} // namespace

// "Mis proyectos", the order window its "Comprar" opens and the order make
// one choice of finishes: what the product does not offer, what the book's
// pages do not allow and what its pages' templates rule out is neither
// priced, shown nor ordered, and the only offered option or the preset the
// book may have takes its place, whether the finish's page was looked at or
// not.
TEST_P(PurchaseChoice, TheListTheOrderWindowAndTheOrderMakeOneChoice)
{
    const ChoiceCase &c = GetParam();
    BrowserEnvironment env;
    walkedStore(env);
    c.product(env);
    writeSplitProject(env, c.saved);
    writeLabCatalogue(env);
    readyToOrderFromTheList(env);

    env.enter();
    env.select(QStringLiteral("Vacaciones"));
    TWNDCistell *list = env.browser->WNDCistell;
    EXPECT_EQ(list->Lpreutotal()->text(), c.total);
    const QStringList listed = lineNames(list);
    if (c.ordered.size() < 3)
        for (const QString &line : listed)
            EXPECT_FALSE(line.startsWith(QStringLiteral("Name A3"))) << line.toStdString();

    ASSERT_TRUE(orderWindowFromTheList(env));
    TWNDEncargar *w = env.order;
    EXPECT_EQ(w->WNDCistell->Lpreutotal()->text(), c.total);
    EXPECT_EQ(lineNames(w->WNDCistell), listed);
    // The paper's page is the one on screen.
    ASSERT_TRUE(w->FCurrentBut);
    EXPECT_EQ(w->FCurrentBut->text(), QStringLiteral("Name A2"));
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("choice"));

    const SentOrder sent = placeOrder(env);
    EXPECT_EQ(orderedOptions(sent.body), c.ordered);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PurchaseChoice,
    ::testing::Values(
        // Every new book of a product that offers only the spiral: the
        // wizard asks the finishes chosen before designing alone.
        ChoiceCase{"OnlyTheSpiralOffered",
                   [](BrowserEnvironment &) {
                       entryOf("A3", "A3C")->nodisp = true;
                       entryOf("A3", "A3L")->nodisp = true;
                   },
                   {"A1H", "A2M"},
                   "45,80 €",
                   {"A1H", "A2M", "A3E"}},
        ChoiceCase{"SavedWithAGlossThatNeedsThirtyPages",
                   [](BrowserEnvironment &) { fromThirtyPages(entryOf("A2", "A2B")); },
                   {"A1H", "A2B", "A3C"},
                   "48,22 €",
                   {"A1H", "A2M", "A3C"}},
        // The product's preset binding, ordered without a look at the
        // binding's page.
        ChoiceCase{"ALayFlatPresetThatNeedsThirtyPages",
                   [](BrowserEnvironment &) {
                       entryOf("A3", "A3L")->modifpredef = true;
                       fromThirtyPages(entryOf("A3", "A3L"));
                   },
                   {"A1H", "A2M"},
                   "48,22 €",
                   {"A1H", "A2M", "A3C"}},
        // Left out of the price and the summary, as the price box leaves it.
        ChoiceCase{"TheBindingRuledOutByTheSpreadsTemplate",
                   [](BrowserEnvironment &env) {
                       env.session()->prod->LTemplatePrices.append(
                           new TTemplatePrice(QStringLiteral("SPREADS"), 0, QString(), QStringLiteral("A3")));
                   },
                   {"A1H", "A2M", "A3L"},
                   "48,22 €",
                   {"A1H", "A2M"}}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.what); });

// ------------------------------------------------------------------ the VAT hidden

namespace {

// The gloss of the walked store's paper, as two stores price it.
struct HiddenVatCase
{
    const char *what;
    float multi;
    float inc;
    QString charged; // with the gloss
};

void PrintTo(const HiddenVatCase &c, std::ostream *os)
{
    *os << c.what;
}

class PurchaseVatHidden : public ::testing::TestWithParam<HiddenVatCase>
{
};

// The summary's lines, "Logística" and the total with the VAT hidden: the
// VAT's own lines are not shown, and the lines and Logística add up to the
// total.
QString checkedHiddenVatSummary(TWNDCistell *pane)
{
    qint64 sum = 0;
    for (QWidget *line : pane->lines()) {
        QLabel *amount = line->findChild<QLabel *>(QStringLiteral("Label7"));
        EXPECT_TRUE(amount->isVisible());
        sum += centsOf(amount->text());
    }
    EXPECT_TRUE(pane->LEnviament()->isVisible());
    EXPECT_TRUE(pane->Lpreutotal()->isVisible());
    EXPECT_FALSE(pane->LIVA()->isVisible());
    EXPECT_FALSE(pane->Lpreutotalsiniva()->isVisible());
    EXPECT_EQ(sum + centsOf(pane->LEnviament()->text()), centsOf(pane->Lpreutotal()->text()))
        << "the lines and Logística make the total";
    return pane->LEnviament()->text();
}

OrderOptionRow *optionRow(TWNDEncargar *w, const char *optionId)
{
    for (OrderOptionRow *r : w->LButSubAcabados)
        if (r->TagObject == option(optionId))
            return r;
    ADD_FAILURE() << "no row for " << optionId;
    return nullptr;
}

TBitmapSpeedButton *finishButtonOf(TWNDEncargar *w, const char *finishId)
{
    for (TBitmapSpeedButton *b : w->LButAcabados)
        if (b->TagObject == TSession::instance()->findacabado(QString::fromLatin1(finishId)))
            return b;
    ADD_FAILURE() << "no button for " << finishId;
    return nullptr;
}

} // namespace

// With the VAT hidden "Logística" is the shipping with its VAT, 4.95 × 1.21
// = 5.99 whatever paper is clicked; a line of the goods takes the cent
// that the roundings leave, so that everything still adds up to what the
// laboratory charges.
TEST_P(PurchaseVatHidden, LogisticaIsTheShippingWithItsVatWhateverThePaper)
{
    const HiddenVatCase &c = GetParam();
    BrowserEnvironment env;
    walkedStore(env);
    TWebAcabadoOption *gloss = option("A2B");
    gloss->pricemulti = c.multi;
    gloss->priceinc = c.inc;
    env.session()->genconfig->vatnoshow = true;
    writeSplitProject(env, {"A1H", "A2M", "A3C"});
    const SplitLabFiles files = writeLabCatalogue(env);
    readyToOrderFromTheList(env);

    env.enter();
    env.select(QStringLiteral("Vacaciones"));
    EXPECT_EQ(env.browser->WNDCistell->Lpreutotal()->text(), QStringLiteral("48,22 €"));
    EXPECT_EQ(checkedHiddenVatSummary(env.browser->WNDCistell), QStringLiteral("5,99 €"));

    ASSERT_TRUE(orderWindowFromTheList(env));
    TWNDEncargar *w = env.order;
    TWNDCistell *pane = w->WNDCistell;
    // The paper's page is on screen: the customer clicks the gloss, then
    // the matt, then the gloss again.
    ASSERT_EQ(w->FCurrentBut, finishButtonOf(w, "A2"));
    for (const char *paper : {"A2B", "A2M", "A2B"}) {
        SCOPED_TRACE(paper);
        OrderOptionRow *r = optionRow(w, paper);
        ASSERT_TRUE(r);
        WindowTestEnvironment::clickOver(r->name);
        EXPECT_TRUE(r->check->isChecked());
        EXPECT_EQ(pane->Lpreutotal()->text(), QString::fromLatin1(paper) == QLatin1String("A2B")
                                                  ? c.charged
                                                  : QStringLiteral("48,22 €"));
        EXPECT_EQ(checkedHiddenVatSummary(pane), QStringLiteral("5,99 €"));
    }
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("gloss"));

    // What the laboratory charges is the total shown.
    const SentOrder sent = placeOrder(env);
    ASSERT_FALSE(sent.body.isEmpty());
    EXPECT_EQ(orderedOptions(sent.body), QStringList({"A1H", "A2B", "A3C"}));
    const lab::PriceAnswer charged = labCharge(files, sent);
    ASSERT_TRUE(charged.ok) << charged.error;
    EXPECT_EQ(moneyCents(charged.total), centsOf(c.charged));
}

INSTANTIATE_TEST_SUITE_P(Stores, PurchaseVatHidden,
                         ::testing::Values(HiddenVatCase{"GlossAddsFour", 1, 4, "53,06 €"},
                                           // The walk that saw 5,98 €.
                                           HiddenVatCase{"GlossTimesOnePointZeroNine", 1.09f, 0, "51,47 €"}),
                         [](const ::testing::TestParamInfo<HiddenVatCase> &info) {
                             return std::string(info.param.what);
                         });

// ------------------------------------------------------------------ the rows show the choice

namespace {

// The spreads' template rules out one binding; the customer looks at the
// binding's page, clicks an option there and orders.
struct RuledOutRowCase
{
    const char *what;
    const char *ruledOut;  // the binding the template rules out
    bool fromTheList;      // "Mis proyectos"' "Comprar", else the designer's purchase
    const char *shown;     // the binding ticked when its page shows, "" for none
    const char *clicked;   // the row the customer then clicks
    const char *chosen;    // ticked after the click, the line and the order's binding
};

void PrintTo(const RuledOutRowCase &c, std::ostream *os)
{
    *os << c.what;
}

class PurchaseRows : public ::testing::TestWithParam<RuledOutRowCase>
{
};

// The binding rows ticked, by option id.
QStringList tickedBindings(TWNDEncargar *w)
{
    QStringList L;
    for (OrderOptionRow *r : w->LButSubAcabados)
        if (r->check->isChecked())
            L << static_cast<TWebAcabadoOption *>(r->TagObject)->id;
    return L;
}

// The summary's binding line, empty when it has none.
QString bindingLine(TWNDCistell *pane)
{
    for (const QString &line : lineNames(pane))
        if (line.startsWith(QStringLiteral("Name A3: ")))
            return line;
    return QString();
}

} // namespace

// A row is ticked only with what the order carries: a binding the pages'
// template rules out is a row that takes no click, and its preset is not
// ticked when it is the one ruled out; the heading, the summary's line and
// the order name the ticked row's option.
TEST_P(PurchaseRows, ATickedRowIsWhatTheOrderCarries)
{
    const RuledOutRowCase &c = GetParam();
    BrowserEnvironment env;
    walkedStore(env);
    env.session()->prod->LTemplatePrices.append(
        new TTemplatePrice(QStringLiteral("SPREADS"), 0, QString(), QString::fromLatin1(c.ruledOut)));
    // The binding is chosen at the order.
    writeSplitProject(env, {"A1H", "A2M"});
    writeLabCatalogue(env);
    readyToOrderFromTheList(env);
    env.server().setFile(QStringLiteral("CheckDoc.txt"), "True");
    if (c.fromTheList) {
        env.enter();
        env.select(QStringLiteral("Vacaciones"));
        ASSERT_TRUE(orderWindowFromTheList(env));
    } else {
        ASSERT_TRUE(env.openOrderByPurchase());
        bool failed = false;
        ASSERT_TRUE(waitFor([&] { return env.session()->GetPendingtoUpload(failed) == 0; }));
    }
    TWNDEncargar *w = env.order;
    TWNDCistell *pane = w->WNDCistell;
    const QString expectedLine = [](const char *id) {
        return *id ? QStringLiteral("Name A3: Name ") + QString::fromLatin1(id) : QString();
    }(c.shown);

    // The binding's page.
    TBitmapSpeedButton *binding = finishButtonOf(w, "A3");
    ASSERT_TRUE(binding);
    WindowTestEnvironment::clickOver(binding);
    ASSERT_EQ(w->FCurrentBut, binding);
    OrderOptionRow *out = optionRow(w, QByteArray(c.ruledOut).trimmed().constData());
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->isVisible());
    EXPECT_FALSE(out->isEnabled());
    EXPECT_EQ(tickedBindings(w), *c.shown ? QStringList{QString::fromLatin1(c.shown)} : QStringList());
    EXPECT_EQ(w->LAcabadoname()->text(), QStringLiteral("Name ") + QString::fromLatin1(*c.shown ? c.shown : "A3"));
    EXPECT_EQ(bindingLine(pane), expectedLine);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("binding"));
    if (!*c.shown) {
        // Nothing ticked, nothing chosen: the order asks for a binding.
        wndscreencontroller()->hidemessage();
        WindowTestEnvironment::clickOver(pane->Bpreu());
        ASSERT_TRUE(waitFor([&] { return !env.mainMessage().isEmpty(); }));
        EXPECT_EQ(env.mainMessage(), QStringLiteral("Debes seleccionar una opción de Name A3"));
        EXPECT_TRUE(env.server().requests(QStringLiteral("SetInvoice")).isEmpty());
        // The customer closes the message.
        WindowTestEnvironment::clickOver(wndscreencontroller()->Bok());
        ASSERT_TRUE(waitFor([] { return !wndscreencontroller()->LMessage()->isVisible(); }));
    }

    // The customer's click on a row.
    OrderOptionRow *clicked = optionRow(w, c.clicked);
    ASSERT_TRUE(clicked);
    WindowTestEnvironment::clickOver(clicked->name);
    QCoreApplication::processEvents();
    const QString chosen = QString::fromLatin1(c.chosen);
    EXPECT_EQ(tickedBindings(w), QStringList{chosen});
    EXPECT_EQ(w->LAcabadoname()->text(), QStringLiteral("Name ") + chosen);
    EXPECT_EQ(w->MAcabadoDesc()->toPlainText(), QStringLiteral("Desc ") + chosen);
    EXPECT_EQ(bindingLine(pane), QStringLiteral("Name A3: Name ") + chosen);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("clicked"));

    const SentOrder sent = placeOrder(env);
    EXPECT_EQ(orderedOptions(sent.body), QStringList({"A1H", "A2M", chosen}));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PurchaseRows,
    ::testing::Values(
        // The lay-flat ruled out: its row takes no click, the sewn preset
        // stays ticked and is ordered.
        RuledOutRowCase{"LayFlatRuledOutInTheOrderWindow", "A3L", false, "A3C", "A3L", "A3C"},
        RuledOutRowCase{"LayFlatRuledOutThroughMisProyectos", "A3L", true, "A3C", "A3L", "A3C"},
        // The template's list written with a blank after the id, which the
        // laboratory reads without it.
        RuledOutRowCase{"LayFlatRuledOutWithABlankAfterItsId", "A3L ", false, "A3C", "A3L", "A3C"},
        // The sewn preset ruled out: nothing is ticked until the customer
        // chooses, and the order asks for it.
        RuledOutRowCase{"SewnPresetRuledOutInTheOrderWindow", "A3C", false, "", "A3L", "A3L"},
        RuledOutRowCase{"SewnPresetRuledOutThroughMisProyectos", "A3C", true, "", "A3L", "A3L"}),
    [](const ::testing::TestParamInfo<RuledOutRowCase> &info) { return std::string(info.param.what); });

// ------------------------------------------------------------------ the VAT and the breakdown hidden

namespace {

// The walked store hiding the VAT and the breakdown: the total shown is
// rounded to tenths, and the laboratory charges that total.
struct BothHiddenCase
{
    const char *what;
    float base;        // the book's price
    const char *paper; // the paper the customer clicks in the order window
    QString shown;     // in "Mis proyectos" with the matt, then in the order window
    int pages = 4;     // the book's physical pages
    float perPage = 0; // the price of each page beyond four
};

void PrintTo(const BothHiddenCase &c, std::ostream *os)
{
    *os << c.what;
}

class PurchaseBothHidden : public ::testing::TestWithParam<BothHiddenCase>
{
};

// "Comprar" clicked in the order window; the message the order ends with,
// empty when the laboratory got the order.
QString orderMessage(BrowserEnvironment &env)
{
    wndscreencontroller()->hidemessage();
    WindowTestEnvironment::clickOver(env.order->WNDCistell->Bpreu());
    const auto ended = [&] {
        return !env.mainMessage().isEmpty() || !env.server().requests(QStringLiteral("SetInvoice")).isEmpty();
    };
    if (!waitFor(ended)) {
        ADD_FAILURE() << "the order neither went nor said why";
        return QString();
    }
    return env.mainMessage();
}

} // namespace

// The book of a store that hides the VAT and the breakdown, at any page
// count and with any paper, is ordered from the order window that
// "Mis proyectos"' "Comprar" opens, and the laboratory charges the total
// that both windows show.
TEST_P(PurchaseBothHidden, TheOrderGoesForTheTotalShown)
{
    const BothHiddenCase &c = GetParam();
    BrowserEnvironment env;
    walkedStore(env);
    env.session()->prod->precio_base = c.base;
    env.session()->prod->precio_pag_extra = c.perPage;
    env.session()->prod->peso_pag_extra = 10;
    env.session()->genconfig->vatnoshow = true;
    env.session()->genconfig->pricedesglosenoshow = true;
    writeSplitProject(env, {"A1H", "A2M", "A3C"}, c.pages);
    const SplitLabFiles files = writeLabCatalogue(env);
    readyToOrderFromTheList(env);

    env.enter();
    env.select(QStringLiteral("Vacaciones"));
    const QString listed = env.browser->WNDCistell->Lpreutotal()->text();
    ASSERT_TRUE(orderWindowFromTheList(env));
    TWNDEncargar *w = env.order;
    ASSERT_EQ(w->FCurrentBut, finishButtonOf(w, "A2"));
    if (QByteArray(c.paper) != "A2M") {
        OrderOptionRow *r = optionRow(w, c.paper);
        ASSERT_TRUE(r);
        WindowTestEnvironment::clickOver(r->name);
        ASSERT_TRUE(r->check->isChecked());
    } else {
        EXPECT_EQ(listed, c.shown);
    }
    TWNDCistell *pane = w->WNDCistell;
    EXPECT_EQ(pane->Lpreutotal()->text(), c.shown);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("bothhidden"));

    const QString message = orderMessage(env);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_TRUE(THttpUtil::instance()->Online);
    ASSERT_EQ(env.server().requests(QStringLiteral("SetInvoice")).size(), 1);
    const QJsonArray checks = env.server().requests(QStringLiteral("CheckPrice"));
    ASSERT_EQ(checks.size(), 1);
    SentOrder asked;
    asked.check = checks.last().toObject();
    const lab::PriceAnswer priced = labCharge(files, asked);
    ASSERT_TRUE(priced.ok) << priced.error;
    EXPECT_EQ(moneyCents(priced.total), centsOf(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PurchaseBothHidden,
    ::testing::Values(
        // (29.90 + 5 + 4.95) x 1.21 = 48.2185, shown and charged as 48,20 €.
        BothHiddenCase{"TheBookAsItComes", 29.9f, "A2M", "48,20 €"},
        // With the gloss 53.0585, shown as 53,10 €.
        BothHiddenCase{"WithTheGloss", 29.9f, "A2B", "53,10 €"},
        // (40.05 + 5 + 4.95) x 1.21 = 60.50: a price the rounding keeps.
        BothHiddenCase{"APriceOnTheTenths", 40.05f, "A2M", "60,50 €"},
        // The demo book's 0.50 a page beyond four: 57.8985 at 20 pages,
        // 61.5285 at 26, 68.7885 at 38, 84.5185 at 64, 106.2985 at 100.
        BothHiddenCase{"TwentyPages", 29.9f, "A2M", "57,90 €", 20, 0.5f},
        BothHiddenCase{"TwentySixPages", 29.9f, "A2M", "61,50 €", 26, 0.5f},
        BothHiddenCase{"ThirtyEightPages", 29.9f, "A2M", "68,80 €", 38, 0.5f},
        BothHiddenCase{"SixtyFourPages", 29.9f, "A2M", "84,50 €", 64, 0.5f},
        BothHiddenCase{"AHundredPages", 29.9f, "A2M", "106,30 €", 100, 0.5f}),
    [](const ::testing::TestParamInfo<BothHiddenCase> &info) { return std::string(info.param.what); });

// ------------------------------------------------------------------ no finish left out

namespace {

// The order window on the book saved with those options, opened by
// "Mis proyectos"' "Comprar" or by the designer's purchase; the laboratory
// with the store's figures.
bool orderWindowOn(BrowserEnvironment &env, bool fromTheList, const QStringList &saved)
{
    writeSplitProject(env, saved);
    writeLabCatalogue(env);
    readyToOrderFromTheList(env);
    env.server().setFile(QStringLiteral("CheckDoc.txt"), "True");
    if (fromTheList) {
        env.enter();
        env.select(QStringLiteral("Vacaciones"));
        return orderWindowFromTheList(env);
    }
    const bool shown = env.openOrderByPurchase([&saved] {
        for (TprodAcabado *pa : TSession::instance()->prod->Lacabados)
            for (const QString &id : saved)
                if (pa->Find(id))
                    pa->selected = TSession::instance()->findacabadooption(id);
    });
    if (!shown)
        return false;
    bool failed = false;
    return waitFor([&] { return env.session()->GetPendingtoUpload(failed) == 0; });
}

// The cover's only option, hard, ruled out where a spiral binds the book.
void hardCoverNoSpiral(BrowserEnvironment &env)
{
    walkedStore(env, true);
    option("A1H")->LDisabledByWebAcabadoCatOption = {QStringLiteral("AC3E")};
}

// The binding's page with the spiral's category on screen.
void spiralsShown(TWNDEncargar *w)
{
    TBitmapSpeedButton *binding = finishButtonOf(w, "A3");
    ASSERT_TRUE(binding);
    WindowTestEnvironment::clickOver(binding);
    ASSERT_EQ(w->FCurrentBut, binding);
    ASSERT_EQ(w->CBCatSubAcabados()->count(), 2);
    w->CBCatSubAcabados()->setCurrentIndex(1);
    OrderOptionRow *spiral = optionRow(w, "A3E");
    ASSERT_TRUE(spiral);
    ASSERT_TRUE(spiral->isVisible());
}

QString coverLine(TWNDCistell *pane)
{
    for (const QString &line : lineNames(pane))
        if (line.startsWith(QStringLiteral("Name A1: ")))
            return line;
    return QString();
}

class PurchaseNoFinishLeftOut : public ::testing::TestWithParam<bool>
{
};

std::string wayIn(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "ThroughMisProyectos" : "InTheOrderWindow";
}

} // namespace

// The spiral rules out the only cover: its row takes no click, the cover
// stays in the summary and in the order.
TEST_P(PurchaseNoFinishLeftOut, ASpiralThatRulesOutTheOnlyCoverTakesNoClick)
{
    BrowserEnvironment env;
    hardCoverNoSpiral(env);
    ASSERT_TRUE(orderWindowOn(env, GetParam(), {"A1H", "A2M", "A3C"}));
    TWNDEncargar *w = env.order;
    ASSERT_NO_FATAL_FAILURE(spiralsShown(w));
    OrderOptionRow *spiral = optionRow(w, "A3E");
    EXPECT_FALSE(spiral->isEnabled());
    WindowTestEnvironment::clickOver(spiral->name);
    QCoreApplication::processEvents();
    EXPECT_FALSE(spiral->check->isChecked());
    EXPECT_EQ(prodFinish("A3")->selected, option("A3C"));
    EXPECT_TRUE(env.mainMessage().isEmpty()) << env.mainMessage().toStdString();
    EXPECT_EQ(coverLine(w->WNDCistell), QStringLiteral("Name A1: Name A1H"));
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("nospiral"));
    const SentOrder sent = placeOrder(env);
    EXPECT_EQ(orderedOptions(sent.body), QStringList({"A1H", "A2M", "A3C"}));
}

// With a soft cover offered beside it, the spiral takes the click: the
// hard cover gives way, and the message names the cover the book now has,
// which the summary and the order carry.
TEST_P(PurchaseNoFinishLeftOut, TheMessageNamesTheCoverThatTakesThePlace)
{
    BrowserEnvironment env;
    hardCoverNoSpiral(env);
    entryOf("A1", "A1S")->nodisp = false;
    option("A1S")->predef = true;
    ASSERT_TRUE(orderWindowOn(env, GetParam(), {"A1H", "A2M", "A3C"}));
    TWNDEncargar *w = env.order;
    ASSERT_EQ(prodFinish("A1")->selected, option("A1H"));
    ASSERT_NO_FATAL_FAILURE(spiralsShown(w));
    wndscreencontroller()->hidemessage();
    OrderOptionRow *spiral = optionRow(w, "A3E");
    EXPECT_TRUE(spiral->isEnabled());
    WindowTestEnvironment::clickOver(spiral->name);
    EXPECT_TRUE(spiral->check->isChecked());
    EXPECT_EQ(env.mainMessage(), QStringLiteral("La opción seleccionada ha generado las siguientes modificaciones:\r\n"
                                                "\"Name AC1\" ha cambiado a \"Name A1S\"\r\n"));
    EXPECT_EQ(coverLine(w->WNDCistell), QStringLiteral("Name A1: Name A1S"));
    wndscreencontroller()->hidemessage();
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("softcover"));
    const SentOrder sent = placeOrder(env);
    EXPECT_EQ(orderedOptions(sent.body), QStringList({"A1S", "A2M", "A3E"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, PurchaseNoFinishLeftOut, ::testing::Bool(), wayIn);

namespace {

// A cover the book cannot have: what the store offers, the book's options,
// and what "Comprar" answers.
struct UnofferedCase
{
    const char *what;
    std::function<void(BrowserEnvironment &)> store; // the walked store, changed
    QStringList saved;                              // the book's options
    bool coverButton;                               // the cover has a button (several offered)
    QString message;                                // what "Comprar" answers; empty: the order goes
    const char *remedy;                             // the binding then clicked, or null
    QStringList ordered;                            // what the order carries, at once or after the remedy
    bool designerRefuses = false;                   // the designer's page rule stops its purchase
};

void PrintTo(const UnofferedCase &c, std::ostream *os)
{
    *os << c.what;
}

class PurchaseUnoffered : public ::testing::TestWithParam<std::tuple<UnofferedCase, bool>>
{
};

const QString needsAnA1 = QStringLiteral("Tu producto necesita una opción de Name A1:\r\n");

void spreadsRuleOut(BrowserEnvironment &env, const QString &ids)
{
    env.session()->prod->LTemplatePrices.append(new TTemplatePrice(QStringLiteral("SPREADS"), 0, QString(), ids));
}

bool hasCoverButton(TWNDEncargar *w)
{
    for (TBitmapSpeedButton *b : w->LButAcabados)
        if (b->TagObject == TSession::instance()->findacabado(QStringLiteral("A1")))
            return b->isVisible();
    return false;
}

} // namespace

// A cover the book cannot have is never asked for as a choice the window
// does not show. Where the pages' templates rule out every cover the
// product offers, the laboratory prices the book without one, and the
// order goes without it for the total shown. Otherwise "Comprar" says what
// stands in the way (the pages the cover needs, the binding that rules it
// out) and what to change, and orders nothing; the binding changed, the
// cover is back and ordered.
TEST_P(PurchaseUnoffered, ComprarOrdersWhatIsShownOrSaysWhatToChange)
{
    const auto &[c, fromTheList] = GetParam();
    BrowserEnvironment env;
    c.store(env);
    const bool opened = orderWindowOn(env, fromTheList, c.saved);
    if (!fromTheList && c.designerRefuses) {
        // The book's cover needs other pages: the designer's purchase stops
        // at its page rule, with the page strip open, and nothing is sent.
        EXPECT_FALSE(opened);
        EXPECT_EQ(env.refusal, QStringLiteral("Con el número de páginas actual no puedes hacer un libro"));
        EXPECT_EQ(wndscreencontroller()->currentform, env.designer);
        EXPECT_TRUE(env.server().requests(QStringLiteral("SetInvoice")).isEmpty());
        EXPECT_EQ(env.errorReports(), QStringList());
        return;
    }
    ASSERT_TRUE(opened) << env.refusal.toStdString();
    const SplitLabFiles files = writeLabCatalogue(env);
    TWNDEncargar *w = env.order;
    TWNDCistell *pane = w->WNDCistell;
    EXPECT_TRUE(coverLine(pane).isEmpty());
    EXPECT_EQ(hasCoverButton(w), c.coverButton);
    if (!c.message.isEmpty()) {
        EXPECT_EQ(orderMessage(env), c.message);
        EXPECT_TRUE(env.server().requests(QStringLiteral("CheckPrice")).isEmpty());
        EXPECT_TRUE(env.server().requests(QStringLiteral("SetInvoice")).isEmpty());
        EXPECT_TRUE(pane->Bpreu()->Enabled());
        EXPECT_TRUE(THttpUtil::instance()->Online);
        // No report of an error, and the order button takes clicks again.
        EXPECT_EQ(env.errorReports(), QStringList());
        // The message panel lies over the window: its own text is whole.
        ASSERT_TRUE(wndscreencontroller()->PMessage()->isVisible());
        WindowTestEnvironment::screenshot(wndscreencontroller()->PMessage(), QStringLiteral("unoffered"));
        if (!c.remedy) {
            // "←" leaves the order window for the one it came from, the book
            // as it was saved.
            WindowTestEnvironment::clickOver(wndscreencontroller()->Bok());
            ASSERT_TRUE(waitFor([] { return !wndscreencontroller()->LMessage()->isVisible(); }));
            TBookForm *from = w->returnwnd;
            WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
            EXPECT_TRUE(waitFor([&] { return wndscreencontroller()->currentform == from; }))
                << env.mainMessage().toStdString();
            EXPECT_EQ(env.errorReports(), QStringList());
            return;
        }
        WindowTestEnvironment::clickOver(wndscreencontroller()->Bok());
        ASSERT_TRUE(waitFor([] { return !wndscreencontroller()->LMessage()->isVisible(); }));
        TBitmapSpeedButton *binding = finishButtonOf(w, "A3");
        ASSERT_TRUE(binding);
        WindowTestEnvironment::clickOver(binding);
        w->CBCatSubAcabados()->setCurrentIndex(0);
        OrderOptionRow *row = optionRow(w, c.remedy);
        ASSERT_TRUE(row);
        WindowTestEnvironment::clickOver(row->name);
        EXPECT_TRUE(row->check->isChecked());
        EXPECT_EQ(coverLine(pane), QStringLiteral("Name A1: Name A1H"));
    }
    const QString shown = pane->Lpreutotal()->text();
    const SentOrder sent = placeOrder(env);
    EXPECT_EQ(orderedOptions(sent.body), c.ordered);
    const lab::PriceAnswer charged = labCharge(files, sent);
    ASSERT_TRUE(charged.ok) << charged.error;
    EXPECT_EQ(moneyCents(charged.total), centsOf(shown));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PurchaseUnoffered,
    ::testing::Combine(
        ::testing::Values(
            UnofferedCase{"TheOnlyCoverFromThirtyPages",
                          [](BrowserEnvironment &env) {
                              walkedStore(env);
                              fromThirtyPages(entryOf("A1", "A1H"));
                          },
                          {"A1H", "A2M", "A3C"}, false,
                          needsAnA1 + QStringLiteral("\"Name A1H\" necesita al menos 30 páginas y tu producto tiene "
                                                     "4.\r\nAñade páginas en el maquetador hasta tener 30."),
                          nullptr, {}, true},
            UnofferedCase{"TheOnlyCoverUpToTwoPages",
                          [](BrowserEnvironment &env) {
                              walkedStore(env);
                              entryOf("A1", "A1H")->modifmaxpag = true;
                              entryOf("A1", "A1H")->maxpag = 2;
                          },
                          {"A1H", "A2M", "A3C"}, false,
                          // The product itself needs four pages.
                          needsAnA1 + QStringLiteral("\"Name A1H\" admite como máximo 2 páginas y tu producto tiene "
                                                     "4.\r\nTu producto no se puede encargar tal como está."),
                          nullptr, {}, true},
            UnofferedCase{"SavedWithASpiralThatRulesOutTheOnlyCover", hardCoverNoSpiral, {"A1H", "A2M", "A3E"}, false,
                          needsAnA1 + QStringLiteral("\"Name A1H\" no se puede combinar con \"Name A3E\" de Name "
                                                     "A3.\r\nElige \"Name A3C\" de Name A3."),
                          "A3C", {"A1H", "A2M", "A3C"}},
            // The spiral rules out the only cover and every other binding
            // needs thirty pages: choosing another binding is no way out at
            // four pages; at thirty the sewn one is.
            UnofferedCase{"SavedWithASpiralTheOtherBindingsFromThirtyPages",
                          [](BrowserEnvironment &env) {
                              hardCoverNoSpiral(env);
                              fromThirtyPages(entryOf("A3", "A3C"));
                              fromThirtyPages(entryOf("A3", "A3L"));
                          },
                          {"A1H", "A2M", "A3E"}, false,
                          needsAnA1 + QStringLiteral("\"Name A1H\" no se puede combinar con \"Name A3E\" de Name "
                                                     "A3.\r\nAñade páginas en el maquetador hasta tener 30 y elige "
                                                     "\"Name A3C\" de Name A3."),
                          nullptr, {}},
            // Nothing the store offers is a cover for the book: the cover's
            // page has no rows, and no choice can help.
            UnofferedCase{"EveryCoverUnavailable",
                          [](BrowserEnvironment &env) {
                              walkedStore(env);
                              entryOf("A1", "A1H")->nodisp = true;
                          },
                          {"A1H", "A2M", "A3C"}, true,
                          needsAnA1 + QStringLiteral("No hay ninguna opción de Name A1 para tu producto.\r\nTu "
                                                     "producto no se puede encargar tal como está."),
                          nullptr, {}},
            // One cover needs more pages, the spreads' template rules out the
            // other: the book cannot go without a cover.
            UnofferedCase{"OneCoverFromThirtyPagesTheOtherRuledOutByTheSpreads",
                          [](BrowserEnvironment &env) {
                              walkedStore(env);
                              entryOf("A1", "A1S")->nodisp = false;
                              fromThirtyPages(entryOf("A1", "A1H"));
                              spreadsRuleOut(env, QStringLiteral("A1S"));
                          },
                          {"A1H", "A2M", "A3C"}, true,
                          needsAnA1 + QStringLiteral("\"Name A1H\" necesita al menos 30 páginas y tu producto tiene "
                                                     "4.\r\n\"Name A1S\" no se puede usar con las plantillas de las "
                                                     "páginas de tu producto.\r\nAñade páginas en el maquetador "
                                                     "hasta tener 30."),
                          nullptr, {}, true},
            // The book goes without the cover, as priced.
            UnofferedCase{"TheOnlyCoverRuledOutByTheSpreads",
                          [](BrowserEnvironment &env) {
                              walkedStore(env);
                              spreadsRuleOut(env, QStringLiteral("A1H"));
                          },
                          {"A1H", "A2M", "A3C"}, false, QString(), nullptr, {"A2M", "A3C"}},
            UnofferedCase{"BothCoversRuledOutByTheSpreads",
                          [](BrowserEnvironment &env) {
                              walkedStore(env);
                              entryOf("A1", "A1S")->nodisp = false;
                              spreadsRuleOut(env, QStringLiteral("A1S\nA1H"));
                          },
                          {"A1H", "A2M", "A3C"}, false, QString(), nullptr, {"A2M", "A3C"}}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<UnofferedCase, bool>> &info) {
        return std::string(std::get<0>(info.param).what) +
               (std::get<1>(info.param) ? "ThroughMisProyectos" : "InTheOrderWindow");
    });

// ------------------------------------------------------------------ a price that differs

namespace {

// What the laboratory answers the order's price check.
struct RefusedCase
{
    const char *what;
    std::function<void(BrowserEnvironment &)> laboratory;
    bool offline; // the program goes offline
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.what;
}

class PurchaseRefused : public ::testing::TestWithParam<RefusedCase>
{
};

} // namespace

// A laboratory whose total is not the one shown gave a price that differs,
// it did not fail: the customer is told the price could not be checked,
// nothing is ordered and the program stays online. A laboratory that gives
// no price at all sets it offline.
TEST_P(PurchaseRefused, OnlyALaboratoryWithoutAPriceSetsTheProgramOffline)
{
    const RefusedCase &c = GetParam();
    BrowserEnvironment env;
    walkedStore(env);
    env.session()->genconfig->vatnoshow = true;
    env.session()->genconfig->pricedesglosenoshow = true;
    ASSERT_TRUE(orderWindowOn(env, false, {"A1H", "A2M", "A3C"}));
    EXPECT_EQ(env.order->WNDCistell->Lpreutotal()->text(), QStringLiteral("48,20 €"));
    c.laboratory(env);
    EXPECT_EQ(orderMessage(env), QStringLiteral("Error: No se ha podido comprobar el precio del pedido"));
    EXPECT_EQ(env.server().requests(QStringLiteral("CheckPrice")).size(), 1);
    EXPECT_TRUE(env.server().requests(QStringLiteral("SetInvoice")).isEmpty());
    EXPECT_TRUE(env.order->WNDCistell->Bpreu()->Enabled());
    EXPECT_EQ(!THttpUtil::instance()->Online, c.offline);
    EXPECT_EQ(wndscreencontroller()->findChild<QWidget *>(QStringLiteral("TNoOnline"))->isVisible(), c.offline);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("refused"));
}

INSTANTIATE_TEST_SUITE_P(
    Laboratories, PurchaseRefused,
    ::testing::Values(
        // The cents the customer was not shown.
        RefusedCase{"ADifferentTotal",
                    [](BrowserEnvironment &env) {
                        env.server().setFile(
                            QStringLiteral("CheckPrice.xml"),
                            "<xml><preu>48.22</preu><preu_pes>4.95</preu_pes><vat>21</vat><log></log></xml>");
                    },
                    false},
        RefusedCase{"NoPrice",
                    [](BrowserEnvironment &env) {
                        env.server().addRule({{"action", "CheckPrice"}, {"status", 500}, {"times", 0}});
                    },
                    true}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.what); });

// ------------------------------------------------------------------ what the order carries

namespace {

class PurchaseCarries : public ::testing::TestWithParam<bool>
{
};

// The option ids the summary's finish lines name ("Name A1: Name A1H").
QStringList summaryOptionIds(TWNDCistell *pane)
{
    QStringList ids;
    for (const QString &line : lineNames(pane)) {
        const qsizetype at = line.indexOf(QStringLiteral(": Name "));
        if (line.startsWith(QStringLiteral("Name A")) && at > 0)
            ids << line.mid(at + 7);
    }
    ids.sort();
    return ids;
}

} // namespace

// What the laboratory receives as the order (not its price check) carries
// the finishes the order window shows when "Comprar" is clicked: the paper
// and the binding the customer changed there, and the cover chosen before.
TEST_P(PurchaseCarries, TheOrderCarriesTheFinishesTheWindowShows)
{
    BrowserEnvironment env;
    walkedStore(env);
    ASSERT_TRUE(orderWindowOn(env, GetParam(), {"A1H", "A2M", "A3C"})) << env.refusal.toStdString();
    TWNDEncargar *w = env.order;
    ASSERT_EQ(w->FCurrentBut, finishButtonOf(w, "A2"));
    OrderOptionRow *gloss = optionRow(w, "A2B");
    ASSERT_TRUE(gloss);
    WindowTestEnvironment::clickOver(gloss->name);
    ASSERT_TRUE(gloss->check->isChecked());
    TBitmapSpeedButton *binding = finishButtonOf(w, "A3");
    ASSERT_TRUE(binding);
    WindowTestEnvironment::clickOver(binding);
    OrderOptionRow *layFlat = optionRow(w, "A3L");
    ASSERT_TRUE(layFlat);
    WindowTestEnvironment::clickOver(layFlat->name);
    ASSERT_TRUE(layFlat->check->isChecked());
    const QStringList shown = summaryOptionIds(w->WNDCistell);
    EXPECT_EQ(shown, QStringList({"A1H", "A2B", "A3L"}));
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("carries"));

    const SentOrder sent = placeOrder(env);
    ASSERT_FALSE(sent.body.isEmpty());
    QStringList ordered = orderedOptions(sent.body);
    ordered.sort();
    EXPECT_EQ(ordered, shown);
    EXPECT_EQ(env.errorReports(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Ways, PurchaseCarries, ::testing::Bool(), wayIn);
