// The category step: the store's environments as choices, their pictures
// and descriptions, the launch addresses and the way back.
#include "wizardtest.h"

#include "layoutcheck.h"
#include "storestyle.h"
#include "uclientutils.h"
#include "umagento.h"
#include "waitfor.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

// Every screenshot of this folder's window tests reads whole: a layout fault fails the test.
static const WindowTestEnvironment::StrictLayout strictLayoutOfThisFolder;

namespace {

using namespace wizardtest;

// Builds a product from its id alone: "P1" gives the id "P1", the file name "p1.png" and the
// single entry "M1". The tests look products up by this id, so it must be unique across the
// environments.
ProductSpec entryProduct(const char *id)
{
    return ProductSpec{QString::fromLatin1(id), QString::fromLatin1(id).toLower() + QStringLiteral(".png"),
                       {QStringLiteral("M1")}};
}

// Three environments: two with categories, one with a launch address only.
QList<EnvironmentSpec> threeEnvironments()
{
    // The order matters as well as the content: first() hands E1 to the single-environment test,
    // and the heading test renames the entries by index. E1 has categories and no launch address,
    // E2 has both, E3 has an address only. The "&" in E2's address is there on purpose, to show
    // whether it survives being carried inside another address.
    return {{QStringLiteral("E1"), QStringLiteral("e1.png"),
             {{QStringLiteral("C1"), QStringLiteral("c1.png"), {entryProduct("P1"), entryProduct("P2")}}}},
            {QStringLiteral("E2"), QStringLiteral("e2.png"),
             {{QStringLiteral("C2"), QStringLiteral("c2.png"), {entryProduct("P3")}}},
             QStringLiteral("https://shop.example.com/e2?a=1&b=2")},
            {QStringLiteral("E3"), QStringLiteral("e3.png"), {}, QStringLiteral("https://shop.example.com/e3")}};
}

// GoogleTest builds a new fixture for each test, so the session, the log and the opened addresses
// of one test don't reach the next. The helpers look a button up by its caption at each call and
// keep no pointer to it.
class CategoryStep : public ::testing::Test
{
protected:
    TWNDSelEntorno *step() const { return env.entornos; }
    TBitmapSpeedButton *choice(const char *id) const
    {
        return WizardEnvironment::button(step()->LButEntornos, QStringLiteral("Name ") + QLatin1String(id));
    }
    // Chosen means pressed in and disabled at once. A false result therefore doesn't prove that a
    // button can be clicked; where that matters the test checks Enabled() as well.
    bool pressed(const char *id) const
    {
        TBitmapSpeedButton *b = choice(id);
        return b && b->IsPressed() && !b->Enabled();
    }
    // The environment's picture, delivered by the download queue.
    void deliverPicture(const QString &name, QColor colour)
    {
        // Answers the waiting jobs whose address asks for this picture. If none is waiting nothing
        // is delivered, and the colour check that follows in the test fails.
        for (const WebResourcePtr &job : env.pending())
            if (job->url().contains(QStringLiteral("IMAGE=") + name))
                env.deliver(job, pngOf(colour));
    }

    WizardEnvironment env;
};

TEST_F(CategoryStep, ListsTheEnvironmentsAndChoosingOneForgetsTheProduct)
{
    // The store gets a picture of its own here, so that one is waiting in the queue before any
    // environment is chosen.
    env.loadStore(productsReply(threeEnvironments(), QStringLiteral("store.png")));
    TSession *s = env.session();
    ASSERT_TRUE(env.show(step()));
    EXPECT_EQ(WizardEnvironment::captions(step()->LButEntornos), QStringList({"Name E1", "Name E2", "Name E3"}));
    EXPECT_EQ(step()->TCatProdName()->text(), "Categorias de prueba");
    // Nothing chosen yet: the store's description and picture, no Next.
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Store desc");
    EXPECT_FALSE(env.main->BNext()->Enabled());
    EXPECT_TRUE(env.main->BPrior()->Enabled());
    EXPECT_TRUE(step()->TImawait()->isVisible());
    // The wait sign is checked on both sides of this call, since the download stays unanswered
    // until the test delivers it. Each picture is one flat colour, so the pixel at the centre
    // tells which picture is shown.
    deliverPicture(QStringLiteral("store.png"), Qt::darkCyan);
    EXPECT_FALSE(step()->TImawait()->isVisible());
    EXPECT_EQ(centreOf(step()->Ima()->Bitmap()), QColor(Qt::darkCyan));
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("three-environments"));

