// The address builders of pictures, thumbnails and uploads, and the small
// calls beside them.
#include "labserver_fixture.h"
#include "servertestutil.h"

#include "serverhooks.h"
#include "testsupport.h"
#include "uhttputil.h"
#include "ustrutils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

const QString B = QStringLiteral("http://lab/x.dll");

TEST(ResourceAddresses, EveryBuilderBuildsItsAddress)
{
    // Most builders are static and take the base address as an argument. The upload and QR code
    // builders are called on an object, which has to be given that address first.
    CapturingHttpUtil util(B);
    // Whole strings are compared, so the order of the parameters and their spelling are fixed here
    // as well. Values are percent-encoded from UTF-8, which turns "ñ" into %C3%B1, and the ACCEPT
    // flags are written as -1 for true and 0 for false. Several addresses end in an open "KEY=" or
    // "FILE=" with no value behind it. FileNameNoExtension takes both kinds of slash as folder
    // separators and cuts at the last dot only, so "a.b.xml" gives "a.b".
    const struct
    {
        const char *what;
        QString got;
        QString expected;
    } cases[] = {
        {"product icon, blank and accent", TBaseHttpUtil::GetProdicourl(B, "mi icono ñ.png"),
         B + "/GetProductIco?ICO=mi%20icono%20%C3%B1.png"},
        {"product image", TBaseHttpUtil::GetProdimaurl(B, "a&b=c.jpg"), B + "/GetProductImage?IMAGE=a%26b%3Dc.jpg"},
        {"theme icon", TBaseHttpUtil::GetTemaicourl(B, "t.png"), B + "/GetThemeICO?ICO=t.png"},
        {"background icon", TBaseHttpUtil::GetFondoicourl(B, "f.png"), B + "/GetFondoIco?ICO=f.png"},
        {"clipart icon", TBaseHttpUtil::GetClipArticourl(B, "c.png"), B + "/GetClipArtIco?ICO=c.png"},
        {"mask icon", TBaseHttpUtil::GetMaskicourl(B, "m.png"), B + "/GetMaskIco?ICO=m.png"},
        {"frame icon", TBaseHttpUtil::GetFrameicourl(B, "r.png"), B + "/GetFrameIco?ICO=r.png"},
        {"finish icon", TBaseHttpUtil::GetAcabadoIcourl(B, "a b.png"), B + "/GetAcabadoIco?ICO=a%20b.png"},
        {"finish image with JNG", TBaseHttpUtil::GetAcabadoImageurl(B, "i.jpg", true),
         B + "/GetAcabadoImage?IMAGE=i.jpg&ACCEPTJNG=-1"},
        {"finish image without JNG", TBaseHttpUtil::GetAcabadoImageurl(B, "i.jpg", false),
         B + "/GetAcabadoImage?IMAGE=i.jpg&ACCEPTJNG=0"},
        {"upload check: only the last path component",
         TBaseHttpUtil::GetExistsLocalReourceUrl(B, "/home/a/fotos/mi foto.JPG", "U1", "P1"),
         B + "/ExistsLocalResource?FILE=mi%20foto.JPG&USERID=U1&PROJECTID=P1"},
        {"main thumbnail", TBaseHttpUtil::GetFBViewProjImaUrl(B, "U1", "P1", false),
         B + "/LoadMainThumb?USERID=U1_P1&KEY="},
        {"page thumbnail", TBaseHttpUtil::GetFBViewProjImaUrl2(B, "U1", "P1", 7, false),
         B + "/LoadPageThumb?USERID=U1_P1_7&KEY="},
        {"session thumbnail", TBaseHttpUtil::GetSessionImaUrl(B, "S1"), B + "/SessionThumb?SESSIONID=S1&KEY="},
        {"order thumbnails", TBaseHttpUtil::GetInvoiceImaUrl(B, "O1"),
         B + "/LoadOrderThumbs?ORDERID=O1&FIRST=TRUE&LOW=TRUE&KEY="},
        // xmldata cannot add a parameter: "&" and "=" stay inside its value.
        {"shop jump",
         TBaseHttpUtil::GetLaunchurl_URl(B, "https://shop/p?a=1", "<x a=\"1\"/>&EVIL=1", "ST", "SUB", "PC"),
         B + "/LaunchURL?URL=https%3A%2F%2Fshop%2Fp%3Fa%3D1&XMLDATA=%3Cx%20a%3D%221%22%2F%3E%26EVIL%3D1"
             "&STORE=ST&SUBSTORE=SUB&PRODCODE=PC"},
        {"document resource", TBaseHttpUtil::GetUrlDocResource(B, "1024", "U1", "P1", true, false),
         B + "/GetWeb2LocalResource?SIZE=1024&USERID=U1&PROJECTID=P1&ACCEPTJNG=-1&ACCEPTWEBP=0&FILE="},
        {"zipped data resource", TBaseHttpUtil::GetDBZipItemUrl(B, "0", "U1", "P1", "D1"),
         B + "/GetWeb2LocalZipDBResource?SIZE=0&USERID=U1&PROJECTID=P1&DIR=D1&FILE="},
        {"upload without extra quality", util.GetUrlPutResource("/pics/día 1.jpg", "U1", "P1", false),
         B + "/PutLocalResource?FILE=d%C3%ADa%201.jpg&USERID=U1&PROJECTID=P1"},
        {"upload with extra quality", util.GetUrlPutResource("a.png", "U1", "P1", true),
         B + "/PutLocalResource?FILE=a.png&USERID=U1&PROJECTID=P1&EXTRAQUALITY=TRUE"},
        {"QR code", util.GetUrlgetQRCode("https://x/?a=1&b=2"),
         B + "/GetQRCode?TXT=https%3A%2F%2Fx%2F%3Fa%3D1%26b%3D2"},
        {"spell check", THttpUtil::GetSpellCheckUrl(B), B + "/SpellCheck"},
        {"name without extension, two dots", FileNameNoExtension("/p/PROJECTS/a.b.xml"), "a.b"},
        {"name without any dot", FileNameNoExtension("C:\\p\\noext"), "noext"},
        {"key stub", AnsiKeyStub("anything"), ""},
    };
    // The rows share one assertion, so the label is what tells which builder failed.
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

// With nocache each address carries a new identifier; the rest is fixed.
TEST(ResourceAddresses, NocacheGivesANewAddressEachTime)
{
    // Both calls get identical arguments, so the identifier in DUMMY is the only thing that can
    // make the addresses differ.
    const QString a = TBaseHttpUtil::GetFBViewProjImaUrl(B, "U1", "P1", true);
    const QString b = TBaseHttpUtil::GetFBViewProjImaUrl(B, "U1", "P1", true);
    EXPECT_NE(a, b);
    for (const QString &u : {a, b}) {
        EXPECT_TRUE(u.startsWith(B + "/LoadMainThumb?USERID=U1_P1&DUMMY=")) << u.toStdString();
        EXPECT_TRUE(u.endsWith("&KEY="));
        // The first section keeps what follows "&DUMMY=", the second cuts that at the next "&",
        // which leaves the bare identifier of 32 characters.
        EXPECT_EQ(u.section("&DUMMY=", 1).section('&', 0, 0).size(), 32);
    }
    const QString p = TBaseHttpUtil::GetFBViewProjImaUrl2(B, "U1", "P1", 3, true);
    EXPECT_TRUE(p.startsWith(B + "/LoadPageThumb?USERID=U1_P1_3&DUMMY="));
    EXPECT_NE(p, TBaseHttpUtil::GetFBViewProjImaUrl2(B, "U1", "P1", 3, true));
}

// Runs the small calls against a laboratory server shared by the suite. Canned replies are stored
// under the action's name, and a test may replace one with setFile or override the next answer
// with addRule.
class SmallCalls : public LabServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // The log holds the single byte 0xED, which is not valid UTF-8 in this place, and a CRLF,
        // so a conversion of the text on its way to the client would show.
        startServer({
            {"GetSessionCapture.png", "PNGDATA"},
            {"GetSessionLog.txt", "l\xEDnea 1\r\n"},
        });
    }
};

