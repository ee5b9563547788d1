// The order window as the customer uses it: the finish buttons and option
// rows it makes on entry, the presets, prices and disabled rows, a click on
// an option with its effect panel and undo, and its ways out.
#include "orderscene.h"
#include "browserscene.h"

#include "admintools.h"
#include "orderingsetup.h"
#include "programwindows.h"
#include "ufrmtemplatesshow.h"
#include "wizardforwards.h"
#include "uimagecontrols.h"
#include "uwebresource.h"
#include "usessionworkers.h"
#include "udtpdocument.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "ubasedocument.h"
#include "uwndiniciorexit.h"
#include "uwndsaveexit.h"
#include "uwebtemplate.h"
#include "waitfor.h"
#include "wizardhooks.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTimer>

using namespace ordertest;

namespace {

// The order window's book: FA with two categories (A3 the product's preset,
// A4 widening the cover by 20 mm, A5 removing the spine, A6 asking to look
// at the result), FB with one available option, FC with no entries, FD ruled
// out by the spreads' template, FE whose rows the page count and FA's
// category rule out.
void orderBook(OrderEnvironment &env)
{
    catalogueFinish(QStringLiteral("FA"), {{QStringLiteral("KA1"),
                                            {{QStringLiteral("A1"), 0, true},
                                             {QStringLiteral("A2"), 10, true},
                                             {QStringLiteral("A3"), 20}}},
                                           {QStringLiteral("KA2"),
                                            {{QStringLiteral("A4"), 30}, {QStringLiteral("A5")}, {QStringLiteral("A6")}}}});
    catalogueFinish(QStringLiteral("FB"), {{QStringLiteral("KB"), {{QStringLiteral("B1")}, {QStringLiteral("B2")}}}});
    catalogueFinish(QStringLiteral("FC"),
                    {{QStringLiteral("KC"), {{QStringLiteral("C1"), 0, true}, {QStringLiteral("C2"), 0, true}}}});
    catalogueFinish(QStringLiteral("FD"), {{QStringLiteral("KD"), {{QStringLiteral("D1")}, {QStringLiteral("D2")}}}});
    catalogueFinish(QStringLiteral("FE"), {{QStringLiteral("KE"),
                                            {{QStringLiteral("E1")},
                                             {QStringLiteral("E2")},
                                             {QStringLiteral("E3")},
                                             {QStringLiteral("E4"), 0, true}}}});
    TprodAcabado *fa = productFinish(QStringLiteral("FA"), true, false, {"A1", "A2", "A3", "A4", "A5", "A6"});
    fa->Find(QStringLiteral("A3"))->modifpredef = true;
    TSubprodAcabado *wide = fa->Find(QStringLiteral("A4"));
    wide->modifanchotapa = true;
    wide->anchotapa = 20;
    fa->Find(QStringLiteral("A5"))->eliminalomo = true;
    option("A6")->forcebutshowresult = true;
    option("A6")->url = QStringLiteral("https://example.com/help/a6");
    option("A5")->url = QStringLiteral("file:///etc/passwd");
    productFinish(QStringLiteral("FB"), true, false, {"B1", "-B2"});
    productFinish(QStringLiteral("FC"), false, true, {});
    productFinish(QStringLiteral("FD"), true, false, {"D1", "D2"}, QStringLiteral("D1"));
    TprodAcabado *fe = productFinish(QStringLiteral("FE"), false, true, {"E1", "E2", "E3", "E4"}, QStringLiteral("E1"));
    fe->Find(QStringLiteral("E1"))->modifminpag = true;
    fe->Find(QStringLiteral("E1"))->minpag = 10;
    fe->Find(QStringLiteral("E2"))->modifmaxpag = true;
    fe->Find(QStringLiteral("E2"))->maxpag = 2;
    option("E3")->LDisabledByWebAcabadoCatOption = {QStringLiteral("KA1")};
    TWebproduct *p = env.session()->prod;
    p->Lomo_visible = true;
    p->LTemplatePrices.append(new TTemplatePrice(QStringLiteral("SPREADS"), 0, QString(), QStringLiteral("FY\nFD")));
}

QStringList captions(const QList<TBitmapSpeedButton *> &L)
{
    QStringList c;
    for (const TBitmapSpeedButton *b : L)
        c.append(b->text());
    return c;
}

OrderOptionRow *row(TWNDEncargar *w, const char *optionId)
{
    for (OrderOptionRow *r : w->LButSubAcabados)
        if (r->TagObject == option(optionId))
            return r;
    ADD_FAILURE() << "no row for " << optionId;
    return nullptr;
}

TBitmapSpeedButton *finishButton(TWNDEncargar *w, const char *finishId)
{
    for (TBitmapSpeedButton *b : w->LButAcabados)
        if (b->TagObject == TSession::instance()->findacabado(QString::fromLatin1(finishId)))
            return b;
    ADD_FAILURE() << "no button for " << finishId;
    return nullptr;
}

// The customer's click on an option row's name.
void clickRow(TWNDEncargar *w, const char *optionId)
{
    OrderOptionRow *r = row(w, optionId);
    ASSERT_TRUE(r);
    WindowTestEnvironment::clickOver(r->name);
}

} // namespace

