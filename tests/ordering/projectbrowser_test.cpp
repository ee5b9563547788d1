// The project browser as the customer uses it: the saved projects written
// into PROJECTS and listed with their availability, sorted by the sort
// buttons, one clicked for its thumbnails, summary line and prices, then
// opened in the designer (a recording fake) or ordered.
#include "browserscene.h"
#include "designerviewport.h"
#include "ubasefmxdtp.h"
#include "udtpimage.h"
#include "ufrmimasshow.h"
#include "uwndiniciorexit.h"
#include "uwndsave.h"
#include "uploadsize.h"
#include "usessionworkers.h"
#include "waitfor.h"

#include <QTemporaryDir>

// ------------------------------------------------------------------ tables

TEST(ProjectBrowserTables, StateCaptionAndColumns)
{
    struct StateCase
    {
        bool readable, all, server;
        int state;
    };
    for (const StateCase &c : {StateCase{true, true, false, 1}, StateCase{true, true, true, 2},
                               StateCase{false, false, false, 3}, StateCase{true, false, false, 4},
                               StateCase{true, false, true, 5}, StateCase{false, false, true, 5}})
        EXPECT_EQ(projectState(c.readable, c.all, c.server), c.state) << c.readable << c.all << c.server;

    struct CaptionCase
    {
        int apptype, fls, count;
        QStringList captions;
    };
    const CaptionCase cases[] = {
        {0, 0, 3, {"Tapas", "Páginas 1-2", "Páginas 3-4"}},
        {0, 1, 4, {"Tapas", "Página 1", "Páginas 2-3", "Página 4"}},
        {0, 2, 3, {"Tapas", "Páginas 2-3", "Páginas 4-5"}},
        {0, 1, 2, {"Tapas", "Página 1"}},
        {5, 0, 2, {"Cara", "Dorso"}},
        {6, 0, 3, {"Cara", "Dorso", "Dorso"}},
        {7, 1, 1, {"Cara"}},
        {2, 0, 3, {"Página 1", "Página 2", "Página 3"}},
    };
    for (const CaptionCase &c : cases) {
        QStringList got;
        for (int i = 0; i < c.count; ++i)
            got << projectThumbCaption(c.apptype, c.fls, i, i == c.count - 1);
        EXPECT_EQ(got, c.captions) << c.apptype << "/" << c.fls;
    }

    EXPECT_EQ(projectThumbColumns(10, 90), 1);  // narrower than one thumbnail
    EXPECT_EQ(projectThumbColumns(109, 90), 1); // 20 + one thumbnail - 1
    EXPECT_EQ(projectThumbColumns(200, 90), 2);
    EXPECT_EQ(projectThumbColumns(400, 0), 1);
}

// ------------------------------------------------------------------ list

TEST(ProjectBrowser, ListsEveryStateOfTheUsersProjects)
{
    BrowserEnvironment env;
    env.server().setFile("GetUserProjects.xml",
                         "<projects><item id=\"B2\"/><item id=\"B5\"/><item id=\"BROKEN5\"/><item id=\"ONLYWEB\"/>"
                         "<broken/><item/></projects>");
    // The unreadable files have no owner to read: the server owns them to U1.
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.writeProject("B1", "Uno", 46001, "U1", true);
    env.writeProject("B2", "Dos", 46002, "U1", true);
    env.writeProject("B4", "Cuatro", 46004, "U1", false);
    env.writeProject("B5", "Cinco", 46005, "U1", false);
    env.writeProject("OTHER", "Ajeno", 46006, "U2", true);
    writeFileAtomic(projectsDir() + "BROKEN3.xml", testsupport::readFile(bookXml).left(300));
    writeFileAtomic(projectsDir() + "BROKEN5.xml", "no xml at all");
    const QByteArray before = testsupport::readFile(projectsDir() + "BROKEN3.xml");
    env.enter();
    QMap<QString, int> states;
    for (TBitmapSpeedButton *b : env.browser->Lprojs)
        states[b->property("TagString").toString()] = b->tagInteger;
    const QMap<QString, int> expected{{"B1", 1}, {"B2", 2}, {"BROKEN3", 3}, {"B4", 4}, {"B5", 5}, {"BROKEN5", 5}};
    EXPECT_EQ(states, expected);
    EXPECT_TRUE(logLine("Local project read error (" + projectsDir() + "BROKEN3.xml):").error);
    EXPECT_EQ(testsupport::readFile(projectsDir() + "BROKEN3.xml"), before);
    EXPECT_EQ(env.browser->MDesc()->toPlainText(), "Para abrirlo pulsa continuar, para eliminarlo pulsa el icono de la papelera");
    // Newest first.
    EXPECT_EQ(env.shownOrder().mid(0, 4), (QStringList{"Cinco", "Cuatro", "Dos", "Uno"}));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "list");
}

TEST(ProjectBrowser, AdminListsNothingAndTheServerListFailingLeavesLocalStates)
{
    BrowserEnvironment env;
    env.server().setFile("GetUserProjects.xml", "<projects><item id=\"B2\"/></projects>");
    env.writeProject("B2", "Dos", 46002, "U1", true);
    env.writeProject("B4", "Cuatro", 46004, "U1", false);
    env.session()->userid = AdminUserId;
    env.enter();
    EXPECT_TRUE(env.browser->Lprojs.isEmpty());

    env.session()->userid = "U1";
    env.server().addRule(QJsonObject{{"action", "GetUserProjects"}, {"status", 500}, {"times", 0}});
    env.browser->BuildProjectList();
    EXPECT_EQ(env.mainMessage(), "No ha sido posible obtener la lista de proyectos del servidor.");
    EXPECT_TRUE(logLine("Getwebprojects:").error);
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_EQ(env.button("Dos")->tagInteger, 1);
    EXPECT_EQ(env.button("Cuatro")->tagInteger, 4);
}

// A file without its owner is the customer's only when the server says so;
// a question that fails lists nothing, offline the disk is the customer's.
TEST(ProjectBrowser, AFileWithoutOwnerListsOnlyWhenTheServerSaysSo)
{
    BrowserEnvironment env;
    env.writeProject("NOUSER", "Sin dueño", 46001, "", true);
    struct Case
    {
        const char *reply;
        int status;
        bool online;
        bool listed;
    };
    for (const Case &c : {Case{"-1", 200, true, true}, Case{"0", 200, true, false}, Case{"-1", 500, true, false},
                          Case{"0", 200, false, true}}) {
        env.server().reset();
        env.server().setFile("IsUserDocOwner.txt", c.reply);
        if (c.status != 200)
            env.server().addRule(QJsonObject{{"action", "IsUserDocOwner"}, {"status", c.status}, {"times", 0}});
        THttpUtil::instance()->Online = c.online;
        const int asked = env.requestsOf("IsUserDocOwner");
        env.browser->BuildProjectList();
        EXPECT_EQ(env.captions(), c.listed ? QStringList{"Sin dueño"} : QStringList{})
            << c.reply << " " << c.status << " " << c.online;
        if (c.online)
            EXPECT_GT(env.requestsOf("IsUserDocOwner"), asked);
    }
}

