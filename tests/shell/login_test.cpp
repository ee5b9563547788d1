// The start screen's login panel: the checks before anything is sent, the
// shop's answers (a user, "MASTER", none, no answer at all), the saved login
// in the keyring, the password reminder, the registration page and the
// toggle of the login button.
#include "startscreenfixture.h"

#include "ufacebook2.h"
#include "uhttputil.h"
#include "umagento.h"

#include <QTest>
#include <QVariantAnimation>

using namespace startscreen;
using testsupport::writeFile;

namespace {

// Returns the bytes of a demo store reply, which a test can alter and hand to the lab with setFile
// without touching the file on disk. The path starts from the test data folder that the build
// defines.
QByteArray demoFile(const char *name)
{
    return testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/../../demo/store/") + QLatin1String(name));
}

} // namespace

// The rows follow the checks in order: code, user, form of the address, password. "plainuser" in
// the fifth row gets as far as the password check, so a professional's user name need not be an
// e-mail address.
TEST_F(StartScreenTest, LoginChecksComeBeforeAnyRequest)
{
    serveDemoStore();
    showStart();
    TSession *s = TSession::instance();
    const struct
    {
        // Says whether the row logs in as a professional, which also decides if the code field is
        // in sight.
        bool prof;
        const char *code, *user, *password;
        const char *message;
    } cases[] = {
        {true, "", "ana", "pw", "Introduce tu código de profesional"},
        {true, "P1", "", "pw", "Introduce tu nombre de usuario"},
        {false, "", "", "pw", "Introduce tu direccion de correo electrónico"},
        {false, "", "not-an-address", "pw", "La dirección de correo electrónico no parece correcta"},
        {true, "P1", "plainuser", "", "Introduce una contraseña"},
        {false, "", "ana@example.com", "", "Introduce una contraseña"},
    };
    for (const auto &c : cases) {
        // The session's flag and the field's visibility are set together, so that the panel is in
        // the state a professional, or a private customer, would see.
        s->profesional = c.prof;
        ctl("EProf")->setVisible(c.prof);
        ctl<QLineEdit>("EProf")->setText(c.code);
        logIn(c.user, c.password);
        EXPECT_EQ(message(), QString::fromUtf8(c.message)) << c.message;
        // Clears the message between rows. The last two expect the same text, and the second of
        // them could otherwise pass on what the first left behind.
        main->hidemessage();
    }
    // Counted once after all the rows, so it also proves that the start sent no login while the
    // keyring was empty.
    EXPECT_TRUE(lab->requests("MagentoLogin").isEmpty());
    EXPECT_TRUE(s->userid.isEmpty());
}

TEST_F(StartScreenTest, EnterLogsInOnlyWithBothTexts)
{
    serveDemoStore();
    showStart();
    auto *user = ctl<QLineEdit>("EUser");
    auto *password = ctl<QLineEdit>("EPWD");
    user->setText(kDemoUser);
    // Enter is tried in both fields while the password is empty. It must do nothing at all: no
    // request, and no message either, unlike a login with a missing text in the test above.
    QTest::keyClick(user, Qt::Key_Return);
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_TRUE(lab->requests("MagentoLogin").isEmpty());
    EXPECT_TRUE(message().isEmpty());
    QTest::keyClicks(password, kDemoPassword);
    // Key_Enter is the key of the number pad and Key_Return the main one used above; Qt reports
    // them as different keys, and the login has to work with this one too.
    QTest::keyClick(password, Qt::Key_Enter);
    EXPECT_EQ(TSession::instance()->userid, "DEMO1");
}

