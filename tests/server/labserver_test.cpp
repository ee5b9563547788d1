// The laboratory server refuses what the laboratory refuses, so that a
// client fault shows in the tests instead of being answered: another path
// than the service's, an action the service lacks, the wrong method, a
// missing query key, and a save check that differs from the save.
#include "servertestutil.h"

#include "httpclient.h"
#include "labserver.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>

#include <zlib.h>

namespace {

class LabServerStrictness : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        startServer({{"GetThemes.xml", "<themes/>"},
                     {"GetTemplates.xml", "<templates/>"},
                     {"GetTemplates_T3.xml", "<templates calendar=\"1\"/>"},
                     {"CheckPrice.xml", "<xml><preu>49.43</preu></xml>"},
                     {"CheckPrice_20.xml", "<xml><preu>48.22</preu></xml>"},
                     {"GetThemeImage.jpg", "JPEG"},
                     {"doc_P1.xml", "<doc/>"},
                     // A file for an action the service does not have.
                     {"GetNothing.xml", "<x/>"}});
    }

    // The status of one request, its reply in *reply.
    static int status(const QByteArray &method, const QString &url, const QByteArray &body = {},
                      QByteArray *reply = nullptr)
    {
        THttpClient hc;
        QBuffer in;
        in.setData(body);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const int code = hc.Execute(method, url, method == "GET" ? nullptr : &in, &out).status;
        if (reply)
            *reply = out.data();
        return code;
    }
};

TEST_F(LabServerStrictness, AnswersOnlyTheServicesAddressMethodsAndKeys)
{
    const QString base = server->baseUrl();
    const QString origin = server->origin();
    const struct
    {
        const char *method;
        QString url;
        int status;
    } cases[] = {
        {"GET", base + "/GetThemes?STORE=1", 200},
        // Any other path ending in the action's name.
        {"GET", origin + "/GetThemes?STORE=1", 404},
        {"GET", origin + "/other/book_isapi.dll/GetThemes?STORE=1", 404},
        {"GET", base + "/more/GetThemes?STORE=1", 404},
        {"GET", origin + "/lab/GetThemes?STORE=1", 404},
        // Action names and keys as the service spells them.
        {"GET", base + "/getthemes?STORE=1", 404},
        {"GET", base + "/GetThemes?store=1", 400},
        // A data folder file does not make an action, nor answer without its keys.
        {"GET", base + "/GetNothing", 404},
        {"GET", base + "/GetThemes", 400},
        {"GET", base + "/GetThemes?THEMEID=1", 400},
        {"GET", base + "/GetThemeImage?IMAGE=a.jpg", 400},
        {"GET", base + "/GetThemeImage?IMAGE=a.jpg&ACCEPTJNG=0", 200},
        // One of the keys that name the source.
        {"GET", base + "/GetTemplates?STORE=1", 400},
        {"GET", base + "/GetTemplates?ACABADOID=4&STORE=1", 200},
        // A handler's action is checked as well, before its own file.
        {"GET", base + "/LoadDoc?PROJECTID=P1", 400},
        {"GET", base + "/LoadDoc?USERID=U&PROJECTID=P1", 200},
        // The method of the action only.
        {"PUT", base + "/GetThemes?STORE=1", 405},
        {"POST", base + "/GetThemes?STORE=1", 405},
        {"GET", base + "/SaveDoc?STORE=1&USERID=U&PROJECTID=P&GENERATEPDF=0&CRC=0&SAVEID=S", 405},
        {"PUT", base + "/LoadDoc?USERID=U&PROJECTID=P1", 405},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.url.toStdString());
        EXPECT_EQ(status(c.method, c.url), c.status);
    }
    // Refused requests are recorded all the same, for the test to look at.
    EXPECT_EQ(server->requests().size(), qsizetype(std::size(cases)));
}

