// Prices and orders against the laboratory server, which keeps every order
// by its ticket so that a lost reply can be asked after.
#include "labserver_fixture.h"
#include "servertestutil.h"

#include "testsupport.h"
#include "uhttputil.h"
#include "usettings.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

const QString kOrderProject = QStringLiteral("/home/u/PROJECTS/P-7.xml");

class PricesOrders : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        startServer({
            {"CheckDoc.txt", "-1"},
            {"SetInvoicePdf.txt", "PDF-OK"},
            {"ModifInvoice.txt", "ignored"},
        });
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LabServerSuite::SetUp());
        savedDownloadId = bookConfig().DOWNLOADID;
        bookConfig().DOWNLOADID = QStringLiteral("DL-9");
        // The handler the order borrows must come back on every path.
        util->FOnHttpWork = [this](TObject *, int) { ++ownWork; };
    }
    void TearDown() override
    {
        bookConfig().DOWNLOADID = savedDownloadId;
        ownWork = 0;
        if (util->FOnHttpWork)
            util->FOnHttpWork(nullptr, 0);
        EXPECT_EQ(ownWork, 1) << "the client object's progress handler was not given back";
        LabServerSuite::TearDown();
    }

    QString order(const QString &xml = QStringLiteral("<order/>"), bool fromweb = false,
                  const QString &xmldata = QStringLiteral("D1"))
    {
        return util->SetDocEnCompra("U 1", "ST", kOrderProject, "ES", xmldata, xml, fromweb,
                                    [this](TObject *sender, int pc) {
                                        if (!sender)
                                            waits.push_back(pc);
                                    });
    }

    QString savedDownloadId;
    int ownWork = 0;
    std::vector<int> waits;
};

// The query in its order, the shop's data block and the language encoded,
// a new ticket each call; the order body unchanged; the checkout address
// that the server answers is the result.
TEST_F(PricesOrders, AnOrderCarriesItsTicketAndAnswersTheCheckoutAddress)
{
    QStringList tickets;
    for (const bool fromweb : {false, true}) {
        const QString reply = order("<order n=\"1\">é</order>", fromweb, "a=1&b=2 c");
        const QJsonObject req = last("SetInvoice");
        EXPECT_EQ(req.value("method").toString(), "PUT");
        EXPECT_FALSE(req.value("keyed").toBool());
        EXPECT_EQ(body(req), QByteArray("<order n=\"1\">\xE9</order>"));
        const QString raw = req.value("query").toString();
        EXPECT_TRUE(raw.startsWith(QString("FROMWEB=") + (fromweb ? "True" : "False") +
                                   "&STORE=ST&USERID=U%201&PROJECTID=P-7&LANG=ES&XMLDATA=a%3D1%26b%3D2%20c&TICKET="))
            << raw.toStdString();
        const QUrlQuery q(raw);
        QStringList keys;
        for (const auto &item : q.queryItems())
            keys << item.first;
        EXPECT_EQ(keys, QStringList({"FROMWEB", "STORE", "USERID", "PROJECTID", "LANG", "XMLDATA", "TICKET",
                                     "DOWNLOADID"}));
        EXPECT_EQ(q.queryItemValue("DOWNLOADID"), "DL-9");
        const QString ticket = q.queryItemValue("TICKET");
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(ticket).hasMatch()) << ticket.toStdString();
        EXPECT_EQ(reply, "https://checkout.lab.test/pay?ticket=" + ticket);
        tickets << ticket;
    }
    EXPECT_NE(tickets.at(0), tickets.at(1));
    EXPECT_TRUE(server->requests("CheckInvoice").isEmpty());
    EXPECT_EQ(cacheFiles(), 0);
    EXPECT_TRUE(waits.empty());
}