    // A product chosen earlier is forgotten by any choice, the same one too.
    s->prod = s->Findproduct(QStringLiteral("P3"));
    // P3 belongs to E2, so this click picks the very environment that holds the product, and the
    // product must go all the same.
    WindowTestEnvironment::clickOver(choice("E2"));
    EXPECT_EQ(s->entorno, s->FindEntorno(QStringLiteral("E2")));
    EXPECT_EQ(s->prod, nullptr);
    EXPECT_TRUE(pressed("E2"));
    EXPECT_FALSE(pressed("E1"));
    EXPECT_TRUE(choice("E1")->Enabled());
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Desc E2");
    EXPECT_TRUE(env.main->BNext()->Enabled());
    deliverPicture(QStringLiteral("e2.png"), Qt::darkGreen);
    EXPECT_EQ(centreOf(step()->Ima()->Bitmap()), QColor(Qt::darkGreen));
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("second-chosen"));
}

TEST_F(CategoryStep, ASingleEnvironmentIsChosenAtOnce)
{
    env.loadStore(productsReply({threeEnvironments().first()}));
    TSession *s = env.session();
    // Set before the step is shown: with a single environment there is no click, so showing the
    // step has to make the choice and drop the product by itself.
    s->prod = s->Findproduct(QStringLiteral("P1"));
    ASSERT_TRUE(env.show(step()));
    EXPECT_TRUE(pressed("E1"));
    EXPECT_EQ(s->entorno, s->FindEntorno(QStringLiteral("E1")));
    EXPECT_EQ(s->prod, nullptr);
    EXPECT_TRUE(env.main->BNext()->Enabled());
}

TEST_F(CategoryStep, ComingBackPreselectsTheSessionsEnvironment)
{
    env.loadStore(productsReply(threeEnvironments()));
    TSession *s = env.session();
    ASSERT_TRUE(env.show(step()));
    // Back before a choice and in again: the list answers.
    WindowTestEnvironment::clickOver(env.main->BPrior());
    ASSERT_EQ(env.main->currentform, env.start);
    ASSERT_TRUE(env.show(step()));
    WindowTestEnvironment::clickOver(choice("E1"));
    ASSERT_TRUE(pressed("E1"));
    WindowTestEnvironment::clickOver(env.main->BNext());
    ASSERT_EQ(env.main->currentform, env.products);
    WindowTestEnvironment::clickOver(WizardEnvironment::button(env.products->LButProducts, QStringLiteral("Name P2")));
    // Makes sure a product really is set, so that finding none after the way back is a change and
    // not the starting state.
    ASSERT_EQ(s->prod, s->Findproduct(QStringLiteral("P2")));

    // Back from the product step: the environment again, the product gone.
    WindowTestEnvironment::clickOver(env.main->BPrior());
    ASSERT_EQ(env.main->currentform, step());
    EXPECT_TRUE(pressed("E1"));
    EXPECT_FALSE(pressed("E2"));
    EXPECT_EQ(s->prod, nullptr);
    EXPECT_TRUE(env.main->BNext()->Enabled());
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Desc E1");
    // The other environments answer as before.
    WindowTestEnvironment::clickOver(choice("E2"));
    EXPECT_TRUE(pressed("E2"));
    EXPECT_FALSE(pressed("E1"));
    EXPECT_EQ(s->entorno, s->FindEntorno(QStringLiteral("E2")));

    // Back again: the start screen.
    WindowTestEnvironment::clickOver(env.main->BPrior());
    EXPECT_EQ(env.main->currentform, env.start);
}

