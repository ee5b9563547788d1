// The server session the start screen starts after a login: the store's
// configuration kept as last values, the one-off actions, a new version,
// a failed start, the store's look fetched afterwards, the disk space
// warning and the product named on the command line.
#include "startscreenfixture.h"

#include "ReadOnlyIniFiles.h"
#include "softwareupdate.h"
#include "httpclient.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "uwebproduct.h"
#include "uwindowsutils.h"

#include <QBuffer>
#include <QProgressBar>

using namespace startscreen;
using testsupport::writeFile;

namespace {

// Reads the file anew on each call, so a case edits its own copy. Those edits are
// QByteArray::replace calls, which do nothing when the text sought is absent: the strings they
// look for must match the demo file letter by letter.
QByteArray demoSession()
{
    return testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store/InitSession.xml"));
}

// Gives the program other command line arguments for as long as the guard lives. The destructor
// clears the hook instead of putting an earlier one back, so two guards must not overlap: the end
// of the inner one would also end the outer one's arguments.
struct ProgramArgumentsGuard
{
    explicit ProgramArgumentsGuard(const QStringList &args)
    {
        // The list is captured by value, so the hook stays valid after the caller's temporary list
        // is gone.
        setProgramArgumentsHook([args] { return args; });
    }
    ~ProgramArgumentsGuard() { setProgramArgumentsHook(nullptr); }
};

// Compared with the whole message, line break included, so any change of wording in the program
// has to be made here too.
const QString kLowSpace = QStringLiteral("El espacio libre en el disco principal es demasiado bajo.\r\n"
                                         "Deberias liberar espacio para asegurar el correcto funcionamiento de la "
                                         "aplicación");

} // namespace

TEST_F(StartScreenTest, TheSessionStartsWithTheStoresConfigurationAndKeepsIt)
{
    serveDemoStore();
    QByteArray session = demoSession();
    // The flag arrives as -1 and must be read as true.
    session.replace("sendlog=\"0\"", "sendlog=\"-1\"");
    // The text travels percent-encoded; the message is expected decoded, with %20 turned into a
    // blank.
    session.replace("<msg></msg>", "<msg>Bienvenida%20al%20demo</msg>");
    // A name from the server is a bare name under PRODUCTS, whatever it says.
    session.replace("<logo value=\"demo_logo.png\"/>", "<logo value=\"../../outside.png\"/>");
    // Served before logIn, because the login is what makes the program ask for InitSession.
    lab->setFile("InitSession.xml", session);
    lab->setFile("outside.png", pngOf(Qt::cyan));
    // Reports 5 GiB free, so the disk of the machine running the test cannot put the low space
    // warning in place of the welcome text checked below. The cast comes before the shift because
    // 5 << 30 does not fit a 32-bit int.
    DiskFreeBytesHookGuard space([](const QString &) { return qint64(5) << 30; });
    showStart();
    logIn();
    TSession *s = TSession::instance();
    EXPECT_EQ(s->sessionid, "DEMO-SESSION");
    EXPECT_TRUE(s->sendlog);
    EXPECT_FALSE(s->isadmin);
    EXPECT_EQ(message(), "Bienvenida al demo"); // untranslated
    // lastQuery answers an empty query when no such request arrived, so a missing InitSession
    // shows up as failed comparisons and not as a crash.
    const QUrlQuery q = lastQuery("InitSession");
    EXPECT_EQ(q.queryItemValue("USERID"), "DEMO1");
    EXPECT_EQ(q.queryItemValue("TYPE"), "2");
    EXPECT_EQ(q.queryItemValue("OS", QUrl::FullyDecoded), WindowsVersionName());
    EXPECT_EQ(q.queryItemValue("VERSION"), GetAppVersion());
    EXPECT_EQ(q.queryItemValue("STORE"), "1");
    EXPECT_EQ(q.queryItemValue("SUBSTORE"), "QALFOTO");

    // Kept for the next start and offline work.
    const TReadOnlyIniFile values(generalFile("config.txt"));
    // The configuration keeps the name exactly as the server sent it; only the file fetched for it
    // goes by its bare name, as the loop below checks.
    EXPECT_EQ(values.ReadString("LASTVALUES", "LOGO", QString()), "../../outside.png");
    EXPECT_EQ(values.ReadString("LASTVALUES", "BCK_MAIN", QString()), "demo_slide.png");
    EXPECT_EQ(values.ReadString("LASTVALUES", "REGISTER_URL", QString()), "https://example.com/registro");
    // The store's look came after the start.
    EXPECT_TRUE(QFile::exists(generalFile("demo.style")));
    for (const char *name : {"demo_slide.png", "outside.png", "demo_applogo.png", "demo_editor.png"})
        EXPECT_TRUE(QFile::exists(productsFile(name))) << name;
    // Where the raw name would lead: PRODUCTS/../../outside.png is the folder above the data
    // folder, and the same name taken from the data folder itself is one folder higher, which the
    // next line checks.
    EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + "../outside.png"));
    EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + "../../outside.png"));
    EXPECT_FALSE(ctl<OpacityImage>("IFons")->Bitmap().isNull());
    EXPECT_EQ(start->FCurrentBackIma, 0);
    const QString log = sessionLog();
    EXPECT_TRUE(log.contains("Os:" + WindowsVersionName()));
    EXPECT_TRUE(log.contains("injng:False"));
    EXPECT_TRUE(log.contains("BASEURL:" + lab->baseUrl()));
    EXPECT_EQ(start->MDesc()->toPlainText(), "Ahora puedes empezar un proyecto nuevo o abrir uno guardado");
    EXPECT_FALSE(main->LDummy()->isVisible());
}

