// The session renewed when the customer leaves the designer while the
// laboratory cannot be reached: the catalogue comes from the replies kept on
// disk, the offline notice says so, and the category step's pictures come
// once the customer has reconnected.
#include "designertest.h"
#include "wizardtest.h"

#include "../designer/designerscenes.h"

#include "hookguards.h"
#include "uhttputil.h"
#include "uimagecontrols.h"
#include "uwndiniciorexit.h"
#include "uwndmain.h"
#include "uwndscreencontroller.h"
#include "uwndselentorno.h"
#include "waitfor.h"
#include "windowregistry.h"
#include "wizardsetup.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace designertest;

TEST(SessionRenewal, ALaboratoryStoppedWhileLeavingTheDesignerIsToldAndThePicturesComeOnceItIsBack)
{
    DesignerEnvironment env;
    // The demo store's catalogue of three environments with its pictures,
    // and its session start for a customer.
    const QString demo = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store/");
    for (const char *name : {"Getproducts.xml", "env_libros.jpg", "env_revistas.jpg", "env_calendarios.png",
                             "demo_store.jpg", "InitSession.xml"})
        env.server().setFile(QString::fromLatin1(name), testsupport::readFile(demo + QLatin1String(name)));
    // The category step with its picture handlers, as the start-up binds them.
    CataloguePictureHandlersGuard pictures(wizardCataloguePictureHandlers());
    auto *categories =
        registerWindow<TWNDSelEntorno>(QStringLiteral("TWNDSelEntorno"), wndscreencontroller()->resourceFolder());
    TSession *s = env.session();
    // The catalogue, themes and finishes as the login and the wizard read
    // them, kept on disk.
    wizardtest::fetchCatalogue(s->genconfig->data->downloadinjng);
    const bool jng = s->genconfig->data->downloadinjng;
    const auto none = [](TObject *, bool) {};
    ASSERT_FALSE(THttpUtil::instance()->GetThemes(s->storeid, none, none, none, none, none, none, jng).empty());
    ASSERT_FALSE(THttpUtil::instance()->GetAcabados(s->storeid, none, none, none, none, true).empty());
    s->entorno = s->FindEntorno(QStringLiteral("E1"));
    s->prod = s->Findproduct(QStringLiteral("P1"));
    ASSERT_TRUE(s->entorno && s->prod);
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("RENEW"));
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();
    TWNDMaquetador *d = env.designer;
    Twndscreencontroller *main = wndscreencontroller();
    auto *notice = main->findChild<QWidget *>(QStringLiteral("TNoOnline"));
    ASSERT_TRUE(notice);
    ASSERT_FALSE(notice->isVisible());

    // The laboratory stops answering; the customer goes back to the start.
    env.server().addRule(QJsonObject{{"action", "*"}, {"drop", true}, {"times", 0}});
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    WindowTestEnvironment::clickOver(main->BPrior());
    WindowTestEnvironment::clickOver(exitDialog->BInici());
    ASSERT_TRUE(sessionEndRan(d));
    TSession *renewed = TSession::instance();
    ASSERT_TRUE(renewed->store) << "the catalogue kept on disk";
    EXPECT_TRUE(notice->isVisible()) << "the customer is told that the laboratory cannot be reached";
    EXPECT_FALSE(THttpUtil::instance()->Online);
    WindowTestEnvironment::screenshot(main, QStringLiteral("offline"));

    // "Nuevo": the category step waits for its picture meanwhile.
    auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
    ASSERT_EQ(main->currentform, start);
    QWidget *newProject = start->control(QStringLiteral("BNew"));
    ASSERT_TRUE(newProject && newProject->isVisible());
    WindowTestEnvironment::clickOver(newProject);
    ASSERT_EQ(main->currentform, categories);
    EXPECT_TRUE(categories->TImawait()->isVisible());

    // The laboratory is back; the customer reconnects with the notice, and
    // the picture comes.
    env.server().reset();
    WindowTestEnvironment::clickOver(main->findChild<QWidget *>(QStringLiteral("LOnline")));
    EXPECT_TRUE(THttpUtil::instance()->Online);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(waitFor([&] { return !categories->TImawait()->isVisible() && !categories->Ima()->Bitmap().isNull(); }))
        << "the picture never came";
    WindowTestEnvironment::screenshot(main, QStringLiteral("reconnected"));
}
