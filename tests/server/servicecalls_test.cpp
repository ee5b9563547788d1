// The program's single service calls: direct PUTs and their status rule,
// the scrambled chat log, ownership, the server's date, rendered files
// replaced only when complete, and the update download with its progress.
#include "labscramble.h"
#include "labserver.h"
#include "servertestutil.h"

#include "ansicodepage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <thread>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Drives the client's one-shot service calls against the laboratory server and checks both the
// request that travelled and what the caller gets back. Each test calls http, then reads the
// server's record of the action through the helpers of LabServerSuite. Replies come from the
// action files named at suite start; setFile and addRule change them for one test, since the base
// SetUp resets the server and restores the files. Error lines the client logs arrive through a
// hook into logged, guarded by logMutex. The plain TEST among them calls the laboratory's own
// handler directly and needs no server.
class ServiceCalls : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // These contents are the values the tests expect back, so a change here must be made there
        // too. SendSessionLog is not listed: the laboratory has its own handler for it in
        // lab::actionTable().
        startServer({{"SendSessionCapture.txt", "ok"},
                     {"SendBugReport.txt", "ok"},
                     {"RenderVista.png", "VIEW"},
                     {"IsUserDocOwner.txt", "-1"},
                     {"TransferDoc.txt", "whatever"},
                     {"RenderDoc.pdf", "%PDF-rendered"},
                     {"GetDate.txt", "45000,25"},
                     {"GetStyle.style", "style"},
                     {"GetSubstoreVisualBackGround.jpg", "BG"},
                     {"GetVisualBackGround.jpg", "VB"},
                     {"GetSubstoreStyle.style", "sub"},
                     {"GetApp.exe", QByteArray(200000, 'S')}});
    }
    void SetUp() override
    {
        // A fatal assertion only leaves the function it stands in, so without this wrapper a
        // server that never started would be dereferenced on the next line.
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        http = std::make_unique<THttpUtil>(true, TOnGetCurrentLang(), CapturingHttpUtil::settingsFor(server->baseUrl()));
        // A cache folder as the program's client has one: the calls' cache switch shows in it.
        http->SetCacheDir(util->CacheDir());
        // The hook is live from construction of the fixture, so error lines logged during set-up
        // are dropped here and a test counts its own only.
        std::lock_guard lock(logMutex);
        logged.clear();
    }
    void TearDown() override
    {
        // Goes before util, whose temporary folder holds the cache directory both clients use.
        http.reset();
        LabServerSuite::TearDown();
    }
    static QBuffer *stream(const QByteArray &bytes)
    {
        // The caller owns the buffer. It is open for writing as well because RenderVista puts its
        // reply into the stream it was given.
        auto *b = new QBuffer;
        b->setData(bytes);
        b->open(QIODevice::ReadWrite);
        return b;
    }

    std::mutex logMutex;
    QStringList logged;
    // Declared after logMutex and logged, so it is destroyed before them and the hook cannot reach
    // dead members. Lines logged without the error flag are dropped.
    ServerClientHooksGuard hooks{{[this](const QString &t, TDateTime, bool e) {
                                      std::lock_guard lock(logMutex);
                                      if (e)
                                          logged << t;
                                  },
                                  {},
                                  {}}};
    QTemporaryDir dir;
    std::unique_ptr<THttpUtil> http;
};