TEST(OrderWindow, EntryMakesButtonsPresetsPricesAndDisabledRows)
{
    OrderEnvironment env;
    orderBook(env);
    // The designer gave every finish its preset; FA and FC come without one,
    // and FZ is a finish the catalogue lacks.
    ASSERT_TRUE(env.openOrder([] {
        prodFinish("FA")->selected = nullptr;
        prodFinish("FC")->selected = nullptr;
        productFinish(QStringLiteral("FZ"), true, false, {"Z1", "Z2"});
    }));
    TWNDEncargar *w = env.order;
    // FB (one available option) is chosen silently, FD (ruled out by the
    // spreads' template) has no button and no choice, so that it is neither
    // priced nor ordered; FC (no entries) has a button.
    EXPECT_EQ(captions(w->LButAcabados), QStringList({"Name FA", "Name FC", "Name FE"}));
    EXPECT_EQ(prodFinish("FB")->selected, option("B1"));
    EXPECT_EQ(prodFinish("FD")->selected, nullptr);
    // The last preset of the catalogue, and the product's own preset over it.
    EXPECT_EQ(prodFinish("FC")->selected, option("C2"));
    EXPECT_EQ(prodFinish("FA")->selected, option("A3"));
    EXPECT_EQ(w->fisicalpages, 4);
    EXPECT_TRUE(logLine(QStringLiteral("WNDEncargar: acabado no encontrado:FZ")).error);
    // FA is shown: its rows priced net of VAT against the book without FA,
    // its categories in the combo, the preset's category shown.
    EXPECT_EQ(w->FCurrentBut, finishButton(w, "FA"));
    EXPECT_EQ(row(w, "A1")->price->text(), QStringLiteral("0,00 €"));
    EXPECT_EQ(row(w, "A2")->price->text(), QStringLiteral("10,00 €"));
    EXPECT_EQ(row(w, "A3")->price->text(), QStringLiteral("20,00 €"));
    EXPECT_TRUE(row(w, "A3")->check->isChecked());
    EXPECT_EQ(w->CBCatSubAcabados()->count(), 2);
    EXPECT_EQ(w->CBCatSubAcabados()->currentIndex(), 0);
    EXPECT_TRUE(row(w, "A4")->isHidden());
    EXPECT_FALSE(row(w, "A1")->isHidden());
    EXPECT_EQ(w->LAcabadoname()->text(), QStringLiteral("Name A3"));
    // The summary: the book with its finishes, the product line first.
    EXPECT_EQ(w->WNDCistell->lines().first()->findChild<QLabel *>(QStringLiteral("Label8"))->text(),
              QStringLiteral("4 páginas"));
    EXPECT_EQ(w->WNDCistell->Lpreutotal()->text(), QStringLiteral("54,45 €"));
    // The store's skin leaves the order button without a ground of its own:
    // its caption is dark to stand out from the light pane.
    TBitmapSpeedButton *order = w->WNDCistell->Bpreu();
    EXPECT_EQ(order->BackgroundColor().alpha(), 0);
    EXPECT_LT(order->TextColor().lightness(), 100);
    EXPECT_LT(order->TextOverColor().lightness(), 100);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("rows"));

    // The category filter shows the other category's rows.
    w->CBCatSubAcabados()->setCurrentIndex(1);
    EXPECT_FALSE(row(w, "A4")->isHidden());
    EXPECT_TRUE(row(w, "A1")->isHidden());

    // FE: rows ruled out by the page count (E1 below its minimum, E2 above
    // its maximum) and by FA's chosen category (E3); its chosen E1 goes and
    // the preset E4 takes its place.
    WindowTestEnvironment::clickOver(finishButton(w, "FE"));
    EXPECT_EQ(w->FCurrentBut, finishButton(w, "FE"));
    EXPECT_FALSE(row(w, "E1")->isEnabled());
    EXPECT_FALSE(row(w, "E2")->isEnabled());
    EXPECT_FALSE(row(w, "E3")->isEnabled());
    EXPECT_TRUE(row(w, "E4")->isEnabled());
    EXPECT_TRUE(row(w, "E4")->check->isChecked());
    EXPECT_EQ(prodFinish("FE")->selected, option("E4"));
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("disabledrows"));
}