// A lost save is asked after with its six values; a check that differs in
// any of them asks after another save and is not answered with this one.
TEST_F(LabServerStrictness, ASaveCheckMatchesAllSixValues)
{
    const QByteArray doc = "<doc>saved</doc>";
    const QString crc =
        QString::number(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(doc.data()), uInt(doc.size())));
    const QStringList keys = {"STORE", "USERID", "PROJECTID", "GENERATEPDF", "CRC", "SAVEID"};
    const QStringList values = {"7", "U1", "P9", "0", crc, "0123456789ABCDEF0123456789ABCDEF"};
    const auto query = [&](const QStringList &v) {
        QString q;
        for (int i = 0; i < keys.size(); ++i)
            q += (i ? "&" : "?") + keys[i] + "=" + v[i];
        return q;
    };
    ASSERT_EQ(status("PUT", server->baseUrl() + "/SaveDoc" + query(values), doc), 200);

    QByteArray reply;
    EXPECT_EQ(status("GET", server->baseUrl() + "/CheckSavedDoc" + query(values), {}, &reply), 200);
    EXPECT_EQ(reply, "<xml><info abort=\"0\" async=\"0\"/></xml>");
    for (int i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].toStdString());
        QStringList other = values;
        other[i] += "1";
        EXPECT_EQ(status("GET", server->baseUrl() + "/CheckSavedDoc" + query(other)), 404);
    }
}

// A theme, product or finish with a templates file of its own gets it; any
// other id, or one that could name another file, gets the shared one.
TEST_F(LabServerStrictness, TemplatesComeFromTheSourcesOwnFileWhenThereIsOne)
{
    const QString base = server->baseUrl();
    const struct
    {
        QString query;
        QByteArray reply;
    } cases[] = {
        {"THEMEID=T3&STORE=1", "<templates calendar=\"1\"/>"},
        {"PRODID=T3&STORE=1", "<templates calendar=\"1\"/>"},
        {"THEMEID=T1&STORE=1", "<templates/>"},
        {"THEMEID=..%2FGetThemes&STORE=1", "<templates/>"},
    };
    for (const auto &c : cases) {
        QByteArray reply;
        EXPECT_EQ(status("GET", base + "/GetTemplates?" + c.query, {}, &reply), 200) << c.query.toStdString();
        EXPECT_EQ(reply, c.reply) << c.query.toStdString();
    }
}

// The laboratory prices a book by its pages: a page count with a price file
// of its own gets it, any other count the shared one.
TEST_F(LabServerStrictness, APriceCheckIsAnsweredForItsPageCount)
{
    const QString base = server->baseUrl();
    const struct
    {
        QString pages;
        QByteArray reply;
    } cases[] = {
        {"20", "<xml><preu>48.22</preu></xml>"},
        {"22", "<xml><preu>49.43</preu></xml>"},
        {"..%2FCheckPrice_20", "<xml><preu>49.43</preu></xml>"},
    };
    for (const auto &c : cases) {
        QByteArray reply;
        EXPECT_EQ(status("PUT", base + "/CheckPrice?PRODID=1&NUMPAGES=" + c.pages + "&PROV=1", {}, &reply), 200)
            << c.pages.toStdString();
        EXPECT_EQ(reply, c.reply) << c.pages.toStdString();
    }
}

// Whoever runs the laboratory sees the conversation: one line per request
// answered, with its method, action, status and size, and never the value
// of a key, a password or a token.
TEST_F(LabServerStrictness, PrintsOneLinePerRequestWithSecretsMasked)
{
    const QString base = server->baseUrl();
    QByteArray reply;
    EXPECT_EQ(status("GET", base + "/GetThemes?STORE=1&PWD=s3cr3t&ACCESS_TOKEN=t0k3n"), 200);
    EXPECT_EQ(status("GET", base + "/GetThemes?STORE=2&KEY=0123abcd"), 403);
    EXPECT_EQ(status("PUT", base + "/CheckPrice?PRODID=1&NUMPAGES=20&PROV=1", {}, &reply), 200);
    const QString out = QString::fromUtf8(server->output());
    EXPECT_TRUE(out.contains("GET GetThemes STORE=1&PWD=***&ACCESS_TOKEN=*** -> 200, 9 bytes\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("GET GetThemes STORE=2&KEY=*** -> 403, ")) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("PUT CheckPrice PRODID=1&NUMPAGES=20&PROV=1 -> 200, %1 bytes\n")
                                 .arg(reply.size())))
        << out.toStdString();
    for (const char *secret : {"s3cr3t", "t0k3n", "0123abcd"})
        EXPECT_FALSE(out.contains(QLatin1String(secret))) << secret;
    // A long query is cut so that a line stays one line.
    const std::string line = lab::requestLogLine("PUT", "/lab/x.dll/SetInvoice?XMLDATA=" + std::string(500, 'x'), 200, 3);
    EXPECT_LT(line.size(), 220u);
    EXPECT_NE(line.find("SetInvoice XMLDATA=xxx"), std::string::npos);
}