TEST_F(ServiceCalls, DirectPutsSendTheirBodiesAndAcceptOnly200)
{
    std::unique_ptr<QBuffer> shot(stream("PNGDATA"));
    // Position 7 is the end of the seven bytes of PNGDATA; sending from the current position would
    // give an empty body.
    shot->seek(7); // the caller has just written it
    http->SendScreenShot("S1", shot.get(), true);
    EXPECT_EQ(lastRawQuery("SendSessionCapture"), "SESSIONID=S1&OVERWRITE=-1");
    EXPECT_EQ(last("SendSessionCapture").value("method").toString(), "PUT");
    EXPECT_EQ(body(last("SendSessionCapture")), "PNGDATA");
    http->SendScreenShot("S1", shot.get(), false);
    EXPECT_EQ(lastRawQuery("SendSessionCapture"), "SESSIONID=S1&OVERWRITE=0");

    http->SendBugReport("S1", "café roto");
    // The text travels in the ANSI code page: é is one byte there and two in UTF-8, hence 9 bytes
    // and not 10.
    EXPECT_EQ(body(last("SendBugReport")), toAnsi("café roto"));
    EXPECT_EQ(body(last("SendBugReport")).size(), 9);

    // 201 and 204 are successes in HTTP terms, yet these calls must refuse them as they refuse
    // 500.
    for (const int status : {201, 204, 500}) {
        SCOPED_TRACE(status);
        const QString want = "server response=" + QString::number(status);
        // The rule covers four requests, one for each call below, so nothing is left over when the
        // next status adds its rule.
        server->addRule(QJsonObject{{"action", "*"}, {"status", status}, {"times", 4}});
        EXPECT_EQ(errorOf([&] { http->SendScreenShot("S1", shot.get(), false); }), want);
        EXPECT_EQ(errorOf([&] { http->SendChatLog("S1", "x"); }), want);
        EXPECT_EQ(errorOf([&] { http->SendBugReport("S1", "x"); }), want);
        std::unique_ptr<QBuffer> view(stream("BODY"));
        EXPECT_EQ(errorOf([&] { http->RenderVista("V1", "C1", view.get()); }), want);
        // The view keeps what it held.
        EXPECT_EQ(view->data(), "BODY");
    }
}

TEST_F(ServiceCalls, ChatLogIsScrambledWithTheSessionLogKey)
{
    const QString log = "10:01 Ana: ¿hola? €\r\n10:02 Soporte: sí";
    http->SendChatLog("S 2", log);
    // The space becomes %20 and the session's own 2 follows it, which reads as %202.
    EXPECT_EQ(lastRawQuery("SendSessionLog"), "SESSIONID=S%202");
    const QByteArray sent = body(last("SendSessionLog"));
    // Checked before the round trip, so that a log sent in the clear cannot pass unnoticed.
    EXPECT_NE(sent, toAnsi(log));
    EXPECT_EQ(QByteArray::fromStdString(labscramble::unscrambleLog(sent.toStdString())), toAnsi(log));
}

// The chat log leaves the machine as the session's end sends its log: no
// request key or login value in it.
TEST_F(ServiceCalls, ChatLogIsSentWithoutSecrets)
{
    const QString log = "10:01 GET /MagentoLogin?USER=4A1B&PWD=9C2D&KEY=0011AABB\r\n10:02 ok";
    http->SendChatLog("S3", log);
    const QByteArray sent = QByteArray::fromStdString(
        labscramble::unscrambleLog(body(last("SendSessionLog")).toStdString()));
    // The expected text comes from redactSecrets itself, so the two checks below look for the
    // literal PWD and KEY values in case that function lets them through.
    EXPECT_EQ(sent, toAnsi(redactSecrets(log)));
    EXPECT_FALSE(sent.contains("9C2D")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("0011AABB")) << sent.toStdString();
}

TEST(LabSessionLog, TheLaboratoryKeepsTheReadableLog)
{
    lab::RecordedRequest rec;
    rec.method = "PUT";
    rec.action = "SendSessionLog";
    rec.query = "SESSIONID=S%203";
    rec.body = labscramble::scrambleLog("línea 1\r\n");
    const lab::ActionRequest req(rec, "/nonexistent");
    // The handler is taken from the action table by name and run in this process. It decodes S%203
    // to the session S 3, under which the log is then kept.
    const lab::Reply reply = lab::actionTable().at("SendSessionLog")(req);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(lab::keptChatLog("S 3"), "línea 1\r\n");
    // Kept logs outlive the request, so they are cleared here; a session without one then reads as
    // empty text.
    lab::resetKeptSessionLogs();
    EXPECT_EQ(lab::keptChatLog("S 3"), "");
}