TEST_F(CategoryStep, NextOpensTheLaunchAddressAndGoesOnOnlyWithCategories)
{
    env.loadStore(productsReply(threeEnvironments()));
    TSession *s = env.session();
    const QString base = THttpUtil::instance()->getBASE_URL();
    // toProducts tells whether Next reaches the product step. It follows from the categories and
    // not from the launch address: E2 opens its address and goes on, E3 opens its address and
    // stays.
    const struct
    {
        const char *id;
        bool toProducts;
    } cases[] = {{"E1", true}, {"E2", true}, {"E3", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Emptied in each round, so the count of one below covers this click only.
        env.opened.clear();
        // The rounds for E1 and E2 end on the product step, so each round has to bring the
        // category step back first.
        ASSERT_TRUE(env.show(step()));
        WindowTestEnvironment::clickOver(choice(c.id));
        WindowTestEnvironment::clickOver(env.main->BNext());
        const TWebproductEntorno *e = s->FindEntorno(QString::fromLatin1(c.id));
        if (e->launchurl.isEmpty()) {
            EXPECT_TRUE(env.opened.isEmpty());
        } else {
            // An ASSERT, because first() on an empty list is not allowed.
            ASSERT_EQ(env.opened.size(), 1);
            EXPECT_EQ(env.opened.first(),
                      QUrl(TBaseHttpUtil::GetLaunchurl_URl(base, e->launchurl, s->magento->xmldata, "ST1", "SUB1", ""),
                           QUrl::StrictMode));
            // Reads the values back out of the opened address. E2's "?a=1&b=2" returns whole only
            // if its "&" was escaped; otherwise the URL item would stop after "a=1" and "b" would
            // become an item of its own.
            const QUrlQuery q(env.opened.first());
            EXPECT_EQ(q.queryItemValue("URL", QUrl::FullyDecoded), e->launchurl);
            EXPECT_EQ(q.queryItemValue("XMLDATA", QUrl::FullyDecoded), s->magento->xmldata);
        }
        EXPECT_EQ(env.main->currentform == env.products, c.toProducts);
        EXPECT_EQ(env.main->currentform == step(), !c.toProducts);
    }
    // The address carries the account's data: it never reaches the log.
    EXPECT_FALSE(env.log().contains("secret-account-token"));
    // This host is part of both launch addresses, E2's and E3's.
    EXPECT_FALSE(env.log().contains("shop.example.com"));
}

TEST_F(CategoryStep, ALaunchAddressThatIsNotHttpIsRefusedWithoutLoggingIt)
{
    env.loadStore(productsReply(threeEnvironments()));
    ASSERT_TRUE(env.show(step()));
    WindowTestEnvironment::clickOver(choice("E3"));
    // A service address that is no web address makes the launch address none.
    SessionEnvironment::useServer(QStringLiteral("ftp://127.0.0.1/lab"));
    // The service address changes only after the store is loaded and E3 is chosen, so of these
    // steps only Next meets the ftp address.
    WindowTestEnvironment::clickOver(env.main->BNext());
    EXPECT_TRUE(env.opened.isEmpty());
    // Only an optional that holds true is equal here; an empty one and one that holds false both
    // fail.
    EXPECT_EQ(env.loggedError("LaunchURL:"), std::optional<bool>(true));
    EXPECT_FALSE(env.log().contains("secret-account-token"));
    // The refusal has to be reported under "LaunchURL:" and must not show up as this other
    // message.
    EXPECT_FALSE(env.log().contains("ShellOpen refused"));
    EXPECT_FALSE(env.log().contains("ftp://"));
    EXPECT_EQ(env.main->currentform, step());
}

// The top bar's heading names the chosen category, whole on one or two
// lines of the window as it opens (with the help and price buttons beside
// it), and follows a new choice; a name too long for two lines ends in an
// ellipsis and the heading carries its whole text as tooltip.
TEST_F(CategoryStep, TheHeadingNamesTheChosenCategoryOnTwoLinesAtMost)
{
    const struct
    {
        const char *id;
        bool whole;
    } table[] = {{"Calendarios", true}, {"Revistas", true}, {"Fotolibros, revistas y calendarios de pared", false}};
    QList<EnvironmentSpec> environments = threeEnvironments();
    // Rows and environments are paired by index, so both lists must keep three entries. The
    // captions follow the new ids, as in "Name Revistas".
    for (int i = 0; i < 3; ++i)
        environments[i].id = QString::fromUtf8(table[i].id);
    env.loadStore(productsReply(environments));
    ASSERT_TRUE(env.show(step()));
    auto *heading = WindowTestEnvironment::find<QPlainTextEdit>(env.main, QStringLiteral("LEntorno2"));
    ASSERT_TRUE(heading);
    // Counts the lines as laid out, wrapped ones included, where a block count would give one for
    // a wrapped paragraph. A block without a layout adds nothing, which is why the test also asks
    // for at least one line.
    auto lines = [heading] {
        int n = 0;
        for (QTextBlock b = heading->document()->begin(); b.isValid(); b = b.next())
            n += b.layout() ? b.layout()->lineCount() : 0;
        return n;
    };
    EXPECT_TRUE(heading->isVisible());
    EXPECT_EQ(WindowTestEnvironment::wholeText(heading), "Tu categoria seleccionada es:");
    for (const auto &row : table) {
        SCOPED_TRACE(row.id);
        const QString name = QStringLiteral("Name ") + QString::fromUtf8(row.id);
        WindowTestEnvironment::clickOver(WizardEnvironment::button(step()->LButEntornos, name));
        const QString whole = QStringLiteral("Tu categoria seleccionada es: ") + name;
        // Waits for the text, so the heading may follow the click with a delay.
        EXPECT_TRUE(waitFor([&] { return WindowTestEnvironment::wholeText(heading) == whole; }));
        EXPECT_TRUE(heading->isVisible());
        if (row.whole) {
            EXPECT_EQ(heading->toPlainText(), whole);
        } else {
            // U+2026 is the single ellipsis character; three separate dots would not pass.
            EXPECT_TRUE(heading->toPlainText().endsWith(QChar(0x2026))) << heading->toPlainText().toStdString();
            EXPECT_EQ(heading->toolTip(), whole);
        }
        EXPECT_GE(lines(), 1);
        EXPECT_LE(lines(), 2);
        // A maximum of zero means there is nothing to scroll, so no line is hidden below the edge
        // of the heading.
        EXPECT_EQ(heading->verticalScrollBar()->maximum(), 0);
        const QStringList faults = layoutFaults(env.main);
        EXPECT_TRUE(faults.filter(QStringLiteral("LEntorno2")).isEmpty()) << faults.join('\n').toStdString();
        // Ten characters keep the spaces and the comma of the long name out of the picture's name:
        // it ends in "Fotolibros".
        WindowTestEnvironment::screenshot(env.main, QStringLiteral("heading-") + QString::fromUtf8(row.id).left(10));
    }
}

TEST_F(CategoryStep, AStoreWithoutEnvironmentsLeavesNextOffAndBackWorks)
{
    // With no environment there is neither a button to click nor a single entry to choose at once,
    // so Next has to stay off.
    env.loadStore(productsReply({}));
    ASSERT_TRUE(env.show(step()));
    EXPECT_TRUE(step()->LButEntornos.isEmpty());
    EXPECT_FALSE(env.main->BNext()->Enabled());
    EXPECT_TRUE(env.main->BPrior()->Enabled());
    WindowTestEnvironment::clickOver(env.main->BPrior());
    EXPECT_EQ(env.main->currentform, env.start);
    EXPECT_FALSE(env.main->BNext()->Enabled());
}

TEST_F(CategoryStep, TheCategoryListTakesTwoFifthsOfTheColumn)
{
    env.loadStore(productsReply(threeEnvironments()));
    ASSERT_TRUE(env.show(step()));
    for (const QSize size : {QSize(1200, 687), QSize(1000, 900), QSize(1300, 600)}) {
        env.main->resize(size);
        // Lets the pending resize and layout events run before the heights are read.
        QCoreApplication::processEvents();
        const int column = step()->Layleft()->height();
        // The division is cut to a whole number: a column of 501 pixels expects 200, not 200.4.
        EXPECT_EQ(step()->LCats()->height(), int(column / 2.5)) << size.width() << "x" << size.height();
    }
    // The buttons fill the list's width.
    for (TBitmapSpeedButton *b : step()->LButEntornos)
        EXPECT_EQ(b->width(), step()->SBCats()->viewport()->width());
}

} // namespace