// Twelve fixed folders and the CACHE of each of the two projects make the fourteen. The project's
// own files beside its CACHE must survive, which keep.txt shows.
TEST_F(StartScreenTest, EmptyingTheCacheRenewsFourteenFoldersWithItsProgress)
{
    serveDemoStore();
    QByteArray session = demoSession();
    session.replace("emptycache=\"0\"", "emptycache=\"-1\"");
    lab->setFile("InitSession.xml", session);
    const QString app = TSession::GetAppDir();
    QStringList folders;
    for (const char *name : {"CALICOS", "BACKGROUNDS", "CACHE", "CLIPARTS", "MASKS", "FRAMES", "INVOICEOPTIONS",
                             "PRODUCTS", "TEMPLATES", "THEMES", "LOGS", "GENERAL", "PROJECTS/one/CACHE",
                             "PROJECTS/two/CACHE"})
        folders << app + name;
    writeFile(app + "PROJECTS/one.xml", "<doc/>");
    writeFile(app + "PROJECTS/two.xml", "<doc/>");
    writeFile(app + "PROJECTS/one/keep.txt", "kept");
    showStart();
    // The old files are written after the start screen is up and before the login, so their
    // disappearance can only come from the session start. A folder counts as renewed when it
    // exists again without its old.bin.
    for (const QString &f : folders)
        writeFile(f + "/old.bin", "old");
    QList<int> progress;
    // Zero is left out, so resetting the bar does not disturb the list of steps.
    QObject::connect(main->PB(), &QProgressBar::valueChanged, main->PB(), [&](int v) {
        if (v > 0)
            progress << v;
    });
    logIn();
    for (const QString &f : folders) {
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
        EXPECT_FALSE(QFile::exists(f + "/old.bin")) << f.toStdString();
    }
    EXPECT_TRUE(QFile::exists(app + "PROJECTS/one/keep.txt"));
    // Step i of 14 shows i * 100 / 14 rounded to the nearest whole: step 1 is 7.14 and gives 7,
    // step 4 is 28.57 and gives 29, step 13 is 92.86 and gives 93. Only these first thirteen
    // values are compared, so whatever the bar shows afterwards is left open.
    const QList<int> expected = {7, 14, 21, 29, 36, 43, 50, 57, 64, 71, 79, 86, 93};
    EXPECT_EQ(progress.mid(0, expected.size()), expected);
    // The last values come after the emptying.
    EXPECT_TRUE(QFile::exists(generalFile("config.txt")));
}