TEST(OrderWindow, FailingFinishesFetchRefusesTheStep)
{
    OrderEnvironment env;
    orderBook(env);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("ORDER1"));
    env.writeWizardChoices(env.session()->currentproj->filename);
    ASSERT_TRUE(env.enterDesigner());
    wndscreencontroller()->hidemessage();
    // The catalogue is fetched again, and the server fails.
    const QList<TwebAcabado *> kept = *env.session()->LAcabados;
    env.session()->LAcabados.reset();
    env.server().addRule(QJsonObject{{"action", "GetAcabados"}, {"status", 500}, {"times", 0}});
    env.designer->reloaddoc = false;
    env.order->returnwnd = env.designer;
    ChangeStep(env.designer, env.order);
    EXPECT_EQ(wndscreencontroller()->currentform, env.designer);
    EXPECT_TRUE(logLine(QStringLiteral("GetAcabados:")).error);
    EXPECT_FALSE(env.session()->LAcabados.has_value());
    env.session()->LAcabados = kept;
}

TEST(OrderWindow, OptionChangeShowsItsEffectAndUndoes)
{
    OrderEnvironment env;
    orderBook(env);
    ASSERT_TRUE(env.openOrder());
    TWNDEncargar *w = env.order;
    TdtpDocument *doc = env.designer->doc.get();
    TDtpPage *cover = doc->GetPage(0);
    const float photoX = cover->GetDtpShapes().last()->DocLeft();
    w->CBCatSubAcabados()->setCurrentIndex(1);

    // A4 widens the cover: the objects follow, the panel tells it and the
    // order waits.
    clickRow(w, "A4");
    EXPECT_EQ(prodFinish("FA")->selected, option("A4"));
    ASSERT_TRUE(w->PMsg()->isVisible());
    EXPECT_TRUE(w->LMsg()->text().startsWith(QStringLiteral("La opción seleccionada ha modificado las dimensiones de la tapa")));
    EXPECT_FALSE(w->WNDCistell->Bpreu()->Enabled());
    EXPECT_NE(cover->GetDtpShapes().last()->DocLeft(), photoX);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("effect"));

    // Undo: the choice and the cover as they were, although the rows were
    // made again.
    WindowTestEnvironment::clickOver(w->BMsgcancel());
    EXPECT_FALSE(w->PMsg()->isVisible());
    EXPECT_TRUE(w->WNDCistell->Bpreu()->Enabled());
    EXPECT_EQ(prodFinish("FA")->selected, option("A3"));
    EXPECT_FLOAT_EQ(doc->GetPage(0)->GetDtpShapes().last()->DocLeft(), photoX);

    // The next click undoes a change left waiting, then applies its own.
    w->CBCatSubAcabados()->setCurrentIndex(1);
    clickRow(w, "A4");
    ASSERT_TRUE(w->PMsg()->isVisible());
    w->CBCatSubAcabados()->setCurrentIndex(0);
    clickRow(w, "A1");
    EXPECT_FALSE(w->PMsg()->isVisible());
    EXPECT_EQ(prodFinish("FA")->selected, option("A1"));
    EXPECT_FLOAT_EQ(doc->GetPage(0)->GetDtpShapes().last()->DocLeft(), photoX);

    // An option that asks to look at the result, with its help address.
    w->CBCatSubAcabados()->setCurrentIndex(1);
    clickRow(w, "A6");
    EXPECT_FALSE(w->PMsg()->isVisible());
    ASSERT_TRUE(w->Pmsg2()->isVisible());
    EXPECT_TRUE(w->BHelpUrl()->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("pmsg2"));
    WindowTestEnvironment::clickOver(w->BMsgcancel2());
    EXPECT_FALSE(w->Pmsg2()->isVisible());
    // Its help address opens in the browser.
    WindowTestEnvironment::clickOver(w->BHelpUrl());
    ASSERT_FALSE(env.opened.isEmpty());
    EXPECT_EQ(env.opened.last(), QUrl(QStringLiteral("https://example.com/help/a6")));
    if (auto *web = wndscreencontroller()->findChild<QWidget *>(QStringLiteral("LWeb")))
        web->hide();
    // A help address that is no web address is refused.
    const qsizetype openedBefore = env.opened.size();
    if (auto *spine = dynamic_cast<TDtpMemo *>(doc->GetPage(0)->llom()))
        spine->setText(QString());
    clickRow(w, "A5");
    ASSERT_FALSE(w->PMsg()->isVisible());
    ASSERT_EQ(prodFinish("FA")->selected, option("A5"));
    WindowTestEnvironment::clickOver(w->BHelpUrl());
    EXPECT_EQ(env.opened.size(), openedBefore);
    EXPECT_TRUE(logLine(QStringLiteral("BHelpUrl: refused address")).error);

    // Accepting a change goes to the designer.
    clickRow(w, "A4");
    ASSERT_TRUE(w->PMsg()->isVisible());
    WindowTestEnvironment::clickOver(w->BmsgOk());
    // The designer shows the cover (it takes the page to show on entry).
    EXPECT_EQ(wndscreencontroller()->currentform, env.designer);
    EXPECT_EQ(env.designer->doc->currentpage(), env.designer->doc->GetPage(0));
    EXPECT_EQ(env.designer->LnumPag()->text(), env.designer->FrmPageShow->getPageText(0))
        << "the navigator names the cover";
    // With the cover's template gallery open beside it.
    EXPECT_EQ(env.designer->paleteinfo->FCurrentTool, env.designer->frmtemplatesshowTapa);
    EXPECT_TRUE(env.designer->frmtemplatesshowTapa->lay->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("backtocover"));
}

