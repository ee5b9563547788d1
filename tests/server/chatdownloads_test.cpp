// The support chat through the laboratory server, which keeps each
// session's lines, and downloads of any web address.
#include "labserver_fixture.h"
#include "servertestutil.h"

#include "testsupport.h"
#include "uhttputil.h"
#include "umsgchat.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

class ChatDownloads : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        startServer({});
        // The store's web site with its price list, another host than the laboratory.
        web = new testsupport::LabServerWithFiles({{"pricelist.pdf", "%PDF price list"}}, true);
        ASSERT_TRUE(web->start());
    }
    static void TearDownTestSuite()
    {
        delete web;
        web = nullptr;
        LabServerSuite::TearDownTestSuite();
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        ASSERT_NE(web, nullptr);
        web->reset();
    }
    void TearDown() override
    {
        qDeleteAll(messages);
        LabServerSuite::TearDown();
    }

    QList<TMsgChat *> messages;
    static inline testsupport::LabServerWithFiles *web = nullptr;
};

// A line with "&", "=" and accented letters travels encoded and comes back
// whole, once, to the one it was written to; the reply status of a sent
// line is the server's text.
TEST_F(ChatDownloads, ALineSentComesBackWhole)
{
    QString status = "old";
    // Support ("ADMIN") writes to the customer U1.
    ASSERT_TRUE(util->SetChatText("S 1", "¿a=1 & b? ñ", "ADMIN", "U1", "ST", status));
    EXPECT_EQ(status, "0");
    EXPECT_EQ(lastRawQuery("SetChatText"),
              "SESSIONID=S%201&TEXT=%C2%BFa%3D1%20%26%20b%3F%20%C3%B1&USERID=ADMIN&TOID=U1&STORE=ST");
    EXPECT_FALSE(last("SetChatText").value("keyed").toBool());

    bool online = false;
    ASSERT_TRUE(util->GetChatText("S 1", "", "", "", messages, online));
    EXPECT_EQ(lastRawQuery("GetChatText"), "SESSIONID=S%201");
    EXPECT_TRUE(online);
    EXPECT_TRUE(messages.isEmpty()) << "written to U1, not to whoever asks";

    ASSERT_TRUE(util->GetChatText("S 1", "ADMIN", "U1", "ST", messages, online));
    EXPECT_EQ(lastRawQuery("GetChatText"), "SESSIONID=S%201&USERID=U1&FROMID=ADMIN&STORE=ST");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0]->text, "¿a=1 & b? ñ");
    EXPECT_EQ(messages[0]->userid, "ADMIN");
    EXPECT_EQ(messages[0]->sessionid, "S 1");
    EXPECT_GT(messages[0]->time, 45000.0);

    qDeleteAll(messages);
    messages.clear();
    ASSERT_TRUE(util->GetChatText("S 1", "ADMIN", "U1", "ST", messages, online));
    EXPECT_TRUE(messages.isEmpty()) << "delivered once";
}

// The time is read at double precision: a single-precision day count is
// minutes off. Children other than "msg" are skipped; no "online" is false.
TEST_F(ChatDownloads, TheMessageTimeKeepsItsSeconds)
{
    server->setFile("GetChatText.xml", "<chat><msg text=\"a\" hora=\"45000.123456789\"/><note/>"
                                       "<msg text=\"b\" hora=\"45000,5\"/><msg text=\"c\" hora=\"later\"/></chat>");
    bool online = true;
    ASSERT_TRUE(util->GetChatText("S", "", "", "", messages, online));
    EXPECT_FALSE(online);
    ASSERT_EQ(messages.size(), 3);
    EXPECT_NEAR(messages[0]->time, 45000.123456789, 1e-9);
    EXPECT_EQ(messages[1]->time, 45000.5);
    EXPECT_EQ(messages[2]->time, 0.0);

    server->setFile("GetChatText.xml", "no xml");
    EXPECT_FALSE(util->GetChatText("S", "", "", "", messages, online));
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_FALSE(util->lines.isEmpty());
    EXPECT_TRUE(util->lines.last().text.startsWith("SetChatExt exception:"));
    EXPECT_TRUE(util->lines.last().error);
}

TEST_F(ChatDownloads, GenericGetStoresAWebDocument)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("HELP/a/b/prices.pdf");
    ASSERT_TRUE(util->GenericGet(web->origin() + "/docs/pricelist", target, "PhotoBook/1"));
    EXPECT_EQ(testsupport::readFile(target), "%PDF price list");
    const QJsonArray got = web->requests("pricelist");
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].toObject().value("headers").toObject().value("user-agent").toString(), "PhotoBook/1");
}

// A redirect to another server's service address stores that server's
// file and leaves the client object's base address where it was.
TEST_F(ChatDownloads, GenericGetFollowsARedirectElsewhereWithoutMovingTheBase)
{
    testsupport::LabServerWithFiles other({{"GetStyle.pdf", "%PDF from elsewhere"}});
    ASSERT_TRUE(other.start());
    web->addRule({{"action", "moved"}, {"redirect", other.baseUrl() + "/GetStyle?FILE=doc.pdf"}});
    const QString base = util->getBASE_URL();
    QTemporaryDir dir;
    ASSERT_TRUE(util->GenericGet(web->origin() + "/docs/moved", dir.filePath("doc.pdf"), ""));
    EXPECT_EQ(testsupport::readFile(dir.filePath("doc.pdf")), "%PDF from elsewhere");
    EXPECT_EQ(util->getBASE_URL(), base);
    EXPECT_EQ(other.requests("GetStyle").size(), 1);
}

// Only web addresses are fetched; a failure keeps an earlier file and
// leaves none where there was none.
TEST_F(ChatDownloads, AFailedGenericGetKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    testsupport::writeFile(secret, "local secret");
    const QString addresses[] = {
        "file://" + secret,
        "ftp://127.0.0.1/x",
        web->origin() + "/docs/missing",
    };
    for (const QString &url : addresses) {
        const QString earlier = dir.filePath("earlier.pdf");
        testsupport::writeFile(earlier, "earlier");
        util->lines.clear();
        EXPECT_FALSE(util->GenericGet(url, earlier, "")) << url.toStdString();
        EXPECT_EQ(testsupport::readFile(earlier), "earlier") << url.toStdString();
        EXPECT_FALSE(util->GenericGet(url, dir.filePath("new/none.pdf"), ""));
        EXPECT_FALSE(QFile::exists(dir.filePath("new/none.pdf")));
        ASSERT_FALSE(util->lines.isEmpty());
        EXPECT_TRUE(util->lines.last().text.startsWith("GenericGet exception:"));
        EXPECT_TRUE(util->lines.last().text.endsWith(":" + dir.filePath("new/none.pdf")));
    }
}

} // namespace