TEST_F(StartScreenTest, ANewVersionShowsItsPanelAndKeepsNoLastValues)
{
    serveDemoStore();
    QByteArray session = demoSession();
    session.replace("newversion=\"0\" currentversion=\"\" newversionurl=\"\"",
                    "newversion=\"-1\" currentversion=\"9.9.9\" newversionurl=\"https%3A%2F%2Fexample.com%2Fsetup.exe\"");
    lab->setFile("InitSession.xml", session);
    showStart();
    logIn();
    NewVersionPanel *panel = start->LayNewVersion();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->objectName(), "LayNewVersion");
    // The address was sent percent-encoded and is kept decoded in the button's TagString property.
    EXPECT_EQ(panel->BokNewversion()->property("TagString").toString(), "https://example.com/setup.exe");
    EXPECT_EQ(panel->LNewVersion()->property("TagString").toString(), "9.9.9");
    // With a new version announced, the session start goes neither as far as writing the last
    // values nor as far as asking for the store's style.
    EXPECT_FALSE(QFile::exists(generalFile("config.txt")));
    EXPECT_FALSE(main->LDummy()->isVisible());
    EXPECT_TRUE(lab->requests("GetStyle").isEmpty());
    WindowTestEnvironment::screenshot(main, "newversion");
    // Its OK disables the project buttons for the rest of the run.
    lab->addRule({{"action", "*"}, {"status", 404}, {"times", 0}});
    // The handler is called directly, with the laboratory already told to answer 404, so the
    // buttons' state does not depend on any file it could serve.
    panel->BokNewversionClick(panel);
    EXPECT_FALSE(ctl<TBitmapSpeedButton>("BNew")->Enabled());
    EXPECT_FALSE(ctl<TBitmapSpeedButton>("BOpen")->Enabled());
}

TEST_F(StartScreenTest, AFailedStartReadsTheLastValuesBackAndSaysSo)
{
    serveDemoStore();
    // Written before the start screen is shown, as an earlier successful start would have left it.
    // The picture it names must lie in PRODUCTS already, since a failed start fetches no look.
    writeFile(generalFile("config.txt"), "[LASTVALUES]\r\nLOGO=kept.png\r\nAPP_LOGO=kept.png\r\n");
    writeFile(productsFile("kept.png"), pngOf(Qt::darkGreen, 80, 30));
    // Well-formed XML with nothing in it: the request itself succeeds, and the start must still
    // count as failed.
    lab->setFile("InitSession.xml", "<session/>");
    showStart();
    // Changed in memory after the file was first read, so finding kept.png again below proves that
    // the failed start read the file once more.
    TSession::instance()->genconfig->logo = "changed.png";
    logIn();
    TSession *s = TSession::instance();
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_EQ(start->MDesc()->toPlainText(), "Error de inicio de sesión");
    EXPECT_EQ(s->genconfig->logo, "kept.png");
    EXPECT_TRUE(shown("LayLogin"));
    EXPECT_FALSE(shown("Layleft"));
    EXPECT_FALSE(main->control("LAdminTools")->isVisible());
    EXPECT_TRUE(sessionLog().contains("InitSession:InitSession:data=nil"));
    EXPECT_TRUE(lab->requests("GetStyle").isEmpty());
    EXPECT_FALSE(main->findChild<QLabel *>("ILogo")->pixmap().isNull());
    EXPECT_FALSE(main->LDummy()->isVisible());
    WindowTestEnvironment::screenshot(main, "failed");
}

