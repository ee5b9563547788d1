// The project save protocol against the laboratory server, whose store
// checks the CRC against the body and keeps each save's reply by SAVEID.
#include "labserver_fixture.h"
#include "servertestutil.h"

#include "serverhooks.h"
#include "testsupport.h"
#include "uhttputil.h"
#include "ustrutils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

const QString kProject = QStringLiteral("/home/u/PROJECTS/P-1.xml");

class SaveDocTest : public LabServerSuite
{
protected:
    static void SetUpTestSuite() { startServer({}); }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        server->setFile("SaveDoc.xml", "<xml><info abort=\"0\" async=\"0\"/></xml>");
        // The handler the save borrows; it must come back on every path.
        util->FOnHttpWork = [this](TObject *, int) { ++ownWork; };
    }
    void TearDown() override
    {
        ownWork = 0;
        if (util->FOnHttpWork)
            util->FOnHttpWork(nullptr, 0);
        EXPECT_EQ(ownWork, 1) << "the client object's progress handler was not given back";
        LabServerSuite::TearDown();
    }

    bool save(const QByteArray &bytes, bool &async, bool genpdf = false)
    {
        QBuffer doc;
        doc.setData(bytes);
        doc.open(QIODevice::ReadOnly);
        doc.seek(bytes.size() / 2); // the whole stream goes, whatever its position
        return util->SaveDoc(&doc, "U 1", "ST", kProject, async, progress(), genpdf);
    }

    THttpPutProgress progress()
    {
        return [this](TObject *sender, int pc) {
            if (!sender)
                waits.push_back(pc);
        };
    }

    static QUrlQuery query(const QJsonObject &req) { return QUrlQuery(req.value("query").toString()); }

    int ownWork = 0;
    std::vector<int> waits;
};

// The query in its order, the CRC unsigned, a new SAVEID, the document whole.
TEST_F(SaveDocTest, SendsTheDocumentWithItsChecksumAndSaveId)
{
    const struct
    {
        QByteArray doc;
        QString crc;
        bool genpdf;
    } cases[] = {
        {"", "0", false},
        {"a", "3904355907", true}, // top bit set: above 2147483647, no sign
        {"123456789", "3421780262", false},
    };
    QStringList saveIds;
    for (const auto &c : cases) {
        bool async = true;
        ASSERT_TRUE(save(c.doc, async, c.genpdf)) << c.doc.constData();
        EXPECT_FALSE(async);
        const QJsonObject req = server->requests("SaveDoc").last().toObject();
        EXPECT_EQ(req.value("method").toString(), "PUT");
        EXPECT_EQ(body(req), c.doc);
        const QUrlQuery q = query(req);
        QStringList keys;
        for (const auto &item : q.queryItems())
            keys << item.first;
        EXPECT_EQ(keys, QStringList({"STORE", "USERID", "PROJECTID", "GENERATEPDF", "CRC", "SAVEID"}));
        EXPECT_EQ(q.queryItemValue("STORE"), "ST");
        EXPECT_EQ(q.queryItemValue("USERID"), "U 1");
        EXPECT_EQ(q.queryItemValue("PROJECTID"), "P-1");
        EXPECT_EQ(q.queryItemValue("GENERATEPDF"), c.genpdf ? "-1" : "0");
        EXPECT_EQ(q.queryItemValue("CRC"), c.crc);
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(q.queryItemValue("SAVEID")).hasMatch());
        saveIds << q.queryItemValue("SAVEID");
        // The user agent names the kernel's major.minor.
        EXPECT_TRUE(req.value("headers")
                        .toObject()
                        .value("user-agent")
                        .toString()
                        .endsWith(TBaseHttpUtil::SaveUserAgent("").trimmed()))
            << req.value("headers").toObject().value("user-agent").toString().toStdString() << " / "
            << TBaseHttpUtil::SaveUserAgent("").toStdString();
    }
    saveIds.removeDuplicates();
    EXPECT_EQ(saveIds.size(), 3);
    EXPECT_EQ(util->lines.size(), 0);
    EXPECT_EQ(cacheFiles(), 0);
    EXPECT_TRUE(QRegularExpression("^UA / os v:[0-9]+\\.[0-9]+$").match(TBaseHttpUtil::SaveUserAgent("UA")).hasMatch())
        << TBaseHttpUtil::SaveUserAgent("UA").toStdString();
}