TEST(ProjectBrowser, SortButtonsOrderByDateOrNameIgnoringCase)
{
    BrowserEnvironment env;
    env.writeProject("P1", "beta", 46003, "U1", true);
    env.writeProject("P2", "Alfa", 46001, "U1", true);
    env.writeProject("P3", "ALFA", 46002, "U1", true);
    env.writeProject("P4", "gamma", 46004, "U1", true);
    env.enter();
    TWNDOpenProj *b = env.browser;
    EXPECT_EQ(env.shownOrder(), (QStringList{"gamma", "beta", "ALFA", "Alfa"}));
    EXPECT_TRUE(b->RBSortData()->IsPressed());
    EXPECT_FALSE(b->RBSortData()->Enabled());

    WindowTestEnvironment::clickOver(b->RBSortName());
    const QStringList byName = env.shownOrder();
    EXPECT_EQ(byName.mid(2), (QStringList{"beta", "gamma"}));
    EXPECT_EQ(QSet<QString>(byName.begin(), byName.begin() + 2), (QSet<QString>{"Alfa", "ALFA"}));
    EXPECT_TRUE(b->RBSortName()->IsPressed());
    EXPECT_FALSE(b->RBSortName()->Enabled());
    EXPECT_FALSE(b->RBSortData()->IsPressed());
    EXPECT_TRUE(b->RBSortData()->Enabled());

    // The original order button changes the buttons only.
    b->RBSortOrigClick();
    EXPECT_EQ(env.shownOrder(), byName);
    EXPECT_TRUE(b->RBSortOrig()->IsPressed());
    EXPECT_TRUE(b->RBSortName()->Enabled());

    WindowTestEnvironment::clickOver(b->RBSortData());
    EXPECT_EQ(env.shownOrder(), (QStringList{"gamma", "beta", "ALFA", "Alfa"}));

    // The hints.
    const QList<std::pair<TBitmapSpeedButton *, QString>> hints = {
        {b->RBSortData(), "Ordenar por fecha"}, {b->RBSortName(), "Ordenar por nombre"},
        {b->RBSortOrig(), "Orden original"}, {b->BDelete(), "Eliminar el proyecto"},
        {b->Bexport(), "Exportar el proyecto"}, {b->Bimport(), "Importar un proyecto"},
        {b->BRename(), "Renombrar el proyecto"}, {b->BDuplicate(), "Crear una copia un proyecto"},
        {b->BFaceBook(), "Compartir el proyecto con tus amistades"}};
    for (const auto &[button, text] : hints) {
        ASSERT_TRUE(button->OnMouseEnter);
        button->OnMouseEnter(button);
        wndscreencontroller()->TimerHintTimer();
        EXPECT_EQ(wndscreencontroller()->findChild<QLabel *>("THint")->text(), text)
            << button->objectName().toStdString();
        button->OnMouseLeave(button);
    }
}

// ------------------------------------------------------------------ details

TEST(ProjectBrowser, DetailsShowThumbnailsSummaryAndPrices)
{
    BrowserEnvironment env;
    using namespace ordertest;
    catalogueFinish("FA", {{"KA", {{"A1", 0, true}, {"A2", 10}}}});
    productFinish("FA", true, false, {"A1", "A2"});
    env.session()->prod->FirstLastSimple = 1;
    env.writeProject("P1", "Vacaciones", 46011.5, "U1", true, 4);
    env.enter();
    env.select("Vacaciones");
    TWNDOpenProj *b = env.browser;
    ASSERT_EQ(b->FCurrentBut, env.button("Vacaciones"));
    EXPECT_EQ(env.session()->currentproj->filename, projectsDir() + "P1.xml");
    EXPECT_EQ(env.session()->currentproj->name, "Vacaciones");
    QStringList captions;
    for (TWindowLessImagethumb *t : b->Lthumbs)
        captions << t->text();
    EXPECT_EQ(captions, (QStringList{"Tapas", "Página 1", "Páginas 2-3", "Página 4"}));
    // The date in the program's language, whatever the machine's.
    EXPECT_EQ(b->Lprod()->text(), "Vacaciones - Libro de prueba - 4 páginas - 20/12/25 12:00");
    EXPECT_TRUE(b->Lprod()->isVisible());
    EXPECT_TRUE(b->BOpen()->Enabled());
    EXPECT_TRUE(b->Bpreu()->Enabled());
    EXPECT_TRUE(b->BDelete()->Enabled());
    // The availability shows beside the summary line.
    EXPECT_TRUE(waitFor([&] { return b->PDesc()->isVisible(); }));
    EXPECT_TRUE(b->LWeb()->isVisible());
    EXPECT_EQ(b->LWeb()->text(), "No disponible en linea");
    EXPECT_TRUE(b->LLocal()->isVisible());
    EXPECT_EQ(b->LLocal()->text(), "Disponible en local");
    // Both on the panel's own ground, not under the web panel's shade.
    EXPECT_EQ(b->LWeb()->grab().toImage().pixel(0, 0), b->LLocal()->grab().toImage().pixel(0, 0));
    EXPECT_EQ(b->webIcon(), "iconprojunavailableweb");
    EXPECT_EQ(b->localIcon(), "iconprojavailablelocal");
    // The preset option is chosen and each option priced against none.
    EXPECT_EQ(prodFinish("FA")->selected, option("A1"));
    EXPECT_FLOAT_EQ(option("A1")->TagFloat, 0);
    EXPECT_GT(option("A2")->TagFloat, 9.99f);
    EXPECT_FALSE(env.browser->SBProjs()->testAttribute(Qt::WA_TransparentForMouseEvents));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "details");

    // A narrow box stands the thumbnails in one column.
    b->SBThumbs()->setFixedWidth(60);
    QCoreApplication::processEvents();
    for (TWindowLessImagethumb *t : b->Lthumbs)
        EXPECT_EQ(t->getvisualcontrol()->logicalRect().x(), 5);
}

