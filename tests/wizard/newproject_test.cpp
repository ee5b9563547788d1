// A new project started from the start screen after another one in the
// same run: the wizard's steps describe only what is chosen for it.
#include "designertest.h"
#include "wizardtest.h"

#include "../designer/designerscenes.h"

#include "hookguards.h"
#include "uhttputil.h"
#include "uwndiniciorexit.h"
#include "uwndmain.h"
#include "uwndscreencontroller.h"
#include "uwndselacabados.h"
#include "uwndselentorno.h"
#include "uwndselprod.h"
#include "waitfor.h"
#include "windowregistry.h"
#include "wizardsetup.h"

#include <QPlainTextEdit>

using namespace designertest;

// A book of the theme "Viajes / Postales" made and left for the start
// screen (the renewed session carries its product and theme over), then a
// wall calendar started with "Nuevo": the finishes step's header names the
// calendar and none of the book's theme.
TEST(NewProject, AWallCalendarAfterABookShowsNoThemeOfTheBookInTheFinishesHeader)
{
    DesignerEnvironment env;
    const QString demo = QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store/");
    for (const char *name : {"Getproducts.xml", "GetThemes.xml", "GetAcabados.xml", "env_libros.jpg",
                             "env_revistas.jpg", "env_calendarios.png", "demo_store.jpg", "InitSession.xml"})
        env.server().setFile(QString::fromLatin1(name), testsupport::readFile(demo + QLatin1String(name)));
    CataloguePictureHandlersGuard pictures(wizardCataloguePictureHandlers());
    const QString res = wndscreencontroller()->resourceFolder();
    auto *categories = registerWindow<TWNDSelEntorno>(QStringLiteral("TWNDSelEntorno"), res);
    auto *products = registerWindow<Twndselprod>(QStringLiteral("Twndselprod"), res);
    auto *finishes = registerWindow<TWNDSelAcabados>(QStringLiteral("TWNDSelAcabados"), res);

    // The book, of the theme "Postales", open in the designer.
    TSession *s = env.session();
    wizardtest::fetchCatalogue(s->genconfig->data->downloadinjng);
    const auto none = [](TObject *, bool) {};
    QList<TWebMainTheme *> mainThemes;
    for (auto &m : THttpUtil::instance()->GetThemes(s->storeid, none, none, none, none, none, none,
                                                    s->genconfig->data->downloadinjng))
        mainThemes.append(m.release());
    s->LMainThemes = mainThemes;
    s->entorno = s->FindEntorno(QStringLiteral("E1"));
    s->prod = s->Findproduct(QStringLiteral("P1"));
    s->theme = s->FindTheme(QStringLiteral("T2"));
    ASSERT_TRUE(s->entorno && s->prod && s->theme);
    plainBook(env, 0, 20);
    env.useSavedProject(QStringLiteral("book"), QStringLiteral("BOOK"));
    ASSERT_TRUE(env.enterDesigner());
    closeShownMessage();

    // Back to the start screen: the session is renewed.
    Twndscreencontroller *main = wndscreencontroller();
    TWNDMaquetador *d = env.designer;
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    WindowTestEnvironment::clickOver(main->BPrior());
    WindowTestEnvironment::clickOver(exitDialog->BInici());
    ASSERT_TRUE(sessionEndRan(d));
    auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
    ASSERT_EQ(main->currentform, start);

    // "Nuevo": the calendars, the wall calendar, Next.
    WindowTestEnvironment::clickOver(start->control(QStringLiteral("BNew")));
    ASSERT_EQ(main->currentform, categories);
    WindowTestEnvironment::clickOver(WizardEnvironment::button(categories->LButEntornos, QStringLiteral("Calendarios")));
    WindowTestEnvironment::clickOver(main->BNext());
    ASSERT_EQ(main->currentform, products);
    if (TBitmapSpeedButton *category =
            WizardEnvironment::button(products->LButCats, QStringLiteral("Calendarios de pared"));
        category && category->Enabled())
        WindowTestEnvironment::clickOver(category);
    WindowTestEnvironment::clickOver(
        WizardEnvironment::button(products->LButProducts, QStringLiteral("Calendario de pared A4")));
    WindowTestEnvironment::clickOver(main->BNext());

    // The finishes step: its header tells the calendar alone.
    ASSERT_EQ(main->currentform, finishes);
    ASSERT_TRUE(finishes->LCurrent()->isVisible());
    const QString header = WindowTestEnvironment::wholeText(finishes->LCurrent());
    EXPECT_TRUE(header.contains(QStringLiteral("Calendario de pared A4"))) << header.toStdString();
    EXPECT_FALSE(header.contains(QStringLiteral("Viajes"))) << header.toStdString();
    EXPECT_FALSE(header.contains(QStringLiteral("Postales"))) << header.toStdString();
    WindowTestEnvironment::screenshot(main, QStringLiteral("wall-calendar-finishes"));
}
