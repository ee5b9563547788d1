// The product and size step: the choices at each level, the layout of its
// two lists, the finishes it settles, the theme it decides, the catalogues
// it loads once and the failures of those loads.
#include "wizardtest.h"

#include "uwebfondo.h"
#include "uwndscreencontroller.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QLayout>
#include <QTimer>

namespace {

using namespace wizardtest;

// The picture name is the id in lower case, so P2 asks for p2.png, the name the picture check
// below looks for. Without a themes argument the product has the one main theme M1. Finishes,
// launch address and application type are set by the tests on the returned value.
ProductSpec stepProduct(const char *id, QStringList themes = {QStringLiteral("M1")})
{
    return ProductSpec{QString::fromLatin1(id), QString::fromLatin1(id).toLower() + QStringLiteral(".png"),
                       std::move(themes)};
}

// What the step lists hangs on the last two arguments: a category with an empty product list is
// still listed when it has a launch address, and left out when it has neither.
CategorySpec stepCategory(const char *id, QList<ProductSpec> products, const QString &launchurl = QString())
{
    return CategorySpec{QString::fromLatin1(id), QString::fromLatin1(id).toLower() + QStringLiteral(".png"),
                        std::move(products), launchurl};
}

// Builds one finish with a single group of options, the group's id being "C" plus the finish's, as
// CA1 for A1. An id written with a leading "-" becomes an option that is not available: {"A1H",
// "-A1S"} gives A1H plain and A1S with nodisp="-1". The flags are written as -1 for true and 0 for
// false.
QString stepFinishXml(const QString &id, bool pre, const QStringList &options, bool post = false)
{
    QString x = QStringLiteral("<acabado id=\"") + id + QStringLiteral("\" pre=\"") + (pre ? "-1" : "0") +
                QStringLiteral("\" post=\"") + (post ? "-1" : "0") + QStringLiteral("\"><catsubacabado id=\"C") + id +
                QStringLiteral("\">");
    // Each id is taken by value, since the mark is cut from it and the caller's list is const.
    for (QString o : options) {
        const bool off = o.startsWith(QLatin1Char('-'));
        if (off)
            o.remove(0, 1);
        x += QStringLiteral("<subacabado id=\"") + o + QLatin1Char('"') +
             (off ? QStringLiteral(" nodisp=\"-1\"") : QString()) + QStringLiteral("/>");
    }
    return x + QStringLiteral("</catsubacabado></acabado>");
}

// Fixture for the step: open() brings it up on a given catalogue, the button helpers find a choice
// by its caption, and next() and hintOf() drive the main window's buttons. Expectations on prices
// read the counter that the session's price handler raises.
class ProductStep : public ::testing::Test
{
protected:
    Twndselprod *step() const { return env.products; }

    // The environment E1 with these categories, chosen, and the step shown.
    void open(const QList<CategorySpec> &categories)
    {
        // The order matters: the environment E1 can be looked up only once the store is loaded,
        // and both it and the price handler must be in place before the step is shown, because a
        // sole product is chosen and priced during the showing itself.
        env.loadStore(productsReply({{QStringLiteral("E1"), QStringLiteral("e1.png"), categories}}));
        TSession *s = env.session();
        s->entorno = s->FindEntorno(QStringLiteral("E1"));
        s->OnPriceChange = [this](TObject *) { ++priced; };
        ASSERT_TRUE(env.show(step()));
    }
    void TearDown() override
    {
        // The handler captures this fixture and raises its counter. The counter is declared after
        // the environment, so it is destroyed first; the handler is therefore dropped while both
        // still exist.
        if (!TSession::InstanceIsNull())
            env.session()->OnPriceChange = nullptr;
    }

