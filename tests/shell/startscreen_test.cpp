// The start screen before and around the login: its first Init against the
// laboratory (folders, last values, background, logos, connection test,
// texts), a later Init, untranslated texts, the slide show and the new
// project button.
#include "startscreenfixture.h"

#include "ReadOnlyIniFiles.h"
#include "busyscope.h"
#include "errorof.h"
#include "exceptions.h"
#include "placeholderbases.h"
#include "uhttputil.h"
#include "uwebproduct.h"
#include "uwndxat.h"

#include <QListWidget>
#include <QPixmap>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace startscreen;
using testsupport::writeFile;

namespace {

QRgb pixelOf(const OpacityImage *image)
{
    return image->Bitmap().isNull() ? 0 : image->Bitmap().pixel(1, 1);
}

} // namespace

TEST_F(StartScreenTest, FirstInitDressesTheStoreBeforeLoginInItsOrder)
{
    serveDemoStore();
    // The last values name a logo that is on disk already: it is applied
    // without a request, although the installation names another.
    writeFile(productsFile("have.png"), pngOf(Qt::red));
    writeFile(generalFile("config.txt"), "[LASTVALUES]\r\nLOGO=have.png\r\n");
    bookConfig().LOGO = QStringLiteral("other.png");
    bookConfig().APPLOGO = QStringLiteral("demo_applogo.png");
    bookConfig().BACK_MAIN = QStringLiteral("demo_slide.png");
    showStart();

    // The application logo and the slide come through the session's downloader.
    ASSERT_TRUE(waitFor([&] {
        return QFile::exists(productsFile("demo_applogo.png")) && !ctl<OpacityImage>("IFons")->Bitmap().isNull();
    }));
    EXPECT_EQ(TSession::instance()->genconfig->logo, QStringLiteral("have.png"));
    EXPECT_TRUE(QFile::exists(productsFile("demo_slide.png")));
    ASSERT_TRUE(waitFor([&] { return !main->findChild<QLabel *>("ILogo")->pixmap().isNull(); }));
    QStringList logos;
    for (const QJsonValue &r : lab->requests("GetLogoSubstore"))
        logos << QUrlQuery(r.toObject().value("query").toString()).queryItemValue("FILE");
    EXPECT_EQ(logos, QStringList({"demo_applogo.png"}));

    // The connection test, the texts of the current language, then the
    // distributor's logo for the login panel.
    const QStringList a = actions();
    ASSERT_TRUE(a.contains("Ping") && a.contains("GetLangs") && a.contains("MagentoLogo")) << a.join(',').toStdString();
    EXPECT_LT(a.indexOf("Ping"), a.indexOf("GetLangs"));
    EXPECT_LT(a.indexOf("GetLangs"), a.indexOf("MagentoLogo"));
    EXPECT_EQ(lastQuery("GetLangs").queryItemValue("PREFLANG"), "ES");
    EXPECT_TRUE(main->findChild<QLabel *>("ILogo2"));

    // The log names the real system and processor first.
    const QString log = sessionLog();
    const QString system = QSysInfo::prettyProductName() + ' ' + QSysInfo::currentCpuArchitecture();
    EXPECT_FALSE(log.contains("Windows x64"));
    EXPECT_LT(log.indexOf(system), log.indexOf("Mem:"));
    EXPECT_LT(log.indexOf("Mem:"), log.indexOf("Antivirus"));
    EXPECT_LT(log.indexOf("Antivirus"), log.indexOf("\t Main\r\n"));
    EXPECT_TRUE(log.contains("Proxy password:\r\n"));

    EXPECT_TRUE(shown("LayLogin"));
    EXPECT_FALSE(shown("Layleft"));
    EXPECT_FALSE(shown("EProf"));
    EXPECT_EQ(ctl<QLineEdit>("EPWD")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(start->TSlide->isActive());
    EXPECT_EQ(start->TSlide->interval(), 3000);
    EXPECT_FALSE(main->BPrior()->Enabled());
    EXPECT_TRUE(main->BNext()->isVisible());
    EXPECT_FALSE(start->firstinit);
    WindowTestEnvironment::screenshot(main, "login");
}

// The project buttons are a logged-in customer's: while the first Init
// tests the connection and loads the texts, nobody has logged in yet.
TEST_F(StartScreenTest, TheProjectButtonsStayHiddenWhileTheFirstConnectionIsTested)
{
    serveDemoStore();
    // The connection test takes a moment, during which the window goes on
    // painting (and this timer looks at it).
    lab->addRule({{"action", "Ping"}, {"delayMs", 300}, {"times", 1}});
    int looks = 0, shownMeanwhile = 0;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto *screen = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
        if (!screen || (main && main->currentform))
            return;
        ++looks;
        if (screen->control("Layleft")->isVisibleTo(screen->scaleRoot()))
            ++shownMeanwhile;
    });
    look.start();
    main = env.mainWindow();
    showStart();
    look.stop();
    EXPECT_TRUE(actions().contains("Ping"));
    EXPECT_GT(looks, 0);
    EXPECT_EQ(shownMeanwhile, 0);
    EXPECT_FALSE(shown("Layleft"));
    EXPECT_TRUE(shown("LayLogin"));
}