// A binding that takes the spine away warns about the spine's text; "Ver
// la tapa" goes to the designer on the cover, as its navigator names it.
TEST(OrderWindow, TheSpineWarningsVerLaTapaShowsTheCover)
{
    OrderEnvironment env;
    orderBook(env);
    ASSERT_TRUE(env.openOrder([&] {
        TdtpDocument *doc = env.designer->doc.get();
        if (auto *spine = dynamic_cast<TDtpMemo *>(doc->GetPage(0)->llom()))
            spine->setText(QStringLiteral("Vacaciones"));
        // The customer orders from the pages, not from the cover.
        ASSERT_NE(doc->currentpage(), doc->GetPage(0));
        ASSERT_NE(env.designer->LnumPag()->text(), env.designer->FrmPageShow->getPageText(0));
    }));
    TWNDMaquetador *d = env.designer;
    TWNDEncargar *w = env.order;
    w->CBCatSubAcabados()->setCurrentIndex(1);
    clickRow(w, "A5");
    ASSERT_EQ(prodFinish("FA")->selected, option("A5"));
    ASSERT_TRUE(w->PMsg()->isVisible()) << "the spine warning";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("spinewarning"));
    WindowTestEnvironment::clickOver(w->BmsgOk());
    QCoreApplication::processEvents();
    ASSERT_EQ(wndscreencontroller()->currentform, d) << env.mainMessage().toStdString();
    EXPECT_EQ(d->doc->currentpage(), d->doc->GetPage(0));
    EXPECT_EQ(d->LnumPag()->text(), d->FrmPageShow->getPageText(0)) << "the navigator names the cover";
    EXPECT_EQ(d->paleteinfo->FCurrentTool, d->frmtemplatesshowTapa);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("spinewarning-cover"));
}

// The same warning when the project was ordered from "Mis proyectos", the
// designer not yet shown: "Ver la tapa" opens it on the cover.
TEST(OrderWindow, TheSpineWarningsVerLaTapaShowsTheCoverOfAProjectOrderedFromTheList)
{
    BrowserEnvironment env;
    orderBook(env);
    env.writeProject("P1", "Vacaciones", 46011.5, "U1", true, 2);
    // The book's spine carries its title.
    {
        const QString file = projectsDir() + "P1.xml";
        QByteArray xml = testsupport::readFile(file);
        const qsizetype spine = xml.indexOf("<TBasellom ");
        ASSERT_GE(spine, 0);
        const qsizetype text = xml.indexOf("<![CDATA[]]><original>", spine);
        ASSERT_GE(text, 0);
        xml.replace(text, qstrlen("<![CDATA[]]>"), "<![CDATA[Vacaciones]]>");
        writeFileAtomic(file, xml);
    }
    env.server().setFile("IsUserDocOwner.txt", "-1");
    if (!env.session()->Calendar)
        env.session()->Calendar = std::make_unique<TCalendarConfig>();
    env.session()->Calendar->calendardics.emplace();
    OpenProjDesignerHooks fontsOnly;
    fontsOnly.InstallFonts = [] { return true; };
    OpenProjHooksGuard hooks(fontsOnly);
    env.enter();
    env.select("Vacaciones");
    ASSERT_TRUE(env.browser->Bpreu()->Enabled()) << env.mainMessage().toStdString();
    WindowTestEnvironment::clickOver(env.browser->Bpreu());
    QCoreApplication::processEvents();
    TWNDEncargar *w = env.order;
    ASSERT_EQ(wndscreencontroller()->currentform, w) << env.mainMessage().toStdString();
    w->CBCatSubAcabados()->setCurrentIndex(1);
    clickRow(w, "A5");
    ASSERT_EQ(prodFinish("FA")->selected, option("A5"));
    ASSERT_TRUE(w->PMsg()->isVisible()) << "the spine warning";
    WindowTestEnvironment::clickOver(w->BmsgOk());
    QCoreApplication::processEvents();
    TWNDMaquetador *d = env.designer;
    ASSERT_EQ(wndscreencontroller()->currentform, d) << env.mainMessage().toStdString();
    EXPECT_EQ(d->doc->currentpage(), d->doc->GetPage(0));
    EXPECT_EQ(d->LnumPag()->text(), d->FrmPageShow->getPageText(0)) << "the navigator names the cover";
    EXPECT_EQ(d->paleteinfo->FCurrentTool, d->frmtemplatesshowTapa);
    EXPECT_EQ(env.session()->forcemovetopageOnDocShow, -1) << "nothing left for a later showing";
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("fromthelist-cover"));
}

