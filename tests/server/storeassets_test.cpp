// The store's fonts, logos, textures and application data, and the
// connection test, against the laboratory server.
#include "servertestutil.h"
#include "storefixture.h"

#include "uhttputil.h"
#include "usettings.h"
#include "uwebfont.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

using storefixture::storeFile;

// Fixture whose server replies are the demo store's own files. The tests read the same files again
// for comparison, so a download is checked byte for byte. The application data is a short text
// given here directly.
class StoreAssets : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        startServer({storeFile("GetFonts.xml"),
                     storeFile("GetFont.ttf"),
                     storeFile("GetLogo.png"),
                     storeFile("GetLogoSubstore.png"),
                     storeFile("GetSubAcabadoTexture.jpg"),
                     {"GetAppData.txt", "appdata"}});
    }
};

// Only "FONT" children count; lenient booleans and either decimal mark.
TEST_F(StoreAssets, Fonts)
{
    // The blank in the store id must arrive as %20, which the next line checks in the raw query.
    const auto fonts = util->getfonts("ST 1");
    EXPECT_EQ(lastRawQuery("GetFonts"), "STOREID=ST%201");
    EXPECT_TRUE(last("GetFonts").value("keyValid").toBool());
    EXPECT_TRUE(keptInCache("GetFonts"));
    ASSERT_EQ(fonts.size(), 2u);
    const TWebFont &a = *fonts[0];
    EXPECT_EQ(a.name, "Liberation Sans");
    EXPECT_EQ(a.filename, "LiberationSans-Regular.ttf");
    EXPECT_EQ(a.id, "F1");
    EXPECT_FLOAT_EQ(a.vec_rise_correction_pc, 0.5f);
    EXPECT_TRUE(a.default_);
    // One combined check for the flags that must be off in the first font; the second font has the
    // opposite set, so a reader that mixed up its attributes would likely show in one of the two.
    EXPECT_FALSE(a.bold || a.italic || a.underline || a.system || a._deprecated);
    const TWebFont &b = *fonts[1];
    EXPECT_EQ(b.name, "Old Serif");
    EXPECT_EQ(b.filename, "old serif.ttf");
    EXPECT_FALSE(b.default_); // missing: false, whatever the record's own default
    EXPECT_TRUE(b.bold && b.italic && b.underline && b.system && b._deprecated);
    EXPECT_FLOAT_EQ(b.vec_rise_correction_pc, 1.25f);

    // The variant returns a list object in place of a vector, with the same fonts in the same
    // order.
    const auto listed = util->getfonts2("ST");
    ASSERT_EQ(listed->Count(), 2);
    EXPECT_EQ((*listed)[1]->id, "F2");

    // No root: no fonts, no error.
    server->setFile("GetFonts.xml", "<!-- none -->");
    EXPECT_TRUE(util->getfonts("ST2").empty());
}

TEST_F(StoreAssets, FontFile)
{
    // The address builder is static and takes the server's address as an argument, so it is
    // checked without a request.
    EXPECT_EQ(TBaseHttpUtil::getfonturl("http://h/x.dll", "my font.ttf", "S1"),
              "http://h/x.dll/GetFont?FILENAME=my%20font.ttf&STOREID=S1");
    const auto ms = util->getfont("my font.ttf", "S1");
    // The position matters because readAll() returns only what follows it: a stream left at its
    // end after writing would look empty.
    EXPECT_EQ(ms->pos(), 0);
    EXPECT_EQ(ms->readAll(), storeFile("GetFont.ttf").bytes);
    // The font is fetched with a plain request and leaves no copy in the cache, unlike the font
    // list above.
    EXPECT_FALSE(last("GetFont").value("keyed").toBool());
    EXPECT_FALSE(keptInCache("GetFont"));

    server->addRule({{"action", "GetFont"}, {"status", 404}, {"times", 0}});
    EXPECT_TRUE(errorOf([&] { util->getfont("x.ttf", "S1"); }).startsWith("get:"));
}

// Folders are dropped and the name percent-encoded; a failure names the file.
// The stream comes back rewound, ready for its reader.
TEST_F(StoreAssets, Logos)
{
    // The two addresses cover both kinds of path, with slashes and with backslashes. Either way
    // only the part after the last separator is sent, whatever system the test runs on.
    EXPECT_EQ(TBaseHttpUtil::GetLogourl("http://h/x.dll", "/opt/store/img/logo 1.png"),
              "http://h/x.dll/GetLogo?FILE=logo%201.png");
    EXPECT_EQ(TBaseHttpUtil::GetLogoSubstoreurl("http://h/x.dll", "C:\\store\\sub logo.png"),
              "http://h/x.dll/GetLogoSubstore?FILE=sub%20logo.png");

    // The caller owns the stream and opens it for reading and writing; the call writes to it and
    // the test then reads from the same object.
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    util->GetLogoSubStore("/img/sub logo.png", &ms);
    EXPECT_EQ(ms.readAll(), storeFile("GetLogoSubstore.png").bytes);
    EXPECT_EQ(lastRawQuery("GetLogoSubstore"), "FILE=sub%20logo.png");
    EXPECT_FALSE(keptInCache("GetLogoSubstore"));
    QBuffer logo;
    logo.open(QIODevice::ReadWrite);
    util->GetLogo("/img/logo 1.png", &logo);
    EXPECT_EQ(logo.readAll(), storeFile("GetLogo.png").bytes);
    EXPECT_EQ(lastRawQuery("GetLogo"), "FILE=logo%201.png");

    server->addRule({{"action", "GetLogo"}, {"status", 404}, {"times", 0}});
    // The message starts with the path as the caller gave it, folder included, although only the
    // file name went to the server.
    const QString error = errorOf([&] { util->GetLogo("/img/missing.png", &logo); });
    EXPECT_TRUE(error.startsWith("/img/missing.png:get:")) << error.toStdString();

    QBuffer app;
    app.open(QIODevice::ReadWrite);
    // The parameter string is ready-made and goes out unchanged. Encoding it again would turn %20
    // into %2520.
    util->GetAppData("A=1&B=x%20y", &app);
    EXPECT_EQ(app.readAll(), "appdata");
    EXPECT_EQ(lastRawQuery("GetAppData"), "A=1&B=x%20y");
    EXPECT_FALSE(keptInCache("GetAppData"));
}