// The look the main window took at its creation is set once more only when
// the start screen's Init changes it: the colours the last session left
// colour the shown top bar.
TEST_F(StartScreenTest, TheLastSessionsColoursDressTheShownStartScreen)
{
    serveDemoStore();
    writeFile(generalFile("config.txt"), "[LASTVALUES]\r\nAPP_BCK_COLOR_R=200\r\nAPP_BCK_COLOR_G=40\r\n"
                                         "APP_BCK_COLOR_B=90\r\n");
    showStart();
    QWidget *top = main->findChild<QWidget *>("LTop");
    ASSERT_TRUE(top && top->isVisible());
    // A spot of the bar between the logo's panel and the step's own bar.
    const QImage shot = main->grab().toImage();
    const QPoint spot = top->mapTo(main, QPoint(105, top->height() - 8));
    EXPECT_EQ(QColor(shot.pixel(spot)), QColor(200, 40, 90));
    WindowTestEnvironment::screenshot(main, "lastcolours");
}

// The demo store has the texts of every hint and of the chat: hovering the
// top bar, opening the chat and sending the log and a screenshot ask the
// laboratory to translate nothing.
TEST_F(StartScreenTest, TheDemoStoreKnowsEveryHintAndChatPhrase)
{
    serveDemoStore();
    lab->setFile("SendSessionCapture.txt", "ok");
    showStart();
    auto *chat = new TWNDXat;
    setProgramWindow(QStringLiteral("TWNDXat"), chat);
    const qsizetype before = lab->requests("Addwordtotranslate").size();
    QWindow *window = main->windowHandle();
    auto centre = [](QWidget *c) { return WindowTestEnvironment::centreInWindow(c); };
    QStringList hints;
    for (const char *name : {"BMail", "Btarifa", "Bpedidos", "BXat", "BFaq", "Blogin"}) {
        QWidget *b = main->control(QLatin1String(name));
        ASSERT_TRUE(b && b->isVisible()) << name;
        QTest::mouseMove(window, centre(b));
        main->TimerHintTimer();
        hints << main->findChild<QLabel *>("THint")->text();
        QTest::mouseMove(window, QPoint(main->width() / 2, main->height() - 5));
    }
    QTest::mouseMove(window, centre(ctl("Bregister")));
    EXPECT_EQ(hints.size(), 6);
    EXPECT_EQ(hints.removeDuplicates(), 0) << hints.join('|').toStdString();

    WindowTestEnvironment::clickOver(main->control("BXat"));
    ASSERT_TRUE(chat->LO()->isVisible());
    EXPECT_EQ(chat->Luser()->text(), "Chatea con nosotros...");
    lab->setFile("GetChatText.xml", "<chat online=\"0\"/>");
    chat->TpoolerTimer();
    EXPECT_EQ(chat->Luser()->text(), "No estamos disponibles en estos momentos");
    chat->BLogClick();
    chat->BScreenClick();
    ASSERT_GE(chat->LV()->count(), 2);
    EXPECT_TRUE(chat->LV()->item(chat->LV()->count() - 1)->text().endsWith("Captura enviada"));
    EXPECT_EQ(lab->requests("Addwordtotranslate").size(), before)
        << lab->requests("Addwordtotranslate").last().toObject().value("query").toString().toStdString();
}

