// The project, invoice and order queries with their record readers, and the
// Facebook login check, against the laboratory server.
#include "labserver_fixture.h"
#include "servertestutil.h"

#include "serverhooks.h"
#include "testsupport.h"
#include "uhttputil.h"
#include "uwebproj.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

// FacebookLogin below derives from this class and inherits the static SetUpTestSuite, so the same
// replies are served to its tests as well.
class ProjectQueries : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // P1 has all its attributes, with "-1" standing for true. P2 has a decimal comma, a page
        // count that is no number and a flag that is neither true nor false. P3 has a date that
        // cannot be read.
        startServer({
            {"GetUserProjects.xml",
             "<projects><item id=\"P1\" name=\"Mi%20%C3%A1lbum\" date=\"45000.123456789\" userid=\"U1\" "
             "productid=\"PR\" themeid=\"TH\" entornoid=\"EN\" fisicalpages=\"24\" nodeletable=\"-1\"/>"
             "<other id=\"skip\"/><item id=\"P2\" date=\"45001,5\" fisicalpages=\"x\" nodeletable=\"maybe\"/>"
             "<item id=\"P3\" date=\"soon\"/></projects>"},
            {"GetProjectInfo.xml", "<item id=\"P9\" name=\"n\" date=\"1.25\"/>"},
            {"GetInvoiceInfo.xml", "<inv id=\"O1\" name=\"Pedido%201\" date=\"45000.123456789\" userid=\"U1\" "
                                   "fisicalpages=\"10\" projectid=\"P1\"/>"},
            {"GetComandes.xml", "<orders/>"},
            {"GetComanda.xml", "<order id=\"O1\"/>"},
            {"FB_Check.txt", "CODE-123"},
        });
    }
};

// Three items in document order, the other child skipped; the date at
// double precision (single precision would give 45000.125).
TEST_F(ProjectQueries, GetWebProjectsReadsTheItems)
{
    const auto list = util->GetWebProjects("U 1&x=2");
    EXPECT_TRUE(last("GetUserProjects").value("keyValid").toBool());
    EXPECT_FALSE(keptInCache("GetUserProjects"));
    // Just the start is compared, because the key follows the user. The encoded "&" and "=" keep
    // "x=2" inside USERID.
    EXPECT_TRUE(last("GetUserProjects").value("query").toString().startsWith("USERID=U%201%26x%3D2"));
    ASSERT_EQ(list.size(), 3u);
    const TwebProj &p = *list[0];
    EXPECT_EQ(p.id, "P1");
    EXPECT_EQ(p.name, "Mi álbum");
    EXPECT_DOUBLE_EQ(p.data, 45000.123456789);
    EXPECT_EQ(p.userid, "U1");
    EXPECT_EQ(p.productid, "PR");
    EXPECT_EQ(p.themeid, "TH");
    EXPECT_EQ(p.entornoid, "EN");
    EXPECT_EQ(p.fisicalpages, 24);
    EXPECT_TRUE(p.nodeletable);
    // Bad values fall back instead of failing the list: "45001,5" reads as 45001.5, "x" as 0
    // pages, "maybe" as false, and the missing name as empty.
    EXPECT_EQ(list[1]->id, "P2");
    EXPECT_DOUBLE_EQ(list[1]->data, 45001.5);
    EXPECT_EQ(list[1]->fisicalpages, 0);
    EXPECT_FALSE(list[1]->nodeletable);
    EXPECT_TRUE(list[1]->name.isEmpty());
    EXPECT_EQ(list[2]->id, "P3");
    EXPECT_EQ(list[2]->data, 0.0);

    // Here the root element is itself the record, while the list keeps its records one level down.
    const auto one = util->GetProjectInfo("P9");
    EXPECT_EQ(one->id, "P9");
    EXPECT_DOUBLE_EQ(one->data, 1.25);
    // The section cuts the query before "&KEY=", so the comparison does not depend on the key.
    EXPECT_EQ(last("GetProjectInfo").value("query").toString().section("&KEY=", 0, 0), "PROJECTID=P9");
}