TEST_F(ServiceCalls, RenderVistaReplacesTheStreamWithTheReply)
{
    // Without a shorter value it only records, and the call runs with the time-out it asked for.
    RecordedTimeouts timeouts;
    std::unique_ptr<QBuffer> view(stream("REQUEST-BODY"));
    http->RenderVista("V1", "C 1", view.get());
    EXPECT_EQ(lastRawQuery("RenderVista"), "COMPID=C%201&VIEWID=V1");
    EXPECT_EQ(body(last("RenderVista")), "REQUEST-BODY");
    // The reply is shorter than the request body, so equality also proves the stream was cut: a
    // plain overwrite would leave VIEWEST-BODY.
    EXPECT_EQ(view->data(), "VIEW");
    EXPECT_EQ(timeouts.seen(), std::vector<int>{15000});
}

TEST_F(ServiceCalls, OwnershipReadsABooleanLeniently)
{
    // Unlike the strict booleans in a save's reply, an empty or unknown word such as yes means not
    // the owner and raises no error.
    const std::pair<QByteArray, bool> replies[] = {{"-1", true}, {"1", true},      {"true", true}, {"0", false},
                                                   {"false", false}, {"", false}, {"yes", false}};
    for (const auto &[reply, owner] : replies) {
        server->setFile("IsUserDocOwner.txt", reply);
        // The project id is the file name without folder or extension, and backslashes count as
        // separators on every platform: C:\x\P123.xml gives P123.
        EXPECT_EQ(http->IsUserDocOwner("C:\\x\\P123.xml", "U1"), owner) << reply.toStdString();
    }
    EXPECT_EQ(lastRawQuery("IsUserDocOwner"), "USERID=U1&PROJECTID=P123");
    EXPECT_TRUE(last("IsUserDocOwner").value("keyValid").toBool());
    EXPECT_FALSE(keptInCache("IsUserDocOwner", http.get()));
    http->TransferDoc("/p/P9.xml", "U1", "U2");
    EXPECT_EQ(lastRawQuery("TransferDoc"), "USERID=U1&PROJECTID=P9&NEWUSERID=U2");
    EXPECT_FALSE(keptInCache("TransferDoc", http.get()));
}

TEST_F(ServiceCalls, DateIsADecimalDayCount)
{
    // The served text is 45000,25, so a decimal comma is read here and a decimal point further
    // down.
    EXPECT_DOUBLE_EQ(http->GetDate(), 45000.25);
    EXPECT_FALSE(last("GetDate").value("keyed").toBool());
    EXPECT_FALSE(keptInCache("GetDate", http.get()));
    server->setFile("GetDate.txt", "45000.5");
    EXPECT_DOUBLE_EQ(http->GetDate(), 45000.5);
    server->setFile("GetDate.txt", "tomorrow");
    const QString message = errorOf([&] { http->GetDate(); });
    EXPECT_TRUE(message.startsWith("'tomorrow' is not a valid")) << message.toStdString();
    // A whole page in place of the date is named by its start only.
    const QByteArray page = "<html>" + QByteArray(5000, 'y') + "</html>";
    server->setFile("GetDate.txt", page);
    // The page has 5013 characters; the message quotes the first 200, which are the opening tag
    // and 194 times y.
    EXPECT_EQ(errorOf([&] { http->GetDate(); }), "'" + QString::fromLatin1(page.left(200)) + "...' is not a valid number");
    server->setFile("GetDate.txt", "45000,25");
}

