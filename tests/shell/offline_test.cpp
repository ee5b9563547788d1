// Offline mode and its notice, reconnection, the retry notice around a
// failing request and fatal worker errors.
#include "windowtest.h"

#include "offlinemode.h"
#include "ubitmapspeedbutton.h"

#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QVariantAnimation>

namespace {

// Fixes the reported network interfaces for as long as it lives, so that a case and not the
// machine decides whether there is internet. The destructor sets the hook to null instead of
// putting an earlier one back, so two guards must follow one another in separate scopes, never
// nest.
struct OfflineInterfacesGuard
{
    explicit OfflineInterfacesGuard(bool connected)
    {
        // The flag is captured by value because the hook runs after the constructor has returned.
        // It answers a single interface whose first and third fields follow the flag.
        setNetworkInterfacesHook([connected] {
            return QList<NetworkInterfaceState>{{connected, false, connected}};
        });
    }
    ~OfflineInterfacesGuard() { setNetworkInterfacesHook(nullptr); }
};

// A step that records the close requests it is asked.
class OfflineClosingStep : public TBookForm
{
public:
    OfflineClosingStep()
    {
        // The step's one child, an empty widget under this name; the step is its parent and
        // deletes it.
        auto *root = new QWidget(this);
        root->setObjectName(QStringLiteral("ScaleRoot"));
    }
    // Answers false and keeps the callback without calling it, so the close stays undecided and a
    // case can see who is waiting for whom. A second request would replace the callback kept from
    // the first.
    bool AppTerminate(TNotifyEvent OnCanTerminate) override
    {
        ++asked;
        kept = std::move(OnCanTerminate);
        return false;
    }
    int asked = 0;
    // Empty until the first request; a case checks it to prove that the close handed over a way to
    // go on.
    TNotifyEvent kept;
};

// Drops the error flag that GetLog reports; cases that care about it call GetLog themselves.
QString offlineLog()
{
    bool error = false;
    return TSession::instance()->GetLog(error);
}

// Reads the label whether or not the notice is visible, so visibility needs its own check through
// notice(). The label must exist, as the result is used unchecked.
QString noticeText(Twndscreencontroller *w)
{
    return WindowTestEnvironment::find<QLabel>(w, QStringLiteral("LOnline"))->text();
}

QWidget *notice(Twndscreencontroller *w)
{
    return WindowTestEnvironment::find(w, QStringLiteral("TNoOnline"));
}

const QByteArray kSessionReply = "<reply><data id=\"S2\" newversion=\"0\" currentversion=\"1\"/></reply>";
// Its id differs from the "S1" a case starts with, so a changed sessionid proves that this reply
// was taken.
const QByteArray kAdminReply =
    "<reply><data id=\"S3\" newversion=\"0\"><config showguias=\"0\" autocrop=\"0\"><user isadmin=\"-1\"/>"
    "</config></data></reply>";

} // namespace