TEST_F(StartScreenTest, LittleDiskSpaceIsToldAtEverySessionStart)
{
    serveDemoStore();
    // 900 << 20 is 943,718,400 bytes, or 900 MiB, which is low enough for the warning. Further
    // down, 1 << 30 is 1,073,741,824 bytes, exactly 1 GiB, and is enough to go without it.
    qint64 free = qint64(900) << 20;
    // Captures free by reference, so the later assignment changes what the second session start is
    // told.
    DiskFreeBytesHookGuard space([&](const QString &) { return free; });
    showStart();
    logIn();
    EXPECT_EQ(message(), kLowSpace);
    // The first warning is hidden before the second start; otherwise it would still be there and
    // the empty message below would prove nothing.
    main->hidemessage();
    free = qint64(1) << 30;
    start->StartSession();
    EXPECT_TRUE(message().isEmpty());
}

TEST(StartScreenQuery, QueryValues)
{
    // The rules the table fixes: the first of two equal names wins, a name without "=" has an
    // empty value, names are case-sensitive, and only the first "=" separates, so "a=b=c" gives
    // "b=c".
    const struct
    {
        const char *query, *name, *value;
    } cases[] = {
        {"prodid=123", "prodid", "123"},       {"lang=ES&prodid=123", "prodid", "123"},
        {"prodid=123&lang=ES", "prodid", "123"}, {"prodid=1&prodid=2", "prodid", "1"},
        {"prodid", "prodid", ""},              {"PRODID=9", "prodid", ""},
        {"", "prodid", ""},                    {"a=b=c", "a", "b=c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetQueryValue(c.query, c.name), c.value) << c.query;
}

// A product named on the command line opens once the session started.
TEST(StartScreenOpenProduct, TheProductOfTheAddressIsSelected)
{
    const QString prefix = QStringLiteral("uribvz://openprod/?");
    const struct
    {
        QString argument;
        bool sessionStarts;
        const char *product; // empty: none selected
        // Whether the product step comes up and the catalogue is fetched. This depends on the
        // address's form and on the session, not on the product: an unknown or empty prodid still
        // opens the step, with nothing selected.
        bool opens;
    } cases[] = {
        {prefix + "prodid=P1", true, "P1", true},
        {prefix + "lang=ES&prodid=P1", true, "P1", true},
        {prefix + "prodid=P1&lang=ES", true, "P1", true},
        {prefix + "prodid=NOPE", true, "", true},
        {prefix + "prodid", true, "", true},
        {"uribvz://openprod/prodid=P1", true, "", false},
        {"urixyz://openprod/?prodid=P1", true, "", false},
        {prefix + "prodid=P1", false, "", false},
    };
    for (const auto &c : cases) {
        // Each case gets a road of its own, so no selected product, request or log line carries
        // over. The arguments guard is declared after it and therefore ends first.
        Road road;
        ProgramArgumentsGuard args({QStringLiteral("photobook"), c.argument});
        road.serveDemoStore();
        // Replaces the catalogue serveDemoStore has just set. With several environments the
        // program would stop at their selection, and the current form would not be Twndselprod.
        road.lab->setFile("Getproducts.xml", Road::oneEnvironmentCatalogue());
        if (!c.sessionStarts)
            road.lab->addRule({{"action", "InitSession"}, {"status", 500}, {"times", 0}});
        // The windows must be registered before the login, since opening the product moves on to
        // them during it.
        Road::addNextSteps();
        road.showStart();
        road.logIn();
        TSession *s = TSession::instance();
        const QString label = c.argument + (c.sessionStarts ? "" : " offline");
        // A null and an empty QString compare equal, so the empty product in the table matches a
        // session without a selected one.
        EXPECT_EQ(s->prod ? s->prod->id : QString(), QString::fromLatin1(c.product)) << label.toStdString();
        EXPECT_EQ(road.main->currentform == programWindow("Twndselprod"), c.opens) << label.toStdString();
        EXPECT_EQ(!road.lab->requests("Getproducts").isEmpty(), c.opens) << label.toStdString();
        // The arguments are logged in every case, also when the session fails or the address is
        // not accepted.
        EXPECT_TRUE(Road::sessionLog().contains("Params:" + c.argument)) << label.toStdString();
    }
}

// The demo store's session start names pages of the demo store's site for
// the top bar, which `make run` serves on port 8733 from demo/site: the
// price list through the laboratory's jump, the account and orders, the
// questions and the contact page, each a page of the store.
TEST_F(StartScreenTest, TheDemoStoresTopBarLinksLeadToPagesOfItsSite)
{
    serveDemoStore();
    showStart();
    logIn();
    testsupport::LabServerProcess site(
        {QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/site"), {}, {}, {}, {}, true});
    ASSERT_TRUE(site.start());
    const struct
    {
        const char *button, *page;
    } links[] = {{"Btarifa", "tarifas"}, {"Bpedidos", "pedidos"}, {"BFaq", "preguntas"}, {"BMail", "contacto"}};
    for (const auto &link : links) {
        // Emptied for each button, so the count of one below belongs to this click alone.
        env.opened.clear();
        QWidget *button = main->control(QString::fromLatin1(link.button));
        ASSERT_TRUE(button && button->isVisible()) << link.button;
        WindowTestEnvironment::clickOver(button);
        ASSERT_EQ(env.opened.size(), 1) << link.button;
        QUrl address = env.opened.first();
        if (address.path().endsWith(QStringLiteral("/LaunchURL"))) {
            // The laboratory sends the browser on to the page.
            THttpClient jump;
            // Redirects are not followed, so the 302 and its Location header can be read here
            // instead of the page behind them.
            jump.HandleRedirects = false;
            QBuffer body;
            body.open(QIODevice::WriteOnly);
            const THttpClient::TResponse r = jump.Get(address.toString(QUrl::FullyEncoded), &body);
            EXPECT_EQ(r.status, 302) << link.button;
            address = QUrl(QString::fromUtf8(r.header("Location")));
        }
        EXPECT_EQ(address.scheme(), "http") << link.button;
        EXPECT_EQ(address.host(), "127.0.0.1") << link.button;
        EXPECT_EQ(address.port(), 8733) << link.button;
        EXPECT_EQ(address.path(), QStringLiteral("/") + QLatin1String(link.page)) << link.button;
        THttpClient web;
        QBuffer page;
        page.open(QIODevice::WriteOnly);
        // Only the path comes from the link; the page is asked of the site process started above,
        // at its own origin. The test therefore does not need anything to be listening on port
        // 8733.
        const THttpClient::TResponse r = web.Get(site.origin() + address.path(), &page);
        EXPECT_EQ(r.status, 200) << link.button;
        EXPECT_TRUE(r.contentType.startsWith("text/html")) << r.contentType.toStdString();
        EXPECT_TRUE(page.data().contains("<h1>Fotolibro Demo</h1>")) << link.button;
    }
}

// Every product of the demo store offers the theme's templates to a project
// made by the automatic road as to one made by hand, so the designer shows
// "Plantillas" for both in `make run`.
TEST_F(StartScreenTest, TheDemoStoresProductsOfferTheThemesTemplatesToAutomaticProjectsToo)
{
    serveDemoStore();
    addNextSteps();
    showStart();
    logIn();
    // Starting a new project is what loads the catalogue; the store checked below comes from it.
    WindowTestEnvironment::clickOver(ctl("BNew"));
    TSession *s = TSession::instance();
    ASSERT_TRUE(s->store);
    int products = 0;
    for (const TWebproductEntorno *e : s->store->L)
        for (const TWebproductcat *c : e->L)
            for (const TWebproduct *p : c->L) {
                ++products;
                EXPECT_TRUE(p->auto_info.templatesfromtheme_tapa) << p->id.toStdString();
                EXPECT_TRUE(p->auto_info.templatesfromtheme_cos) << p->id.toStdString();
                EXPECT_EQ(p->auto_info.templatesfromtheme_tapa, p->manual_info.templatesfromtheme_tapa);
                EXPECT_EQ(p->auto_info.templatesfromtheme_cos, p->manual_info.templatesfromtheme_cos);
            }
    // Guards the loops above: with an empty catalogue they would check nothing and the test would
    // pass. A product added to or removed from the demo store changes this number.
    EXPECT_EQ(products, 5);
}