TEST_F(StartScreenTest, ProxySettingsAreLoggedWithoutThePassword)
{
    TProxyinfo proxy;
    proxy.AuthProxyRetries = 2;
    proxy.proxyserver = "proxy:3128";
    proxy.proxyusername = "ana";
    EXPECT_EQ(proxyLogLines(proxy).last(), "Proxy password:");
    proxy.proxypassword = "s3cret";
    const QStringList lines = proxyLogLines(proxy);
    EXPECT_EQ(lines, QStringList({"Proxy retries:2", "Auth retries:0", "Proxy sever:proxy:3128", "Proxy username:ana",
                                  "Proxy password:***"}));
}

TEST_F(StartScreenTest, AServerThatIsDownGivesWayToTheSecondAddress)
{
    serveDemoStore();
    // The first address is a laboratory that is down: nothing listens there.
    const QString down = QStringLiteral("http://127.0.0.1:9/lab/book_isapi.dll");
    const QString up = lab->baseUrl();
    setHttpInstallSettingsProvider([down, up] {
        HttpInstallSettings s;
        s.url1 = s.initUrl1 = down;
        s.url2 = s.initUrl2 = up;
        return s;
    });
    THttpUtil::FreeAndNilInstance();
    showStart();
    THttpUtil *client = THttpUtil::instance();
    EXPECT_TRUE(client->urlalt);
    EXPECT_EQ(client->getBASE_URL(), up);
    const QString log = sessionLog();
    EXPECT_TRUE(log.contains("server down:" + down));
    EXPECT_FALSE(log.contains("server down:" + up));
    EXPECT_EQ(lab->requests("Ping").size(), 1);
    EXPECT_EQ(lab->requests("GetLangs").size(), 1);
}

TEST_F(StartScreenTest, AClientFaultOfTheTextsIsTriedOnceMoreThroughTheOlderClient)
{
    serveDemoStore();
    // The request core's message names the address, which here carries the
    // text the faulty client reports: the laboratory answers under that path.
    lab->setBasePath("/Access violation/book_isapi.dll");
    ASSERT_TRUE(lab->start());
    const QString base = lab->baseUrl();
    setHttpInstallSettingsProvider([base] {
        HttpInstallSettings s;
        s.url1 = s.initUrl1 = base;
        return s;
    });
    THttpUtil::FreeAndNilInstance();
    lab->addRule({{"action", "GetLangs"}, {"status", 500}, {"times", 3}});
    showStart();
    EXPECT_TRUE(THttpUtil::instance()->forceoldhttpclient);
    const QString log = sessionLog();
    EXPECT_TRUE(log.contains("GetLangs:")) << log.toStdString();
    EXPECT_TRUE(log.contains("Old HttpLib Switch"));
    EXPECT_EQ(lab->requests("GetLangs").size(), 4);
    EXPECT_TRUE(TSession::instance()->OnTranslationNotfound);
}

TEST_F(StartScreenTest, UntranslatedTextsReachTheLaboratoryOnlyInSpanish)
{
    serveDemoStore();
    showStart();
    TSession *s = TSession::instance();
    const int before = int(lab->requests("Addwordtotranslate").size());
    EXPECT_EQ(s->Translate("Un texto sin traducir"), "Un texto sin traducir");
    const QJsonArray words = lab->requests("Addwordtotranslate");
    ASSERT_EQ(words.size(), before + 1);
    EXPECT_EQ(QByteArray::fromPercentEncoding(QByteArray::fromBase64(words.last().toObject().value("body").toString().toLatin1())),
              QByteArray("Un texto sin traducir"));
    // Known from now on: reported once.
    s->Translate("Un texto sin traducir");
    EXPECT_EQ(lab->requests("Addwordtotranslate").size(), before + 1);
    // Offline it is kept but not sent.
    THttpUtil::instance()->Online = false;
    s->Translate("Otro texto sin traducir");
    THttpUtil::instance()->Online = true;
    EXPECT_EQ(lab->requests("Addwordtotranslate").size(), before + 1);
    s->GetLang("EN");
    EXPECT_EQ(s->Translate("Aceptar"), "OK");
    s->Translate("Texto solo en castellano");
    EXPECT_EQ(lab->requests("Addwordtotranslate").size(), before + 1);
}

