// The designer's road to an order the laboratory refuses, and back: the
// book opened in the designer, "Continuar" through the review and the save
// into the order window, the order refused, "←" back into the designer.
#include "orderscene.h"

#include "uhttputil.h"
#include "uploadsize.h"
#include "usessionworkers.h"
#include "uwndnotfilled.h"
#include "uwndprice.h"
#include "uwndsave.h"
#include "waitfor.h"

#include <QLineEdit>

using namespace ordertest;

namespace {

// The store the book is ordered from.
struct RefusedRoadStore
{
    const char *what;
    bool hidesVatAndBreakdown; // its session start hides both amounts
    QString total;             // the total the order window shows
};

void PrintTo(const RefusedRoadStore &c, std::ostream *os)
{
    *os << c.what;
}

class RefusedOrderRoad : public ::testing::TestWithParam<RefusedRoadStore>
{
};

// The heading as the main window's top bar shows it; empty when hidden.
QString shownHeading(TWNDMaquetador *d)
{
    return d->LCurrent()->isVisible() ? WindowTestEnvironment::wholeText(d->LCurrent()) : QString();
}

bool messageShown()
{
    auto *panel = wndscreencontroller()->findChild<QWidget *>(QStringLiteral("PMessage"));
    return panel && panel->isVisible();
}

} // namespace

// A book named "Mi fotolibro", ordered from the designer at a laboratory
// that refuses it with its own word: the customer reads that word and no
// text of the program's inside, and back in the designer the heading still
// names the book, as it did before the order. The order window on the way
// shows the total the store's settings make: in tenths where the VAT and the
// breakdown are hidden.
TEST_P(RefusedOrderRoad, BackInTheDesignerTheHeadingStillNamesTheBook)
{
    const RefusedRoadStore &c = GetParam();
    OrderEnvironment env;
    TSession *s = env.session();
    catalogueFinish(QStringLiteral("F1"),
                    {{QStringLiteral("K1"), {{QStringLiteral("O1"), 0, true}, {QStringLiteral("O2"), 5}}}});
    productFinish(QStringLiteral("F1"), true, false, {"O1", "O2"}, QStringLiteral("O1"));
    // 20.10 the book, 5 of shipping, 21 % of VAT: 30.371.
    s->prod->precio_base = 20.1f;
    s->genconfig->vatnoshow = c.hidesVatAndBreakdown;
    s->genconfig->pricedesglosenoshow = c.hidesVatAndBreakdown;
    // The uploader's size rule, as the designer's start sets it.
    auto size = std::make_shared<UploadSizeSnapshot>();
    size->publish(UploadSizeBasis{});
    s->putter->uploadSize = size;
    s->resizer->uploadSize = size;
    // The review before the order and the program's own price box, as the
    // start-up makes them.
    auto *review = new TWNDNotFilled;
    setProgramWindow(QStringLiteral("TWNDNotFilled"), review);
    review->LoadRes(wndscreencontroller()->resourceFolder());
    setProgramWindow(QStringLiteral("TWNDprice"), new TWNDprice);

    // The saved book "Vacaciones" opened in the designer.
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("ORDER1"));
    ASSERT_TRUE(env.enterDesigner());
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    const QString product = main->GetCurrentProdDescription(true, false);
    ASSERT_EQ(shownHeading(d).toStdString(), (product + QStringLiteral(" - Vacaciones")).toStdString());

    // "Continuar", the review's "Continuar", the save under the name the
    // customer types.
    ASSERT_TRUE(main->BNext()->Enabled()) << "the designer could not price the book";
    WindowTestEnvironment::clickOver(main->BNext());
    ASSERT_TRUE(review->Bok()->isVisible()) << "the review is not shown";
    WindowTestEnvironment::clickOver(review->Bok());
    auto *save = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(save->EName()->isVisible()) << "the save dialog is not shown";
    WindowTestEnvironment::clickOver(save->EName());
    QTest::keyClick(save->EName(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(save->EName(), QStringLiteral("Mi fotolibro"));
    EXPECT_EQ(save->EName()->text(), QStringLiteral("Mi fotolibro"));
    WindowTestEnvironment::clickOver(save->Bok());
    ASSERT_TRUE(waitFor([&] { return main->currentform == env.order; })) << env.mainMessage().toStdString();
    const QString heading = product + QStringLiteral(" - Mi fotolibro");
    TWNDEncargar *w = env.order;
    ASSERT_TRUE(w->WNDCistell->Lpreutotal()->isVisible());
    EXPECT_EQ(w->WNDCistell->Lpreutotal()->text().toStdString(), c.total.toStdString());
    WindowTestEnvironment::screenshot(main, QStringLiteral("refusedroad-order-") + QString::fromLatin1(c.what));

    // The laboratory knows the book and its price, and refuses the order.
    bool failed = false;
    ASSERT_TRUE(waitFor([&] { return s->GetPendingtoUpload(failed) == 0; })) << "the book's photos stay pending";
    env.server().setFile(QStringLiteral("CheckDoc.txt"), "True");
    env.server().setFile(QStringLiteral("CheckPrice.xml"),
                         "<xml><preu>" + c.total.chopped(2).replace(QLatin1Char(','), QLatin1Char('.')).toLatin1() +
                             "</preu><preu_pes>5</preu_pes><vat>21</vat><log></log></xml>");
    env.server().addRule({{"action", "SetInvoice"}, {"status", 503}, {"header", "log: Pedido rechazado 4711"}});
    WindowTestEnvironment::clickOver(w->WNDCistell->Bpreu());
    ASSERT_TRUE(waitFor([] { return messageShown(); }));
    EXPECT_EQ(env.mainMessage().toStdString(), "Error al realizar el pedido. Nº de incidéncia Pedido rechazado 4711");
    EXPECT_EQ(env.server().requests(QStringLiteral("SetInvoice")).size(), 1);
    WindowTestEnvironment::screenshot(main, QStringLiteral("refusedroad-refused-") + QString::fromLatin1(c.what));
    WindowTestEnvironment::clickOver(main->Bok());
    ASSERT_TRUE(waitFor([] { return !messageShown(); }));
    ASSERT_EQ(main->currentform, w);

    // "←": the designer again, its heading naming the book.
    WindowTestEnvironment::clickOver(main->BPrior());
    ASSERT_TRUE(waitFor([&] { return main->currentform == d; })) << env.mainMessage().toStdString();
    EXPECT_EQ(shownHeading(d).toStdString(), heading.toStdString());
    WindowTestEnvironment::screenshot(main, QStringLiteral("refusedroad-back-") + QString::fromLatin1(c.what));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, RefusedOrderRoad,
    ::testing::Values(RefusedRoadStore{"ShowsTheVat", false, QStringLiteral("30,37 €")},
                      // 30.371 in tenths, as the laboratory charges it.
                      RefusedRoadStore{"HidesVatAndBreakdown", true, QStringLiteral("30,40 €")}),
    [](const ::testing::TestParamInfo<RefusedRoadStore> &info) { return std::string(info.param.what); });