// A reply lost after the server placed the order: ten waits of a second
// with progress 10 … 100, then the ticket is asked after and its reply
// returned; the order is never sent twice.
TEST_F(PricesOrders, ALostReplyIsAnsweredByTheTicketCheck)
{
    RecordedTimeouts timeouts(200);
    server->addRule({{"action", "SetInvoice"}, {"delayAfterMs", 2500}});
    const QString reply = order();
    EXPECT_EQ(timeouts.seen().front(), 15000);
    EXPECT_EQ(waits, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(sleeps.waitsSeen(), std::vector<int>(10, 1000));
    ASSERT_EQ(server->requests("SetInvoice").size(), 1);
    ASSERT_EQ(server->requests("CheckInvoice").size(), 1);
    const QString ticket = lastQuery("SetInvoice").queryItemValue("TICKET");
    EXPECT_EQ(lastRawQuery("CheckInvoice"), "TICKET=" + ticket);
    EXPECT_EQ(reply, "https://checkout.lab.test/pay?ticket=" + ticket);
}

// When the check knows nothing (or fails itself), the call fails with the
// time-out error's class name and the order is still sent only once.
TEST_F(PricesOrders, ATimeOutTheCheckCannotAnswerFailsWithTheErrorsClassName)
{
    RecordedTimeouts timeouts(200);
    for (const bool checkFails : {false, true}) {
        server->reset();
        waits.clear();
        // The order arrives only after the check asked (the time-out is checked
        // about once a second).
        server->addRule({{"action", "SetInvoice"}, {"delayMs", 2500}});
        if (checkFails)
            server->addRule({{"action", "CheckInvoice"}, {"status", 500}});
        EXPECT_EQ(errorOf([&] { order(); }), "EHttpTransportError") << checkFails;
        EXPECT_EQ(waits.size(), 10u);
        EXPECT_EQ(server->requests("SetInvoice").size(), 1);
        EXPECT_EQ(server->requests("CheckInvoice").size(), 1);
    }
}

// Any other failure shows the server's incident reference, or the error's
// own message when the server sent none; a refused connection its class
// name.
TEST_F(PricesOrders, OtherFailuresShowTheLogHeaderOrTheirOwnMessage)
{
    // Only the laboratory's own word is a refusal the customer may read.
    const auto refused = [&] {
        try {
            order();
        } catch (const ELabRefusal &) {
            return true;
        } catch (const std::exception &) {
        }
        return false;
    };
    server->addRule({{"action", "SetInvoice"}, {"status", 500}, {"header", "log: INC-4711"}});
    EXPECT_EQ(errorOf([&] { order(); }), "INC-4711");
    server->addRule({{"action", "SetInvoice"}, {"status", 503}, {"header", "log: Pedido rechazado 4711"}});
    EXPECT_TRUE(refused());
    server->addRule({{"action", "SetInvoice"}, {"status", 500}});
    EXPECT_EQ(errorOf([&] { order(); }), "server response=500");
    server->addRule({{"action", "SetInvoice"}, {"status", 503}});
    EXPECT_FALSE(refused());
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(server->requests("CheckInvoice").isEmpty());

    util->SetBASE_URL("http://127.0.0.1:1/lab/book_isapi.dll");
    EXPECT_EQ(errorOf([&] { order(); }), "EHttpTransportError");
    EXPECT_TRUE(waits.empty());
}

// 411 and the older-client switch send the order once through the fallback
// client (the one that reports a start), whole.
TEST_F(PricesOrders, OlderClientAndStatus411SendOnceThroughTheFallbackClient)
{
    int starts = 0;
    util->FOnHttpStart = [&](TObject *) { ++starts; };
    util->forceoldhttpclient = true;
    EXPECT_TRUE(order("<order>old</order>").startsWith("https://checkout.lab.test/"));
    ASSERT_EQ(server->requests("SetInvoice").size(), 1);
    EXPECT_GT(starts, 0);

    util->forceoldhttpclient = false;
    server->reset();
    starts = 0;
    server->addRule({{"action", "SetInvoice"}, {"status", 411}});
    const QString reply = order("<order>411</order>");
    const QJsonArray reqs = server->requests("SetInvoice");
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(body(reqs.at(1).toObject()), "<order>411</order>");
    EXPECT_EQ(reqs.at(0).toObject().value("query"), reqs.at(1).toObject().value("query"));
    EXPECT_EQ(reply, "https://checkout.lab.test/pay?ticket=" + lastQuery("SetInvoice").queryItemValue("TICKET"));
    EXPECT_GT(starts, 0);
}

TEST_F(PricesOrders, CheckDocReadsAStrictBooleanAndNeverFails)
{
    const struct
    {
        QByteArray reply;
        int status;
        bool expected;
    } cases[] = {
        {"-1", 0, true}, {"True", 0, true}, {"7", 0, true}, {"0", 0, false},
        {"yes", 0, false}, {"", 0, false}, {"-1", 404, false},
    };
    for (const auto &c : cases) {
        server->setFile("CheckDoc.txt", c.reply);
        if (c.status)
            server->addRule({{"action", "CheckDoc"}, {"status", c.status}});
        EXPECT_EQ(util->CheckDoc("U1", "ST", kOrderProject), c.expected) << c.reply.constData() << " " << c.status;
    }
    EXPECT_EQ(lastRawQuery("CheckDoc"), "STORE=ST&USERID=U1&PROJECTID=P-7");
    EXPECT_FALSE(last("CheckDoc").value("keyed").toBool());
}

TEST_F(PricesOrders, APdfOrderSendsTheFileWithItsSize)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("book.pdf");
    testsupport::writeFile(pdf, QByteArray(1234, 'p'));
    EXPECT_EQ(util->SetPdfEnCompra("U1", "ST", "PR 1", 48, pdf, "CA", "<not sent/>"), "PDF-OK");
    const QJsonObject req = last("SetInvoicePdf");
    EXPECT_EQ(req.value("method").toString(), "PUT");
    EXPECT_EQ(body(req), QByteArray(1234, 'p'));
    EXPECT_EQ(req.value("query").toString(), "STORE=ST&USERID=U1&LANG=CA&PRODID=PR%201&PAGES=48&SIZE=1234");

    EXPECT_NE(errorOf([&] { util->SetPdfEnCompra("U1", "ST", "P", 1, dir.filePath("none.pdf"), "ES", ""); }),
              "<no error>");
    server->addRule({{"action", "SetInvoicePdf"}, {"status", 503}});
    EXPECT_EQ(errorOf([&] { util->SetPdfEnCompra("U1", "ST", "P", 1, pdf, "ES", ""); }), "server response=503");
}