// A price that cannot be computed (the tariff covers neither the
// customer's zone nor the weight, or there is none) leaves the details
// shown with the summary's "?" and every tool of the project usable.
TEST(ProjectBrowser, APriceThatCannotBeComputedStillShowsTheDetails)
{
    BrowserEnvironment env;
    using namespace ordertest;
    catalogueFinish("FA", {{"KA", {{"A1", 0, true}, {"A2", 10}}}});
    productFinish("FA", true, false, {"A1", "A2"});
    env.writeProject("P1", "Vacaciones", 46011.5, "U1", true, 4);
    TSession *s = env.session();
    const QString zoneTwoOnly = "<tarifa><zones><zona><name>2</name><limits><limit><kg>100000</kg>"
                                "<fixe>5</fixe></limit></limits></zona></zones></tarifa>";
    const QString tooLight = "<tarifa><zones><zona><name>1</name><limits><limit><kg>0</kg>"
                             "<fixe>5</fixe></limit></limits></zona></zones></tarifa>";
    env.enter();
    for (const QString &tariff : {zoneTwoOnly, tooLight, QString()}) {
        SCOPED_TRACE(tariff.toStdString());
        s->magento->tarifa = tariff;
        env.browser->FCurrentBut = nullptr;
        env.enter();
        env.select("Vacaciones");
        TWNDOpenProj *b = env.browser;
        EXPECT_TRUE(waitFor([&] { return b->PDesc()->isVisible(); }));
        EXPECT_EQ(b->Lthumbs.size(), 4);
        EXPECT_NE(b->MDesc()->toPlainText(), "Leyendo las miniaturas");
        for (TBitmapSpeedButton *t : {b->BDelete(), b->Bexport(), b->BRename(), b->BDuplicate(), b->BOpen()})
            EXPECT_TRUE(t->Enabled()) << t->objectName().toStdString();
        EXPECT_TRUE(b->Lprod()->text().startsWith("Vacaciones - ")) << b->Lprod()->text().toStdString();
        EXPECT_EQ(b->WNDCistell->Lpreutotal()->text(), "?");
        EXPECT_EQ(b->WNDCistell->LpreuIva()->text(), "? %");
        EXPECT_FALSE(env.browser->SBProjs()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    EXPECT_TRUE(logLine("RefreshPurchaseSummary:").error);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "noprice");
}

namespace {

// The summary's lines as name and amount, the total last.
QStringList summarySplit(TWNDCistell *c)
{
    QStringList L;
    for (QWidget *line : c->lines())
        L << line->findChild<QLabel *>(QStringLiteral("Label6"))->text() + QStringLiteral(": ") +
                 line->findChild<QLabel *>(QStringLiteral("Label7"))->text();
    L << c->Lpreutotal()->text();
    return L;
}

} // namespace

// A finish with one available option gets no button in the order window,
// yet its option is priced there as everywhere: the order window, the
// project list and the order window again show the same split, whose sum is
// the book's price with that option.
TEST(ProjectBrowserOrdering, APresetFinishIsPricedAlikeInTheOrderWindowAndTheList)
{
    BrowserEnvironment env;
    using namespace ordertest;
    catalogueFinish("FA", {{"KA", {{"A1", 0, true}, {"A2", 10}}}});
    catalogueFinish("FT", {{"KT", {{"T1", 5}, {"T2", 7}}}});
    productFinish("FA", true, false, {"A1", "A2"});
    productFinish("FT", true, false, {"T1", "-T2"});
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.session()->Calendar->calendardics.emplace();
    // The book (20) with T1 (5) and the shipping (5), with 21 % VAT.
    const QStringList split = {"Libro de prueba: 20,00 €", "Name FT: 5,00 €", "36,30 €"};
    const auto shown = [](TWNDCistell *c) {
        QStringList L = summarySplit(c);
        L.removeIf([](const QString &l) { return l.startsWith("Name FA"); });
        return L;
    };
    ASSERT_TRUE(env.openOrder());
    EXPECT_TRUE(env.order->LButAcabados.size() == 1);
    EXPECT_EQ(shown(env.order->WNDCistell), split);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "presetsplit");

    // Back to the designer, then the project list.
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    QCoreApplication::processEvents();
    env.enter();
    env.select("Vacaciones");
    EXPECT_EQ(shown(env.browser->WNDCistell), split);

    // Ordered from the list: the order window again.
    OpenProjDesignerHooks fontsOnly;
    fontsOnly.InstallFonts = [] { return true; };
    OpenProjHooksGuard real(fontsOnly);
    WindowTestEnvironment::clickOver(env.browser->Bpreu());
    QCoreApplication::processEvents();
    ASSERT_EQ(wndscreencontroller()->currentform, env.order) << env.mainMessage().toStdString();
    EXPECT_EQ(shown(env.order->WNDCistell), split);
}