// Checks the choice of text first as a plain function, then through the window, where the server's
// Ping and the interfaces hook supply the two inputs. The window part reuses the table's rows by
// index, so their order matters.
TEST(OfflineMode, TheNoticeSaysWhetherTheServerTheNetworkOrNeitherFailed)
{
    const struct
    {
        // An answering server settles the matter alone: the first two rows differ in internet but
        // expect the same line and text.
        bool answered, internet;
        const char *log;
        const char *text;
    } cases[] = {
        {true, true, "offilne:connection=true", "Se ha producido un error en el servidor. Pulsa aquí para intentar conectar"},
        {true, false, "offilne:connection=true", "Se ha producido un error en el servidor. Pulsa aquí para intentar conectar"},
        {false, true, "offline:connection=false:internet=true", "No hay conexión con el servidor. Pulsa aquí para intentar conectar"},
        {false, false, "offline:connection=false:internet=false",
         "No hay conexión a internet. Pulsa aquí para intentar conectar con el servidor"},
    };
    for (const auto &c : cases) {
        const OfflineNotice n = offlineNotice(c.answered, c.internet);
        EXPECT_EQ(n.logLine, QString::fromUtf8(c.log));
        EXPECT_EQ(n.text, QString::fromUtf8(c.text));
    }

    WindowTestEnvironment env;
    auto &server = env.startServer({});
    Twndscreencontroller *w = env.shownMainWindow();
    // The server answers its Ping: a server error.
    w->SetOffline(nullptr);
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_EQ(noticeText(w), QString::fromUtf8(cases[0].text));
    EXPECT_TRUE(notice(w)->isVisible());
    // Centred with whole-number division: a notice 401 wide in a window 1000 wide stands at (1000
    // - 401) / 2 = 299.
    EXPECT_EQ(notice(w)->x(), (w->width() - notice(w)->width()) / 2);
    EXPECT_TRUE(w->CANoOnline->state() == QAbstractAnimation::Running);
    EXPECT_TRUE(offlineLog().contains("Go offline"));
    WindowTestEnvironment::screenshot(w, "offline");

    // From here Ping fails, which has to last for both SetOffline calls below; only the interfaces
    // then tell the two texts apart.
    server.addRule({{"action", "Ping"}, {"status", 500}, {"times", 0}});
    {
        OfflineInterfacesGuard connected(false);
        w->SetOffline(nullptr);
        EXPECT_EQ(noticeText(w), QString::fromUtf8(cases[3].text));
    }
    {
        OfflineInterfacesGuard connected(true);
        w->SetOffline(nullptr);
        EXPECT_EQ(noticeText(w), QString::fromUtf8(cases[2].text));
    }
    // Its close button leaves the program offline.
    QTest::mouseClick(env.find<QWidget>(w, "BitmapSpeedButton6"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(notice(w)->isVisible());
    EXPECT_FALSE(THttpUtil::instance()->Online);
}

// Only a count of exactly 5 acts: 4 and 6 pass through unchanged and stay online, while 5 is set
// back to 0 and goes offline.
TEST(OfflineMode, TheFifthUnreachableErrorInARowGoesOffline)
{
    WindowTestEnvironment env;
    env.startServer({});
    Twndscreencontroller *w = env.shownMainWindow();
    for (const int count : {4, 6}) {
        // The handler takes the count by reference and may change it, so it gets a copy to compare
        // with the original.
        int c = count;
        w->SessionNetUnreachable(c);
        EXPECT_EQ(c, count);
        EXPECT_TRUE(THttpUtil::instance()->Online) << count;
    }
    int c = 5;
    // Goes through the session's own callback, which also proves that the window is connected to
    // it.
    TSession::instance()->OnNetUnreachableCount(c);
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_TRUE(notice(w)->isVisible());
}

TEST(OfflineMode, ReconnectingWithoutAUserOnlyPingsAndRunsTheCallbackOnce)
{
    WindowTestEnvironment env;
    auto &server = env.startServer({{"InitSession.xml", kSessionReply}});
    Twndscreencontroller *w = env.shownMainWindow();
    // The start screen's first Init logged its own requests; this case's log starts here.
    TSession::instance()->ClearLog();
    int reconnected = 0;
    w->SetOffline([&](TObject *sender) {
        EXPECT_EQ(sender, w);
        ++reconnected;
    });
    // Counted after SetOffline, which pings too, so the one extra request below belongs to the
    // click alone.
    const int pings = int(server.requests("Ping").size());
    QTest::mouseClick(env.find<QWidget>(w, "LOnline"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(THttpUtil::instance()->Online);
    EXPECT_FALSE(notice(w)->isVisible());
    EXPECT_FALSE(w->LDummy()->isVisible());
    EXPECT_EQ(server.requests("Ping").size(), pings + 1);
    EXPECT_TRUE(server.requests("InitSession").isEmpty());
    EXPECT_EQ(reconnected, 1);
    // A later reconnection does not run it again.
    THttpUtil::instance()->Online = false;
    // Online was cleared by hand, without SetOffline, so no new callback has been given and the
    // counter must stay at 1.
    w->SetOnline();
    EXPECT_EQ(reconnected, 1);

    // A failed ping keeps it offline; not an error of the log.
    server.addRule({{"action", "Ping"}, {"status", 500}, {"times", 1}});
    w->SetOnline();
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_TRUE(notice(w)->isVisible());
    bool error = false;
    EXPECT_TRUE(TSession::instance()->GetLog(error).contains("CheckConnection:Go offline:CheckConnection=FALSE"));
    EXPECT_FALSE(error);
}

TEST(OfflineMode, ReconnectingAUserStartsANewServerSession)
{
    WindowTestEnvironment env;
    auto &server = env.startServer({{"InitSession.xml", kAdminReply}});
    Twndscreencontroller *w = env.shownMainWindow();
    TSession *s = TSession::instance();
    // With a user set, reconnecting has to ask for a session as well as ping.
    s->userid = "U7";
    s->sessionid = "S1";
    s->storeid = "1";
    w->SetOffline(nullptr);
    w->SetOnline();
    EXPECT_TRUE(THttpUtil::instance()->Online);
    EXPECT_EQ(s->sessionid, "S3");
    // Stops the case here if there is no request, since the next line takes the first one.
    ASSERT_EQ(server.requests("InitSession").size(), 1);
    const QUrlQuery q(server.requests("InitSession")[0].toObject().value("query").toString());
    EXPECT_EQ(q.queryItemValue("USERID"), "U7");
    EXPECT_EQ(q.queryItemValue("TYPE"), "2");
    EXPECT_FALSE(q.hasQueryItem("IP"));
    // The server names an administrator: the tools and the language buttons.
    EXPECT_TRUE(s->isadmin);
    EXPECT_TRUE(env.find<QWidget>(w, "LAdminTools")->isVisible());
    EXPECT_TRUE(env.find<QWidget>(w, "Llangs")->isVisible());

    // A broken reply on reconnection: offline again, logged as an error,
    // the session identifier kept.
    server.setFile("InitSession.xml", "<reply><nodata/></reply>");
    w->SetOffline(nullptr);
    w->SetOnline();
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_TRUE(notice(w)->isVisible());
    // Still the identifier from the first, good reconnection.
    EXPECT_EQ(s->sessionid, "S3");
    bool error = false;
    EXPECT_TRUE(s->GetLog(error).contains("InitSession:Go offline:"));
    EXPECT_TRUE(error);
}

TEST(RetryNotice, ShownWhileARequestIsRepeatedAndHiddenWhenItIsOver)
{
    WindowTestEnvironment env;
    auto &server = env.startServer({{"GetAppData.txt", "fine"}});
    Twndscreencontroller *w = env.shownMainWindow();
    // The start screen's first Init logged its own requests; this case's log starts here.
    TSession::instance()->ClearLog();
    QList<bool> shownAtRetry;
    THttpUtil *client = THttpUtil::instance();
    // The window's own handler is kept and called first by the wrapper, so what is recorded is the
    // state after it has run. The recording must happen inside the callback: by the time GetCached
    // returns, the notice is hidden again.
    const TNotifyEvent show = client->FOnRetry;
    client->FOnRetry = [&](TObject *sender) {
        show(sender);
        shownAtRetry << env.find<QWidget>(w, "THttpRetry")->isVisible();
    };
    // Two failures, then the file: two retries and two "retry:internet=" lines, but a single
    // "retry end".
    server.addRule({{"action", "GetAppData"}, {"status", 500}, {"times", 2}});
    EXPECT_EQ(client->GetCached(client->actionUrl("GetAppData?A=1"), true, false, false, false), "fine");
    EXPECT_EQ(shownAtRetry, QList<bool>({true, true}));
    EXPECT_FALSE(env.find<QWidget>(w, "THttpRetry")->isVisible());
    const QString log = offlineLog();
    EXPECT_EQ(log.count("retry:internet="), 2);
    EXPECT_EQ(log.count("retry end"), 1);

    w->ShowHttpRetry(nullptr);
    EXPECT_TRUE(env.find<QLabel>(w, "Lretry")->text().endsWith("Reintentando..."));
    WindowTestEnvironment::screenshot(w, "retry");
    w->HideHttpRetry(nullptr);
}

TEST(FatalError, AnAdministratorKeepsTheProgramAndReadsTheLog)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    TSession *s = startedSession();
    s->isadmin = true;
    s->OnFatalError(s);
    EXPECT_EQ(w->LMessage()->text(), "Error no recuperable");
    EXPECT_TRUE(env.find<QPlainTextEdit>(w, "MLog")->isVisible());
    EXPECT_TRUE(env.find<QPlainTextEdit>(w, "MLog")->toPlainText().contains("fatal error"));
    // A worker may be null, and then there is nothing to check.
    for (WorkerThread *worker : std::initializer_list<WorkerThread *>{s->putter, s->getter, s->resizer, s->imageloader})
        if (worker)
            EXPECT_TRUE(worker->Suspended());
    // A close would come from the event loop, so the events must run before its absence proves
    // anything.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->finalCloseInstalled());
    EXPECT_TRUE(w->isVisible());
}

TEST(FatalError, AnyoneElseClosesThroughTheStepSoItsWorkCanBeSaved)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    TSession *s = startedSession();
    auto *step = new OfflineClosingStep;
    // Makes the recording step the window's current one, so the close request reaches it.
    ChangeStep(w->currentform, step, false);
    s->OnFatalError(s);
    EXPECT_EQ(w->LMessage()->text(), "Error no recuperable. Cerrando aplicación");
    EXPECT_EQ(step->asked, 0) << "the close comes next, from the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(step->asked, 1);
    ASSERT_TRUE(step->kept);
    EXPECT_FALSE(w->FBlockingclose) << "the step decides when";
    // The window must let go of the step before it is deleted, or it would keep a dangling
    // pointer.
    w->currentform = nullptr;
    delete step;
}