TEST_F(StartScreenTest, ASuccessfulLoginIsKeptInTheKeyringOnlyAndStartsTheSession)
{
    serveDemoStore();
    showStart();
    // Without arguments it uses the demo user and password, the pair looked for in the keyring
    // below.
    logIn();
    TSession *s = TSession::instance();
    EXPECT_EQ(s->userid, "DEMO1");
    EXPECT_EQ(s->sessionid, "DEMO-SESSION");
    EXPECT_EQ(env.secrets->entries().value("d_magento_user"), kDemoUser);
    EXPECT_EQ(env.secrets->entries().value("d_magento_pwd"), kDemoPassword);
    // The file need not exist yet. An empty array then stands for it, and the two checks that
    // nothing leaked into it hold.
    const QByteArray values = QFile::exists(s->AppDir() + "DATA/config.txt")
                                  ? testsupport::readFile(s->AppDir() + "DATA/config.txt")
                                  : QByteArray();
    EXPECT_FALSE(values.contains("fotolibro"));
    EXPECT_FALSE(values.contains(kDemoUser.toLatin1()));
    EXPECT_FALSE(shown("LayLogin"));
    EXPECT_TRUE(shown("Layleft"));
    EXPECT_EQ(start->LUser()->toPlainText(), "Hola, Ana Demo");
    EXPECT_FALSE(main->findChild<QLabel *>("ILogo2")->pixmap().isNull());
    EXPECT_FALSE(main->LDummy()->isVisible());
    WindowTestEnvironment::screenshot(main, "projects");

    // The next start logs in by itself from the keyring.
    const int logins = int(lab->requests("MagentoLogin").size());
    // Windows and session are torn down as at a program's end, while the fake keyring and the lab
    // live on. The new start therefore finds the saved login, and the count of requests carries
    // on.
    env.freeMainWindow();
    freeAllProgramWindows();
    endSession();
    showStart();
    EXPECT_EQ(TSession::instance()->userid, "DEMO1");
    EXPECT_EQ(lab->requests("MagentoLogin").size(), logins + 1);
    EXPECT_EQ(ctl<QLineEdit>("EUser")->text(), kDemoUser);
    EXPECT_TRUE(shown("Layleft"));
}

TEST_F(StartScreenTest, MasterLogsInWithoutReplacingTheSavedLogin)
{
    serveDemoStore();
    QByteArray reply = demoFile("MagentoLogin.xml");
    // Changes the ID and nothing else, so the session id stays DEMO-SESSION. If the demo file no
    // longer held this exact text, the replacement would do nothing and the check for MASTER would
    // fail.
    reply.replace("<ID>DEMO1</ID>", "<ID>MASTER</ID>");
    lab->setFile("MagentoLogin.xml", reply);
    // Written before showStart, because the start reads the keyring to log in by itself.
    env.secrets->Write("d_magento_user", "old@example.com");
    env.secrets->Write("d_magento_pwd", "old");
    showStart();
    // The saved login is no account any more: the shop refuses it.
    EXPECT_TRUE(TSession::instance()->userid.isEmpty());
    logIn();
    EXPECT_EQ(TSession::instance()->userid, "MASTER");
    EXPECT_EQ(TSession::instance()->sessionid, "DEMO-SESSION");
    // The login worked and started a session, yet the keyring still holds the earlier pair, where
    // an ordinary user's login would have replaced it.
    EXPECT_EQ(env.secrets->entries().value("d_magento_user"), "old@example.com");
    EXPECT_EQ(env.secrets->entries().value("d_magento_pwd"), "old");
}

TEST_F(StartScreenTest, AShopThatDoesNotAnswerGoesOfflineAndKeepsTheSavedLogin)
{
    serveDemoStore();
    env.secrets->Write("d_magento_user", "old@example.com");
    showStart();
    // Added once the start screen is up, so that the start itself still meets a shop that answers
    // and the login below is what fails.
    lab->addRule({{"action", "MagentoLogin"}, {"status", 500}, {"times", 0}});
    logIn();
    // No answer is not a refusal: the program goes offline and shows neither the error panel nor a
    // message. The log's res=-1 is what tells the case apart afterwards.
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_TRUE(TSession::instance()->userid.isEmpty());
    EXPECT_FALSE(shown("PregisterError"));
    EXPECT_TRUE(message().isEmpty());
    EXPECT_EQ(env.secrets->entries().value("d_magento_user"), "old@example.com");
    EXPECT_TRUE(sessionLog().contains("GetMuserdata:res=-1"));
    EXPECT_FALSE(main->LDummy()->isVisible());
}

