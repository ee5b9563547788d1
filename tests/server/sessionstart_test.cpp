// The session start and end and the words sent for translation, against the
// laboratory server.
#include "servertestutil.h"
#include "storefixture.h"

#include "ansicodepage.h"
#include "buildsettings.h"
#include "labscramble.h"
#include "labserver.h"
#include "uEncrypt.h"
#include "uappdata.h"
#include "uhttputil.h"
#include "usettings.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

namespace {

using storefixture::BookConfigGuard;
using storefixture::storeFile;

// The outputs of one session start, with values the call must replace or keep.
struct SessionOutputs
{
    // These starting values differ from what the replies hold, so a test can tell an output the
    // call wrote from one it left alone.
    QString sessionid = "old-session";
    bool newversion = true;
    QString newversionurl = "old-url";
    QString currentversion = "old-version";
    TGenconfig genconfig;
    TSessionActions actions{true, true, true, true, "old message"};
    bool isadmin = true;
};

// Counted in days from 30 December 1899: 1 January 1980 is 29221 and 17 May is 137 days later,
// which gives 29358; the half is noon.
constexpr double BirthDate = 29358.5; // 17 May 1980, noon

// Fixes the inputs so that tests can spell out the expected address, and leaves only the outputs
// and the IP to vary. An empty IP means no IP item is sent.
void startSession(TBaseHttpUtil &util, SessionOutputs &o, const QString &ip = {})
{
    util.InitSession("U1", "José Pérez", "M", BirthDate, "ST1", "SUB1", "D1", true, "3.1.0", "Linux 6", 2, o.sessionid,
                     o.newversion, o.newversionurl, o.currentversion, o.genconfig, o.actions, o.isadmin, ip);
}

// Builds the smallest reply with a data element, always for session S2. An empty config argument
// leaves the config element out altogether, which is a different case from an empty config
// element.
QByteArray sessionReply(const QByteArray &dataAttributes, const QByteArray &config)
{
    return "<s><data id=\"S2\" " + dataAttributes + ">" + config + "</data></s>";
}

class SessionStart : public LabServerSuite
{
protected:
    static void SetUpTestSuite() { startServer({storeFile("InitSession.xml"), {"GetSessionLog.txt", "fixture"}}); }

    // The base set-up runs first, then the installation's settings get values that can be
    // recognised later: a registration address of "old register" or a reminder of 9 came from
    // here, not from the reply.
    void SetUp() override
    {
        LabServerSuite::SetUp();
        BookConfigValues &c = bookConfig();
        c.DOWNLOADID = "DL 7";
        c.REGISTER_URL = c.REGISTER_URL2 = c.REGISTER_URL3 = c.REGISTER_URL4 = c.REGISTER_URL5 = "old register";
        c.EXTRAQ = true;
        c.BACKISCLOSE = true;
        c.VATNOSHOW = true;
        c.DESNOSHOW = true;
        c.SAVEREMINDER = 9;
    }

