// The designer's purchase and exit roads: the review before ordering, the
// connection check, the save, the page-count rule and the order step; the
// exit dialogs and the session's end and renewal.
#include "designerscenes.h"

#include "layoutcheck.h"
#include "pagecountrule.h"
#include "designerpanels.h"
#include "placeholderbases.h"
#include "uwndnotfilled.h"
#include "uhttputil.h"
#include "uprojdata.h"
#include "uwndiniciorexit.h"
#include "udtprectangle.h"
#include "upospanel.h"
#include "uwndrectangleprops.h"
#include "uwndsave.h"
#include "uwndsaveexit.h"
#include "uwndscreencontroller.h"
#include "uwebtheme.h"
#include "waitfor.h"
#include "wizardhooks.h"
#include "hookguards.h"
#include "windowregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

using namespace designertest;

namespace {

// A step standing in for the order step and the start screen.
class StandInStep : public PlaceholderStep, public OrderWindowLink
{
public:
    StandInStep()
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};

// The order step, the review and the start screen stand in their places.
struct OrderRoad
{
    TWNDNotFilled *review = new TWNDNotFilled;
    StandInStep *order = new StandInStep;
    StandInStep *start = new StandInStep;
    OrderRoad()
    {
        setProgramWindow(QStringLiteral("TWNDNotFilled"), review);
        setProgramWindow(QStringLiteral("TWNDEncargar"), order);
        setProgramWindow(QStringLiteral("TWNDMain"), start);
        review->LoadRes(wndscreencontroller()->resourceFolder());
    }
};

void openSaved(DesignerEnvironment &env)
{
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("ORDER"));
    env.session()->currentproj->name = QStringLiteral("Vacaciones");
}

} // namespace

// A saved book opened in the designer, with the order road's windows in
// their places.
class OrderRoadScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        openSaved(env);
        ASSERT_TRUE(env.enterDesigner());
        d = env.designer;
        main = wndscreencontroller();
    }

    DesignerEnvironment env;
    OrderRoad road;
    TWNDMaquetador *d = nullptr;
    Twndscreencontroller *main = nullptr;
};

class DesignerPurchase : public OrderRoadScene
{
};

class DesignerExit : public OrderRoadScene
{
};