TEST_F(ServiceCalls, StoreFilesAndTheirFailures)
{
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    http->GetSubstoreVisualBackGround("", "/x/fondo 1.jpg", &ms);
    // An empty substore still sends its DIR parameter, and only the file name of the path travels.
    EXPECT_EQ(lastRawQuery("GetSubstoreVisualBackGround"), "FILE=fondo%201.jpg&DIR=");
    EXPECT_FALSE(keptInCache("GetSubstoreVisualBackGround", http.get()));
    EXPECT_EQ(ms.data(), "BG");
    // The slash inside the directory value is escaped as %2F, while the folder part of the file
    // argument is cut off.
    EXPECT_EQ(THttpUtil::GetSubstoreVisualBackGroundUrl("http://h/s.dll", "d/e", "/x/f.jpg"),
              "http://h/s.dll/GetSubstoreVisualBackGround?FILE=f.jpg&DIR=d%2Fe");
    EXPECT_EQ(THttpUtil::GetVisualBackGroundUrl("http://h/s.dll", "d", "f.jpg"),
              "http://h/s.dll/GetVisualBackGround?FILE=f.jpg&DIR=d");
    EXPECT_EQ(THttpUtil::GetSubStoreStyleUrl("http://h/s.dll", "/a/b.style"), "http://h/s.dll/GetSubstoreStyle?FILE=b.style");

    // A times value of 0 sets no limit, so this one rule fails all four calls below.
    server->addRule(QJsonObject{{"action", "*"}, {"status", 404}, {"times", 0}});
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    const QString message = errorOf([&] { http->GetStyle("look.style", &out); });
    EXPECT_TRUE(message.startsWith("look.style:get:")) << message.toStdString();
    EXPECT_TRUE(errorOf([&] { http->GetVisualBackGround("d", "v.jpg", &out); }).startsWith("v.jpg:"));
    EXPECT_TRUE(errorOf([&] { http->GetSubStoreStyle("s.style", &out); }).startsWith("s.style:"));
    EXPECT_TRUE(errorOf([&] { http->GetSubstoreVisualBackGround("", "b.jpg", &out); }).startsWith("b.jpg:"));
    // The hook takes this same non-recursive mutex, so no client call may follow while the lock is
    // held.
    std::lock_guard lock(logMutex);
    // Fatal, because the lines below index the list. One error line is expected for each failed
    // call, and the logged names spell Background differently from the actions.
    ASSERT_EQ(logged.size(), 4);
    EXPECT_TRUE(logged[0].startsWith("GetStyle:look.style:get:"));
    EXPECT_TRUE(logged[1].startsWith("GetVisualBackground:v.jpg:"));
    EXPECT_TRUE(logged[2].startsWith("GetSubstoreStyle:s.style:"));
    EXPECT_TRUE(logged[3].startsWith("GetSubstoreVisualBackground:b.jpg:"));
}

TEST_F(ServiceCalls, RenderedProjectReplacesTheFileOnlyWhenComplete)
{
    EXPECT_EQ(http->renderDocTimeoutMs, 10 * 60 * 1000);
    // Neither folder exists yet, so the call has to create both.
    const QString pdf = dir.filePath("new/deeper/out.pdf");
    http->RenderDoc("C:\\x\\P123.xml", "U1", "ST", true, false, pdf);
    EXPECT_EQ(lastRawQuery("RenderDoc"), "USERID=U1&STOREID=ST&PROJECTID=P123&LOWRES=-1&FLAT=0");
    EXPECT_FALSE(last("RenderDoc").value("keyed").toBool());
    EXPECT_FALSE(keptInCache("RenderDoc", http.get()));
    EXPECT_EQ(readFile(pdf), "%PDF-rendered");

    // A failure, or a server that stops sending, keeps the earlier file.
    writeFile(pdf, "%PDF-old");
    server->addRule(QJsonObject{{"action", "RenderDoc"}, {"status", 500}, {"times", 0}});
    EXPECT_TRUE(errorOf([&] { http->RenderDoc("P123", "U1", "ST", false, true, pdf); }).contains("server response=500"));
    EXPECT_EQ(readFile(pdf), "%PDF-old");
    // Removes the unlimited 500 rule, which would otherwise still stand beside the delay rule
    // added next.
    server->reset();
    // Far below the 2500 ms delay, so the call gives up before the server answers.
    http->renderDocTimeoutMs = 200;
    server->addRule(QJsonObject{{"action", "RenderDoc"}, {"delayMs", 2500}, {"times", 0}});
    EXPECT_TRUE(errorOf([&] { http->RenderDoc("P123", "U1", "ST", false, true, pdf); }).contains("(12002)"));
    EXPECT_EQ(readFile(pdf), "%PDF-old");
    // The earlier file stands alone: neither failure left a partial download in the folder.
    EXPECT_EQ(QDir(dir.filePath("new/deeper")).entryList(QDir::Files), QStringList{"out.pdf"});
}