// A book just below a step of the shipping tariff (900 g; 5 below 1000 g,
// 10 from there) and an option that carries the parcel over it: every
// finish line is what its option adds to the goods, the shipping jump shows
// on the "Logística" line alone, and the lines of every finish follow the
// click, not only the clicked finish's. The order window, the order window
// entered again, the project list and the order window ordered from the
// list show the same lines.
TEST(ProjectBrowserOrdering, AnOptionOverAShippingStepLeavesEveryWindowTheSameLines)
{
    struct Case
    {
        const char *what;
        float a2Multi, a2Inc, b1Multi, b1Inc;
        QStringList before, after; // the lines, then shipping and total
        QStringList faRows;        // FA's rows after the click
    };
    const QList<Case> cases = {
        {"increments",
         1,
         10,
         1,
         3,
         {"Libro de prueba: 20,00 €", "Name FA: 0,00 €", "Name FB: 3,00 €", "5,00 €", "33,88 €"},
         {"Libro de prueba: 20,00 €", "Name FA: 10,00 €", "Name FB: 3,00 €", "10,00 €", "52,03 €"},
         {"0,00 €", "10,00 €"}},
        // A multiplier's share grows with the choices before it in the
        // summary: FB's line follows the click on FA, the book's stays its
        // own price, while FA's row shows what A2 adds to the book with FB.
        {"multipliers",
         1.5f,
         0,
         1.2f,
         0,
         {"Libro de prueba: 20,00 €", "Name FA: 0,00 €", "Name FB: 4,00 €", "5,00 €", "35,09 €"},
         {"Libro de prueba: 20,00 €", "Name FA: 10,00 €", "Name FB: 6,00 €", "10,00 €", "55,66 €"},
         {"0,00 €", "12,00 €"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BrowserEnvironment env;
        using namespace ordertest;
        TSession *s = env.session();
        s->magento->tarifa = "<tarifa><zones><zona><name>1</name><limits>"
                             "<limit><kg>1000</kg><fixe>5</fixe></limit>"
                             "<limit><kg>100000</kg><fixe>10</fixe></limit></limits></zona></zones></tarifa>";
        s->prod->peso_base = 800;
        s->prod->peso_pag_extra = 0;
        catalogueFinish("FA", {{"KA", {{"A1", 0, true}, {"A2", 0}}}});
        catalogueFinish("FB", {{"KB", {{"B1", 0, true}, {"B2", 0}}}});
        productFinish("FA", true, false, {"A1", "A2"});
        productFinish("FB", true, false, {"B1", "B2"});
        option("A2")->pricemulti = c.a2Multi;
        option("A2")->priceinc = c.a2Inc;
        option("A2")->pesinc = 150;
        option("B1")->pricemulti = c.b1Multi;
        option("B1")->priceinc = c.b1Inc;
        option("B1")->pesinc = 100;
        env.server().setFile("IsUserDocOwner.txt", "-1");
        s->Calendar->calendardics.emplace();
        const auto shown = [](TWNDCistell *pane) {
            QStringList L = summarySplit(pane);
            L.insert(L.size() - 1, pane->LEnviament()->text());
            return L;
        };
        const auto rowPrices = [](TWNDEncargar *w) {
            QStringList L;
            for (OrderOptionRow *r : w->LButSubAcabados)
                L << r->price->text();
            return L;
        };

        ASSERT_TRUE(env.openOrder());
        TWNDEncargar *w = env.order;
        ASSERT_EQ(w->LButAcabados.size(), 2);
        EXPECT_EQ(shown(w->WNDCistell), c.before);
        // The customer ticks A2 on FA's page: 1050 g.
        OrderOptionRow *a2 = nullptr;
        for (OrderOptionRow *r : w->LButSubAcabados)
            if (r->TagObject == option("A2"))
                a2 = r;
        ASSERT_TRUE(a2);
        ASSERT_TRUE(a2->isVisible());
        WindowTestEnvironment::clickOver(a2->name);
        QCoreApplication::processEvents();
        ASSERT_EQ(prodFinish("FA")->selected, option("A2"));
        EXPECT_EQ(shown(w->WNDCistell), c.after);
        EXPECT_EQ(rowPrices(w), c.faRows);
        WindowTestEnvironment::screenshot(wndscreencontroller(), "shippingstep");

        // Back to the designer (the finishes are saved) and the order
        // window again.
        WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
        QCoreApplication::processEvents();
        ASSERT_EQ(wndscreencontroller()->currentform, env.designer) << env.mainMessage().toStdString();
        env.designer->reloaddoc = false;
        w->returnwnd = env.designer;
        ChangeStep(env.designer, w);
        QCoreApplication::processEvents();
        ASSERT_EQ(wndscreencontroller()->currentform, w) << env.mainMessage().toStdString();
        EXPECT_EQ(shown(w->WNDCistell), c.after);

        // The project list.
        WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
        QCoreApplication::processEvents();
        env.enter();
        env.select("Vacaciones");
        EXPECT_EQ(shown(env.browser->WNDCistell), c.after);

        // Ordered from the list.
        OpenProjDesignerHooks fontsOnly;
        fontsOnly.InstallFonts = [] { return true; };
        OpenProjHooksGuard real(fontsOnly);
        WindowTestEnvironment::clickOver(env.browser->Bpreu());
        QCoreApplication::processEvents();
        ASSERT_EQ(wndscreencontroller()->currentform, env.order) << env.mainMessage().toStdString();
        EXPECT_EQ(shown(env.order->WNDCistell), c.after);
    }
}

TEST(ProjectBrowser, BrokenAndVanishedProjectsShowTheirMessageAndChangeNothing)
{
    BrowserEnvironment env;
    env.writeProject("P1", "Roto", 46001, "U1", true);
    writeFileAtomic(projectsDir() + "P1/thumbs.zip", QByteArray("\0\0\0\0xx", 6));
    env.writeProject("P2", "Se fue", 46002, "U1", true);
    writeFileAtomic(projectsDir() + "P3.xml", "<doc><Session>");
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.enter();
    TWNDOpenProj *b = env.browser;

    // A damaged thumbnail pack: no thumbnails, its message.
    env.select("Roto");
    EXPECT_TRUE(b->Lthumbs.isEmpty());
    EXPECT_EQ(env.mainMessage(), "La previsualización del proyecto no está disponible");
    EXPECT_EQ(testsupport::readFile(projectsDir() + "P1/thumbs.zip"), QByteArray("\0\0\0\0xx", 6));

    // A truncated file: state 3 and its message.
    env.select("P3");
    EXPECT_EQ(env.mainMessage(), "El documento contiene errores y no se puede abrir");
    EXPECT_FALSE(b->BOpen()->Enabled());
    EXPECT_FALSE(b->Bpreu()->Enabled());
    EXPECT_EQ(b->LLocal()->text(), "No disponible en local");
    EXPECT_EQ(b->webIcon(), "iconprojunavailableweb");
    EXPECT_EQ(testsupport::readFile(projectsDir() + "P3.xml"), QByteArray("<doc><Session>"));

    // Removed after the list was made: shown as unreadable, no crash.
    ASSERT_TRUE(QFile::remove(projectsDir() + "P2.xml"));
    env.select("Se fue");
    EXPECT_EQ(env.button("Se fue")->tagInteger, 3);
    EXPECT_EQ(env.mainMessage(), "El documento contiene errores y no se puede abrir");
    EXPECT_FALSE(b->BOpen()->Enabled());
    EXPECT_FALSE(QFileInfo::exists(projectsDir() + "P2.xml"));
}

TEST(ProjectBrowser, CatalogueVerdictsAndThemeFallback)
{
    BrowserEnvironment env;
    env.writeProject("P1", "Libro", 46001, "U1", true);
    TSession *s = env.session();
    TWebproduct *prod = s->prod;
    env.enter();
    struct Case
    {
        QByteArray from, to;
        QString message;
        bool openable;
    };
    const Case cases[] = {
        {"<Product code=\"P1\" entorno=\"E1\"/>", "<Product code=\"NOPE\" entorno=\"E1\"/>",
         "El producto no está en el catálogo", false},
        {"<Product code=\"P1\" entorno=\"E1\"/>", "<Product code=\"NOPE\" entorno=\"NOPE\"/>",
         "El catálogo no es correcto", false},
        {"<Product code=\"P1\" entorno=\"E1\"/>", "<Product code=\"P1\" entorno=\"NOPE\"/>", "", true},
        {"<Theme code=\"T1\"/>", "<Theme code=\"NOPE\"/>", "El tema no está en el catálogo", false},
    };
    for (const Case &c : cases) {
        QByteArray xml = testsupport::readFile(bookXml);
        xml.replace(c.from, c.to);
        writeFileAtomic(projectsDir() + "P1.xml", xml);
        prod->LThemes.clear();
        env.select("Libro");
        EXPECT_EQ(env.mainMessage(), c.message) << c.to.toStdString();
        EXPECT_EQ(env.browser->BOpen()->Enabled(), c.openable) << c.to.toStdString();
        EXPECT_TRUE(env.browser->BDelete()->Enabled());
    }
    // A theme missing from the catalogue falls back on the product's first.
    prod->LThemes = QStringList{"M1"};
    env.select("Libro");
    EXPECT_EQ(env.mainMessage(), "El tema no está en el catálogo");
    EXPECT_TRUE(env.browser->BOpen()->Enabled());
    EXPECT_EQ(s->theme->id, "T1");
}

// A catalogue part the details need and cannot fetch, or a product finish
// the finishes catalogue lacks: logged with its prefix, no way on, offline.
TEST(ProjectBrowser, CataloguePartsThatCannotBeHadStopTheDetails)
{
    struct Case
    {
        const char *action; // the failing request, empty for none
        const char *logged;
        std::function<void(TSession *)> forget;
    };
    const Case cases[] = {
        {"Getproducts", "GetProducts:",
         [](TSession *s) {
             s->prod = nullptr;
             s->entorno = nullptr;
             s->store.reset();
         }},
        {"GetThemes", "GetThemes:",
         [](TSession *s) {
             s->theme = nullptr;
             qDeleteAll(*s->LMainThemes);
             s->LMainThemes.reset();
         }},
        {"GetAcabados", "GetAcabados:",
         [](TSession *s) {
             qDeleteAll(*s->LAcabados);
             s->LAcabados.reset();
         }},
        {"", "No existe el acabado FX del producto Libro de prueba",
         [](TSession *) { ordertest::productFinish("FX", true, false, {"X1"}); }},
    };
    for (const Case &c : cases) {
        BrowserEnvironment env;
        env.writeProject("P1", "Uno", 46001, "U1", true);
        env.enter();
        c.forget(env.session());
        if (*c.action)
            env.server().addRule(QJsonObject{{"action", c.action}, {"status", 500}, {"times", 0}});
        env.select("Uno");
        EXPECT_TRUE(logLine(c.logged).found) << c.logged;
        EXPECT_FALSE(env.browser->BOpen()->Enabled()) << c.logged;
        EXPECT_FALSE(env.browser->Bpreu()->Enabled()) << c.logged;
        EXPECT_FALSE(THttpUtil::instance()->Online) << c.logged;
        EXPECT_TRUE(env.browser->Lprod()->text().isEmpty()) << c.logged;
    }
}

// A file over 10 MB is compacted before its header is read; the finish
// options the file names are chosen, the others take their presets.
TEST(ProjectBrowser, LargeFilesAreCompactedAndTheFilesFinishesChosen)
{
    BrowserEnvironment env;
    using namespace ordertest;
    catalogueFinish("FA", {{"KA", {{"A1", 0, true}, {"A2", 10}}}});
    catalogueFinish("FB", {{"KB", {{"B1"}, {"B2", 0, true}}}});
    productFinish("FA", true, false, {"A1", "A2"});
    productFinish("FB", true, false, {"B1", "B2"});
    env.writeProject("P1", "Grande", 46001, "U1", true);
    QByteArray xml = testsupport::readFile(projectsDir() + "P1.xml");
    QByteArray items;
    const QByteArray item = "<imageinfo_item filename=\"0E701AA6733A82B11A8B71C6CC1CF84D44245.jpg\" angle=\"90\"/>";
    while (items.size() <= 10485760)
        items += item;
    xml.replace("<Imageinfo/>", "<Imageinfo>" + items + "</Imageinfo>");
    xml.replace("<Acabados/>", "<Acabados><Acabado id=\"A2\"/></Acabados>");
    writeFileAtomic(projectsDir() + "P1.xml", xml);
    env.enter();
    env.select("Grande");
    EXPECT_LT(QFileInfo(projectsDir() + "P1.xml").size(), 1000000);
    EXPECT_EQ(env.session()->currentproj->name, "Grande");
    EXPECT_TRUE(env.browser->BOpen()->Enabled());
    EXPECT_EQ(prodFinish("FA")->selected, option("A2"));
    EXPECT_EQ(prodFinish("FB")->selected, option("B2"));
}

TEST(ProjectBrowser, EntryLanguageChangeAndFinishPictureHandlers)
{
    BrowserEnvironment env;
    env.writeProject("P1", "Uno", 46001, "U1", true);
    env.enter();
    TWNDOpenProj *b = env.browser;
    Twndscreencontroller *main = wndscreencontroller();
    EXPECT_EQ(b->LEntorno()->toPlainText(), "Selecciona el proyecto que deseas abrir, podrás abrirlo a eliminarlo");
    EXPECT_TRUE(b->Lprod()->text().isEmpty());
    EXPECT_FALSE(main->BNext()->isVisible());
    EXPECT_TRUE(main->BPrior()->Enabled());
    EXPECT_TRUE(b->LEines()->isVisible());
    EXPECT_NE(b->LEines()->window(), static_cast<QWidget *>(b));
    for (TBitmapSpeedButton *t : {b->BDelete(), b->Bexport(), b->BRename(), b->BDuplicate(), b->BOpen(), b->Bpreu()})
        EXPECT_FALSE(t->Enabled()) << t->objectName().toStdString();
    EXPECT_FALSE(b->PDesc()->isVisible());

    b->MDesc()->setPlainText("otra cosa");
    b->SetDescription();
    EXPECT_EQ(b->MDesc()->toPlainText(), "Para abrirlo pulsa continuar, para eliminarlo pulsa el icono de la papelera");

    // Finish pictures: the folder is made for a finish's picture and for an
    // option shown on a button; the icon handlers change nothing.
    using namespace ordertest;
    TwebAcabado *fa = catalogueFinish("FA", {{"KA", {{"A1"}}}});
    const QString folder = TSession::GetAppDir() + "INVOICEOPTIONS";
    QDir(folder).removeRecursively();
    TWebResource finishJob(QStringLiteral("http://x/f.png"), nullptr, fa, QString());
    TWebResource optionJob(QStringLiteral("http://x/o.png"), nullptr, option("A1"), QString());
    b->PostOnIcoGetted(&finishJob, false);
    b->PostOnSubIcoGetted(&optionJob, false);
    b->PostOnSubImageGetted(&optionJob, false);
    EXPECT_FALSE(QFileInfo::exists(folder));
    TBitmapSpeedButton shown;
    option("A1")->data2 = &shown;
    b->PostOnSubImageGetted(&optionJob, false);
    EXPECT_TRUE(QFileInfo::exists(folder));
    option("A1")->data2 = nullptr;
    QDir(folder).removeRecursively();
    b->PostOnImageGetted(&finishJob, false);
    EXPECT_TRUE(QFileInfo::exists(folder));

    // Leaving takes the tools back and disables the way on.
    b->DeInit();
    EXPECT_FALSE(b->LEines()->isVisible());
    EXPECT_FALSE(main->BPrior()->Enabled());
}

TEST(ProjectBrowser, ComingBackReselectsOnlyAProjectWithThumbnails)
{
    BrowserEnvironment env;
    env.writeProject("P1", "Con", 46001, "U1", true, 2);
    env.writeProject("P2", "Sin", 46002, "U1", true);
    TSession *s = env.session();
    s->currentproj->filename = projectsDir() + "P1.xml";
    env.enter();
    EXPECT_EQ(env.browser->FCurrentBut, env.button("Con"));
    s->currentproj->filename = projectsDir() + "P2.xml";
    env.browser->BuildProjectList();
    EXPECT_EQ(env.browser->FCurrentBut, nullptr);
}

// The availability reads the project's own state whichever way it was
// chosen: by a click, or chosen again when the browser is entered anew
// with the project last worked on (here one kept only on this computer,
// after one that the laboratory also has was looked at).
TEST(ProjectBrowser, TheAvailabilityOfAProjectChosenAgainOnEntryIsItsOwn)
{
    BrowserEnvironment env;
    env.server().setFile("GetUserProjects.xml", "<projects><item id=\"WEB\"/></projects>");
    env.writeProject("WEB", "En linea", 46002, "U1", true, 2);
    env.writeProject("DISK", "En disco", 46001, "U1", true, 2);
    env.enter();
    TWNDOpenProj *b = env.browser;
    const auto shown = [b] {
        EXPECT_TRUE(waitFor([b] { return b->PDesc()->isVisible(); }));
        return b->LWeb()->isVisible() ? b->LWeb()->text() : QString();
    };
    env.select("En linea");
    EXPECT_EQ(shown(), "Disponible en linea");
    env.select("En disco");
    EXPECT_EQ(shown(), "No disponible en linea");

    // Back to the start and in again: the project last chosen is chosen again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
        QCoreApplication::processEvents();
        ASSERT_NE(wndscreencontroller()->currentform, b);
        env.enter();
        ASSERT_EQ(b->FCurrentBut, env.button("En disco"));
        EXPECT_EQ(shown(), "No disponible en linea");
        EXPECT_EQ(b->LLocal()->text(), "Disponible en local");
        EXPECT_FALSE(env.session()->currentproj->webavailable);
        WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("chosenagain"));
        env.select("En linea");
        EXPECT_EQ(shown(), "Disponible en linea");
        env.select("En disco");
    }
}