TEST_F(PricesOrders, ModifInvoiceFailsWithTheLogHeaderOrItsOwnMessage)
{
    util->ModifInvoice("U1", "P-7", "O 9", "ST", "<change/>");
    const QJsonObject req = last("ModifInvoice");
    EXPECT_EQ(req.value("method").toString(), "PUT");
    EXPECT_EQ(body(req), "<change/>");
    EXPECT_EQ(req.value("query").toString(), "STORE=ST&USERID=U1&PROJECTID=P-7&ORDERID=O%209");

    server->addRule({{"action", "ModifInvoice"}, {"status", 500}, {"header", "log: INC-5"}});
    EXPECT_EQ(errorOf([&] { util->ModifInvoice("U1", "P", "O", "ST", ""); }), "INC-5");
    server->addRule({{"action", "ModifInvoice"}, {"status", 500}});
    EXPECT_EQ(errorOf([&] { util->ModifInvoice("U1", "P", "O", "ST", ""); }), "server response=500");
}

// Every reply the price cannot be read from fails, in its own words.
TEST_F(PricesOrders, APriceReplyWithoutItsNumbersFails)
{
    const struct
    {
        QByteArray reply;
        QString error; // empty: the parser's error
    } cases[] = {
        {"<xml><preu_pes>1</preu_pes><vat>21</vat></xml>", "CheckPrice:preu=nil"},
        {"<xml><preu>1</preu><vat>21</vat></xml>", "CheckPrice:preu_pes=nil"},
        {"<xml><preu>1</preu><preu_pes>2</preu_pes></xml>", "CheckPrice:vat=nil"},
        {"", ""},
        {"price: 12", ""},
    };
    for (const auto &c : cases) {
        server->setFile("CheckPrice.xml", c.reply);
        QString debugstr;
        float pes = 0, vat = 0;
        const QString error =
            errorOf([&] { util->CheckPreu("P", 1, nullptr, nullptr, "X", false, debugstr, pes, vat); });
        if (c.error.isEmpty())
            EXPECT_NE(error, "<no error>") << c.reply.constData();
        else
            EXPECT_EQ(error, c.error);
    }
}

} // namespace