    // Captions in these catalogues are "Name " plus the id, so C1 is found as "Name C1".
    TBitmapSpeedButton *categoryButton(const char *id) const
    {
        return WizardEnvironment::button(step()->LButCats, QStringLiteral("Name ") + QLatin1String(id));
    }
    TBitmapSpeedButton *productButton(const char *id) const
    {
        return WizardEnvironment::button(step()->LButProducts, QStringLiteral("Name ") + QLatin1String(id));
    }
    // Joins the captions of all pressed buttons, so that one comparison checks both which button
    // is pressed and that it is alone: two pressed ones would give "Name C1Name C2", none gives an
    // empty text.
    static QString pressedOf(const QList<TBitmapSpeedButton *> &list)
    {
        QString pressed;
        for (const TBitmapSpeedButton *b : list)
            if (b->IsPressed()) {
                // A choice already made cannot be clicked again, so a pressed button has to be
                // disabled. EXPECT is used as the function returns a value, which the ASSERT
                // macros do not allow.
                EXPECT_FALSE(b->Enabled()) << b->text().toStdString();
                pressed += b->text();
            }
        return pressed;
    }
    void next() { WindowTestEnvironment::clickOver(env.main->BNext()); }
    bool bothButtonsOn() const { return env.main->BNext()->Enabled() && env.main->BPrior()->Enabled(); }
    // Calls the button's mouse-enter handler and then the hint timer's slot directly, so no test
    // waits for the delay, and reads the text from the hint label. A button without a handler
    // counts as a failure and yields an empty text instead of calling nothing.
    QString hintOf(TBitmapSpeedButton *b)
    {
        EXPECT_TRUE(bool(b->OnMouseEnter));
        if (!b->OnMouseEnter)
            return QString();
        b->OnMouseEnter(b);
        env.main->TimerHintTimer();
        return env.main->findChild<QLabel *>(QStringLiteral("THint"))->text();
    }