TEST_F(StartScreenTest, RefusedCredentialsShowTheErrorPanelAndSaveNothing)
{
    serveDemoStore();
    showStart();
    logIn(kDemoUser, "wrong");
    EXPECT_TRUE(TSession::instance()->userid.isEmpty());
    EXPECT_TRUE(shown("PregisterError"));
    EXPECT_EQ(ctl<QLabel>("LMessage")->text(), "El correo electrónico o la contraseña no son correctos");
    // No login is kept; the keyring holds only the installation's key that
    // names the login's cache file.
    QHash<QString, QString> kept = env.secrets->entries();
    kept.remove("cache_name_key");
    EXPECT_TRUE(kept.isEmpty()) << kept.keys().join(' ').toStdString();
    // A refusal is still an answer, so the program stays online, unlike with the status 500 of the
    // test above.
    EXPECT_TRUE(THttpUtil::instance()->Online);
    WindowTestEnvironment::screenshot(main, "refused");
    QTest::mouseClick(ctl<TBitmapSpeedButton>("BRegisterErrorClose"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(shown("PregisterError"));

    // The second half repeats the refusal as a professional: the message then names the code as
    // well, and the typed code P7 goes to the shop as DISTRIB.
    TSession::instance()->profesional = true;
    ctl("EProf")->show();
    ctl<QLineEdit>("EProf")->setText("P7");
    logIn("plainuser", "wrong");
    EXPECT_EQ(ctl<QLabel>("LMessage")->text(), "El código de profesional, el usuario o la contraseña no son correctos");
    EXPECT_EQ(lastQuery("MagentoLogin").queryItemValue("DISTRIB"), "P7");
}

TEST_F(StartScreenTest, AChangedAdministratorFlagForgetsTheCatalogue)
{
    serveDemoStore();
    // Needed before BNewClick, which leaves the start screen for another step.
    addNextSteps();
    showStart();
    logIn();
    TSession *s = TSession::instance();
    start->BNewClick(start);
    // There must be a catalogue to forget; without this the checks for null after the second login
    // would prove nothing.
    ASSERT_TRUE(s->store);
    ChangeStep(main->currentform, start);
    QByteArray session = demoFile("InitSession.xml");
    // The first login came with isadmin 0. The -1 counts as true, and it is the change of the flag
    // between two logins that drops the catalogue.
    session.replace("<user isadmin=\"0\">", "<user isadmin=\"-1\">");
    lab->setFile("InitSession.xml", session);
    // The first login hid the panel, so it is brought back to log in again within the same session
    // object.
    start->ShowLoginPanel();
    logIn();
    EXPECT_TRUE(s->isadmin);
    // Product and environment go together with the store, so that nothing is left pointing into a
    // catalogue that is gone.
    EXPECT_FALSE(s->store);
    EXPECT_FALSE(s->prod);
    EXPECT_FALSE(s->entorno);
    EXPECT_TRUE(main->control("LAdminTools")->isVisible());
    start->BNewClick(start);
    // One request from each BNewClick: the second proves that the catalogue was fetched again and
    // not taken from memory.
    EXPECT_EQ(lab->requests("Getproducts").size(), 2);
}

TEST_F(StartScreenTest, ThePasswordReminderTellsWhatTheShopAnswered)
{
    serveDemoStore();
    showStart();
    const struct
    {
        const char *reply;
        // What the customer must read for that reply. An unknown number such as 5 and a reply that
        // is no number get the same general text.
        const char *message;
    } cases[] = {
        {"0", ""}, // the installation's own text, none here
        {"-3", "Tu dirección de correo no está registrada como cliente"},
        {"-2", "No hemos podido enviarte un correo con tus datos (error de código de distribuidor)"},
        {"5", "No hemos podido enviarte un correo con tus datos"},
        {"no number", "No hemos podido enviarte un correo con tus datos"},
    };
    ctl<QLineEdit>("EUser")->setText(kDemoUser);
    for (const auto &c : cases) {
        lab->setFile("rememberpwd.txt", c.reply);
        start->BRecordarPWDClick(start);
        // Checked apart from the text, because the reply "0" expects an empty message and that
        // comparison would also hold if no panel had come up.
        EXPECT_TRUE(main->PMessage()->isVisible()) << c.reply;
        EXPECT_EQ(message(), QString::fromUtf8(c.message)) << c.reply;
        // Two neighbouring replies share their text, so each has to start without the message of
        // the one before.
        main->hidemessage();
    }
    // Decoded in full, so that it compares with the plain address even if characters such as @
    // were sent percent-encoded.
    EXPECT_EQ(lastQuery("rememberpwd").queryItemValue("USER", QUrl::FullyDecoded), kDemoUser);
    EXPECT_EQ(lastQuery("rememberpwd").queryItemValue("DISTRIB"), "6");
    // A shop that fails gives the same general text as an unknown reply, and the busy overlay must
    // be gone afterwards.
    lab->addRule({{"action", "rememberpwd"}, {"status", 500}, {"times", 0}});
    start->BRecordarPWDClick(start);
    EXPECT_EQ(message(), "No hemos podido enviarte un correo con tus datos");
    EXPECT_FALSE(main->LDummy()->isVisible());

    // The label asks the same; a bad address stops before the shop.
    const int asked = int(lab->requests("rememberpwd").size());
    ctl<QLineEdit>("EUser")->setText("not-an-address");
    QTest::mouseClick(ctl<QLabel>("Label1"), Qt::LeftButton);
    EXPECT_EQ(message(), "La dirección de correo electrónico no parece correcta");
    EXPECT_EQ(lab->requests("rememberpwd").size(), asked);
}

TEST_F(StartScreenTest, RegistrationOpensTheShopsPagesInTheBrowser)
{
    serveDemoStore();
    // Set before the start screen is built. The address opened below is this one with the id added
    // as a query.
    bookConfig().REGISTER_URL = "https://example.com/registro";
    showStart();
    start->BregisterClick(start);
    // Asserted because last() must not be called on an empty list.
    ASSERT_EQ(env.opened.size(), 1);
    EXPECT_EQ(env.opened.last().toString(), "https://example.com/registro?id=6");
    start->BregisterMouseEnter(start);
    // Calls the timer's handler directly, so the test does not have to wait for the delay.
    main->TimerHintTimer(); // the hint's short delay
    EXPECT_TRUE(main->control("PHint")->isVisible());
    start->BregisterMouseLeave(start);
    EXPECT_FALSE(main->control("PHint")->isVisible());
    logIn();
    // The same button opens another page once somebody is logged in. Had it opened nothing, last()
    // would still be the registration address and the comparison would fail.
    start->BregisterClick(start);
    EXPECT_EQ(env.opened.last().toString(), "https://example.com/cuenta");
}

TEST_F(StartScreenTest, TheLoginButtonTogglesTheLoginPanelOfALoggedInUser)
{
    serveDemoStore();
    showStart();
    logIn();
    // A reference into the running session, valid as long as that session lives.
    TMagento &shop = *TSession::instance()->magento;
    // The first click opens the panel with the saved user filled in, and the second one, further
    // down, closes it without a login.
    QTest::mouseClick(main->Blogin(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(shown("LayLogin"));
    EXPECT_FALSE(shown("Layleft"));
    EXPECT_EQ(ctl<QLineEdit>("EUser")->text(), kDemoUser);
    WindowTestEnvironment::screenshot(main, "changeuser");
    // Given up: the saved login is the account again.
    shop.user = "someone@else.com";
    QTest::mouseClick(main->Blogin(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(shown("LayLogin"));
    EXPECT_TRUE(shown("Layleft"));
    EXPECT_EQ(shop.user, kDemoUser);
    EXPECT_EQ(shop.pwd, kDemoPassword);
}

TEST_F(StartScreenTest, AFailureAfterTheSessionStartedLeavesNoBusyOverlay)
{
    serveDemoStore();
    showStart();
    // The last values cannot be written: GENERAL is a file.
    QDir(generalFile(QString())).removeRecursively();
    writeFile(TSession::GetAppDir() + "GENERAL", "in the way");
    logIn();
    // The failure comes late, when the login itself has been accepted. The overlay must still go
    // away, or the customer could not use the window; the message names the file that could not be
    // written.
    EXPECT_FALSE(main->LDummy()->isVisible());
    EXPECT_TRUE(message().contains("config.txt")) << message().toStdString();
    EXPECT_TRUE(sessionLog().contains("StartSession:"));
}

TEST_F(StartScreenTest, TheFacebookLoginStaysHiddenAndItsSettingsStartEmpty)
{
    serveDemoStore();
    showStart();
    // Looked at after the start screen is up, so that anything the start might have switched on or
    // filled in would be seen.
    EXPECT_FALSE(ctl("PLogin")->isVisible());
    EXPECT_TRUE(facebookSettings().appId.isEmpty());
    EXPECT_TRUE(facebookSettings().appSecret.isEmpty());
}

// Nothing the customer needs is hidden: the login error leaves the e-mail
// and password fields in sight, and the offline and retry notices, however
// far they bounce, leave the top bar's description, the fields and each
// other free.
TEST_F(StartScreenTest, TheErrorPanelAndTheNoticesLeaveTheFieldsAndTheDescriptionInSight)
{
    serveDemoStore();
    showStart();
    logIn(kDemoUser, "wrong");
    ASSERT_TRUE(shown("PregisterError"));
    // Gives a control's rectangle in the main window's coordinates. The controls have different
    // parents, so their own geometries could not be compared with each other.
    auto inMain = [&](QWidget *c) { return QRect(c->mapTo(main, QPoint(0, 0)), c->size()); };
    // Taken once, before the notices appear; the loops below compare the moving notices with these
    // fixed places.
    const std::pair<const char *, QRect> kept[] = {{"EUser", inMain(ctl("EUser"))},
                                                   {"EPWD", inMain(ctl("EPWD"))},
                                                   {"LUser", inMain(start->LUser())},
                                                   {"MDesc", inMain(start->MDesc())}};
    const QRect error = inMain(ctl("PregisterError"));
    // Makes sure the panel does not avoid the fields by sticking out of the visible area.
    EXPECT_TRUE(inMain(main->ScaleRootL()).contains(error)) << "the error panel is seen whole";
    for (const auto &[name, rect] : kept)
        if (QLatin1String(name).startsWith('E'))
            EXPECT_FALSE(error.intersects(rect)) << "the error panel covers " << name;
    WindowTestEnvironment::screenshot(main, "error");

    // Both notices are brought up together, since the last loops look at how they lie to each
    // other.
    main->SetOffline(nullptr);
    main->ShowHttpRetry(nullptr);
    const std::pair<const char *, QVariantAnimation *> notices[] = {{"TNoOnline", main->CANoOnline},
                                                                    {"THttpRetry", main->CAHttpRetry}};
    for (const auto &[noticeName, bounce] : notices) {
        QWidget *notice = main->control(QLatin1String(noticeName));
        ASSERT_TRUE(notice->isVisible()) << noticeName;
        for (int ms : {0, 500, 1000, 1500}) {
            // Jumps to a moment of the bounce instead of waiting for it, so the result does not
            // depend on the machine's speed. A time beyond the animation's end counts as its end.
            bounce->setCurrentTime(ms);
            for (const auto &[name, rect] : kept)
                EXPECT_FALSE(inMain(notice).intersects(rect)) << noticeName << " at " << ms << " ms covers " << name;
        }
    }
    // Both notices read whole at once: the retry notice hangs below the
    // offline one wherever each bounce is.
    for (int offlineMs : {0, 500, 1000})
        for (int retryMs : {0, 500, 1000}) {
            // All nine pairs of moments are tried, because the two bounces run independently and
            // either may be ahead. The rectangles are computed anew for each pair, as both notices
            // move.
            main->CANoOnline->setCurrentTime(offlineMs);
            main->CAHttpRetry->setCurrentTime(retryMs);
            EXPECT_FALSE(inMain(main->control(QStringLiteral("TNoOnline")))
                             .intersects(inMain(main->control(QStringLiteral("THttpRetry")))))
                << "the notices meet at " << offlineMs << " and " << retryMs << " ms";
        }
    WindowTestEnvironment::screenshot(main, "notices");
    main->HideHttpRetry(nullptr);
}