TEST(PageCountRule, BooksNeedAnAllowedCountOtherKindsPass)
{
    const struct
    {
        int apptype, physical, minpag, maxpag, incpag;
        bool allowed;
    } rows[] = {
        {0, 23, 20, 100, 2, false}, {0, 24, 20, 100, 2, true},  {0, 20, 20, 100, 2, true},
        {0, 18, 20, 100, 2, false}, {0, 102, 20, 100, 2, false}, {0, 100, 20, 100, 2, true},
        {0, 20, 20, 100, 0, true},  {0, 22, 20, 100, 0, false}, {2, 23, 20, 100, 2, true},
        {5, 1, 20, 100, 2, true},   {0, 28, 20, 100, 4, true},  {0, 26, 20, 100, 4, false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(pageCountAllowedForOrder(r.apptype, r.physical, r.minpag, r.maxpag, r.incpag), r.allowed)
            << r.apptype << " " << r.physical << " pages, step " << r.incpag;
}

TEST_F(DesignerPurchase, ContinuarReviewsSavesAndOpensTheOrderStepOrTheStrip)
{
    const int physical = d->doc->NumFisicalPages();
    const struct
    {
        const char *what;
        int minpag;
        bool ordered;
    } rows[] = {{"one page short of the minimum's step", physical - 1, false}, {"allowed", physical - 2, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        env.product(0)->minpag = r.minpag;
        d->reloaddoc = true;
        WindowTestEnvironment::clickOver(main->BNext());
        ASSERT_EQ(road.review->rootLayout()->parent(), d->LWND2()) << "the review is shown";
        WindowTestEnvironment::screenshot(main, QStringLiteral("review"));
        WindowTestEnvironment::clickOver(road.review->Bok());
        auto *save = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
        ASSERT_EQ(save->rootLayout()->parent(), d->LWND2()) << "the save dialog follows";
        EXPECT_EQ(save->EName()->text(), "Vacaciones");
        EXPECT_EQ(d->FAction, fa_saveandcompra);
        WindowTestEnvironment::clickOver(save->Bok());
        EXPECT_EQ(env.server().requests("SaveDoc").size() > 0, true);
        if (r.ordered) {
            EXPECT_EQ(main->currentform, road.order);
            EXPECT_EQ(road.order->returnwnd, d);
            EXPECT_FALSE(d->reloaddoc);
            EXPECT_GT(d->doc->PageCount(), 0) << "the document stays for the way back";
            WindowTestEnvironment::screenshot(main, QStringLiteral("order"));
            // Back from the order step: the same document.
            TDtpPage *first = d->doc->GetPage(0);
            ChangeStep(road.order, d);
            EXPECT_EQ(main->currentform, d);
            EXPECT_EQ(d->doc->GetPage(0), first);
        } else {
            EXPECT_EQ(env.shownMessage(), "Con el número de páginas actual no puedes hacer un libro");
            EXPECT_EQ(d->paleteinfo->FCurrentTool, d->FrmPageShow) << "the page strip is opened";
            EXPECT_EQ(main->currentform, d);
            WindowTestEnvironment::screenshot(main, QStringLiteral("refused"));
            d->HideDialogPanel(programWindowAs<TWNDDialog>(QStringLiteral("TWNDMessage")));
        }
    }
}

// A pack that cannot be written is told on the purchase road as well.
TEST_F(DesignerPurchase, APackThatCannotBeWrittenIsToldOnThePurchaseRoad)
{
    env.product(0)->minpag = d->doc->NumFisicalPages();
    // The pack's name is taken by a folder: no pack can be written.
    const QFileInfo project(env.session()->currentproj->filename);
    const QString pack = project.path() + QLatin1Char('/') + project.completeBaseName() + "/thumbs.zip";
    QFile::remove(pack);
    ASSERT_TRUE(QDir().mkpath(pack + "/taken"));
    WindowTestEnvironment::clickOver(main->BNext());
    WindowTestEnvironment::clickOver(road.review->Bok());
    auto *save = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    WindowTestEnvironment::clickOver(save->Bok());
    EXPECT_EQ(main->currentform, road.order);
    EXPECT_TRUE(main->PMessage()->isVisible());
    EXPECT_EQ(main->LMessage()->text(), "No se han podido guardar las miniaturas del proyecto");
    EXPECT_TRUE(logLine("thumbs.zip:").error);
    WindowTestEnvironment::screenshot(main, QStringLiteral("packnotwritten"));
}

TEST_F(DesignerPurchase, AFailedConnectionTestStopsWithItsMessageAndOfflineWithoutReconnectionSilently)
{
    env.server().addRule(QJsonObject{{"action", "Ping"}, {"status", 500}, {"times", 1}});
    WindowTestEnvironment::clickOver(main->BNext());
    WindowTestEnvironment::clickOver(road.review->Bok());
    EXPECT_TRUE(main->PMessage()->isVisible());
    EXPECT_EQ(main->LMessage()->text(), "Comprueba tu conexión a internet para poder realizar el encargo");
    WindowTestEnvironment::screenshot(main, QStringLiteral("noconnection"));
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_EQ(env.server().requests("SaveDoc").size(), 0);
    EXPECT_NE(d->FAction, fa_saveandcompra);

    // Offline, the reconnection fails as well: nothing more is said or sent.
    env.server().addRule(QJsonObject{{"action", "InitSession"}, {"status", 500}, {"times", 100}});
    main->hidemessage();
    WindowTestEnvironment::clickOver(main->BNext());
    WindowTestEnvironment::clickOver(road.review->Bok());
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_FALSE(main->PMessage()->isVisible());
    EXPECT_EQ(env.server().requests("SaveDoc").size(), 0);
    EXPECT_EQ(main->currentform, d);
}

TEST_F(DesignerExit, EveryRoadEndsTheSessionWithItsAction)
{
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));

    // "Cancelar" of the save-before-exit dialog leaves everything as it was.
    d->doc->setModified(true);
    WindowTestEnvironment::clickOver(main->BPrior());
    ASSERT_EQ(exitDialog->rootLayout()->parent(), d->LWND2());
    WindowTestEnvironment::screenshot(main, QStringLiteral("exitdialog"));
    WindowTestEnvironment::clickOver(exitDialog->BInici());
    ASSERT_EQ(saveExit->rootLayout()->parent(), d->LWND2()) << "unsaved changes are offered for saving";
    EXPECT_EQ(saveExit->EName()->text(), "Vacaciones");
    EXPECT_EQ(d->FAction, fa_saveandexit);
    WindowTestEnvironment::screenshot(main, QStringLiteral("saveexit"));
    // "Aceptar" without a name saves nothing and says why.
    saveExit->EName()->clear();
    WindowTestEnvironment::clickOver(saveExit->BSave());
    EXPECT_TRUE(main->PMessage()->isVisible());
    EXPECT_EQ(main->LMessage()->text(), "Introduce un nombre");
    EXPECT_EQ(saveExit->rootLayout()->parent(), d->LWND2());
    EXPECT_TRUE(saveExit->rootLayout()->isVisible());
    EXPECT_EQ(env.server().requests("SaveDoc").size(), 0);
    WindowTestEnvironment::screenshot(main, QStringLiteral("saveexit-noname"));
    closeShownMessage();
    WindowTestEnvironment::clickOver(saveExit->BCancel());
    EXPECT_GT(d->doc->PageCount(), 0);
    EXPECT_FALSE(d->TSessionEnd->isActive());
    EXPECT_EQ(main->currentform, d);

    // "Cerrar sin guardar" ends the session unsaved; a new session carries
    // who the customer is, and the start screen follows.
    TSession *old = env.session();
    old->genconfig->savereminder = 7;
    // The theme step's picture callbacks reach the renewed themes.
    WizardHooks themeHooks = wizardHooks();
    const auto none = [](TObject *, bool) {};
    themeHooks.OnThemeMainIcoGetted = themeHooks.OnThemeMainImageGetted = none;
    themeHooks.OnThemeIcoGetted = themeHooks.OnThemeImageGetted = none;
    WizardHooksGuard themeGuard(themeHooks);
    WindowTestEnvironment::clickOver(main->BPrior());
    WindowTestEnvironment::clickOver(exitDialog->BInici());
    WindowTestEnvironment::clickOver(saveExit->BNoSave());
    EXPECT_EQ(d->doc->PageCount(), 0);
    EXPECT_TRUE(logLine(QStringLiteral("OnAbandonEditor")).found);
    ASSERT_TRUE(sessionEndRan(d));
    TSession *renewed = TSession::instance();
    EXPECT_EQ(renewed->userid, "U1");
    EXPECT_EQ(renewed->storeid, "ST1");
    EXPECT_EQ(renewed->genconfig->savereminder, 7);
    EXPECT_TRUE(renewed->currentproj->filename.endsWith("ORDER.xml"));
    EXPECT_TRUE(renewed->store) << "the catalogue is fetched again";
    ASSERT_TRUE(renewed->LMainThemes && !renewed->LMainThemes->isEmpty());
    for (const TWebMainTheme *m : *renewed->LMainThemes) {
        EXPECT_TRUE(m->ico_stream && m->ico_stream->hasOnGetted());
        EXPECT_TRUE(m->image_stream && m->image_stream->hasOnGetted());
        for (const TWebTheme *t : m->L) {
            EXPECT_TRUE(t->ico_stream && t->ico_stream->hasOnGetted());
            EXPECT_TRUE(t->image_stream && t->image_stream->hasOnGetted());
        }
    }
    EXPECT_TRUE(d->reloaddoc);
    EXPECT_EQ(main->currentform, road.start);
    EXPECT_EQ(env.server().requests("SaveDoc").size(), 0);
}

// The designer's own dialogs wear the store's button pictures and font, as
// the store's look reaches them through the designer at the session start,
// and their buttons show their captions whole in the demo store's font: the
// save button's name question, the review before ordering, the exit
// question and the save before leaving.
TEST_F(DesignerExit, TheDesignersDialogsWearTheStoresButtonPictures)
{
    auto *save = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
    // The demo store's session start gives its font; the store's look follows.
    env.session()->genconfig->guifont = QStringLiteral("DejaVu Sans");
    main->SetStoreStyle();
    const QString res = main->resourceFolder();
    const auto expectSkinned = [&](TWNDDialog *dialog, std::initializer_list<TBitmapSpeedButton *> buttons,
                                   const QString &state) {
        ASSERT_TRUE(dialog->rootLayout()->isVisible()) << state.toStdString();
        for (TBitmapSpeedButton *b : buttons) {
            ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
            const QImage idle(res + b->ImageStyleLookup() + QStringLiteral("_idle.png"));
            ASSERT_FALSE(idle.isNull()) << b->ImageStyleLookup().toStdString();
            EXPECT_EQ(b->Bitmap().convertToFormat(QImage::Format_ARGB32), idle.convertToFormat(QImage::Format_ARGB32))
                << state.toStdString() << " " << b->objectName().toStdString();
            EXPECT_EQ(b->font().family(), QStringLiteral("DejaVu Sans")) << b->objectName().toStdString();
        }
        WindowTestEnvironment::screenshot(main, state);
        EXPECT_EQ(layoutFaults(dialog->rootLayout()), QStringList()) << state.toStdString();
    };
    closeShownMessage();
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BSave")));
    expectSkinned(save, {save->Bok(), save->BCancel()}, QStringLiteral("save"));
    WindowTestEnvironment::clickOver(save->BCancel());

    WindowTestEnvironment::clickOver(main->BNext());
    expectSkinned(road.review, {road.review->Bok(), road.review->BPreview(), road.review->BCancel()},
                  QStringLiteral("review"));
    WindowTestEnvironment::clickOver(road.review->BCancel());

    d->doc->setModified(true);
    WindowTestEnvironment::clickOver(main->BPrior());
    expectSkinned(exitDialog, {exitDialog->BInici(), exitDialog->BExit(), exitDialog->BCancel()},
                  QStringLiteral("exit"));
    WindowTestEnvironment::clickOver(exitDialog->BInici());
    expectSkinned(saveExit, {saveExit->BSave(), saveExit->BNoSave(), saveExit->BCancel()},
                  QStringLiteral("saveexit"));
    WindowTestEnvironment::clickOver(saveExit->BCancel());
}

TEST_F(DesignerExit, TheOrderStepsExitsAndTheProgramsClosing)
{
    auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));

    // Closing with unsaved changes asks first and does not close.
    d->doc->setModified(true);
    bool canTerminate = false;
    EXPECT_FALSE(d->AppTerminate([&canTerminate](TObject *) { canTerminate = true; }));
    EXPECT_EQ(saveExit->rootLayout()->parent(), d->LWND2());
    EXPECT_EQ(d->FAction, fa_saveandclose);
    WindowTestEnvironment::clickOver(saveExit->BCancel());
    EXPECT_GT(d->doc->PageCount(), 0);

    // The order step's road on: the session ends, then the order step's
    // continuation runs with a new session.
    int notified = 0;
    TObject *sender = nullptr;
    d->FiSessionAndNotify([&](TObject *s) {
        ++notified;
        sender = s;
    });
    EXPECT_EQ(d->FAction, fa_saveandexit_notify);
    ASSERT_TRUE(sessionEndRan(d));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(sender, d);
    EXPECT_FALSE(TSession::InstanceIsNull());
}