TEST(OrderWindow, FinishWithoutChoiceDoesNotStopClicksButStopsTheOrder)
{
    OrderEnvironment env;
    orderBook(env);
    // FX: every option unavailable, nothing chosen.
    catalogueFinish(QStringLiteral("FX"), {{QStringLiteral("KX"), {{QStringLiteral("X1")}, {QStringLiteral("X2")}}}});
    productFinish(QStringLiteral("FX"), true, false, {"-X1", "-X2"});
    ASSERT_TRUE(env.openOrder());
    TWNDEncargar *w = env.order;
    ASSERT_EQ(prodFinish("FX")->selected, nullptr);
    clickRow(w, "A2");
    EXPECT_EQ(prodFinish("FA")->selected, option("A2"));
    EXPECT_FALSE(logLine(QStringLiteral("App exception:")).found);
    ASSERT_TRUE(w->WNDCistell->Bpreu()->Enabled());
    // The book's photos have reached the laboratory: the order goes on to
    // its own checks.
    bool failed = false;
    ASSERT_TRUE(waitFor([&] { return env.session()->GetPendingtoUpload(failed) == 0; }));
    WindowTestEnvironment::clickOver(w->WNDCistell->Bpreu());
    // FX's page has no row to click: the order says why instead of asking
    // for a choice.
    EXPECT_EQ(env.mainMessage(), QStringLiteral("Tu producto necesita una opción de Name FX:\r\nNo hay ninguna "
                                                "opción de Name FX para tu producto.\r\nTu producto no se puede "
                                                "encargar tal como está."));
    EXPECT_TRUE(w->WNDCistell->Bpreu()->Enabled());
    EXPECT_EQ(env.errorReports(), QStringList());
    // The message panel lies over the window: its own text is whole.
    WindowTestEnvironment::screenshot(wndscreencontroller()->PMessage(), QStringLiteral("nochoice"));
}

TEST(OrderWindow, BackInstallsTexturesSavesChangesAndLeaves)
{
    OrderEnvironment env;
    orderBook(env);
    bool texturesOk = true;
    int textureCalls = 0;
    WizardHooks hooks;
    hooks.InstallTexturesFromAcabados = [&] {
        ++textureCalls;
        return texturesOk;
    };
    // The order window installs the textures of the options chosen.
    hooks.InstallTexturesOfChoice = hooks.InstallTexturesFromAcabados;
    WizardHooksGuard wizard(hooks);
    ASSERT_TRUE(env.openOrder());
    TWNDEncargar *w = env.order;
    const QString file = env.session()->currentproj->filename;
    const QByteArray before = testsupport::readFile(file);
    // Textures that cannot be installed keep the window.
    texturesOk = false;
    textureCalls = 0;
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    EXPECT_EQ(textureCalls, 1);
    EXPECT_EQ(env.mainMessage(), QStringLiteral("Error al instalar las texturas"));
    EXPECT_EQ(wndscreencontroller()->currentform, w);
    wndscreencontroller()->hidemessage();
    // A changed finish is saved before going back to the designer; with
    // uploads kept for the order, leaving pauses the uploader again.
    texturesOk = true;
    clickRow(w, "A2");
    ASSERT_TRUE(env.session()->putter);
    const bool deferred = DeferUploadsUntilOrder();
    setDeferUploadsUntilOrder(true);
    env.session()->unhybernateuploader();
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    EXPECT_TRUE(env.session()->putter->hybernate);
    setDeferUploadsUntilOrder(deferred);
    env.session()->unhybernateuploader();
    EXPECT_EQ(wndscreencontroller()->currentform, env.designer);
    EXPECT_NE(testsupport::readFile(file), before);
    EXPECT_TRUE(QFileInfo::exists(env.session()->GetDirImas() + QStringLiteral("thumbs.zip")));

    // Entered from the project browser: its editing session ends first.
    int ended = 0;
    OrderDesignerHooks designerHooks;
    designerHooks.FiSessionAndNotify = [&](std::function<void()> then) {
        ++ended;
        then();
    };
    OrderDesignerHooksGuard guard(designerHooks);
    auto *browser = new TWNDOpenProj;
    setProgramWindow(QStringLiteral("TWNDOpenProj"), browser);
    w->returnwnd = browser;
    ChangeStep(env.designer, w);
    ASSERT_EQ(wndscreencontroller()->currentform, w);
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(wndscreencontroller()->currentform, browser);
}

