// The server calls the session makes, against the laboratory server.
#include "labserver_fixture.h"
#include "servertestutil.h"

#include "picturesettings.h"
#include "serverhooks.h"
#include "testsupport.h"
#include "udtptypes.h"
#include "uhttputil.h"
#include "ulangtext.h"
#include "umsgchat.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

using testsupport::LabServerWithFiles;

// The price reply: numbers with either decimal mark, one not a number, and
// a percent-encoded log.
const QByteArray kCheckPrice = "<xml><preu>12,5</preu><preu_pes>4.25</preu_pes><vat>x</vat>"
                               "<log>base%2010%0D%0Afin</log></xml>";

// The laboratory server is started once for the suite, so its replies are shared. A test that
// needs another reply swaps the file with setFile, and CheckPreuFailsOnAReplyWithoutItsNumbers
// puts the common one back when it ends.
class SessionCalls : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // Each entry pairs a file name with the reply served for it. The odd elements are
        // deliberate: the empty text must still give a phrase with no languages, while the other
        // element among the chat messages must give no message.
        startServer({
            {"CheckPrice.xml", kCheckPrice},
            {"doc_tpl1.xml", "<doc><pages/></doc>"},
            {"GetLangs.xml", "<langs><general><text ES=\"Guardar\" EN=\"Save\"/><text/>"
                             "<text ES=\"Ni%C3%B1o%20peque%C3%B1o\"/></general>"
                             "<specific><title><ES>T%C3%ADtulo</ES></title></specific></langs>"},
            {"GetChatText.xml", "<chat online=\"-1\"><msg text=\"hola%20a%20todos\" userid=\"U1\" "
                                "username=\"Jos%C3%A9\" hora=\"45000,5\" sessionid=\"S\"/><other/>"
                                "<msg text=\"x\" hora=\"no\"/></chat>"},
            {"SetChatText.txt", "0"},
            {"ExistsTmpProject.txt", "TRUE"},
        });
    }
};

// The request body lists the options and base templates as escaped
// attributes; the province is percent-encoded; the reply's numbers read with
// either decimal mark, a non-number as 0.
TEST_F(SessionCalls, CheckPreuSendsTheRequestAndReadsTheReply)
{
    // The second option holds the four characters that need escaping in an attribute value, and
    // the repeated T1 shows that equal templates are sent twice, not merged.
    const QStringList options{"OPT1", "a\"<b>&c"};
    const QStringList pages{"T1", "T1"};
    QString debugstr = "old";
    // Starting at -1 tells a value that was written from one that was not: the reply's vat "x"
    // must read as 0, which an untouched variable would not show.
    float pes = -1, vat = -1;
    const float preu = util->CheckPreu("P 1", 30, &options, &pages, "Álava y Bizkaia", true, debugstr, pes, vat);
    EXPECT_FLOAT_EQ(preu, 12.5f);
    EXPECT_FLOAT_EQ(pes, 4.25f);
    EXPECT_FLOAT_EQ(vat, 0.0f);
    // The log is percent-decoded too: %20 becomes the space and %0D%0A the line break.
    EXPECT_EQ(debugstr, "base 10\r\nfin");

    const QJsonObject req = server->requests("CheckPrice").last().toObject();
    EXPECT_EQ(req.value("method").toString(), "PUT");
    EXPECT_TRUE(req.value("keyValid").toBool());
    // The server records the body in base64, so it is decoded before the comparison.
    EXPECT_EQ(QByteArray::fromBase64(req.value("body").toString().toLatin1()),
              "<xml><acabados><acabado selected=\"OPT1\" /><acabado selected=\"a&quot;&lt;b&gt;&amp;c\" />"
              "</acabados><pages><page baseid=\"T1\" /><page baseid=\"T1\" /></pages></xml>");
    // The raw query is compared because a decoded one would hide the escapes: the space must go as
    // %20 and Á as its UTF-8 bytes, %C3%81. Only the start is matched, so items after DEBUG=1 are
    // left open.
    const QString query = lastRawQuery("CheckPrice");
    EXPECT_TRUE(query.startsWith("PRODID=P%201&NUMPAGES=30&PROV=%C3%81lava%20y%20Bizkaia&DEBUG=1"))
        << query.toStdString();

    // Without debug no DEBUG item and no debug text; absent lists send the
    // enclosing elements only.
    util->CheckPreu("P1", 2, nullptr, nullptr, "X", false, debugstr, pes, vat);
    // debugstr still held the first call's text and the reply still has its log element, so an
    // empty string proves that the call clears it when debug is off.
    EXPECT_TRUE(debugstr.isEmpty());
    EXPECT_FALSE(lastRawQuery("CheckPrice").contains("DEBUG"));
    EXPECT_EQ(cacheFiles(), 0);
    EXPECT_EQ(
        QByteArray::fromBase64(server->requests("CheckPrice").last().toObject().value("body").toString().toLatin1()),
        "<xml><acabados></acabados><pages></pages></xml>");
}