// The older-client switch and a 411 each send the document once through the
// fallback client (the one that reports a start), from its first byte.
TEST_F(SaveDocTest, OlderClientAndStatus411SendOnceThroughTheFallbackClient)
{
    int starts = 0;
    util->FOnHttpStart = [&](TObject *) { ++starts; };
    bool async = false;

    util->forceoldhttpclient = true;
    ASSERT_TRUE(save("<doc>old</doc>", async));
    ASSERT_EQ(server->requests("SaveDoc").size(), 1);
    EXPECT_EQ(body(server->requests("SaveDoc").at(0).toObject()), "<doc>old</doc>");
    EXPECT_GT(starts, 0);

    util->forceoldhttpclient = false;
    server->reset();
    server->setFile("SaveDoc.xml", "<xml><info abort=\"0\" async=\"-1\"/></xml>");
    starts = 0;
    server->addRule({{"action", "SaveDoc"}, {"status", 411}});
    ASSERT_TRUE(save("<doc>411</doc>", async));
    EXPECT_TRUE(async);
    const QJsonArray reqs = server->requests("SaveDoc");
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(body(reqs.at(1).toObject()), "<doc>411</doc>");
    EXPECT_EQ(query(reqs.at(0).toObject()).toString(), query(reqs.at(1).toObject()).toString());
    EXPECT_GT(starts, 0);

    // A second refusal of the fallback client is the caller's error.
    server->addRule({{"action", "SaveDoc"}, {"status", 411}, {"times", 2}});
    EXPECT_EQ(errorOf([&] { save("<doc/>", async); }), "server response=411");
}

// A lost reply is asked after with the same six values: progress 10 and 20,
// one second apart, and never a second upload.
TEST_F(SaveDocTest, ALostReplyIsAskedAfterNotSentTwice)
{
    util->responseTimeout = 300;
    server->addRule({{"action", "SaveDoc"}, {"delayAfterMs", 2500}});
    server->setFile("SaveDoc.xml", "<xml><info abort=\"0\" async=\"-1\"/></xml>");
    bool async = false;
    ASSERT_TRUE(save("<doc>lost</doc>", async));
    EXPECT_TRUE(async);
    EXPECT_EQ(waits, (std::vector<int>{10, 20}));
    EXPECT_EQ(sleeps.waitsSeen(), (std::vector<int>{1000, 1000}));
    ASSERT_EQ(server->requests("SaveDoc").size(), 1);
    const QJsonArray checks = server->requests("CheckSavedDoc");
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks.at(0).toObject().value("method").toString(), "GET");
    EXPECT_EQ(checks.at(0).toObject().value("query").toString(),
              server->requests("SaveDoc").at(0).toObject().value("query").toString());
}

// When the check does not know the save either, the time-out error reaches
// the caller and is logged as a plain line.
TEST_F(SaveDocTest, ALostSaveTheServerNeverKeptFailsWithTheTimeOut)
{
    util->responseTimeout = 300;
    server->addRule({{"action", "SaveDoc"}, {"delayMs", 2500}});
    bool async = false;
    const QString error = errorOf([&] { save("<doc/>", async); });
    EXPECT_TRUE(error.contains("(12002)")) << error.toStdString();
    EXPECT_EQ(waits, (std::vector<int>{10, 20}));
    ASSERT_FALSE(util->lines.isEmpty());
    EXPECT_TRUE(util->lines.last().text.startsWith("Savedoc (1) exception:(12002)"));
    EXPECT_FALSE(util->lines.last().error);
}