    BookConfigGuard config; // made before SetUp changes the configuration
};

// The address carries who works, percent-encoded, the birth date as a day
// number and the download identifier; the reply is asked ciphered.
TEST_F(SessionStart, TheAddressNamesTheUserStoreAndProgram)
{
    SessionOutputs o;
    startSession(*util, o);
    // The whole query is compared, so the order of the items is fixed too. DOWNLOADID is not an
    // argument of the call: it comes from the configuration, where SetUp stored "DL 7".
    EXPECT_EQ(lastRawQuery("InitSession"),
              "STORE=ST1&SUBSTORE=SUB1&USERID=U1&USERNAME=Jos%C3%A9%20P%C3%A9rez&USERGENDER=M&USERBIRTHDATE=29358.5"
              "&OS=Linux%206&VERSION=3.1.0&TYPE=2&PROF=-1&DISTRIB=D1&DOWNLOADID=DL%207");
    EXPECT_TRUE(last("InitSession").value("keyValid").toBool());
    EXPECT_FALSE(keptInCache("InitSession"));
    // Starting a session costs a single request.
    EXPECT_EQ(server->requests("InitSession").size(), 1);

    startSession(*util, o, "10.0.0.1");
    // The IP is appended at the end, and only when the caller gives one.
    EXPECT_TRUE(lastRawQuery("InitSession").endsWith("&DOWNLOADID=DL%207&IP=10.0.0.1"));
}

TEST_F(SessionStart, AFullReplyFillsEveryField)
{
    SessionOutputs o;
    startSession(*util, o);
    EXPECT_EQ(o.sessionid, "S-1001");
    // newversion is false and yet the address below is filled: an address in the reply is taken
    // whether or not there is a new version.
    EXPECT_FALSE(o.newversion);
    EXPECT_EQ(o.currentversion, "3.2.1");
    EXPECT_EQ(o.newversionurl, "http://lab/new app.exe");

    const TGenconfig &g = o.genconfig;
    EXPECT_FALSE(g.permanentGallery);
    EXPECT_TRUE(g.showguias);
    EXPECT_TRUE(g.autocrop);
    EXPECT_EQ(g.data->uploadsize, 2400);
    EXPECT_EQ(g.data->uploadsize2, 31);
    EXPECT_EQ(g.data->uploadresizequality, 92);
    EXPECT_EQ(g.data->uploadresizeformat, "PNG");
    EXPECT_TRUE(g.data->downloadinjng);
    EXPECT_EQ(g.data->imasperpage, 64);
    // Comparing the names as one list also catches two fields that were filled from each other's
    // element.
    const QStringList images{g.style, g.logo, g.logo_alt, g.logomini, g.logojobnum, g.logoinfo, g.applogo, g.app_res};
    EXPECT_EQ(images, QStringList({"dark.style", "logo.png", "logo_alt.png", "logomini.png", "logojob.png", "info.png",
                                   "app.png", "res.zip"}));
    EXPECT_EQ(g.guifont, "Liberation Sans");
    EXPECT_TRUE(g.guifontbold);

    // Present and filled registration addresses replace the installation's.
    const BookConfigValues &c = bookConfig();
    EXPECT_EQ(c.REGISTER_URL, "https://shop/register");
    EXPECT_EQ(c.REGISTER_URL2, "https://shop/cart?a=1&b=2");
    EXPECT_EQ(c.REGISTER_URL3, "old register"); // empty element
    EXPECT_EQ(c.REGISTER_URL4, "old register"); // no element
    EXPECT_EQ(c.REGISTER_URL5, "https://shop/help");

    // The expected channels count upwards from 1, so a swapped channel or a field read from the
    // wrong attribute shows at once. The run skips 46, which is the red of linecolor, checked
    // after the loop. In the last row 300 does not fit a byte and keeps 300 - 256 = 44.
    const struct
    {
        const char *name;
        RgbBytes value;
        int r, g, b;
    } colours[] = {
        {"but_idle_bck", g.but_idle_bck, 1, 2, 3},
        {"but_over_bck", g.but_over_bck, 4, 5, 6},
        {"but_pressed_bck", g.but_pressed_bck, 7, 8, 9},
        {"but_disabled_bck", g.but_disabled_bck, 10, 11, 12},
        {"but_idle_filet", g.but_idle_filet, 13, 14, 15},
        {"but_over_filet", g.but_over_filet, 16, 17, 18},
        {"but_pressed_filet", g.but_pressed_filet, 19, 20, 21},
        {"but_disabled_filet", g.but_disabled_filet, 22, 23, 24},
        {"tv", g.tvcolor, 25, 26, 27},
        {"tv2", g.tv2color, 28, 29, 30},
        {"sb", g.trackbarcolor, 31, 32, 33},
        {"sb2", g.trackbar2color, 34, 35, 36},
        {"used", g.usedcolor, 37, 38, 39},
        {"uploaded", g.uploadedcolor, 40, 41, 42},
        {"bck", g.bckcolor, 43, 44, 45},
        {"degrad1", g.degrad1color, 49, 50, 51},
        {"degrad2", g.degrad2color, 52, 53, 54},
        {"thumbselect", g.thumbselectcolor, 55, 56, 57},
        {"thumbunselect", g.thumbunselectcolor, 58, 59, 60},
        {"thumbselectbck", g.thumbselectbckcolor, 61, 62, 63},
        {"thumbunselectbck", g.thumbunselectbckcolor, 64, 65, 300 & 0xFF}, // the low byte
    };
    // The name is printed on failure because the loop's line alone would not tell which colour was
    // wrong.
    for (const auto &c : colours) {
        EXPECT_EQ(c.value.r, c.r) << c.name;
        EXPECT_EQ(c.value.g, c.g) << c.name;
        EXPECT_EQ(c.value.b, c.b) << c.name;
    }
    EXPECT_EQ(g.linecolor.r, 46);
    EXPECT_EQ(g.linecolor.w, 3);
    EXPECT_EQ(g.thumbcolorw, 6);
    EXPECT_TRUE(g.fullstrokebuttons);
    EXPECT_TRUE(g.stroke_circle);

    EXPECT_TRUE(g.backisclose);
    EXPECT_TRUE(g.vatnoshow);
    EXPECT_TRUE(g.pricedesglosenoshow);
    // The reply's 15 wins over the installation's 9.
    EXPECT_EQ(g.savereminder, 15);
    EXPECT_TRUE(g.extraq);
    const THelpUrldata &h = *g.helpurl;
    // As with the images, a single ordered comparison shows up addresses that were exchanged, such
    // as clipart and cliparts.
    EXPECT_EQ(
        QStringList({h.ima, h.text, h.clipart, h.calendar, h.rectangle, h.myimas, h.bcks, h.masks, h.frames,
                     h.templates, h.pages, h.cliparts}),
        QStringList({"https://help/ima", "https://help/text", "https://help/clipart", "https://help/calendar",
                     "https://help/rectangle", "https://help/myimas", "https://help/bcks", "https://help/masks",
                     "https://help/frames", "https://help/templates", "https://help/pages", "https://help/cliparts"}));

    EXPECT_EQ(g.backgrounds->main_slide_time, 7);
    EXPECT_EQ(g.backgrounds->maquetador, "editor_bck.jpg");
    // The size is asserted because the next lines read the second slide.
    ASSERT_EQ(g.backgrounds->main.size(), 2);
    EXPECT_EQ(g.backgrounds->main[1]->dir, "SLIDES");
    EXPECT_EQ(g.backgrounds->main[1]->filename, "two.jpg");

    EXPECT_TRUE(o.isadmin);
    EXPECT_TRUE(o.actions.emptycache && o.actions.betatester && o.actions.sendlog && o.actions.capture);
    EXPECT_EQ(o.actions.msg, "Bienvenido de nuevo, José");
}

// Missing elements: the installation's settings for the four it names, the
// extra quality off, no slides, the actions cleared; other fields keep theirs.
TEST_F(SessionStart, MissingElementsFollowTheirOwnRules)
{
    SessionOutputs o;
    // The starting values oppose the expected ones where a rule should act: backisclose is false
    // so that true can only come from the installation, and extraq is true so that false can only
    // come from the call.
    o.genconfig.style = "kept.style";
    o.genconfig.extraq = true;
    o.genconfig.backisclose = false;
    o.genconfig.backgrounds->main.append(new TMainBackground("D", "old.jpg"));
    o.genconfig.backgrounds->main_slide_time = 5;
    o.genconfig.backgrounds->maquetador = "old editor";
    // The config element is present but has no children, so the rule for each missing element
    // applies. The end of this test covers a reply without config.
    server->setFile("InitSession.xml", sessionReply("newversion=\"0\"", "<config showguias=\"0\" autocrop=\"0\"/>"));
    startSession(*util, o);
    const TGenconfig &g = o.genconfig;
    EXPECT_EQ(o.sessionid, "S2");
    EXPECT_EQ(g.style, "kept.style");
    // With no element for it, the gallery setting ends up true, whereas the full reply turned it
    // off.
    EXPECT_TRUE(g.permanentGallery);
    EXPECT_FALSE(g.extraq); // even though the installation says true
    EXPECT_TRUE(g.backisclose);
    EXPECT_TRUE(g.vatnoshow);
    EXPECT_TRUE(g.pricedesglosenoshow);
    EXPECT_EQ(g.savereminder, 9);
    EXPECT_TRUE(g.backgrounds->main.isEmpty());
    // The slides and the editor background are emptied together, but the slide time keeps its 5.
    EXPECT_TRUE(g.backgrounds->maquetador.isEmpty());
    EXPECT_EQ(g.backgrounds->main_slide_time, 5);
    EXPECT_FALSE(o.isadmin);
    EXPECT_FALSE(o.actions.emptycache || o.actions.betatester || o.actions.sendlog || o.actions.capture);
    EXPECT_TRUE(o.actions.msg.isEmpty());

    // Unreadable lenient values take their defaults; "jng" is not "JNG"; a
    // colour without its green gets green 0; a user without actions clears them.
    o.actions = {true, true, true, true, "x"};
    server->setFile("InitSession.xml",
                    sessionReply("newversion=\"0\"",
                                 "<config showguias=\"0\" autocrop=\"0\"><extraq value=\"maybe\"/>"
                                 "<save_reminder value=\"soon\"/><data uploadsize=\"1\" uploadquality=\"2\" "
                                 "imasperpage=\"3\" downloadformat=\"jng\" uploadsize2=\"x\"/>"
                                 "<app_colors tv_r=\"9\" tv_b=\"8\"/><user isadmin=\"-1\"/></config>"));
    // The same outputs are used again, so what the first start left is the starting point here.
    startSession(*util, o);
    // The first start left extraq false, so this true comes from the unreadable "maybe": an
    // element that is present defaults to on, a missing one means off.
    EXPECT_TRUE(g.extraq);
    // "soon" falls back to 9, the installation's value, which the first start had already set.
    EXPECT_EQ(g.savereminder, 9);
    EXPECT_FALSE(g.data->downloadinjng);
    // The lenient uploadsize2 turns "x" into 29. Its neighbour uploadsize is strict, and a bad
    // value there stops the start, as AFailedStartLeavesEverythingAsItWas shows.
    EXPECT_EQ(g.data->uploadsize2, 29);
    EXPECT_EQ(g.tvcolor.r, 9);
    EXPECT_EQ(g.tvcolor.g, 0);
    EXPECT_EQ(g.tvcolor.b, 8);
    // Once app_colors is present, a colour it does not mention becomes black instead of keeping
    // its earlier value.
    EXPECT_EQ(g.but_idle_bck.r, 0); // every missing colour attribute
    EXPECT_TRUE(o.isadmin);
    EXPECT_FALSE(o.actions.emptycache || o.actions.sendlog);

    // Without config nothing of the configuration changes, slides included.
    o.genconfig.backgrounds->main.append(new TMainBackground("D", "kept.jpg"));
    server->setFile("InitSession.xml", sessionReply("newversion=\"0\"", ""));
    startSession(*util, o);
    // The earlier starts emptied the list, so the one slide is the one just added, and it survives
    // because there was no config to replace it.
    EXPECT_EQ(g.backgrounds->main.size(), 1);
    EXPECT_TRUE(g.extraq);
    // isadmin was true after the second start. It is the exception to keeping things: without a
    // user element it goes back to false.
    EXPECT_FALSE(o.isadmin);
}

// The update address is built only for a new version the reply gives no
// address for.
TEST_F(SessionStart, TheUpdateAddress)
{
    // A fixed identifier makes the built address predictable, so it can be compared whole.
    NewGuidHookGuard guid([] { return QStringLiteral("0123456789ABCDEF0123456789ABCDEF"); });
    // "-1" and "True" both count as a new version. An address in the reply is percent-decoded and
    // used in place of the built one, and without a new version or an address the old one is
    // emptied, not kept.
    const struct
    {
        QByteArray attributes;
        bool newversion;
        QString url;
    } cases[] = {
        {"newversion=\"-1\"", true,
         server->baseUrl() + "/GetApp?TYPE=2&ID=0123456789ABCDEF0123456789ABCDEF&DISTRIB=D1&PROF=-1&STORE=ST1"
                             "&SUBSTORE=SUB1&UPDATE=1&DOWNLOADID=DL%207"},
        {"newversion=\"True\" newversionurl=\"https%3A%2F%2Fdl%2Fa%20b.exe\"", true, "https://dl/a b.exe"},
        {"newversion=\"0\"", false, ""},
    };
    for (const auto &c : cases) {
        // Fresh outputs for each case, so that "old-url" is there to be replaced every time.
        SessionOutputs o;
        server->setFile("InitSession.xml", sessionReply(c.attributes, ""));
        startSession(*util, o);
        EXPECT_EQ(o.newversion, c.newversion) << c.attributes.constData();
        EXPECT_EQ(o.newversionurl, c.url) << c.attributes.constData();
    }
}

// A reply that fails part-way changes nothing: not the configuration, not
// the registration addresses, not the outputs; isadmin is false.
TEST_F(SessionStart, AFailedStartLeavesEverythingAsItWas)
{
    // A full reply with one bad flag: everything else in it is valid and differs from the values
    // checked below, so anything applied before the error would show. If the stored reply no
    // longer held this exact text, replace() would change nothing and the expected error would not
    // come.
    QByteArray reply = storeFile("InitSession.xml").bytes;
    reply.replace("sendlog=\"-1\"", "sendlog=\"x\"");
    // Errors come from a strict value that cannot be read, from a missing data element and from a
    // help section that lacks one of its addresses. An empty newversion is an error as well, not a
    // false.
    const struct
    {
        QByteArray reply;
        QString error;
    } cases[] = {
        {reply, "'x' is not a valid boolean value"},
        {"<s/>", "InitSession:data=nil"},
        {QByteArray(storeFile("InitSession.xml").bytes).replace("pageshelp", "pageshelpx"),
         "InitSession:help/pageshelp=nil"},
        {sessionReply("newversion=\"\"", ""), "'' is not a valid boolean value"},
        {sessionReply("newversion=\"0\"", "<config showguias=\"0\" autocrop=\"0\"><data uploadsize=\"big\"/></config>"),
         "'big' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        server->setFile("InitSession.xml", c.reply);
        // Made anew for each case, then given values that only a partly applied reply could
        // change.
        SessionOutputs o;
        o.genconfig.style = "kept.style";
        o.genconfig.helpurl->ima = "kept help";
        o.genconfig.backgrounds->main.append(new TMainBackground("D", "kept.jpg"));
        EXPECT_EQ(errorOf([&] { startSession(*util, o); }), c.error);
        EXPECT_EQ(o.genconfig.style, "kept.style");
        EXPECT_EQ(o.genconfig.helpurl->ima, "kept help");
        EXPECT_EQ(o.genconfig.backgrounds->main.size(), 1);
        // The registration addresses live in the shared configuration and not in the outputs, so
        // they need a check of their own.
        EXPECT_EQ(bookConfig().REGISTER_URL, "old register");
        EXPECT_EQ(o.sessionid, "old-session");
        EXPECT_TRUE(o.actions.sendlog);
        // The one output that does change: it starts true and must be false after a failure, so a
        // failed start does not leave the user as administrator.
        EXPECT_FALSE(o.isadmin);
    }
}

TEST_F(SessionStart, TheSessionEndSendsTheLogScrambledOrNothing)
{
    // An empty log is sent as a GET with LOG=FALSE and no body. With text the call becomes a PUT
    // with LOG=TRUE and the log as its body.
    util->DeInitSession("S1", "");
    ASSERT_EQ(server->requests("DeInitSession").size(), 1);
    EXPECT_EQ(last("DeInitSession").value("method").toString(), "GET");
    EXPECT_EQ(lastRawQuery("DeInitSession"), "LOG=FALSE&SESSIONID=S1");
    EXPECT_TRUE(body(last("DeInitSession")).isEmpty());

    const QString log = "línea 1\r\nlínea 2";
    util->DeInitSession("S1", log);
    ASSERT_EQ(server->requests("DeInitSession").size(), 2);
    EXPECT_EQ(last("DeInitSession").value("method").toString(), "PUT");
    EXPECT_EQ(lastRawQuery("DeInitSession"), "LOG=TRUE&SESSIONID=S1");
    EXPECT_FALSE(last("DeInitSession").value("keyed").toBool());
    // The order matters: the log is first turned into ANSI bytes, where í is a single byte, and
    // those bytes are then scrambled into text.
    EXPECT_EQ(body(last("DeInitSession")), ScrambleText(toAnsi(log), PHOTOBOOK_SESSION_LOG_KEY).toLatin1());

    // The laboratory unscrambles and keeps it; the administrator reads it back.
    QBuffer kept;
    // GetLog writes into the buffer and the test reads it back, so it is opened for both.
    kept.open(QIODevice::ReadWrite);
    util->GetLog("S1", &kept);
    EXPECT_EQ(kept.data(), toAnsi(log));

    server->addRule({{"action", "DeInitSession"}, {"status", 500}});
    // A refused session end reaches the caller as an exception, unlike addwordtotranslate, which
    // swallows it.
    EXPECT_EQ(errorOf([&] { util->DeInitSession("S1", ""); }), "server response=500");
}

// No login value leaves the machine with the log: the client's own line of
// a failed login, and a line that reached the log by another way.
TEST_F(SessionStart, TheSentLogCarriesNoSecrets)
{
    // The request has to fail, because it is the failure that puts a line with the address into
    // the log. Which error it gives does not matter, only that there is one.
    EXPECT_NE(errorOf([&] {
                  util->GetCachedString(server->baseUrl() + "/FailedLogin?USER=ana&PWD=s3cret&STORE=1", false, false,
                                        false, false);
              }),
              "<no error>");
    QStringList log;
    for (const auto &line : util->lines)
        log.append(line.text);
    // This line is added after the client's own lines were collected, so the masking has to happen
    // when DeInitSession sends the log and not only when a line is recorded.
    log.append("typed by hand: Login?PWD=other-secret&KEY=ABC");
    util->DeInitSession("S9", log.join("\r\n"));

    QBuffer kept;
    kept.open(QIODevice::ReadWrite);
    util->GetLog("S9", &kept);
    const QString text = fromAnsi(kept.data());
    // The item names stay and their values become ***, so the log still shows what was sent
    // without the login itself.
    EXPECT_TRUE(text.contains("PWD=***")) << text.toStdString();
    EXPECT_TRUE(text.contains("USER=***"));
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_FALSE(text.contains("other-secret"));
    EXPECT_FALSE(text.contains("KEY=ABC"));
}

// The word goes percent-encoded as a PUT body; a refusal or an unreachable
// server reaches nobody.
TEST_F(SessionStart, WordsToTranslate)
{
    util->addwordtotranslate("Niño pequeño & co");
    EXPECT_EQ(last("Addwordtotranslate").value("method").toString(), "PUT");
    // Escaping covers the & as well, as %26, and the ñ goes as its two UTF-8 bytes, %C3%B1.
    EXPECT_EQ(body(last("Addwordtotranslate")), "Ni%C3%B1o%20peque%C3%B1o%20%26%20co");
    EXPECT_FALSE(last("Addwordtotranslate").value("keyed").toBool());

    server->addRule({{"action", "Addwordtotranslate"}, {"status", 500}});
    // The caller sees no exception either for a refusal or, below, for an address where the
    // laboratory server does not answer.
    EXPECT_EQ(errorOf([&] { util->addwordtotranslate("x"); }), "<no error>");
    CapturingHttpUtil unreachable("http://127.0.0.1:9/lab/book_isapi.dll");
    EXPECT_EQ(errorOf([&] { unreachable.addwordtotranslate("x"); }), "<no error>");
}

// The laboratory's own side: it keeps decoded words and logs, and holds the
// session end to its protocol.
TEST(LabSessionActions, KeepWordsAndLogsAndRefuseMixedForms)
{
    // The kept words and logs outlive a single test, so the store is emptied before the checks and
    // again after them.
    lab::resetSessionStore();
    QTemporaryDir dir;
    // Calls the action directly, with no network between. The query picks it: an empty one means
    // Addwordtotranslate, any other DeInitSession. The result is the HTTP status.
    const auto run = [&](const char *method, const std::string &query, const std::string &bodyText) {
        lab::RecordedRequest rec;
        rec.method = method;
        rec.query = query;
        rec.body = bodyText;
        const lab::ActionRequest req(rec, dir.path().toStdString());
        const std::string action = query.empty() ? "Addwordtotranslate" : "DeInitSession";
        return lab::sessionActions().at(action)(req).status;
    };
    EXPECT_EQ(run("PUT", "", "Ni%C3%B1o"), 200);
    EXPECT_EQ(run("PUT", "", "bad%2"), 400);
    // "bad%2" ends in the middle of an escape and is refused, so only the first word is kept,
    // decoded into UTF-8 bytes.
    EXPECT_EQ(lab::keptWordsToTranslate(), std::vector<std::string>{"Ni\xC3\xB1o"});

    EXPECT_EQ(run("PUT", "LOG=TRUE&SESSIONID=A", labscramble::scrambleLog("hello")), 200);
    EXPECT_EQ(lab::keptSessionLog("A"), "hello");
    // The method and the LOG flag must agree: TRUE needs a PUT and FALSE a GET, and either mix
    // gives 400. The last case has the right pair but no SESSIONID, which is refused too.
    EXPECT_EQ(run("GET", "LOG=TRUE&SESSIONID=A", ""), 400);
    EXPECT_EQ(run("PUT", "LOG=FALSE&SESSIONID=A", ""), 400);
    EXPECT_EQ(run("GET", "LOG=FALSE", ""), 400);
    lab::resetSessionStore();
    EXPECT_TRUE(lab::keptWordsToTranslate().empty());
}

} // namespace