// A texture lands whole in its file; an empty reply and a failure log one
// line each, answer false and leave an earlier file as it was.
TEST_F(StoreAssets, FinishTextures)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("linen.jpg");
    // This first download serves as the earlier file that the failing calls below must leave
    // untouched.
    ASSERT_TRUE(util->GetSubAcabadoTexture("linen 2.jpg", file));
    EXPECT_EQ(testsupport::readFile(file), storeFile("GetSubAcabadoTexture.jpg").bytes);
    EXPECT_EQ(lastRawQuery("GetSubAcabadoTexture"), "TEXTURE=linen%202.jpg");
    EXPECT_FALSE(keptInCache("GetSubAcabadoTexture"));
    EXPECT_TRUE(util->lines.isEmpty());

    const struct
    {
        QJsonObject rule;
        QString message;
    } cases[] = {
        {{{"action", "GetSubAcabadoTexture"}, {"status", 0}}, "empty reply"},
        {{{"action", "GetSubAcabadoTexture"}, {"status", 500}, {"times", 3}}, "get:"},
    };
    // From here on the plain answer is empty. The first case has status 0, adds no rule and so
    // meets this empty reply; the second adds a rule with status 500.
    server->setFile("GetSubAcabadoTexture.jpg", "");
    for (const auto &c : cases) {
        if (c.rule.value("status").toInt())
            server->addRule(c.rule);
        util->lines.clear();
        // Each case is tried with a path that does not exist and with one that does: a failure
        // must not leave an empty file behind and must not damage the old one.
        const QString fresh = dir.filePath("fresh.jpg");
        EXPECT_FALSE(util->GetSubAcabadoTexture("t.jpg", fresh));
        EXPECT_FALSE(QFile::exists(fresh));
        EXPECT_FALSE(util->GetSubAcabadoTexture("t.jpg", file));
        EXPECT_EQ(testsupport::readFile(file), storeFile("GetSubAcabadoTexture.jpg").bytes);
        // Only lines with this method's own prefix are counted, so other lines logged during the
        // request do not matter. Two calls must give exactly two.
        QList<QString> mine;
        for (const auto &l : util->lines)
            if (l.text.startsWith("GetSubAcabadoTexture:")) {
                EXPECT_TRUE(l.error);
                mine.append(l.text);
            }
        ASSERT_EQ(mine.size(), 2);
        EXPECT_TRUE(mine[0].startsWith("GetSubAcabadoTexture:" + c.message)) << mine[0].toStdString();
        // The line ends with the texture and the target path, which tells the user which file is
        // missing.
        EXPECT_TRUE(mine[0].endsWith(":t.jpg:" + fresh)) << mine[0].toStdString();
    }
}

// True only for exactly "Ping"; one plain attempt; never an error.
TEST_F(StoreAssets, ConnectionTest)
{
    // The test changes DOWNLOADID in the shared configuration, so the guard has to exist before
    // the assignment.
    storefixture::BookConfigGuard config;
    bookConfig().DOWNLOADID = "DL7";
    TProxyinfo proxy;
    EXPECT_TRUE(util->CheckConnection(&proxy));
    EXPECT_EQ(lastRawQuery("Ping"), "DOWNLOADID=DL7");
    EXPECT_FALSE(last("Ping").value("keyed").toBool());
    EXPECT_FALSE(keptInCache("Ping"));

    const struct
    {
        QByteArray reply;
        bool ok;
    } cases[] = {{"Ping", true}, {"Ping ", false}, {"ping", false}, {"<html>error</html>", false}};
    // The built-in answer is replaced by a redirect to a scripted one: an
    // action of the service answered from the data folder.
    for (const auto &c : cases) {
        server->setFile("GetDate.txt", c.reply);
        server->addRule({{"action", "Ping"}, {"redirect", server->baseUrl() + "/GetDate"}});
        EXPECT_EQ(util->CheckConnection(server->baseUrl(), &proxy), c.ok) << c.reply.constData();
    }

    // Counting the difference shows that a failed test is not repeated: one call, one request,
    // even after status 500.
    const int before = server->requests("Ping").size();
    server->addRule({{"action", "Ping"}, {"status", 500}, {"times", 0}});
    EXPECT_FALSE(util->CheckConnection(nullptr));
    EXPECT_EQ(server->requests("Ping").size(), before + 1);
    // The last call goes to a local port where no server is expected to listen. A connection that
    // fails altogether gives false as well, not an exception.
    EXPECT_FALSE(util->CheckConnection("http://127.0.0.1:9/lab/book_isapi.dll", nullptr));
}

} // namespace