// DelDoc sends everything before the last dot and is true only on "ok".
TEST_F(SmallCalls, DelDocDeletesTheStoredProject)
{
    // The project has to be stored before the first DelDoc, because the server answers "ok" only
    // while there is something to delete.
    bool async = false;
    QBuffer doc;
    doc.setData("<doc/>");
    doc.open(QIODevice::ReadOnly);
    ASSERT_TRUE(util->SaveDoc(
        &doc, "U1", "ST", "/p/PROJECTS/a.b.xml", async, [](TObject *, int) {}, false));
    EXPECT_TRUE(util->DelDoc("/p/PROJECTS/a.b.xml", "U1"));
    const QJsonObject req = server->requests("DelDoc").last().toObject();
    EXPECT_TRUE(req.value("keyValid").toBool());
    // The folder and the last extension are removed and the inner dot stays: "/p/PROJECTS/a.b.xml"
    // asks for "a.b".
    EXPECT_EQ(QUrlQuery(req.value("query").toString()).queryItemValue("PROJECTID"), "a.b");
    // The same address is requested again below and must get a fresh answer, which a reply kept in
    // the cache would prevent.
    EXPECT_FALSE(keptInCache("DelDoc"));
    // Gone now: the server's "notfound" is false, and so is "OK".
    EXPECT_FALSE(util->DelDoc("/p/PROJECTS/a.b.xml", "U1"));
    // From here a canned reply stands in for the server's own answer. The project is already gone,
    // yet "ok" still gives true, so the result rests on the exact, case-sensitive text of the
    // reply alone.
    server->setFile("DelDoc.txt", "OK");
    EXPECT_FALSE(util->DelDoc("/p/PROJECTS/a.b.xml", "U1"));
    server->setFile("DelDoc.txt", "ok");
    EXPECT_TRUE(util->DelDoc("/p/PROJECTS/a.b.xml", "U1"));
}