// The invoice query is not ciphered and ends with an empty KEY.
TEST_F(ProjectQueries, GetInvoiceInfoAndTheOrders)
{
    const auto inv = util->GetInvoiceInfo("O1");
    // The whole target is compared, which also shows that nothing follows the empty KEY.
    EXPECT_EQ(last("GetInvoiceInfo").value("target").toString(), "/lab/book_isapi.dll/GetInvoiceInfo?ORDERID=O1&KEY=");
    EXPECT_FALSE(last("GetInvoiceInfo").value("keyed").toBool());
    EXPECT_FALSE(keptInCache("GetInvoiceInfo"));
    EXPECT_EQ(inv->id, "O1");
    EXPECT_EQ(inv->name, "Pedido 1");
    EXPECT_DOUBLE_EQ(inv->data, 45000.123456789);
    EXPECT_EQ(inv->fisicalpages, 10);
    // The reply's attribute is called projectid, the field projid.
    EXPECT_EQ(inv->projid, "P1");
    EXPECT_TRUE(inv->themeid.isEmpty());

    // The orders are written to the caller's open device as they came, without being read into
    // records. data() returns the whole buffer, wherever the write position stands.
    QBuffer ss;
    ss.open(QIODevice::ReadWrite);
    util->GetComandes("ST 1", &ss);
    EXPECT_EQ(ss.data(), "<orders/>");
    EXPECT_TRUE(last("GetComandes").value("keyValid").toBool());
    EXPECT_FALSE(keptInCache("GetComandes"));
    EXPECT_TRUE(last("GetComandes").value("query").toString().startsWith("STORE=ST%201"));
    QBuffer one;
    one.open(QIODevice::ReadWrite);
    util->GetComanda("O1", &one);
    EXPECT_EQ(one.data(), "<order id=\"O1\"/>");
}

// This test replaces the GetProjectInfo reply that GetWebProjectsReadsTheItems reads, so it
// belongs after that one.
TEST_F(ProjectQueries, RepliesWithoutARecordFail)
{
    for (const QByteArray &reply : {QByteArray(), QByteArray("<?xml version=\"1.0\"?>")}) {
        server->setFile("GetProjectInfo.xml", reply);
        // The error gives the size of the reply in bytes: 0 for the empty one, 21 for the bare XML
        // declaration.
        EXPECT_EQ(errorOf([&] { util->GetProjectInfo("P9"); }), "root=nil:ms.size=" + QString::number(reply.size()));
    }
    server->setFile("GetProjectInfo.xml", "plain text");
    EXPECT_NE(errorOf([&] { util->GetProjectInfo("P9"); }), "<no error>");
    util->Online = false;
    // Offline the list query throws instead of returning an empty list, so a caller can tell a
    // lost connection from a user without projects.
    EXPECT_TRUE(errorOf([&] { util->GetWebProjects("U1"); }).startsWith("get:"));
}

class FacebookLogin : public ProjectQueries
{
protected:
    // Builds a client with its own module and canvas addresses. The first test values show that
    // empty ones fall back to the laboratory server's base address.
    std::unique_ptr<THttpUtil> httpWith(const QString &module, const QString &canvas = {})
    {
        HttpInstallSettings s = CapturingHttpUtil::settingsFor(server->baseUrl());
        s.fbModuleUrl = module;
        s.fbCanvasUrl = canvas;
        return std::make_unique<THttpUtil>(true, TOnGetCurrentLang(), s);
    }
};

// The code travels only over https or to loopback and is never logged.
TEST_F(FacebookLogin, CheckFBLoginOverLoopbackOrHttpsOnly)
{
    QStringList logged;
    // The hook writes into the local list by reference, so it has to be cleared at the end of the
    // test, before the list goes. An ASSERT in between would return early and skip that step.
    setServerClientHooks({[&](const QString &t, TDateTime, bool) { logged << t; }, {}, {}});
    auto http = httpWith({});
    EXPECT_EQ(http->GetFBAutorizeUrl(), server->baseUrl() + "/FB_Autorize");
    // User and project travel joined by an underscore in the one USERID parameter.
    EXPECT_EQ(http->GetFBViewProjUrl("U1", "P1"), server->baseUrl() + "/FB_Canvas?USERID=U1_P1");
    EXPECT_EQ(http->CheckFBLogin("id&x=1"), "CODE-123");
    EXPECT_EQ(last("FB_Check").value("query").toString(), "ID=id%26x%3D1");
    EXPECT_FALSE(last("FB_Check").value("keyed").toBool());
    server->addRule({{"action", "FB_Check"}, {"status", 500}});
    EXPECT_EQ(errorOf([&] { http->CheckFBLogin("id"); }), "server response=500");

    // The module address is plain http on another host, so the check is refused although the
    // canvas uses https; building the two addresses still works. The canvas already ends in "?",
    // and the parameter is appended straight to it.
    auto remote = httpWith("http://fb.example.net/mod.dll", "https://apps.example.net/canvas/?");
    EXPECT_EQ(remote->GetFBAutorizeUrl(), "http://fb.example.net/mod.dll/FB_Autorize");
    EXPECT_EQ(remote->GetFBViewProjUrl("U1", "P1"), "https://apps.example.net/canvas/?USERID=U1_P1");
    EXPECT_EQ(errorOf([&] { remote->CheckFBLogin("id"); }), "CheckFBLogin: the check address is not secure");
    // The lines are searched after all the calls, so the successful check, the failed one and the
    // refused one are covered together.
    for (const QString &line : logged)
        EXPECT_FALSE(line.contains("CODE-123")) << line.toStdString();
    setServerClientHooks({});
}

} // namespace