// A product without finishes (a wall calendar): nothing to choose and no
// picture on its way, only the summary.
TEST(OrderWindow, AProductWithoutFinishesShowsTheEmptyState)
{
    OrderEnvironment env;
    ASSERT_TRUE(env.openOrder());
    TWNDEncargar *w = env.order;
    EXPECT_TRUE(w->LButAcabados.isEmpty());
    EXPECT_TRUE(w->LButSubAcabados.isEmpty());
    EXPECT_FALSE(w->TImawait()->isVisible());
    EXPECT_FALSE(w->LAcabadoname()->isVisible());
    EXPECT_FALSE(w->TProdName()->isVisible());
    EXPECT_TRUE(w->MAcabadoDesc()->toPlainText().isEmpty());
    EXPECT_TRUE(w->WNDCistell->Lpreutotal()->isVisible());
    EXPECT_TRUE(w->WNDCistell->Bpreu()->Enabled());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("nofinishes"));
}

// Saving with no project to save into says so and keeps the window.
TEST(OrderWindow, SavingWithoutAProjectSaysWhy)
{
    OrderEnvironment env;
    orderBook(env);
    ASSERT_TRUE(env.openOrder());
    TWNDEncargar *w = env.order;
    clickRow(w, "A2");
    auto project = std::move(env.session()->currentproj);
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    EXPECT_EQ(env.mainMessage(), QStringLiteral("Error al guardar el proyecto"));
    EXPECT_EQ(wndscreencontroller()->currentform, w);
    EXPECT_TRUE(logLine(QStringLiteral("SaveForOrder:no current project")).error);
    env.session()->currentproj = std::move(project);
}

TEST(OrderWindow, ClosingAsksToSaveOnTheFirstRequestOnly)
{
    OrderEnvironment env;
    orderBook(env);
    // The designer's own closing is its suite's: here it lets the program
    // close at once.
    OrderDesignerHooksGuard neutral(OrderDesignerHooks{});
    ASSERT_TRUE(env.openOrder());
    TWNDEncargar *w = env.order;
    int allowed = 0;
    const TNotifyEvent canClose = [&](TObject *) { ++allowed; };
    // A changed finish: the question, on the first request only.
    clickRow(w, "A2");
    EXPECT_FALSE(w->AppTerminate(canClose));
    ASSERT_TRUE(w->PSave()->isVisible());
    EXPECT_EQ(allowed, 0);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("psave"));
    EXPECT_TRUE(w->AppTerminate(canClose));
    const QString file = env.session()->currentproj->filename;
    const QByteArray before = testsupport::readFile(file);
    // Not saving closes without writing.
    w->PSave()->show();
    WindowTestEnvironment::clickOver(w->BCancel());
    EXPECT_FALSE(w->PSave()->isVisible());
    EXPECT_EQ(allowed, 1);
    EXPECT_EQ(testsupport::readFile(file), before);
    // The designer had no edit of its own to ask about and closed its
    // document: it opens the project again, and the finish is changed anew.
    env.designer->reloaddoc = true;
    ChangeStep(w, env.designer);
    env.designer->reloaddoc = false;
    ChangeStep(env.designer, w);
    OrderOptionRow *a2 = row(w, "A2");
    ASSERT_TRUE(a2);
    clickRow(w, a2->check->isChecked() ? "A1" : "A2");
    // Saving writes the project, then closes.
    w->firstappterminate = true;
    EXPECT_FALSE(w->AppTerminate(canClose));
    ASSERT_TRUE(w->PSave()->isVisible());
    WindowTestEnvironment::clickOver(w->Bok());
    EXPECT_EQ(allowed, 2);
    EXPECT_NE(testsupport::readFile(file), before);
    // Nothing changed since entering: the designer is asked at once and the
    // window no longer reacts.
    // The designer closed its document with the save: it opens the saved
    // project again, and its purchase keeps it for the order window.
    env.designer->reloaddoc = true;
    ChangeStep(w, env.designer);
    env.designer->reloaddoc = false;
    ChangeStep(env.designer, w);
    w->firstappterminate = true;
    EXPECT_FALSE(w->AppTerminate(canClose));
    EXPECT_EQ(allowed, 3);
    EXPECT_FALSE(w->PSave()->isVisible());
    EXPECT_FALSE(w->WNDCistell->Bpreu()->Enabled());
    EXPECT_FALSE(wndscreencontroller()->BPrior()->Enabled());
}