    WizardEnvironment env;
    // Price changes reported since the fixture was built, or since a test last set it back to 0.
    int priced = 0;
};

// Opens the step on five catalogues and checks what it has chosen before any click. A level with
// one choice is settled by itself: a sole category C1 is pressed and its list hidden, and if P1 is
// its sole product, that is pressed and priced too.
TEST_F(ProductStep, EachLevelChoosesWhatTheCategoriesLeaveToChoose)
{
    const QString web = QStringLiteral("https://shop.example.com/web");
    const struct
    {
        const char *label;
        QList<CategorySpec> categories;
        QStringList listed;
        bool catsShown, productsShown;
        // An empty text means that no button of that list is pressed.
        const char *pressedCategory, *pressedProduct;
        // 0 while nothing is chosen, 1 with a category, 2 with a product. Next is on at level 2,
        // and at level 1 only for the category that has just a launch address.
        int level;
        bool next;
        int priced;
    } cases[] = {
        {"one category of several products",
         {stepCategory("C1", {stepProduct("P1"), stepProduct("P2")})},
         {"Name C1"}, false, true, "Name C1", "", 1, false, 0},
        {"one category of one product",
         {stepCategory("C1", {stepProduct("P1")})},
         {"Name C1"}, false, true, "Name C1", "Name P1", 2, true, 1},
        {"a category with a launch address beside one with products",
         {stepCategory("C1", {stepProduct("P1"), stepProduct("P2")}), stepCategory("C2", {}, web)},
         {"Name C1", "Name C2"}, true, true, "", "", 0, false, 0},
        {"a category with neither products nor launch address is not listed",
         {stepCategory("C1", {stepProduct("P1"), stepProduct("P2")}), stepCategory("C3", {})},
         {"Name C1"}, false, true, "Name C1", "", 1, false, 0},
        {"a single category with only a launch address",
         {stepCategory("C2", {}, web)},
         {"Name C2"}, true, false, "Name C2", "", 1, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The counter runs on through the cases, so each starts it at 0 before the step is shown.
        priced = 0;
        // Leaving for the start window first makes the step be entered anew, with the catalogue of
        // this case.
        env.show(env.start);
        open(c.categories);
        EXPECT_EQ(WizardEnvironment::captions(step()->LButCats), c.listed);
        // Asks whether the list itself, or a parent below the scaled root, has been hidden,
        // whatever the state of the window above.
        EXPECT_EQ(step()->LCats()->isVisibleTo(step()->scaleRoot()), c.catsShown);
        EXPECT_EQ(step()->Lprods()->isVisibleTo(step()->scaleRoot()), c.productsShown);
        EXPECT_EQ(pressedOf(step()->LButCats), c.pressedCategory);
        EXPECT_EQ(pressedOf(step()->LButProducts), c.pressedProduct);
        EXPECT_EQ(step()->FNivell, c.level);
        EXPECT_EQ(env.main->BNext()->Enabled(), c.next);
        EXPECT_EQ(priced, c.priced);
        EXPECT_TRUE(env.main->BPrior()->Enabled());
        EXPECT_EQ(step()->TProdName()->text(), "Productos E1");
    }
}

// Follows one choice through the levels, away from the step and back. Two categories, the first
// with two products, keep the step from settling anything by itself, so each level is reached by a
// click.
TEST_F(ProductStep, ChoosingAProductPricesItAndComingBackChoosesItAgain)
{
    open({stepCategory("C1", {stepProduct("P1"), stepProduct("P2")}), stepCategory("C2", {stepProduct("P3")})});
    TSession *s = env.session();
    EXPECT_EQ(step()->FNivell, 0);
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Desc E1");
    EXPECT_TRUE(step()->TSubprodName()->text().isEmpty());

    WindowTestEnvironment::clickOver(categoryButton("C1"));
    EXPECT_EQ(step()->FNivell, 1);
    // The current category is set only while its product is still to be picked; once P2 is chosen
    // it is null again and the level alone tells how far the choice has come.
    EXPECT_EQ(step()->FCurrentCat, s->FindEntorno("E1")->L.first());
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Desc C1");
    EXPECT_EQ(step()->TSubprodName()->text(), "Medidas E1");
    EXPECT_EQ(WizardEnvironment::captions(step()->LButProducts), QStringList({"Name P1", "Name P2"}));
    EXPECT_FALSE(env.main->BNext()->Enabled());

    WindowTestEnvironment::clickOver(productButton("P2"));
    EXPECT_EQ(s->prod, s->Findproduct("P2"));
    EXPECT_EQ(step()->FNivell, 2);
    EXPECT_EQ(step()->FCurrentCat, nullptr);
    EXPECT_EQ(step()->MDesc()->toPlainText(), "Desc P2");
    EXPECT_EQ(priced, 1);
    EXPECT_TRUE(env.main->BNext()->Enabled());
    // The product's picture arrives and shows.
    for (const WebResourcePtr &job : env.pending())
        if (job->url().contains("IMAGE=p2.png"))
            env.deliver(job, pngOf(Qt::darkMagenta));
    // The picture is fetched in the background, so the test answers the pending job itself, with a
    // single colour that is easy to recognise at the centre.
    EXPECT_EQ(centreOf(step()->Ima()->Bitmap()), QColor(Qt::darkMagenta));
    WindowTestEnvironment::screenshot(env.main, QStringLiteral("category-with-products-and-price"));

    // Another step and back: the category and the product again, priced again.
    ASSERT_TRUE(env.show(env.start));
    ASSERT_TRUE(env.show(step()));
    // The buttons are found again from the session's product: P2 leads back to its category C1.
    EXPECT_EQ(pressedOf(step()->LButCats), "Name C1");
    EXPECT_EQ(pressedOf(step()->LButProducts), "Name P2");
    EXPECT_EQ(s->prod, s->Findproduct("P2"));
    EXPECT_EQ(step()->FNivell, 2);
    EXPECT_EQ(priced, 2);
    EXPECT_TRUE(env.main->BNext()->Enabled());

    // Another category with nothing chosen there forgets the product.
    WindowTestEnvironment::clickOver(categoryButton("C2"));
    // C2 holds only P3, so clicking the category chooses the product at once. C1 has two, and the
    // earlier choice of P2 there is not remembered, which leaves the session without a product and
    // Next off.
    EXPECT_EQ(s->prod, s->Findproduct("P3"));
    WindowTestEnvironment::clickOver(categoryButton("C1"));
    EXPECT_EQ(s->prod, nullptr);
    EXPECT_FALSE(env.main->BNext()->Enabled());
}

// With no product to carry further, Next hands the category's address to the browser and the
// wizard does not move. The launch goes through an address that carries the category's own one and
// its code as query values.
TEST_F(ProductStep, ALaunchOnlyCategoryOpensTheBrowserAndStays)
{
    open({stepCategory("C1", {stepProduct("P1"), stepProduct("P2")}),
          stepCategory("C2", {}, QStringLiteral("https://shop.example.com/only-web"))});
    WindowTestEnvironment::clickOver(categoryButton("C2"));
    EXPECT_TRUE(env.main->BNext()->Enabled());
    EXPECT_EQ(hintOf(env.main->BNext()), "Mostrar el producto en el navegador");
    next();
    ASSERT_EQ(env.opened.size(), 1);
    const QUrlQuery q(env.opened.first());
    // The shop's address travels encoded inside another address, so it is decoded in full before
    // the comparison.
    EXPECT_EQ(q.queryItemValue("URL", QUrl::FullyDecoded), "https://shop.example.com/only-web");
    EXPECT_EQ(q.queryItemValue("PRODCODE"), "codeC2");
    EXPECT_EQ(env.main->currentform, step());
    // No product was chosen, hence nothing was priced and no finishes had to be fetched.
    EXPECT_FALSE(env.actions().contains("GetAcabados"));
    EXPECT_FALSE(env.log().contains("secret-account-token"));
}

TEST_F(ProductStep, TheCategoryListSitsAboveTheProductsOrFillsTheColumn)
{
    // Products to show: the categories on top, two fifths of the column
    // (shown, the column is laid out at once).
    open({stepCategory("C1", {stepProduct("P1")}), stepCategory("C2", {stepProduct("P2")})});
    EXPECT_TRUE(step()->Lprods()->isVisibleTo(step()->scaleRoot()));
    // Dividing by 2.5 gives two fifths, cut to whole pixels as the cast does: a column 701 high
    // gives 280.
    EXPECT_EQ(step()->LCats()->height(), int(step()->Layleft()->height() / 2.5));
    EXPECT_EQ(step()->LCats()->y(), step()->LCats()->parentWidget()->layout()->contentsRect().top());
    EXPECT_GT(step()->Lprods()->y(), step()->LCats()->y() + step()->LCats()->height());
    // The share has to follow the window, so it is measured again at a larger and a smaller size,
    // after the events that lay the column out have run.
    for (const QSize size : {QSize(1200, 900), QSize(1100, 700)}) {
        env.main->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(step()->LCats()->height(), int(step()->Layleft()->height() / 2.5));
    }
    // Only launch addresses: no product list, the categories fill the column.
    env.show(env.start);
    open({stepCategory("C3", {}, QStringLiteral("https://a.example.com")),
          stepCategory("C4", {}, QStringLiteral("https://b.example.com"))});
    EXPECT_FALSE(step()->Lprods()->isVisibleTo(step()->scaleRoot()));
    // A lower bound rather than an exact height, which leaves room for whatever else stands in the
    // column.
    EXPECT_GT(step()->LCats()->height(), int(step()->Layleft()->height() * 0.8));
}

// One product carries five finishes, each a different reason to be preset, asked for or passed
// over. As it is the sole product it is chosen on opening, and Next can be clicked directly.
TEST_F(ProductStep, NextPresetsTheFinishesThatLeaveOneOptionAndHandsOnTheOthers)
{
    ProductSpec p = stepProduct("P1");
    p.acabados = QStringLiteral("<acabados>") +
                 stepFinishXml("A1", true, {"A1H", "-A1S"}) +  // one available: preset, not shown
                 stepFinishXml("A2", true, {"A2M", "A2G"}) +   // two: asked for
                 stepFinishXml("A4", true, {"-A4X"}) +         // none: asked for all the same
                 stepFinishXml("A3", false, {"A3B"}, true) +   // not chosen before the design
                 stepFinishXml("A9", true, {"A9X"}) +          // not in the catalogue
                 QStringLiteral("</acabados>");
    open({stepCategory("C1", {p})});
    TSession *s = env.session();
    next();
    const TWebproduct *prod = s->Findproduct("P1");
    const struct
    {
        const char *finish;
        const char *selected; // "" for none
        // Whether the finish is in the list that the finishes step receives. This is separate from
        // having a selection: A2 has one and is still asked for, A4 has none and is asked for too.
        bool handedOn;
    } rows[] = {// A2 is asked for first: the finishes step opens on it with its preset option.
                {"A1", "A1H", false}, {"A2", "A2M", true}, {"A4", "", true}, {"A3", "", false}, {"A9", "", false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.finish);
        TprodAcabado *pa = prod->findprodacabado(QString::fromLatin1(r.finish));
        ASSERT_TRUE(pa);
        EXPECT_EQ(pa->selected ? pa->selected->id : QString(), QString::fromLatin1(r.selected));
        EXPECT_EQ(env.finishes->LAcabados->contains(pa), r.handedOn);
    }
    // A2 and A4 are the whole list, in the product's order, so position 0 is A2.
    ASSERT_EQ(env.finishes->LAcabados->size(), 2);
    EXPECT_EQ(env.finishes->LAcabados->at(0)->id, "A2");
    EXPECT_EQ(env.finishes->currentacabadopos, 0);
    EXPECT_EQ(env.main->currentform, env.finishes);
    // The themes wait until the finishes are chosen.
    EXPECT_FALSE(env.actions().contains("GetThemes"));
    // The log lookup gives the line's error flag, or nothing if there is no such line. A value of
    // false thus requires that the line was written, and as plain information.
    EXPECT_EQ(env.loggedError("WNDselprod Next"), std::optional<bool>(false));
    EXPECT_EQ(env.loggedError("Producte:Name P1"), std::optional<bool>(false));
}

// The number of main themes is looked at first, then the themes of a single one. M1 has just T1,
// which is set and leads straight to the images; with two main themes the themes step opens even
// when the catalogue holds neither, while a single missing one is an error.
TEST_F(ProductStep, NextDecidesTheThemeStep)
{
    const struct
    {
        const char *label;
        QStringList themes;
        const char *to; // "stays", "themes", "images", "error"
    } cases[] = {
        {"no main theme", {}, "stays"},
        {"one main theme of one theme", {"M1"}, "images"},
        {"one main theme of two themes", {"M2"}, "themes"},
        {"one main theme without themes", {"M3"}, "themes"},
        {"two main themes", {"M1", "M4"}, "themes"},
        {"two main themes the catalogue lacks", {"MX", "MY"}, "themes"},
        {"one main theme the catalogue lacks", {"MX"}, "error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        env.show(env.start);
        // A theme left by the case before would let the check for T1 pass without Next having set
        // it.
        env.session()->theme = nullptr;
        open({stepCategory("C1", {stepProduct("P1", c.themes)})});
        next();
        const QString to = QString::fromLatin1(c.to);
        if (to == "stays" || to == "error") {
            EXPECT_EQ(env.main->currentform, step());
            // Next must give both buttons back when it does not leave the step, also after the
            // error.
            EXPECT_TRUE(bothButtonsOn());
        }
        if (to == "stays")
            EXPECT_EQ(step()->MDesc()->toPlainText(), "Desc P1");
        if (to == "themes")
            EXPECT_EQ(env.main->currentform, env.themes);
        if (to == "images") {
            EXPECT_EQ(env.main->currentform, env.images);
            EXPECT_EQ(env.session()->theme, env.session()->FindTheme("T1"));
        }
        if (to == "error") {
            // Left to the program's handling of uncaught errors: logged and
            // put to the customer with the offer of a report.
            EXPECT_EQ(env.loggedError("tema MX no encontrado"), std::optional<bool>(true));
            EXPECT_EQ(env.loggedError("App exception:Tema no encontrado"), std::optional<bool>(true));
            // The message waits for a timer; its slot is called by hand so that the box appears at
            // once.
            ASSERT_TRUE(env.main->TSendError->isActive());
            env.main->TSendErrorTimer();
            ASSERT_FALSE(env.boxes.isEmpty());
            EXPECT_TRUE(env.boxes.last().text.contains("Tema no encontrado"));
        }
        EXPECT_FALSE(env.busy());
    }
    // The themes were loaded once, on the first Next.
    EXPECT_EQ(env.server().requests("GetThemes").size(), 1);
}

// Next is taken three times with a single theme to set, differing in the theme the session had
// before. A change of theme drops the chosen cover and body backgrounds; the same theme keeps
// them. The templates are fetched in each case.
TEST_F(ProductStep, TheSingleThemeIsSetWithItsTemplatesAndPictures)
{
    open({stepCategory("C1", {stepProduct("P1", {"M1"}), stepProduct("P2", {"M4"})})});
    TSession *s = env.session();
    // Loaded ahead of Next, since the cases need the pointers to T1 and T4 to put in as the theme
    // before.
    env.loadThemes();
    TWebTheme *t1 = s->FindTheme("T1");
    TWebTheme *t4 = s->FindTheme("T4");
    ASSERT_TRUE(t1 && t4);
    // Only the addresses of these two count: they mark a background as chosen, so that a null
    // pointer afterwards shows it was dropped.
    TWebFondoItem cover;
    TWebFondo body;
    const struct
    {
        const char *label;
        const char *product;
        TWebTheme *before;
        bool cleared;
    } cases[] = {
        {"another theme before", "P1", t4, true},
        {"the same theme before", "P1", t1, false},
        {"none before", "P2", nullptr, true},
    };
    // T1's empty-slot picture is kept already; its background and T4's
    // picture are not.
    QDir().mkpath(TSession::GetAppDir() + "THEMES");
    // With this file on disk the picture need not be fetched, which the check on the queue relies
    // on.
    QFile kept(TSession::GetAppDir() + "THEMES/t1void.png");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(pngOf(Qt::gray));
    kept.close();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The single category is chosen, its list hidden.
        env.show(step());
        ASSERT_FALSE(step()->LCats()->isVisible());
        WindowTestEnvironment::clickOver(productButton(c.product));
        ASSERT_EQ(s->prod, s->Findproduct(QString::fromLatin1(c.product)));
        // Set after the product's click and right before Next, so that what Next finds is exactly
        // the state of the case.
        s->theme = c.before;
        s->selectionstapa.fons = &cover;
        s->selectionscos.fons = &body;
        const qsizetype templatesBefore = env.server().requests("GetTemplates").size();
        next();
        ASSERT_EQ(env.main->currentform, env.images);
        TWebTheme *theme = QString::fromLatin1(c.product) == "P1" ? t1 : t4;
        EXPECT_EQ(s->theme, theme);
        // Both sides are yes or no: the pointer must be null when the case says cleared and must
        // still be set when it does not.
        EXPECT_EQ(s->selectionstapa.fons == nullptr, c.cleared);
        EXPECT_EQ(s->selectionscos.fons == nullptr, c.cleared);
        ASSERT_EQ(env.server().requests("GetTemplates").size(), templatesBefore + 1);
        EXPECT_EQ(env.lastQuery("GetTemplates").queryItemValue("THEMEID"), theme->id);
        const QList<WebResourcePtr> queued = env.pending();
        if (theme == t1) {
            EXPECT_FALSE(queued.contains(t1->voidima_stream)); // kept already
            EXPECT_TRUE(queued.contains(t1->background_stream));
        } else {
            EXPECT_TRUE(queued.contains(t4->voidima_stream));
            EXPECT_FALSE(queued.contains(t4->background_stream)); // it has none
        }
    }
    // The session outlives these local backgrounds, so it must not keep pointers to them.
    s->selectionstapa.fons = nullptr;
    s->selectionscos.fons = nullptr;
}

// Counts the catalogue loads over several passes through Next. Main theme M2 has two themes, so
// each pass ends at the themes step, and two products in the category leave the choice to the
// clicks.
TEST_F(ProductStep, TheHolidayCalendarsComeOncePerSessionBeforeTheFinishes)
{
    ProductSpec calendar = stepProduct("P1", {"M2"});
    // This type makes Next load the holiday calendars.
    calendar.apptype = 2;
    open({stepCategory("C1", {calendar, stepProduct("P2", {"M2"})})});
    WindowTestEnvironment::clickOver(productButton("P1"));
    // The price box fetched the finishes for the price; forgotten, Next
    // fetches them again, after the calendars.
    TSession *s = env.session();
    ASSERT_TRUE(s->LAcabados);
    // The smart pointer owns the list but not the finishes in it, so those are deleted before the
    // list is dropped.
    qDeleteAll(*s->LAcabados);
    s->LAcabados.reset();
    next();
    ASSERT_EQ(env.main->currentform, env.themes);
    // The first GetAcabados comes from pricing P1 on its click, the other three loads from Next,
    // in this order.
    const QStringList expected({"GetAcabados", "GetCalendars", "GetAcabados", "GetThemes"});
    QStringList loads = env.actions().filter(QRegularExpression("^(GetCalendars|GetAcabados|GetThemes)$"));
    EXPECT_EQ(loads, expected);
    ASSERT_TRUE(env.session()->Calendar->LCalendars);
    EXPECT_EQ(env.session()->Calendar->LCalendars->size(), 1);

    // Again, also for another product: nothing is loaded twice.
    for (const char *id : {"P1", "P2"}) {
        env.show(step());
        WindowTestEnvironment::clickOver(productButton(id));
        next();
        EXPECT_EQ(env.main->currentform, env.themes);
    }
    // The list covers the whole test, so being equal to the same four entries proves that the
    // later passes added none.
    loads = env.actions().filter(QRegularExpression("^(GetCalendars|GetAcabados|GetThemes)$"));
    EXPECT_EQ(loads, expected);
    EXPECT_EQ(env.lastQuery("GetCalendars").queryItemValue("STORE"), "ST1");
    EXPECT_EQ(env.lastQuery("GetCalendars").queryItemValue("USERID"), "U1");
    EXPECT_EQ(env.lastQuery("GetThemes").queryItemValue("STORE"), "ST1");
}

// Three products in one category, each with another way on: none of its own, a finish with two
// options to ask for, and a launch address. For the last one the hint has two lines, the browser
// first and then the step that follows.
TEST_F(ProductStep, TheHintsTellWhereNextLeads)
{
    ProductSpec plain = stepProduct("P1");
    ProductSpec withFinish = stepProduct("P2");
    withFinish.acabados = QStringLiteral("<acabados>") + stepFinishXml("A2", true, {"A2M", "A2G"}) +
                          QStringLiteral("</acabados>");
    ProductSpec launching = stepProduct("P3");
    launching.launchurl = QStringLiteral("https://shop.example.com/p3");
    open({stepCategory("C1", {plain, withFinish, launching})});
    const QString browser = QStringLiteral("Mostrar el producto en el navegador");
    const QString themes = QStringLiteral("Ir a los temas del producto");
    const QString options = QStringLiteral("Ir a las opciones del producto");
    const struct
    {
        const char *product;
        QString hint;
    } cases[] = {{"P1", themes}, {"P2", options}, {"P3", browser + "\n" + themes}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product);
        WindowTestEnvironment::clickOver(productButton(c.product));
        EXPECT_EQ(hintOf(env.main->BNext()), c.hint);
        EXPECT_EQ(hintOf(env.main->BPrior()), "Volver a la selección inicial de productos");
    }
}

// Each case starts from a session without catalogues, makes one load fail and takes Next. The sole
// product is priced as the step opens, which already asks for the finishes; the calendars and the
// themes are first asked for by Next.
TEST_F(ProductStep, ALoadThatFailsIsLoggedGoesOfflineAndLeavesTheStepUsable)
{
    const struct
    {
        const char *label;
        const char *action;
        // A case fills either this or the reply below and leaves the other empty, and the empty
        // one is skipped.
        QJsonObject rule; // what the laboratory does instead
        QByteArray reply; // or the reply it gives
        int apptype;
        const char *logged;
        // A refusal or a reply that cannot be read is logged as an error; a dropped connection is
        // logged too, but without the flag.
        bool errorFlag;
    } cases[] = {
        {"calendars", "GetCalendars", {{"status", 500}}, {}, 2, "GetCalendars:", true},
        {"finishes", "GetAcabados", {{"status", 500}}, {}, 0, "GetAcabados:", true},
        {"a broken finishes reply", "GetAcabados", {}, "<acabados><acabado id=", 0, "GetAcabados:", true},
        {"themes, refused", "GetThemes", {{"status", 500}}, {}, 0, "GetThemes:", true},
        {"themes, connection dropped", "GetThemes", {{"drop", true}}, {}, 0, "GetThemes:", false},
        {"a broken themes reply", "GetThemes", {}, "<themes><maintheme", 0, "GetThemes:", true},
    };
    TSession *s = env.session();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        env.show(env.start);
        // Rules and kept replies of the case before would otherwise decide this one, and so would
        // the offline state it ended in, which is why that is set back as well.
        env.server().reset();
        env.forgetServerCache();
        THttpUtil::instance()->Online = true;
        s->theme = nullptr;
        // As the lists hold plain pointers, their elements are deleted first; the reset then makes
        // the step load the catalogue again.
        if (s->LAcabados)
            qDeleteAll(*s->LAcabados);
        s->LAcabados.reset();
        if (s->LMainThemes)
            qDeleteAll(*s->LMainThemes);
        s->LMainThemes.reset();
        if (s->Calendar->LCalendars)
            qDeleteAll(*s->Calendar->LCalendars);
        s->Calendar->LCalendars.reset();
        const QString file = QString::fromLatin1(c.action) + QStringLiteral(".xml");
        // Read before the broken reply may replace it, and put back after Next, so that the
        // following cases get the good file.
        const QByteArray original = testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/wizard/") + file);
        if (!c.rule.isEmpty()) {
            // The case is const, so the action and the number of times are added to a copy.
            QJsonObject rule = c.rule;
            rule.insert("action", c.action);
            rule.insert("times", 0); // every retry too
            env.server().addRule(rule);
        }
        if (!c.reply.isEmpty())
            env.server().setFile(file, c.reply);
        ProductSpec p = stepProduct("P1", {"M2"});
        p.apptype = c.apptype;
        open({stepCategory("C1", {p})});
        next();
        env.server().setFile(file, original);
        EXPECT_EQ(env.main->currentform, step());
        EXPECT_TRUE(bothButtonsOn());
        EXPECT_FALSE(env.busy());
        // Looked up by the start of the line, as the text after the colon depends on the failure.
        EXPECT_EQ(env.loggedError(QString::fromLatin1(c.logged)), std::optional<bool>(c.errorFlag));
        EXPECT_FALSE(THttpUtil::instance()->Online);
        EXPECT_TRUE(env.main->findChild<QWidget *>(QStringLiteral("TNoOnline"))->isVisible());
        // Nothing half-loaded stays.
        EXPECT_FALSE(QString::fromLatin1(c.action) == "GetAcabados" && s->LAcabados);
        // Each of these three binds only in the cases of its own action; for another action the
        // left side is false and the expectation holds whatever the session has loaded.
        EXPECT_FALSE(QString::fromLatin1(c.action) == "GetThemes" && s->LMainThemes);
        EXPECT_FALSE(QString::fromLatin1(c.action) == "GetCalendars" && s->Calendar->LCalendars);
    }
}

} // namespace