// "Mis proyectos" entered again without a project chosen (the last one has
// no thumbnails to be chosen again by): the summary pane is empty until the
// customer chooses one, not the last project's lines and total.
TEST(ProjectBrowser, EnteredAgainWithoutAChoiceShowsNoSummary)
{
    BrowserEnvironment env;
    using namespace ordertest;
    catalogueFinish("FA", {{"KA", {{"A1", 0, true}, {"A2", 10}}}});
    productFinish("FA", true, false, {"A1", "A2"});
    env.writeProject("P2", "Sin", 46002, "U1", true);
    env.enter();
    env.select("Sin");
    TWNDCistell *pane = env.browser->WNDCistell;
    ASSERT_EQ(pane->lines().size(), 2);
    ASSERT_TRUE(pane->Lpreutotal()->isVisible());
    ASSERT_EQ(pane->Lpreutotal()->text(), "30,25 €");

    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    QCoreApplication::processEvents();
    ASSERT_NE(wndscreencontroller()->currentform, env.browser);
    env.enter();
    ASSERT_EQ(env.browser->FCurrentBut, nullptr);
    EXPECT_TRUE(env.browser->Lthumbs.isEmpty());
    EXPECT_TRUE(pane->lines().isEmpty());
    for (QLabel *l : {pane->Lpreutotal(), pane->LIVA(), pane->LEnviament(), pane->Lpreutotalsiniva()})
        EXPECT_TRUE(!l->isVisible() || l->text().isEmpty()) << l->objectName().toStdString();
    EXPECT_FALSE(pane->Bpreu()->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "enteredagain");

    // Chosen again, it is priced again.
    env.select("Sin");
    EXPECT_EQ(pane->lines().size(), 2);
    EXPECT_EQ(pane->Lpreutotal()->text(), "30,25 €");
    EXPECT_TRUE(pane->Bpreu()->isVisible());
}