TEST(OrderWindow, PicturesTextsAndStyle)
{
    OrderEnvironment env;
    orderBook(env);
    ASSERT_TRUE(env.openOrder());
    TWNDEncargar *w = env.order;
    // The finishes step kept the pictures; the order window hears of them.
    const QString folder = TSession::GetAppDir() + QStringLiteral("INVOICEOPTIONS/");
    QDir().mkpath(folder);
    auto keep = [&folder](const QString &name, QColor colour) {
        QImage im(40, 30, QImage::Format_RGB32);
        im.fill(colour);
        ASSERT_TRUE(im.save(folder + name));
    };
    keep(QStringLiteral("fa.png"), Qt::red);
    keep(QStringLiteral("a3.png"), Qt::green);
    keep(QStringLiteral("a1.png"), Qt::blue);
    TwebAcabado *fa = env.session()->findacabado(QStringLiteral("FA"));
    fa->image = QStringLiteral("fa.png");
    option("A3")->image = QStringLiteral("a3.png");
    option("A1")->image = QStringLiteral("a1.png");
    auto centre = [w] {
        const QImage &b = w->Ima()->Bitmap();
        return b.isNull() ? QColor() : b.pixelColor(b.width() / 2, b.height() / 2);
    };
    struct Delivery
    {
        const char *what;
        void (TWNDEncargar::*handler)(TObject *, bool);
        TObject *owner;
        QColor shown; // invalid: nothing shown
    };
    const QList<Delivery> deliveries = {
        {"an icon", &TWNDEncargar::PostOnIcoGetted, fa, QColor()},
        {"an option's icon", &TWNDEncargar::PostOnSubIcoGetted, option("A3"), QColor()},
        {"an option not chosen", &TWNDEncargar::PostOnSubImageGetted, option("A1"), QColor()},
        {"the chosen option", &TWNDEncargar::PostOnSubImageGetted, option("A3"), QColor(Qt::green)},
        {"the finish", &TWNDEncargar::PostOnImageGetted, fa, QColor(Qt::red)},
    };
    for (const Delivery &d : deliveries) {
        SCOPED_TRACE(d.what);
        w->Ima()->SetBitmap(QImage());
        TWebResource job(QStringLiteral("http://127.0.0.1/x"), nullptr, d.owner, QString());
        (w->*d.handler)(&job, false);
        EXPECT_EQ(centre(), d.shown);
    }
    // The program binds the finishes step's hand-on to this window.
    FinishDownloadForwardHookGuard forward(nullptr);
    connectOrderingWindows();
    ASSERT_TRUE(finishDownloadForwardHook());
    w->Ima()->SetBitmap(QImage());
    TWebResource finishJob(QStringLiteral("http://127.0.0.1/x"), nullptr, fa, QString());
    finishDownloadForwardHook()(FinishDownload::image, &finishJob, false);
    EXPECT_EQ(centre(), QColor(Qt::red));

    // A language change names everything again.
    TWebAcabadoOption *a3 = option("A3");
    a3->LName = words(QStringLiteral("Nombre nuevo"));
    fa->LName = words(QStringLiteral("Acabado nuevo"));
    w->SetDescription();
    EXPECT_EQ(finishButton(w, "FA")->text(), QStringLiteral("Acabado nuevo"));
    EXPECT_EQ(row(w, "A3")->name->text(), QStringLiteral("Nombre nuevo"));
    EXPECT_EQ(w->LAcabadoname()->text(), QStringLiteral("Nombre nuevo"));
    // The store's look: the buttons' pictures come from the resource folder
    // once per folder.
    w->Resloaded = true;
    w->LoadRes(w->lastresdir + QStringLiteral("other/"));
    EXPECT_EQ(w->lastresdir.right(6), QStringLiteral("other/"));
}