TEST_F(DesignerExit, AFailedRenewalIsLoggedAndShowsTheOfflineNotice)
{
    env.server().addRule(QJsonObject{{"action", "Getproducts"}, {"status", 500}, {"times", 10}});
    d->FiSessionAndNotify([](TObject *) {});
    ASSERT_TRUE(sessionEndRan(d));
    EXPECT_TRUE(logLine(QStringLiteral("recreate session failed")).error);
    EXPECT_FALSE(THttpUtil::instance()->Online) << "the offline notice lets the customer reconnect";
    EXPECT_TRUE(d->reloaddoc);
}

// An edit leaves a new object selected, with the panels bound to it; the
// back arrow, "Volver al inicio" and "Aceptar" save and end the session:
// the panels let go of the objects before the objects go, and the start
// screen follows.
TEST_F(DesignerExit, LeavingWithASaveAfterAnEditUnbindsThePanelsBeforeThePagesGo)
{
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
    closeShownMessage();
    const QString file = env.session()->currentproj->filename;
    const QByteArray before = testsupport::readFile(file);
    WindowTestEnvironment::clickOver(d->button(QStringLiteral("BNext")));
    pressTool(d, "BAddRectangle");
    TDtpShape *added = d->doc->currentpage()->CurrentShape();
    ASSERT_TRUE(added) << "the new object is selected";
    ASSERT_EQ(d->wndpospanel->s.get(), added) << "the position panel is bound to it";
    ASSERT_TRUE(d->doc->modified());
    WindowTestEnvironment::clickOver(main->BPrior());
    ASSERT_EQ(exitDialog->rootLayout()->parent(), d->LWND2());
    WindowTestEnvironment::clickOver(exitDialog->BInici());
    ASSERT_EQ(saveExit->rootLayout()->parent(), d->LWND2());
    WindowTestEnvironment::clickOver(saveExit->BSave());
    ASSERT_TRUE(waitFor([this] { return main->currentform == road.start; })) << "the session's end runs by itself";
    EXPECT_EQ(env.server().requests("SaveDoc").size(), 1);
    EXPECT_NE(testsupport::readFile(file), before) << "the save reached the disk";
    EXPECT_EQ(d->wndpospanel->s.get(), nullptr);
    EXPECT_EQ(d->wndrectangleprops->Frectangle.get(), nullptr);
}