TEST(ProjectBrowser, BackDropsQueuedUploadsAndDisablesTheWayOn)
{
    BrowserEnvironment env;
    env.writeProject("P1", "Uno", 46001, "U1", true);
    env.enter();
    env.select("Uno");
    ASSERT_TRUE(env.browser->BOpen()->Enabled());
    env.browser->BPriorClick();
    EXPECT_FALSE(env.browser->BOpen()->Enabled());
    EXPECT_FALSE(env.browser->Bpreu()->Enabled());
    // Leaving hides what only the browser shows.
    env.browser->DeInit();
    EXPECT_FALSE(env.browser->PRepair()->isVisibleTo(env.browser->scaleRoot()));
    EXPECT_FALSE(wndscreencontroller()->BPrior()->Enabled());
}

// ------------------------------------------------------------------ opening

TEST(ProjectBrowserOpening, OwnershipFailsClosedAndEachFailureEnablesTheButtons)
{
    BrowserEnvironment env;
    DesignerRecorder rec;
    OpenProjHooksGuard hooks(rec.hooks());
    env.writeProject("P1", "Uno", 46001, "U1", true);
    env.enter();
    env.select("Uno");
    struct Case
    {
        const char *reply;
        int status;
        QString message;
    };
    for (const Case &c : {Case{"0", 200, "Este proyecto es propiedad de otro usuario"},
                          Case{"-1", 500, "No se puede comprobar la propiedad del proyecto"}}) {
        env.server().reset();
        env.server().setFile("IsUserDocOwner.txt", c.reply);
        if (c.status != 200)
            env.server().addRule(QJsonObject{{"action", "IsUserDocOwner"}, {"status", c.status}, {"times", 0}});
        THttpUtil::instance()->Online = true;
        WindowTestEnvironment::clickOver(env.browser->BOpen());
        EXPECT_EQ(env.mainMessage(), c.message);
        EXPECT_TRUE(env.browser->BOpen()->Enabled());
        EXPECT_TRUE(env.browser->Bpreu()->Enabled());
        EXPECT_TRUE(wndscreencontroller()->BPrior()->Enabled());
        EXPECT_FALSE(rec.calls.contains("enter"));
        // Ordering asks the same.
        env.browser->OrderFromBrowser(nullptr);
        EXPECT_EQ(env.mainMessage(), c.message);
        EXPECT_FALSE(rec.calls.contains("LoadInternal"));
    }
    // The virtual user owns everything.
    env.session()->userid = VirtualUserId;
    env.server().reset();
    env.server().setFile("IsUserDocOwner.txt", "0");
    env.server().setFile("ExistsDoc.txt", "Y");
    env.browser->BNextClick();
    EXPECT_EQ(env.requestsOf("IsUserDocOwner"), 0);
    EXPECT_TRUE(rec.calls.contains("enter"));
}

TEST(ProjectBrowserOpening, AProjectOnlyOnTheServerIsFetchedFirst)
{
    BrowserEnvironment env;
    DesignerRecorder rec;
    OpenProjHooksGuard hooks(rec.hooks());
    env.writeProject("P1", "Uno", 46001, "U1", true);
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.server().setFile("ExistsDoc.txt", "Y");
    env.enter();
    env.select("Uno");
    const QByteArray doc = testsupport::readFile(projectsDir() + "P1.xml");
    ASSERT_TRUE(QFile::remove(projectsDir() + "P1.xml"));

    // A failed download leaves no file behind.
    env.server().addRule(QJsonObject{{"action", "LoadDoc"}, {"status", 500}, {"times", 1}});
    env.browser->BNextClick();
    EXPECT_EQ(env.mainMessage(), "Se ha producido un error al descargar el proyecto");
    EXPECT_FALSE(QFileInfo::exists(projectsDir() + "P1.xml"));
    EXPECT_TRUE(env.browser->BOpen()->Enabled());
    EXPECT_FALSE(rec.calls.contains("enter"));

    env.server().setFile("doc_P1.xml", doc);
    wndscreencontroller()->hidemessage();
    env.browser->BNextClick();
    EXPECT_EQ(testsupport::readFile(projectsDir() + "P1.xml"), doc);
    EXPECT_EQ(rec.calls, (QStringList{"clearMakerThumbGetted", "InstallFonts", "enter"}));
    EXPECT_TRUE(logLine("Open project:" + projectsDir() + "P1.xml").found);
}

TEST(ProjectBrowserOpening, MissingPicturesShowTheRepairPanelAfterTemplatesAndFonts)
{
    BrowserEnvironment env;
    DesignerRecorder rec;
    OpenProjHooksGuard hooks(rec.hooks());
    env.writeProject("P4", "Cuatro", 46001, "U1", false);
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.enter();
    env.select("Cuatro");
    ASSERT_EQ(env.browser->FCurrentBut->tagInteger, 4);
    // Ordering shows it at once.
    env.browser->OrderFromBrowser(nullptr);
    EXPECT_TRUE(env.browser->PRepair()->isVisibleTo(env.browser->scaleRoot()));
    EXPECT_TRUE(rec.calls.isEmpty());
    EXPECT_EQ(env.requestsOf("GetTemplates"), 0);
    env.browser->PRepair()->hide();
    // Opening goes through templates and fonts first.
    WindowTestEnvironment::clickOver(env.browser->BOpen());
    EXPECT_TRUE(env.browser->PRepair()->isVisibleTo(env.browser->scaleRoot()));
    EXPECT_EQ(env.requestsOf("GetTemplates"), 1);
    EXPECT_TRUE(rec.calls.contains("InstallFonts"));
    EXPECT_FALSE(rec.calls.contains("enter"));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "repair");
}

TEST(ProjectBrowserOpening, ATemporaryServerProjectMovesTheProjectToANewIdentifier)
{
    BrowserEnvironment env;
    DesignerRecorder rec;
    OpenProjHooksGuard hooks(rec.hooks());
    NewGuidHookGuard guid([] { return QStringLiteral("NEWID"); });
    env.writeProject("OLDID", "Uno", 46001, "U1", true, 2);
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.server().setFile("ExistsDoc.txt", "N");
    env.server().setFile("ExistsTmpProject.txt", "TRUE");
    env.enter();
    env.select("Uno");

    // The new identifier's folder is taken: nothing moves, the project
    // stays whole under its identifier and the opening stops.
    QDir().mkpath(projectsDir() + "NEWID/taken");
    env.browser->BNextClick();
    EXPECT_EQ(env.mainMessage(), "Se ha producido un error al generar el proyecto");
    EXPECT_TRUE(logLine("renameprotoProject:").error);
    EXPECT_TRUE(QFileInfo::exists(projectsDir() + "OLDID.xml"));
    EXPECT_TRUE(QFileInfo::exists(projectsDir() + "OLDID/thumbs.zip"));
    EXPECT_FALSE(QFileInfo::exists(projectsDir() + "NEWID.xml"));
    EXPECT_FALSE(rec.calls.contains("enter"));
    EXPECT_EQ(env.requestsOf("NewTmpProject"), 0);
    EXPECT_TRUE(env.browser->BOpen()->Enabled());

    QDir(projectsDir() + "NEWID").removeRecursively();
    wndscreencontroller()->hidemessage();
    env.browser->BNextClick();
    EXPECT_FALSE(QFileInfo::exists(projectsDir() + "OLDID.xml"));
    EXPECT_FALSE(QFileInfo::exists(projectsDir() + "OLDID"));
    EXPECT_TRUE(QFileInfo::exists(projectsDir() + "NEWID.xml"));
    EXPECT_TRUE(QFileInfo::exists(projectsDir() + "NEWID/thumbs.zip"));
    EXPECT_EQ(env.session()->currentproj->filename, projectsDir() + "NEWID.xml");
    const QJsonArray made = env.server().requests("NewTmpProject");
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].toObject().value("query").toString().contains("PROJECTID=NEWID"));
    EXPECT_TRUE(rec.calls.contains("enter"));
}