TEST_F(SessionCalls, CheckPreuFailsOnAReplyWithoutItsNumbers)
{
    // preu_pes is absent here. An element that is present but not a number reads as 0, whereas a
    // missing one is an error that names it.
    server->setFile("CheckPrice.xml", "<xml><preu>1</preu><vat>21</vat></xml>");
    QString debugstr;
    float pes = 0, vat = 0;
    EXPECT_EQ(errorOf([&] { util->CheckPreu("P", 1, nullptr, nullptr, "X", false, debugstr, pes, vat); }),
              "CheckPrice:preu_pes=nil");
    // The server outlives this test, so the shared reply goes back for the tests that run after
    // it.
    server->setFile("CheckPrice.xml", kCheckPrice);
}

// A template document lands whole in its file; a missing one leaves an
// earlier file as it was (an offline download never destroys a project)
// and no file where none stood, and logs the failure.
TEST_F(SessionCalls, LoadDocStoresTheDocumentOrNothing)
{
    QTemporaryDir dir;
    // The TEMPLATES directory does not exist yet, so LoadDoc has to make it. The project
    // identifier comes from the file's base name: tpl1.xml asks for PROJECTID=tpl1.
    const QString good = dir.path() + "/TEMPLATES/tpl1.xml";
    ASSERT_TRUE(util->LoadDoc(good, "ADMIN"));
    EXPECT_EQ(testsupport::readFile(good), "<doc><pages/></doc>");
    EXPECT_EQ(lastQuery("LoadDoc").queryItemValue("USERID"), "ADMIN");
    EXPECT_EQ(lastQuery("LoadDoc").queryItemValue("PROJECTID"), "tpl1");
    EXPECT_FALSE(keptInCache("LoadDoc"));

    const QString missing = dir.path() + "/TEMPLATES/nothere.xml";
    testsupport::writeFile(missing, "old");
    EXPECT_FALSE(util->LoadDoc(missing, "ADMIN"));
    EXPECT_EQ(testsupport::readFile(missing), "old");
    // With no earlier file the failure must not leave an empty or partial one behind.
    EXPECT_FALSE(util->LoadDoc(dir.path() + "/TEMPLATES/nothere2.xml", "ADMIN"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/TEMPLATES/nothere2.xml"));
    ASSERT_FALSE(util->lines.isEmpty());
    EXPECT_TRUE(util->lines.last().error);
    EXPECT_TRUE(util->lines.last().text.startsWith("LoadDoc exception:"));
    // The last log line belongs to the second failed call and ends with the path and the user it
    // was given.
    EXPECT_TRUE(util->lines.last().text.endsWith(":" + dir.path() + "/TEMPLATES/nothere2.xml:ADMIN"));
}

TEST_F(SessionCalls, TemporaryProjects)
{
    EXPECT_TRUE(util->NewProtoproject("ST", "U 1", "P1"));
    // section() cuts the query at &KEY=, so the comparison covers only the items before the key.
    // The arguments are store, user, project, but the address has the user first and the store
    // last.
    EXPECT_EQ(lastRawQuery("NewTmpProject").section("&KEY=", 0, 0), "USERID=U%201&PROJECTID=P1&STOREID=ST");
    EXPECT_FALSE(keptInCache("NewTmpProject"));

    // The comparison is exact: "TRUE" means the project exists, lower-case "true" means it does
    // not, and "-1" is reported as an exception instead of an answer.
    const struct
    {
        QByteArray reply;
        QString outcome;
    } cases[] = {{"TRUE", "true"}, {"true", "false"}, {"-1", "signature error"}};
    for (const auto &c : cases) {
        server->setFile("ExistsTmpProject.txt", c.reply);
        // Throwing the answer as an Exception lets errorOf return all three outcomes as text:
        // "true", "false", or the message of an exception that ExistsProtoproject itself raised.
        EXPECT_EQ(errorOf([&] { throw Exception(util->ExistsProtoproject("P1") ? "true" : "false"); }), c.outcome);
    }
}

TEST_F(SessionCalls, GetLangsReadsPhrasesAndSpecificTexts)
{
    const std::unique_ptr<TLangData> langs = util->GetLangs("EN");
    // One entry for each text element, in the reply's order, the empty one included. Inside an
    // entry the languages follow the attributes, so ES is at 0 and EN at 1. The sizes are asserted
    // first because the lines below index into them.
    ASSERT_EQ(langs->L.size(), 3);
    ASSERT_EQ(langs->L[0]->L.size(), 2);
    EXPECT_EQ(langs->L[0]->L[0]->lang, "ES");
    EXPECT_EQ(langs->L[0]->L[1]->valor, "Save");
    EXPECT_TRUE(langs->L[1]->L.isEmpty());
    EXPECT_EQ(langs->L[2]->L[0]->valor, "Niño pequeño");
    // A specific text is looked up by its element name and then by the language element inside it.
    EXPECT_EQ(langs->especific->Get("title", "ES"), "Título");
    EXPECT_EQ(lastQuery("GetLangs").queryItemValue("PREFLANG"), "EN");
    // Unlike the price, document and chat replies, this one is kept, which is what makes the
    // fallback in GetLangsFromTheCacheAfterFailures possible.
    EXPECT_TRUE(keptInCache("GetLangs"));
}

TEST_F(SessionCalls, GetLangsErrors)
{
    // A separate server and client keep these broken replies away from the suite's own
    // GetLangs.xml.
    LabServerWithFiles empty({});
    ASSERT_TRUE(empty.start());
    CapturingHttpUtil u(empty.baseUrl());
    const struct
    {
        QByteArray reply;
        QString error;
    } cases[] = {
        {"", "GetLangs:stream.size=0"},
        {"<!-- none -->", "GetLangs:root=nil:ms.size=13"},
        {"<langs><specific/></langs>", "GetLangs:general=nil"},
        {"<langs><general/></langs>", "GetLangs:specific=nil"},
    };
    // An empty reply and one without a root element have different errors. The second reports the
    // size received, and the comment used here is 13 bytes long.
    for (const auto &c : cases) {
        empty.setFile("GetLangs.xml", c.reply);
        EXPECT_EQ(errorOf([&] { u.GetLangs("ES"); }), c.error);
    }
}

// After failed attempts the cached copy gives the same table as the live
// reply that filled it.
TEST_F(SessionCalls, GetLangsFromTheCacheAfterFailures)
{
    // The cache directory is new and empty, so the only copy that can be found later is the one
    // the live call stores.
    QTemporaryDir cache;
    util->SetCacheDir(cache.path());
    const std::unique_ptr<TLangData> live = util->GetLangs("FR");
    server->addRule({{"action", "GetLangs"}, {"status", 503}, {"times", 3}});
    const std::unique_ptr<TLangData> cached = util->GetLangs("FR");
    // One live request and three answered with 503 make four: after the third failure the client
    // turns to the cache and does not ask again.
    EXPECT_EQ(server->requests("GetLangs").size(), 4);
    ASSERT_EQ(cached->L.size(), live->L.size());
    for (int i = 0; i < live->L.size(); ++i) {
        ASSERT_EQ(cached->L[i]->L.size(), live->L[i]->L.size());
        for (int j = 0; j < live->L[i]->L.size(); ++j) {
            EXPECT_EQ(cached->L[i]->L[j]->lang, live->L[i]->L[j]->lang);
            EXPECT_EQ(cached->L[i]->L[j]->valor, live->L[i]->L[j]->valor);
        }
    }
    EXPECT_EQ(cached->especific->Get("title", "ES"), "Título");
}

// Every value goes percent-encoded; empty identifiers are left out.
TEST_F(SessionCalls, ChatCalls)
{
    QList<TMsgChat *> L;
    bool online = false;
    ASSERT_TRUE(util->GetChatText("S 1", "", "", "", L, online));
    // The whole query is compared, so an empty identifier must leave no trace, not even an item
    // without a value such as USERID=.
    EXPECT_EQ(lastRawQuery("GetChatText"), "SESSIONID=S%201");
    EXPECT_TRUE(online);
    ASSERT_EQ(L.size(), 2);
    EXPECT_FALSE(keptInCache("GetChatText"));
    EXPECT_EQ(L[0]->text, "hola a todos");
    EXPECT_EQ(L[0]->username, "José");
    EXPECT_EQ(L[0]->userid, "U1");
    // The time "45000,5" has a decimal comma and reads as 45000.5; the second message's "no" reads
    // as 0.
    EXPECT_DOUBLE_EQ(L[0]->time, 45000.5);
    EXPECT_EQ(L[1]->time, 0);
    qDeleteAll(L);
    // qDeleteAll frees the messages but leaves their pointers in the list, so it must be cleared
    // before it is passed on again.
    L.clear();
    util->GetChatText("S", "ADMIN", "U", "ST", L, online);
    // The second argument travels as FROMID and the third as USERID, so swapping them would still
    // compile but change who is asked about.
    EXPECT_EQ(lastRawQuery("GetChatText"), "SESSIONID=S&USERID=U&FROMID=ADMIN&STORE=ST");
    qDeleteAll(L);

    QString status;
    ASSERT_TRUE(util->SetChatText("S", "a&b=c é", "U", "ADMIN", "ST", status));
    EXPECT_EQ(status, "0");
    // Unescaped, the & would end TEXT after "a" and turn b into an item of its own.
    EXPECT_EQ(lastRawQuery("SetChatText"), "SESSIONID=S&TEXT=a%26b%3Dc%20%C3%A9&USERID=U&TOID=ADMIN&STORE=ST");
    EXPECT_EQ(lastQuery("SetChatText").queryItemValue("TEXT", QUrl::FullyDecoded), "a&b=c é");
    EXPECT_FALSE(keptInCache("SetChatText"));

    server->addRule({{"action", "SetChatText"}, {"status", 500}, {"times", 0}});
    status = "kept";
    // The failure comes back as false and a log line instead of an exception, and status keeps its
    // earlier value.
    EXPECT_FALSE(util->SetChatText("S", "x", "U", "ADMIN", "ST", status));
    EXPECT_EQ(status, "kept");
    EXPECT_TRUE(util->lines.last().text.startsWith("SetChatExt exception:"));
}

// The upload job's addresses carry the session's user and the open project.
TEST_F(SessionCalls, PutResourceMakesTheJobWithoutARequest)
{
    // User and project reach the address through these hooks, not through arguments: "U 1" gives
    // USERID=U%201 and proj1.xml gives PROJECTID=proj1.
    ServerClientHooksGuard hooks({{}, {}, [] { return QStringLiteral("U 1"); }});
    CurrentProjectFileHookGuard project([] { return QStringLiteral("/p/PROJECTS/proj1.xml"); });
    THttpUtil http(true, {}, CapturingHttpUtil::settingsFor("http://lab/x.dll"));
    Timainfo info;
    info.origin = ro_colec;
    info.name = "n";
    const struct
    {
        QString file;
        bool extraq;
        QString url, url2;
    } cases[] = {
        {"/pics/photo.JPEG", false, "http://lab/x.dll/PutLocalResource?FILE=photo.jpg&USERID=U%201&PROJECTID=proj1",
         "http://lab/x.dll/ExistsLocalResource?FILE=photo.JPEG&USERID=U%201&PROJECTID=proj1"},
        {"/pics/logo.PNG", true,
         "http://lab/x.dll/PutLocalResource?FILE=logo.png&USERID=U%201&PROJECTID=proj1&EXTRAQUALITY=TRUE",
         "http://lab/x.dll/ExistsLocalResource?FILE=logo.PNG&USERID=U%201&PROJECTID=proj1"},
        {"/pics/my scan.tif", false,
         "http://lab/x.dll/PutLocalResource?FILE=my%20scan.jpg&USERID=U%201&PROJECTID=proj1",
         "http://lab/x.dll/ExistsLocalResource?FILE=my%20scan.tif&USERID=U%201&PROJECTID=proj1"},
    };
    // The upload address carries the name the picture will have: .JPEG and .tif become .jpg, while
    // the PNG sent with extra quality stays .png and adds EXTRAQUALITY=TRUE. The second address,
    // which asks whether the file exists, keeps the name and extension as they were.
    for (const auto &c : cases) {
        const LocalResourcePtr job = http.PutResource(c.file, {}, true, "T", &info, "S", c.extraq);
        EXPECT_EQ(job->url(), c.url);
        EXPECT_EQ(job->url2(), c.url2);
        EXPECT_EQ(job->filename(), c.file);
        EXPECT_TRUE(job->putted());
        EXPECT_EQ(job->targetid(), "T");
        EXPECT_EQ(job->senderid(), "S");
        EXPECT_EQ(job->info->origin, ro_colec);
        // The job must hold its own copy, since the caller's Timainfo is a local variable that the
        // job could outlive.
        EXPECT_NE(job->info.get(), &info);
    }
}

} // namespace