// The new version's address as the session start builds it.
QString updateAddress(const QString &base)
{
    return base + "/GetApp?TYPE=2&ID=0123456789ABCDEF0123456789ABCDEF&DISTRIB=D1&PROF=0&STORE=ST1&SUBSTORE=SS1"
                  "&UPDATE=1&DOWNLOADID=";
}

TEST_F(ServiceCalls, UpdateDownloadReportsProgressOnTheCallingThreadAndNeverLeavesAPart)
{
    const QString target = dir.filePath("setup.exe");
    writeFile(target, "OLD");
    const auto caller = std::this_thread::get_id();
    // Starting at -1 tells a callback that never ran from one that reported zero.
    qint64 announced = -1, lastCount = -1;
    int beginCalls = 0;
    bool onCaller = true;
    http->DownloadSoft(
        updateAddress(server->baseUrl()), target,
        [&](qint64 max) {
            ++beginCalls;
            announced = max;
            // The flag can only fall, so a single call from another thread fails the test even if
            // later calls are on the right one.
            onCaller = onCaller && std::this_thread::get_id() == caller;
        },
        [&](qint64 n) {
            lastCount = n;
            onCaller = onCaller && std::this_thread::get_id() == caller;
        });
    EXPECT_EQ(readFile(target), QByteArray(200000, 'S'));
    EXPECT_EQ(beginCalls, 1);
    EXPECT_EQ(announced, 200000);
    EXPECT_EQ(lastCount, 200000);
    EXPECT_TRUE(onCaller);
    EXPECT_EQ(server->requests("GetApp").size(), 1);
    EXPECT_FALSE(keptInCache("GetApp", http.get()));

    // A failed download (no retries) keeps the old file and leaves nothing beside it.
    writeFile(target, "OLD");
    server->addRule(QJsonObject{{"action", "GetApp"}, {"status", 404}});
    // Both callbacks may be null. The error ends with the address exactly as it was passed in.
    EXPECT_EQ(errorOf([&] { http->DownloadSoft(updateAddress(server->baseUrl()), target, nullptr, nullptr); }),
              "get:get thread exception:Exception:server response=404:" + updateAddress(server->baseUrl()));
    EXPECT_EQ(readFile(target), "OLD");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"setup.exe"});
    // One request from the successful download and one from the failed one, which shows that the
    // 404 was not retried.
    EXPECT_EQ(server->requests("GetApp").size(), 2);
}

TEST_F(ServiceCalls, UpdateThatCannotReplaceTheOldFileStopsBeforeAnyRequest)
{
    const QString target = dir.filePath("held.exe");
    // A directory with something in it cannot be deleted as a file, which stands in for a program
    // file that is held open.
    QDir().mkpath(target + "/inside");
    EXPECT_EQ(errorOf([&] { http->DownloadSoft(updateAddress(server->baseUrl()), target, nullptr, nullptr); }),
              "Error deleting " + target);
    // SetUp cleared the record, so an empty list proves the old file is dealt with before the
    // server is contacted.
    EXPECT_TRUE(server->requests().isEmpty());
}

} // namespace