// A calendar whose icon folder is there skips the icon downloads; missing
// dictionaries that cannot be had stop the opening with their message.
TEST(ProjectBrowserOpening, CalendarMaterialIsFetchedOnlyWhenMissing)
{
    BrowserEnvironment env;
    DesignerRecorder rec;
    OpenProjHooksGuard hooks(rec.hooks());
    env.writeProject("P1", "Calendario", 46001, "U1", true);
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.server().setFile("ExistsDoc.txt", "Y");
    TSession *s = env.session();
    s->prod->apptype = 2;
    if (!s->Calendar)
        s->Calendar = std::make_unique<TCalendarConfig>();
    s->Calendar->icos = "ICOS1";
    QDir().mkpath(TSession::GetAppDir() + "CALICOS/ICOS1");
    s->Calendar->calendardics.emplace();
    s->Calendar->LCalendars.emplace();
    env.enter();
    env.select("Calendario");
    env.browser->BNextClick();
    EXPECT_EQ(env.requestsOf("GetCalendarsCliparts"), 0);
    EXPECT_EQ(env.requestsOf("GetCalendarsClipartsZIP"), 0);
    EXPECT_TRUE(rec.calls.contains("enter")) << env.mainMessage().toStdString();

    rec.calls.clear();
    s->Calendar->calendardics.reset();
    env.server().addRule(QJsonObject{{"action", "GetCalendarsDics"}, {"status", 500}, {"times", 0}});
    env.browser->BNextClick();
    EXPECT_EQ(env.mainMessage(), "Se ha producido un error en la obtención de los calendarios (1)");
    EXPECT_FALSE(rec.calls.contains("enter"));
    EXPECT_TRUE(env.browser->BOpen()->Enabled());
}

TEST(ProjectBrowserOpening, ThemeTemplatesAndFonts)
{
    BrowserEnvironment env;
    env.writeProject("P1", "Uno", 46001, "U1", true);
    TSession *s = env.session();
    s->currentproj->filename = projectsDir() + "P1.xml";
    env.enter();
    // ADMIN fetches nothing and the body choices point at empty lists.
    s->userid = AdminUserId;
    EXPECT_TRUE(env.browser->LoadThemeTemplates());
    EXPECT_EQ(env.requestsOf("GetTemplates"), 0);
    EXPECT_TRUE(s->selectionscos.template_simples.isEmpty());
    EXPECT_EQ(s->selectionstapa.template_, nullptr);
    s->userid = "U1";
    env.server().addRule(QJsonObject{{"action", "GetTemplates"}, {"status", 500}, {"times", 0}});
    EXPECT_FALSE(env.browser->LoadThemeTemplates());
    EXPECT_TRUE(logLine("GetTemplates:T1:").found);
    EXPECT_FALSE(THttpUtil::instance()->Online);
    THttpUtil::instance()->Online = true;

    // The book's texts use Liberation Sans and the default Arial; names
    // compare exactly.
    struct FontCase
    {
        QString second;
        bool ok;
    };
    for (const FontCase &c : {FontCase{"Liberation Sans", true}, FontCase{"liberation sans", false},
                              FontCase{"Verdana", false}}) {
        (*s->LFontsPredef)[1]->name = c.second;
        EXPECT_EQ(env.browser->CheckProjectFonts(), c.ok) << c.second.toStdString();
    }
    EXPECT_TRUE(logLine("checkfonterror:Liberation Sans").found);
    EXPECT_FALSE(logLine("checkfonterror:Liberation Sans").error);
}