TEST_F(StartScreenTest, TheAdministratorsAccountIsRefused)
{
    serveDemoStore();
    lab->setFile("MagentoLogin.accounts", "admin@example.com\tadminpw\n");
    QByteArray reply = testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store/MagentoLogin.xml"));
    reply.replace("<ID>DEMO1</ID>", "<ID>ADMIN</ID>");
    lab->setFile("MagentoLogin.xml", reply);
    env.secrets->Write("d_magento_user", "admin@example.com");
    env.secrets->Write("d_magento_pwd", "adminpw");
    showStart();
    EXPECT_EQ(TSession::instance()->userid, "ADMIN");
    EXPECT_EQ(message(), "Usuario no admitido");
    EXPECT_FALSE(shown("LayLogin"));
    EXPECT_FALSE(shown("Layleft"));
    EXPECT_EQ(start->LUser()->toPlainText(), "") << "no greeting for a refused account";
    EXPECT_EQ(start->MDesc()->toPlainText(), "");
    EXPECT_FALSE(start->Init());
    WindowTestEnvironment::screenshot(main, "refused");
    // The program closes once the message is confirmed.
    QTest::mouseClick(main->Bok(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(main->FBlockingclose);
    WindowTestEnvironment::finishShutdown(main);
    EXPECT_FALSE(wndscreencontroller());
}

TEST_F(StartScreenTest, ASecondInitWhileLoggedInSkipsTheOneTimePart)
{
    serveDemoStore();
    addNextSteps();
    showStart();
    logIn();
    ASSERT_EQ(TSession::instance()->userid, "DEMO1");
    const QStringList before = actions();
    auto *browser = programWindowAs<TBookForm>("TWNDOpenProj");
    QTest::mouseClick(ctl<TBitmapSpeedButton>("BOpen"), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(main->currentform, browser);
    EXPECT_FALSE(start->TSlide->isActive()); // DeInit stopped the slides
    QTest::mouseClick(main->BPrior(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(main->currentform, start);
    // No folders, logos, saved login, connection test or texts again; the
    // project browser asked for the customer's server projects and offered
    // its own texts for translation.
    QStringList after = actions();
    after.removeAll(QStringLiteral("GetUserProjects"));
    after.removeAll(QStringLiteral("Addwordtotranslate"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(start->MDesc()->toPlainText(), "Ahora puedes empezar un proyecto nuevo o abrir uno guardado");
    EXPECT_TRUE(shown("Layleft"));
    EXPECT_FALSE(shown("LayLogin"));
    EXPECT_TRUE(start->TSlide->isActive());
}

TEST_F(StartScreenTest, OneSlideShowsOnceAndAMissingSlideHoldsTheShowUntilItArrives)
{
    serveDemoStore();
    showStart();
    TSession *s = TSession::instance();
    s->userid = "U1";
    TConfigBackgrounds &backs = *s->genconfig->backgrounds;
    auto *fons = ctl<OpacityImage>("IFons");

    writeFile(productsFile("red.png"), pngOf(Qt::red));
    backs.clearmainbacks();
    backs.main.append(new TMainBackground(QString(), "red.png"));
    start->FCurrentBackIma = 0;
    start->TSlide->start();
    start->TSlideTimer();
    EXPECT_EQ(pixelOf(fons), QColor(Qt::red).rgb());
    EXPECT_FALSE(start->TSlide->isActive());

    writeFile(productsFile("green.png"), pngOf(Qt::green));
    writeFile(productsFile("yellow.png"), pngOf(Qt::yellow));
    lab->setFile("blue.png", pngOf(Qt::blue));
    backs.clearmainbacks();
    for (const char *name : {"green.png", "blue.png", "yellow.png"})
        backs.main.append(new TMainBackground("SLIDES", name));
    start->FCurrentBackIma = 0;
    start->TSlide->start();
    start->TSlideTimer();
    EXPECT_EQ(pixelOf(fons), QColor(Qt::green).rgb());
    EXPECT_TRUE(start->TSlide->isActive());
    start->TSlideTimer(); // the second is not on disk: the show waits for it
    EXPECT_FALSE(start->TSlide->isActive());
    ASSERT_TRUE(waitFor([&] { return start->TSlide->isActive(); }));
    EXPECT_EQ(lastQuery("GetSubstoreVisualBackGround").queryItemValue("FILE"), "blue.png");
    EXPECT_EQ(lastQuery("GetSubstoreVisualBackGround").queryItemValue("DIR"), "SLIDES");
    EXPECT_EQ(pixelOf(fons), QColor(Qt::blue).rgb());
    EXPECT_TRUE(QFile::exists(productsFile("blue.png")));
    start->TSlideTimer();
    EXPECT_EQ(pixelOf(fons), QColor(Qt::yellow).rgb());
    EXPECT_EQ(start->FCurrentBackIma, 0);
}

TEST_F(StartScreenTest, NewProjectLoadsTheCatalogueAndLeadsToTheProductSelection)
{
    serveDemoStore();
    lab->setFile("Getproducts.xml", oneEnvironmentCatalogue());
    addNextSteps();
    showStart();
    logIn();
    TSession *s = TSession::instance();
    s->Initialusernumimas = 5;
    QTest::mouseClick(ctl<TBitmapSpeedButton>("BNew"), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(s->store);
    EXPECT_EQ(main->currentform, programWindow("Twndselprod"));
    ASSERT_EQ(s->store->L.size(), 1);
    EXPECT_EQ(s->entorno, s->store->L.first());
    EXPECT_EQ(s->Initialusernumimas, 0);
    EXPECT_EQ(start->MDesc()->toPlainText(), "Productos obtenidos");
    EXPECT_EQ(lastQuery("Getproducts").queryItemValue("STORE"), "1");
    EXPECT_FALSE(main->LDummy()->isVisible());
    WindowTestEnvironment::screenshot(main, "products");
    // Back and again: the loaded catalogue serves.
    QTest::mouseClick(main->BPrior(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(main->currentform, start);
    QTest::mouseClick(ctl<TBitmapSpeedButton>("BNew"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(lab->requests("Getproducts").size(), 1);
    EXPECT_EQ(main->currentform, programWindow("Twndselprod"));
}

TEST_F(StartScreenTest, SeveralEnvironmentsLeadToTheirSelection)
{
    serveDemoStore();
    addNextSteps();
    // The demo store has three environments: books, magazines and calendars.
    showStart();
    logIn();
    start->BNewClick(start);
    ASSERT_TRUE(TSession::instance()->store);
    EXPECT_EQ(TSession::instance()->store->L.size(), 3);
    EXPECT_EQ(main->currentform, programWindow("TWNDSelEntorno"));
}

TEST_F(StartScreenTest, ABrokenCatalogueGoesOfflineAndOpensNothing)
{
    serveDemoStore();
    addNextSteps();
    lab->setFile("Getproducts.xml", "<entornos id=\"1\"><entorno");
    showStart();
    logIn();
    start->BNewClick(start);
    EXPECT_FALSE(TSession::instance()->store);
    EXPECT_EQ(main->currentform, start);
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_FALSE(main->LDummy()->isVisible());
    EXPECT_TRUE(sessionLog().contains("GetProducts:"));
}

namespace {

// A step whose re-texting fails, as an unforeseen fault would.
class FailingTextStep : public PlaceholderStep
{
public:
    FailingTextStep()
    {
        buildRoot();
        RegisterReadyForm(this);
    }
    void SetDescription() override { throw Exception(QStringLiteral("step texts failed")); }
};

} // namespace

// The busy state ends on every way out of the work it covers, also when the
// failure is caught above the handler that started it.
TEST_F(StartScreenTest, AFailureInsideBusyWorkThatIsCaughtLeavesTheInputFree)
{
    serveDemoStore();
    showStart();
    logIn();
    try {
        BusyScope busy(main);
        ASSERT_TRUE(main->LDummy()->isVisible());
        throw Exception(QStringLiteral("caught above"));
    } catch (const Exception &) {
    }
    EXPECT_FALSE(main->LDummy()->isVisible());

    // The language change re-texts the current step under the busy state.
    auto *step = new FailingTextStep;
    setProgramWindow(QStringLiteral("FailingTextStep"), step);
    ChangeStep(main->currentform, step);
    ASSERT_EQ(main->currentform, step);
    EXPECT_EQ(errorOf([&] { main->LangButtonClick(QStringLiteral("ES")); }), "step texts failed");
    EXPECT_FALSE(main->LDummy()->isVisible());
    // The input still reaches the window.
    int clicks = 0;
    main->Blogin()->OnClick = [&](TObject *) { ++clicks; };
    WindowTestEnvironment::clickOver(main->Blogin());
    EXPECT_EQ(clicks, 1);
}