// The reply's two strict booleans; every unreadable reply is an error.
TEST_F(SaveDocTest, RepliesAndTheirErrors)
{
    const struct
    {
        QByteArray reply;
        QString outcome; // "true/false async" or the error
    } cases[] = {
        {"<xml><info abort=\"0\" async=\"-1\"/></xml>", "true async"},
        {"<xml><info abort=\"-1\" async=\"-1\"/></xml>", "false async"},
        {"<r><info abort=\"False\" async=\"TRUE\"/></r>", "true async"},
        {"<xml><info abort=\"5\" async=\"0\"/></xml>", "false"},
        {"", "ss.size=0"},
        {"<xml><other/></xml>", "SaveDoc:info=nil"},
        {"<xml><info abort=\"0\"/></xml>", "'' is not a valid boolean value"},
        {"<xml><info abort=\"no\" async=\"0\"/></xml>", "'no' is not a valid boolean value"},
    };
    for (const auto &c : cases) {
        server->setFile("SaveDoc.xml", c.reply);
        bool async = false;
        const QString got = errorOf([&] {
            const bool ok = save("<doc/>", async);
            throw Exception(QString(ok ? "true" : "false") + (async ? " async" : ""));
        });
        EXPECT_EQ(got, c.outcome) << c.reply.constData();
    }
    server->setFile("SaveDoc.xml", "not xml at all");
    bool async = false;
    EXPECT_NE(errorOf([&] { save("<doc/>", async); }), "<no error>");

    // Any other status fails at once and is logged as an error.
    server->addRule({{"action", "SaveDoc"}, {"status", 500}});
    EXPECT_EQ(errorOf([&] { save("<doc/>", async); }), "server response=500");
    EXPECT_EQ(util->lines.last().text, "Savedoc (1) exception:server response=500");
    EXPECT_TRUE(util->lines.last().error);
}

TEST_F(SaveDocTest, TheFileFormSendsTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("PR2.xml");
    testsupport::writeFile(file, "<doc>file</doc>");
    bool async = true;
    ASSERT_TRUE(util->SaveDoc(file, "U1", "ST", async, progress(), false));
    EXPECT_EQ(body(server->requests("SaveDoc").last().toObject()), "<doc>file</doc>");
    EXPECT_EQ(query(server->requests("SaveDoc").last().toObject()).queryItemValue("PROJECTID"), "PR2");
    EXPECT_NE(errorOf([&] { util->SaveDoc(dir.filePath("none.xml"), "U1", "ST", async, progress(), false); }),
              "<no error>");
    // The server's copy is the project's document now.
    EXPECT_TRUE(util->LoadDoc(dir.filePath("again/PR2.xml"), "U1"));
    EXPECT_EQ(testsupport::readFile(dir.filePath("again/PR2.xml")), "<doc>file</doc>");
}

TEST_F(SaveDocTest, CheckSaveDocEndedReadsAnInteger)
{
    server->setFile("CheckSaveDocEnded.txt", "2");
    EXPECT_EQ(util->CheckSaveDocEnded(kProject, "U1"), 2);
    const QJsonObject req = server->requests("CheckSaveDocEnded").last().toObject();
    EXPECT_EQ(req.value("query").toString(), "USERID=U1&PROJECTID=P-1");
    EXPECT_FALSE(req.value("keyed").toBool());
    server->setFile("CheckSaveDocEnded.txt", "ended");
    EXPECT_EQ(errorOf([&] { util->CheckSaveDocEnded(kProject, "U1"); }), "'ended' is not a valid integer value");
    // A whole page in place of the number is named by its start only.
    const QByteArray page = "<html>" + QByteArray(5000, 'x') + "</html>";
    server->setFile("CheckSaveDocEnded.txt", page);
    EXPECT_EQ(errorOf([&] { util->CheckSaveDocEnded(kProject, "U1"); }),
              "'" + QString::fromLatin1(page.left(200)) + "...' is not a valid number");
    server->addRule({{"action", "CheckSaveDocEnded"}, {"status", 404}});
    EXPECT_EQ(errorOf([&] { util->CheckSaveDocEnded(kProject, "U1"); }), "server response=404");
}

// The save names the program and its version, then the system.
TEST_F(SaveDocTest, TheSaveNamesTheProgram)
{
    bool async = false;
    ASSERT_TRUE(save("<doc>agent</doc>", async));
    const QString agent =
        server->requests("SaveDoc").last().toObject().value("headers").toObject().value("user-agent").toString();
    EXPECT_EQ(agent, THttpClient::DefaultUserAgent() + TBaseHttpUtil::SaveUserAgent(""));
    EXPECT_TRUE(QRegularExpression("^[A-Za-z]+/[0-9]+\\.[0-9]+\\.[0-9]+ / os v:[0-9]+\\.[0-9]+$").match(agent).hasMatch())
        << agent.toStdString();
}

} // namespace