// A book opened from "Mis proyectos" brings the store's fonts it lacks into
// the customer's data folder; the program's own folder, which an installed
// program cannot write, is left as it was installed.
TEST(ProjectBrowserOpening, TheStoresFontsGoIntoTheDataFolderNotBesideTheProgram)
{
    BrowserEnvironment env;
    env.writeProject("P1", "Uno", 46001, "U1", true);
    TSession *s = env.session();
    // The book's own fonts are the system's; the store adds one to fetch.
    for (TWebFont *f : *s->LFontsPredef)
        f->system = true;
    auto *fetched = new TWebFont;
    fetched->id = QStringLiteral("F9");
    fetched->name = QStringLiteral("Tienda");
    fetched->filename = QStringLiteral("tienda.ttf");
    s->LFontsPredef->append(fetched);
    env.server().setFile("GetFont.ttf",
                         testsupport::readFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")));
    env.server().setFile("ExistsTmpProject.txt", "FALSE");
    const QStringList installed = QDir(env.install.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    env.enter();
    env.select("Uno");
    ASSERT_TRUE(env.browser->BOpen()->Enabled());
    WindowTestEnvironment::clickOver(env.browser->BOpen());
    QCoreApplication::processEvents();
    ASSERT_EQ(wndscreencontroller()->currentform, env.designer) << env.mainMessage().toStdString();
    EXPECT_EQ(env.requestsOf("GetFont"), 1);
    EXPECT_TRUE(QFile::exists(TSession::GetAppDir() + "FONTS/tienda.ttf"));
    EXPECT_EQ(QDir(env.install.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), installed);
}

// ------------------------------------------------------------------ ordering

TEST(ProjectBrowserOrdering, LoadAndSaveFailuresThenTheOrderWindow)
{
    BrowserEnvironment env;
    DesignerRecorder rec;
    OpenProjHooksGuard hooks(rec.hooks());
    env.writeProject("P1", "Uno", 46001, "U1", true);
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.enter();
    env.select("Uno");
    env.session()->Calendar->calendardics.emplace();

    // Offline, ordering first tries to reconnect; still offline, it ends.
    THttpUtil::instance()->Online = false;
    env.server().addRule(QJsonObject{{"action", "InitSession"}, {"status", 500}, {"times", 0}});
    env.browser->OrderFromBrowser(nullptr);
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_GT(env.requestsOf("InitSession"), 0);
    EXPECT_TRUE(rec.calls.isEmpty());
    env.server().reset();
    env.server().setFile("IsUserDocOwner.txt", "-1");
    THttpUtil::instance()->Online = true;

    rec.load = false;
    env.browser->OrderFromBrowser(nullptr);
    EXPECT_EQ(env.mainMessage(), "Error al leer el proyecto");
    EXPECT_EQ(wndscreencontroller()->currentform, env.browser);

    rec.load = true;
    rec.save = false;
    wndscreencontroller()->hidemessage();
    env.browser->OrderFromBrowser(nullptr);
    EXPECT_EQ(env.mainMessage(), "Error al guardar el proyecto en el servidor");
    EXPECT_FALSE(env.browser->BOpen()->Enabled());

    // Through the order button as the customer presses it, with the real
    // designer loading and saving the project (the store's fonts stay).
    OpenProjDesignerHooks fontsOnly;
    fontsOnly.InstallFonts = [] { return true; };
    OpenProjHooksGuard real(fontsOnly);
    wndscreencontroller()->hidemessage();
    env.select("Uno");
    ASSERT_TRUE(env.browser->Bpreu()->Enabled());
    WindowTestEnvironment::clickOver(env.browser->Bpreu());
    QCoreApplication::processEvents();
    EXPECT_EQ(wndscreencontroller()->currentform, env.order) << env.mainMessage().toStdString();
    EXPECT_EQ(env.order->returnwnd, env.browser);
    EXPECT_FALSE(env.order->fromnew);
}

// A book opened from the list takes up the way it was made: a book of the
// automatic build shows the "Plantillas" button as the product's automatic
// switches say, one made by hand as its manual switches say, whatever the
// session's last project was.
TEST(ProjectBrowserOpening, AReopenedBookKeepsTheTemplateButtonItWasMadeWith)
{
    const struct
    {
        const char *what;
        bool madeAutomatically, automaticOffers, manualOffers, lastProjectAutomatic, shown;
    } cases[] = {
        {"automatic book, offered to automatic books only", true, true, false, false, true},
        {"automatic book, offered to books made by hand only", true, false, true, false, false},
        {"book made by hand, offered to books made by hand only", false, false, true, true, true},
        {"book made by hand, offered to automatic books only", false, true, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BrowserEnvironment env;
        OpenProjDesignerHooks fontsOnly;
        fontsOnly.InstallFonts = [] { return true; };
        OpenProjHooksGuard hooks(fontsOnly);
        TSession *s = env.session();
        s->prod->auto_info.templatesfromtheme_cos = c.automaticOffers;
        s->prod->manual_info.templatesfromtheme_cos = c.manualOffers;
        env.theme()->cos->LTemplatesDobles << "D1";
        s->currentproj->fromautomatic = c.lastProjectAutomatic;
        env.writeProject("P1", "Uno", 46001, "U1", true);
        if (!c.madeAutomatically) {
            QByteArray xml = testsupport::readFile(projectsDir() + "P1.xml");
            xml.replace("<FromAutomatic value=\"-1\"/>", "<FromAutomatic value=\"0\"/>");
            writeFileAtomic(projectsDir() + "P1.xml", xml);
        }
        env.server().setFile("IsUserDocOwner.txt", "-1");
        env.server().setFile("ExistsDoc.txt", "Y");
        env.enter();
        env.select("Uno");
        WindowTestEnvironment::clickOver(env.browser->BOpen());
        ASSERT_TRUE(waitFor([&] { return wndscreencontroller()->currentform == env.designer; }))
            << env.mainMessage().toStdString();
        EXPECT_EQ(toolRoom(env.designer, "Btemplates") > 0, c.shown);
        EXPECT_EQ(env.designer->button(QStringLiteral("Btemplates"))->isVisible(), c.shown);
    }
}

// ------------------------------------------------------------------ the customer's photos over a reopening

namespace {

// A photo of the customer's, in a pattern of its own.
QImage coverPhoto()
{
    QImage im(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            im.setPixel(x, y, qRgb((x * 5) ^ y, (y * 11) & 0xFF, (x + y) & 0xFF));
    return im;
}

bool photoUploaded(const QString &file)
{
    int cont = 0;
    bool putted = false;
    TSession::instance()->FindResourceInstancesWithSenderid(file, cont, putted, nullptr);
    return putted;
}

} // namespace

// A photo dropped on the cover, sent to the laboratory and saved; the
// designer left with "Volver al inicio" (which ends the session and starts
// a new one), "Mis proyectos" entered and the project opened again with
// "Ir al maquetador", the cover never shown: "Mis fotos" counts the
// cover's use of the photo, in the uploaded colour once it has gone up.
TEST(ProjectBrowserOpening, ACoverPhotosUseCountStaysOverVolverAlInicioAndIrAlMaquetador)
{
    BrowserEnvironment env;
    env.writeProject("P1", "Vacaciones", 46011.5, "U1", true, 2);
    TSession *s = env.session();
    if (!s->Calendar)
        s->Calendar = std::make_unique<TCalendarConfig>();
    s->Calendar->calendardics.emplace();
    // The uploader's size rule, as the designer's start sets it.
    const auto uploadSizeRule = [] {
        UploadSizeBasis basis;
        auto size = std::make_shared<UploadSizeSnapshot>();
        size->publish(basis);
        TSession::instance()->putter->uploadSize = size;
        TSession::instance()->resizer->uploadSize = size;
    };
    uploadSizeRule();
    auto *start = new designertest::NeutralStep;
    setProgramWindow(QStringLiteral("TWNDMain"), start);
    OpenProjDesignerHooks fontsOnly;
    fontsOnly.InstallFonts = [] { return true; };
    OpenProjHooksGuard hooks(fontsOnly);
    env.server().setFile("IsUserDocOwner.txt", "-1");
    env.server().setFile("ExistsTmpProject.txt", "FALSE");
    const auto openFromTheList = [&] {
        env.enter();
        env.select("Vacaciones");
        ASSERT_TRUE(env.browser->BOpen()->Enabled()) << env.mainMessage().toStdString();
        WindowTestEnvironment::clickOver(env.browser->BOpen());
        QCoreApplication::processEvents();
        ASSERT_EQ(wndscreencontroller()->currentform, env.designer) << env.mainMessage().toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(openFromTheList());
    TWNDMaquetador *d = env.designer;
    TFrmImasShow *gallery = d->frmimasshow;
    ASSERT_TRUE(gallery);
    QTemporaryDir photos;
    const QString dir = photos.path() + "/";
    const QString file = dir + "portada.jpg";
    ASSERT_TRUE(coverPhoto().save(file, "JPG", 95));
    gallery->AddDir(dir);

    // The photo dropped on a box of the cover and sent to the laboratory.
    ASSERT_TRUE(designertest::dropPhotoOnANewCoverBox(d, file));
    ASSERT_TRUE(waitFor([&] { return photoUploaded(file); }));

    // Saved with the save button.
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BSave")));
    auto *saveDialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(saveDialog);
    WindowTestEnvironment::clickOver(saveDialog->Bok());
    ASSERT_TRUE(waitFor([&] { return env.message->L1()->isVisible(); }));
    ASSERT_EQ(env.message->L1()->text(), "Proyecto guardado correctamente");
    WindowTestEnvironment::clickOver(env.message->Bok());

    // "Volver al inicio": the session ends and a new one starts.
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    ASSERT_TRUE(exitDialog);
    WindowTestEnvironment::clickOver(exitDialog->BInici());
    ASSERT_TRUE(designertest::sessionEndRan(d));
    ASSERT_EQ(wndscreencontroller()->currentform, start) << env.mainMessage().toStdString();

    // "Abrir proyecto", the project chosen again, "Ir al maquetador".
    uploadSizeRule();
    ASSERT_NO_FATAL_FAILURE(openFromTheList());
    ASSERT_TRUE(waitFor([] { return TSession::instance()->LoadImageCount() == 0; }));

    // "Mis fotos" shown: the photo's badge counts the cover's use.
    QWidget *panel = gallery->lay ? gallery->lay : gallery;
    if (!panel->isVisible())
        WindowTestEnvironment::clickOver(d->button(QStringLiteral("BShowImas")));
    ASSERT_TRUE(waitFor([panel] { return panel->isVisible(); }));
    TWindowLessImagethumb *thumb = gallery->FindButton(file);
    ASSERT_TRUE(thumb) << "the project's photo folder is listed again";
    ASSERT_TRUE(waitFor([&] { return thumb->getvisualcontrol() && thumb->getvisualcontrol()->isVisible(); }));
    ASSERT_TRUE(thumb->IWebAvailable);
    ASSERT_TRUE(thumb->Lused);
    EXPECT_TRUE(waitFor([&] { return thumb->IWebAvailable->isVisible(); })) << "the used badge is shown";
    EXPECT_EQ(thumb->Lused->text().toStdString(), "1") << "the badge reads the cover's use";
    EXPECT_TRUE(waitFor([&] { return thumb->webavailable(); })) << "in the uploaded colour";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("reopened-cover-photo-used"));
}