TEST(OrderWindow, DependentFinishesUndoByBackAndWithoutUndo)
{
    OrderEnvironment env;
    orderBook(env);
    // FE's E2, which the book's pages allow here, gives way when a KA2
    // option is chosen.
    prodFinish("FE")->Find(QStringLiteral("E2"))->modifmaxpag = false;
    option("E2")->LDisabledByWebAcabadoCatOption = {QStringLiteral("KA2")};
    ASSERT_TRUE(env.openOrder([] { prodFinish("FE")->selected = option("E2"); }));
    TWNDEncargar *w = env.order;
    TdtpDocument *doc = env.designer->doc.get();

    // A6 (of KA2): FE falls back to its category's preset, and the customer
    // is told.
    w->CBCatSubAcabados()->setCurrentIndex(1);
    clickRow(w, "A6");
    EXPECT_EQ(prodFinish("FE")->selected, option("E4"));
    EXPECT_EQ(env.mainMessage(), QStringLiteral("La opción seleccionada ha generado las siguientes modificaciones:\r\n"
                                                "\"Name KE\" ha cambiado a \"Name E4\"\r\n"));
    wndscreencontroller()->hidemessage();
    // From the project browser, "look at the result" goes back there.
    int ended = 0;
    OrderDesignerHooks designerHooks;
    designerHooks.FiSessionAndNotify = [&](std::function<void()> then) {
        ++ended;
        then();
    };
    OrderDesignerHooksGuard guard(designerHooks);
    auto *browser = new TWNDOpenProj;
    setProgramWindow(QStringLiteral("TWNDOpenProj"), browser);
    w->returnwnd = browser;
    ASSERT_TRUE(w->Pmsg2()->isVisible());
    WindowTestEnvironment::clickOver(w->BmsgOk2());
    EXPECT_EQ(wndscreencontroller()->currentform, browser);
    EXPECT_EQ(ended, 1);

    // Back with a change waiting undoes it first.
    ChangeStep(browser, env.designer);
    env.designer->reloaddoc = false;
    w->returnwnd = env.designer;
    ChangeStep(env.designer, w);
    ASSERT_EQ(wndscreencontroller()->currentform, w);
    const QString before = w->GetAcabadosXml();
    w->CBCatSubAcabados()->setCurrentIndex(1);
    clickRow(w, "A4");
    ASSERT_TRUE(w->PMsg()->isVisible());
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    EXPECT_EQ(wndscreencontroller()->currentform, env.designer);
    EXPECT_EQ(w->GetAcabadosXml(), before);

    // With the document's undo off no snapshot is taken: only the finishes
    // come back.
    ChangeStep(env.designer, w);
    ASSERT_EQ(wndscreencontroller()->currentform, w);
    doc->setUndosEnabled(false);
    w->CBCatSubAcabados()->setCurrentIndex(1);
    clickRow(w, "A4");
    ASSERT_TRUE(w->PMsg()->isVisible());
    EXPECT_TRUE(w->undoid.isEmpty());
    WindowTestEnvironment::clickOver(w->BMsgcancel());
    EXPECT_FALSE(w->PMsg()->isVisible());
    EXPECT_EQ(w->GetAcabadosXml(), before);
}

// A finish chosen in the order window is the customer's as the pages are:
// "←" writes it into the project before the designer shows again, so that
// leaving the designer has nothing left to ask and the file holds it.
TEST(OrderWindow, AFinishChosenIsSavedOnTheWayBackAndLeavingAsksNothing)
{
    OrderEnvironment env;
    orderBook(env);
    ASSERT_TRUE(env.openOrder());
    TWNDEncargar *w = env.order;
    const QString file = env.session()->currentproj->filename;
    clickRow(w, "A2");
    ASSERT_EQ(prodFinish("FA")->selected, option("A2"));
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    ASSERT_EQ(wndscreencontroller()->currentform, env.designer);
    const auto savedFinishes = [&file] {
        TProjectSessionData data;
        data.LAcabados.emplace();
        TBasedocument doc;
        doc.Loadfromfile(file, data);
        return *data.LAcabados;
    };
    EXPECT_TRUE(savedFinishes().contains(QStringLiteral("A2"))) << "the finish is in the file on the way back";
    EXPECT_FALSE(savedFinishes().contains(QStringLiteral("A3")));

    // "←", "Volver al inicio": nothing asks, the session ends, the file keeps
    // the finish.
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    ASSERT_TRUE(exitDialog->BInici()->isVisible());
    WindowTestEnvironment::clickOver(exitDialog->BInici());
    EXPECT_FALSE(saveExit->rootLayout()->isVisible())
        << "leaving asks \"¿Quieres guardar los cambios antes de salir?\" after the order window saved";
    if (saveExit->rootLayout()->isVisible())
        WindowTestEnvironment::clickOver(saveExit->BSave());
    EXPECT_TRUE(waitFor([&] { return env.designer->TSessionEnd->isActive(); })) << "the session ends";
    const QStringList kept = savedFinishes();
    EXPECT_TRUE(kept.contains(QStringLiteral("A2"))) << kept.join(QLatin1Char(' ')).toStdString();
}