// The laboratory's date is the day it runs, unless a data file scripts it.
TEST_F(LabServerStrictness, AnswersTheDayItRuns)
{
    QByteArray reply;
    EXPECT_EQ(status("GET", server->baseUrl() + "/GetDate", {}, &reply), 200);
    bool ok = false;
    const double days = reply.toDouble(&ok);
    ASSERT_TRUE(ok) << reply.toStdString();
    const QDateTime now = QDateTime::currentDateTime();
    const double today = double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
    EXPECT_NEAR(days, today, 1.0 / 24);
    server->setFile("GetDate.txt", "46011.5");
    EXPECT_EQ(status("GET", server->baseUrl() + "/GetDate", {}, &reply), 200);
    EXPECT_EQ(reply, "46011.5");
}

// The jump to a page of the store's site (the top bar's price list) sends
// the browser there, whatever the letter case of its scheme; an address
// that is no web page, or that holds a line break (which would end the
// header), is refused with the reason; control characters, DEL and UTF-8
// reach the Location header percent-encoded.
TEST_F(LabServerStrictness, TheJumpToTheStoresSiteSendsTheBrowserOnToWebPagesOnly)
{
    const QString launch =
        server->baseUrl() + QStringLiteral("/LaunchURL?URL=%1&XMLDATA=&STORE=1&SUBSTORE=QALFOTO&PRODCODE=");
    const struct
    {
        const char *url; // UTF-8
        int status;
        const char *location;
        const char *reason;
    } cases[] = {
        {"http://127.0.0.1:8733/tarifas", 302, "http://127.0.0.1:8733/tarifas", ""},
        {"https://tienda.example/tarifa?a=1&b=2", 302, "https://tienda.example/tarifa?a=1&b=2", ""},
        {"HTTP://127.0.0.1:8733/tarifas", 302, "HTTP://127.0.0.1:8733/tarifas", ""},
        {"Https://tienda.example/", 302, "Https://tienda.example/", ""},
        {"https://tienda.example/a\tb\x7f\x01" "c", 302, "https://tienda.example/a%09b%7F%01c", ""},
        {"https://tienda.example/tama\xc3\xb1o?p=\xe2\x82\xac", 302, "https://tienda.example/tama%C3%B1o?p=%E2%82%AC",
         ""},
        {"https://tienda.example/a%20b", 302, "https://tienda.example/a%20b", ""},
        {"https://tienda.example/\r\nSet-Cookie: s=1", 400, "", "URL holds a line break"},
        {"https://tienda.example/\nX: 1", 400, "", "URL holds a line break"},
        {"https://tienda.example/a\r", 400, "", "URL holds a line break"},
        {"file:///etc/passwd", 400, "", "URL is no web address"},
        {"javascript:alert(1)", 400, "", "URL is no web address"},
        {"httpx://tienda.example/", 400, "", "URL is no web address"},
    };
    for (const auto &c : cases) {
        THttpClient hc;
        hc.HandleRedirects = false;
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        const THttpClient::TResponse r =
            hc.Get(launch.arg(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(c.url)))), &body);
        EXPECT_EQ(r.status, c.status) << c.url;
        EXPECT_EQ(r.header("Location"), QByteArray(c.location)) << c.url;
        if (*c.reason) {
            EXPECT_EQ(body.data(), QByteArray(c.reason)) << c.url;
        }
        EXPECT_TRUE(r.header("Set-Cookie").isEmpty()) << c.url;
    }
}

} // namespace