TEST_F(SmallCalls, CaptureAndLogArriveRewound)
{
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    util->GetScreenShot("S 1", &ms);
    // Writing the seven bytes moves the buffer's position to 7. The call has to set it back to 0,
    // or a caller reading straight on would get nothing.
    EXPECT_EQ(ms.pos(), 0);
    EXPECT_EQ(ms.data(), "PNGDATA");
    EXPECT_EQ(server->requests("GetSessionCapture").last().toObject().value("query").toString(), "SESSIONID=S%201");
    // The capture is requested without a key, unlike DelDoc, whose request must carry a valid one.
    EXPECT_FALSE(server->requests("GetSessionCapture").last().toObject().value("keyed").toBool());

    QBuffer ss;
    ss.open(QIODevice::ReadWrite);
    util->GetLog("S1", &ss);
    EXPECT_EQ(ss.pos(), 0);
    // The bytes arrive as the server holds them; decoding the code page is left to whoever reads
    // the log.
    EXPECT_EQ(ss.data(), "l\xEDnea 1\r\n");

    // A status other than success surfaces as an exception, and its text names the status.
    server->addRule({{"action", "GetSessionLog"}, {"status", 503}});
    EXPECT_EQ(errorOf([&] { util->GetLog("S1", &ss); }), "server response=503");
}

// The labserver's extra reply header reaches the client.
TEST_F(SmallCalls, AnExtraReplyHeaderRule)
{
    // A rule that gives no "times" serves one matching request, so the first Get sees the header
    // and the second, to the same address, does not. "identity" means an unencoded body, so the
    // header does not alter how the content is read.
    server->addRule({{"action", "GetSessionLog"}, {"header", "Content-Encoding: identity"}});
    THttpClient hc;
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    EXPECT_EQ(hc.Get(server->baseUrl() + "/GetSessionLog?SESSIONID=S1", &out).contentEncoding, "identity");
    EXPECT_TRUE(hc.Get(server->baseUrl() + "/GetSessionLog?SESSIONID=S1", &out).contentEncoding.isEmpty());
}

TEST(ReadLog, ReadsTheWholeFileInTheAnsiCodePage)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("s.log");
    // The "a" after 0xF1 is written as \x61 because a hex escape takes in every hex digit that
    // follows, and a plain "a" would become part of it. Byte 0x80 is "€" in Windows-1252 but a
    // control character in Latin-1, so it tells the two code pages apart.
    testsupport::writeFile(file, "ca\xF1\x61 \x80\r\n");
    EXPECT_EQ(TBaseHttpUtil::ReadLog(file), QString::fromUtf8("caña €\r\n"));
    // A missing file must raise an error instead of returning an empty text. errorOf gives "<no
    // error>" when nothing was thrown.
    EXPECT_NE(errorOf([&] { TBaseHttpUtil::ReadLog(dir.filePath("none.log")); }), "<no error>");
}

} // namespace
