// The order as the customer places it from the order window: the finishes
// XML and the request body, the upload wait, the server's checks, the
// request and what its reply does, against the laboratory server.
#include "orderscene.h"

#include "admintools.h"
#include "fakeopener.h"
#include "filesizelimit.h"
#include "orderplacement.h"
#include "thumbrecords.h"
#include "programwindows.h"
#include "projectheader.h"
#include "serverhooks.h"
#include "uhttputil.h"
#include "uimaaction.h"
#include "uploadsize.h"
#include "usessionworkers.h"
#include "uwndwaituploads.h"
#include "uwndiniciorexit.h"
#include "uwndsaveexit.h"
#include "waitfor.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QUrlQuery>

using namespace ordertest;

namespace {

// The time-out of single calls shortened, as the laboratory's delays need.
class ShortTimeouts
{
public:
    explicit ShortTimeouts(int ms)
    {
        SetServerTimeoutHook([ms](int) { return ms; });
    }
    ~ShortTimeouts() { SetServerTimeoutHook({}); }
};

// The order window on the saved book, with finish F1 (O1 chosen, O2 adding
// 5), the laboratory knowing the project and agreeing on the price; the
// designer's session end is counted and goes straight on.
class PlacementScene
{
public:
    PlacementScene()
    {
        catalogueFinish(QStringLiteral("F1"),
                        {{QStringLiteral("K1"), {{QStringLiteral("O1"), 0, true}, {QStringLiteral("O2"), 5}}}});
        productFinish(QStringLiteral("F1"), true, false, {"O1", "O2"}, QStringLiteral("O1"));
        TSession *s = env.session();
        s->magento->xmldata = QStringLiteral("cuenta=ACC-SECRET-77&zona=1");
        // The uploader's size rule, as the designer's start sets it.
        UploadSizeBasis basis;
        auto size = std::make_shared<UploadSizeSnapshot>();
        size->publish(basis);
        s->putter->uploadSize = size;
        s->resizer->uploadSize = size;
    }

    bool open(const std::function<void()> &beforeOrder = {},
              const std::function<void(const QString &file)> &prepare = {})
    {
        if (!env.openOrder(beforeOrder, prepare))
            return false;
        w = env.order;
        // The book's photos reach the laboratory first.
        bool failed = false;
        if (!waitFor([&] { return env.session()->GetPendingtoUpload(failed) == 0; })) {
            ADD_FAILURE() << "the book's photos stay pending";
            return false;
        }
        env.server().setFile(QStringLiteral("CheckDoc.txt"), "True");
        agreePrice();
        return true;
    }

    // The laboratory's price: the local one, or text.
    void agreePrice() { serverPrice(QByteArray::number(localPrice(), 'f', 2)); }
    float localPrice() { return w->WNDCistell->GetPreu(w->fisicalpages, &w->LbaseTemplates, false); }
    void serverPrice(const QByteArray &preu)
    {
        env.server().setFile(QStringLiteral("CheckPrice.xml"),
                             "<xml><preu>" + preu + "</preu><preu_pes>5</preu_pes><vat>21</vat><log></log></xml>");
    }

    void withoutFile(const QString &name) { env.server().removeFile(name); }

    // The customer's click on the summary pane's order button.
    void order()
    {
        wndscreencontroller()->hidemessage();
        WindowTestEnvironment::clickOver(w->WNDCistell->Bpreu());
        QCoreApplication::processEvents();
    }

    bool orderButton() const { return w->WNDCistell->Bpreu()->Enabled(); }

    // The order's and the save's actions the laboratory received since the
    // last reset, in order (the workers' downloads left out).
    QStringList actions()
    {
        static const QStringList ours = {"GetDate",    "SaveThumbs", "SaveDoc",     "CheckDoc",
                                         "CheckPrice", "SetInvoice", "CheckInvoice"};
        QStringList L;
        for (const QJsonValue &v : env.server().requests()) {
            const QString action = v.toObject().value(QStringLiteral("action")).toString();
            if (ours.contains(action))
                L << action;
        }
        return L;
    }

    QByteArray lastBody(const QString &action)
    {
        const QJsonArray r = env.server().requests(action);
        return r.isEmpty()
                   ? QByteArray()
                   : QByteArray::fromBase64(r.last().toObject().value(QStringLiteral("body")).toString().toLatin1());
    }

    QUrlQuery lastQuery(const QString &action)
    {
        const QJsonArray r = env.server().requests(action);
        return QUrlQuery(r.isEmpty() ? QString() : r.last().toObject().value(QStringLiteral("query")).toString());
    }

    static QString log()
    {
        bool error = false;
        return TSession::instance()->GetLog(error);
    }

    static int logCount(const QString &text) { return int(log().count(text)); }

    // Back in the order window after a case, online, without a message.
    void reenter()
    {
        Twndscreencontroller *main = wndscreencontroller();
        main->hidemessage();
        THttpUtil::instance()->Online = true;
        if (main->currentform != w)
            ChangeStep(main->currentform, w);
        QCoreApplication::processEvents();
        env.server().reset();
    }

    // A photo of the customer's queued for upload, kept waiting while the
    // uploader sleeps.
    void queuePhoto(const QString &name)
    {
        QImage im(40, 30, QImage::Format_RGB32);
        im.fill(QColor(40, 120, 200));
        const QString file = photos.filePath(name);
        ASSERT_TRUE(im.save(file, "PNG"));
        Timainfo info;
        info.origin = ro_user;
        env.session()->AddLocalResource(nullptr, file, false, true, false, nullptr, QStringLiteral("id"), &info,
                                        QStringLiteral("sender"));
    }

    OrderEnvironment env;
    QTemporaryDir photos;
    int sessionEnds = 0;
    TWNDEncargar *w = nullptr;

private:
    OrderDesignerHooksGuard m_hooks{OrderDesignerHooks{[this](std::function<void()> then) {
                                                           ++sessionEnds;
                                                           then();
                                                       },
                                                       {}}};
    SleepHookGuard m_sleeps{[](int) {}};
};

TWNDWaitUploads *waitDialog()
{
    return programWindowAs<TWNDWaitUploads>(QStringLiteral("TWNDWaitUploads"));
}

} // namespace

TEST(OrderPlacement, FinishesXmlWrittenAndRead)
{
    OrderEnvironment env;
    catalogueFinish(QStringLiteral("F1"), {{QStringLiteral("K1"), {{QStringLiteral("O1")}, {QStringLiteral("O2")}}}});
    catalogueFinish(QStringLiteral("F2"), {{QStringLiteral("K2"), {{QStringLiteral("P1")}, {QStringLiteral("P2")}}}});
    catalogueFinish(QStringLiteral("a&\"<b>"), {{QStringLiteral("K3"), {{QStringLiteral("x'&y")}}}});
    TprodAcabado *f1 = productFinish(QStringLiteral("F1"), true, false, {"O1", "O2"});
    TprodAcabado *f2 = productFinish(QStringLiteral("F2"), true, false, {"P1"});
    TprodAcabado *odd = productFinish(QStringLiteral("a&\"<b>"), true, false, {"x'&y"});
    TWNDEncargar *w = env.order;
    EXPECT_EQ(w->GetAcabadosXml(), QStringLiteral("<acabados></acabados>"));
    f1->selected = option("O2");
    // P2 has no entry in F2: one is added, with every limit zero.
    f2->selected = option("P2");
    EXPECT_EQ(w->GetAcabadosXml(),
              QStringLiteral("<acabados><acabado id=\"F1\" selected=\"O2\" /><acabado id=\"F2\" selected=\"P2\" />"
                             "</acabados>"));
    ASSERT_TRUE(f2->Find(QStringLiteral("P2")));
    EXPECT_EQ(f2->Find(QStringLiteral("P2"))->minpag, 0);
    // Identifiers with markup characters are escaped and read back whole.
    odd->selected = option("x'&y");
    const QString all = w->GetAcabadosXml();
    EXPECT_TRUE(all.endsWith(QStringLiteral("<acabado id=\"a&amp;&quot;&lt;b&gt;\" selected=\"x'&amp;y\" />"
                                            "</acabados>")))
        << all.toStdString();
    odd->selected = nullptr;
    w->SetAcabadosXml(all);
    EXPECT_EQ(odd->selected, option("x'&y"));

    struct Case
    {
        const char *xml;
        const char *f1, *f2; // the selections afterwards
    };
    const QList<Case> cases = {
        // The later element wins.
        {"<acabados><acabado id=\"F1\" selected=\"O1\" /><acabado id=\"F1\" selected=\"O2\" /></acabados>", "O2", "P1"},
        // Unknown finishes and options are ignored; F2 not named keeps P1.
        {"<acabados><acabado id=\"FZ\" selected=\"O1\" /><acabado id=\"F1\" selected=\"ZZ\" /></acabados>", "O1", "P1"},
        // An option the product lacks an entry for keeps the selection.
        {"<acabados><acabado id=\"F2\" selected=\"O1\" /></acabados>", "O1", "P1"},
        {"<acabados><acabado id=\"F2\" selected=\"P2\" /><acabado id=\"F1\" selected=\"O2\" /></acabados>", "O2", "P2"},
    };
    for (const Case &c : cases) {
        f1->selected = option("O1");
        f2->selected = option("P1");
        w->SetAcabadosXml(QString::fromUtf8(c.xml));
        EXPECT_EQ(f1->selected, option(c.f1)) << c.xml;
        EXPECT_EQ(f2->selected, option(c.f2)) << c.xml;
    }
}

TEST(OrderPlacement, BodyAndCheckoutAddress)
{
    // The body's Base64 is what the base64 command writes, on one line.
    QTemporaryDir dir;
    QByteArray pack;
    for (int i = 0; i < 70001; ++i)
        pack += char((i * 131 + i / 7) & 0xff);
    const QString file = dir.filePath(QStringLiteral("thumbs_HD.zip"));
    testsupport::writeFile(file, pack);
    QProcess base64;
    base64.start(QStringLiteral("base64"), {QStringLiteral("-w0"), file});
    ASSERT_TRUE(base64.waitForFinished());
    const QString xml = QStringLiteral("<acabados><acabado id=\"F1\" selected=\"O2\" /></acabados>");
    EXPECT_EQ(orderRequestBody(xml, pack), "<xml>" + xml.toLatin1() + "<thumbsfile><![CDATA[" +
                                               base64.readAllStandardOutput() + "]]></thumbsfile></xml>");
    EXPECT_EQ(orderRequestBody(QStringLiteral("<acabados></acabados>"), QByteArray("ab")),
              QByteArray("<xml><acabados></acabados><thumbsfile><![CDATA[YWI=]]></thumbsfile></xml>"));
    EXPECT_EQ(orderRequestBody(QStringLiteral("<acabados></acabados>"), QByteArray("\xfb\xff\x01\x7f")),
              QByteArray("<xml><acabados></acabados><thumbsfile><![CDATA[+/8Bfw==]]></thumbsfile></xml>"));
    // An identifier beyond ASCII travels in Windows-1252, as every order text.
    EXPECT_EQ(orderRequestBody(QStringLiteral("<acabado id=\"Año\" />"), QByteArray()),
              QByteArray("<xml><acabado id=\"A\xf1o\" /><thumbsfile><![CDATA[]]></thumbsfile></xml>"));

    struct Case
    {
        const char *reply;
        bool names;      // speaks of an address
        const char *url; // what is opened, empty: nothing
    };
    const QList<Case> cases = {
        {"https://pay.lab.test/checkout?o=12&t=a%20b", true, "https://pay.lab.test/checkout?o=12&t=a%20b"},
        {"HTTPS://pay.lab.test/x", true, "https://pay.lab.test/x"},
        {"  https://pay.lab.test/x\r\n", true, "https://pay.lab.test/x"},
        {"http://pay.lab.test/x", true, ""},
        {"Pague en https://pay.lab.test/x", true, ""},
        {"https://a.lab.test/1 https://b.lab.test/2", true, ""},
        {"https:///sin-host", true, ""},
        {"https:pay", true, ""},
        {"javascript:alert(1)", false, ""},
        {"N", false, ""},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        const QString reply = QString::fromUtf8(c.reply);
        EXPECT_EQ(replyNamesAddress(reply), c.names) << c.reply;
        EXPECT_EQ(checkoutAddress(reply).toString(QUrl::FullyEncoded), QString::fromUtf8(c.url)) << c.reply;
    }
}

// Unchanged finishes: no save before the check; the body carries the pack
// byte for byte, the query the session's values, the log none of them; the
// checkout page opens once and the start screen follows the session's end.
TEST(OrderPlacement, UnchangedFinishesOrderAndOpenTheCheckout)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    TWNDEncargar *w = scene.w;
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("before"));
    scene.env.server().reset();
    scene.order();
    EXPECT_EQ(scene.actions(), QStringList({"CheckDoc", "CheckPrice", "SetInvoice"}));
    ASSERT_FALSE(w->nomzip.isEmpty());
    EXPECT_EQ(w->nomzip, TSession::GetAppDir() + QStringLiteral("TMP/thumbs_HD.zip"));
    QProcess base64;
    base64.start(QStringLiteral("base64"), {QStringLiteral("-w0"), w->nomzip});
    ASSERT_TRUE(base64.waitForFinished());
    const QByteArray encoded = base64.readAllStandardOutput();
    EXPECT_GT(encoded.size(), 100);
    const QByteArray xml = "<acabados><acabado id=\"F1\" selected=\"O1\" /></acabados>";
    EXPECT_EQ(scene.lastBody(QStringLiteral("SetInvoice")),
              "<xml>" + xml + "<thumbsfile><![CDATA[" + encoded + "]]></thumbsfile></xml>");
    const QUrlQuery q = scene.lastQuery(QStringLiteral("SetInvoice"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("FROMWEB")), QStringLiteral("False"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("STORE")), QStringLiteral("ST1"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("USERID")), QStringLiteral("U1"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("PROJECTID")), QStringLiteral("ORDER1"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("LANG")), TSession::instance()->Currentlang());
    EXPECT_EQ(q.queryItemValue(QStringLiteral("XMLDATA"), QUrl::FullyDecoded),
              QStringLiteral("cuenta=ACC-SECRET-77&zona=1"));
    const QString ticket = q.queryItemValue(QStringLiteral("TICKET"));
    ASSERT_FALSE(ticket.isEmpty());
    const QUrlQuery check = scene.lastQuery(QStringLiteral("CheckDoc"));
    EXPECT_EQ(check.queryItemValue(QStringLiteral("PROJECTID")), QStringLiteral("ORDER1"));
    // Opened once, the session ended, the start screen shown.
    ASSERT_EQ(scene.env.opened.size(), 1);
    EXPECT_EQ(scene.env.opened.first().toString(), QStringLiteral("https://checkout.lab.test/pay?ticket=") + ticket);
    EXPECT_EQ(scene.sessionEnds, 1);
    EXPECT_EQ(wndscreencontroller()->currentform, programWindow(QStringLiteral("TWNDMain")));
    EXPECT_TRUE(scene.orderButton());
    const QString log = PlacementScene::log();
    EXPECT_TRUE(logLine(QStringLiteral("SetDocEnCompra Start")).found);
    EXPECT_TRUE(logLine(QStringLiteral("SetDocEnCompra End")).found);
    for (const QString &secret : {QStringLiteral("ACC-SECRET-77"), ticket, QString::fromLatin1(encoded.left(60))})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("ordered"));
}

// What each reply does: an https address opens and ends the session, an
// empty reply ends it without opening; anything else is shown and keeps the
// window with its order button.
TEST(OrderPlacement, RepliesOpenEndOrShow)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    struct Case
    {
        const char *reply;
        const char *opened;  // empty: nothing
        const char *message; // null: the session ends
    };
    const QList<Case> cases = {
        {"https://pay.lab.test/o/1", "https://pay.lab.test/o/1", nullptr},
        {"HTTPS://pay.lab.test/o/2", "https://pay.lab.test/o/2", nullptr},
        {"", "", nullptr},
        {"N", "", "Error al realizar el pedido (Timeout)"},
        {"Pedido rechazado: sin stock", "", "Pedido rechazado: sin stock"},
        {"http://pay.lab.test/o/3", "", "http://pay.lab.test/o/3"},
        {"Pague en https://pay.lab.test/o/4", "", "Pague en https://pay.lab.test/o/4"},
        {"https://a.lab.test/1 https://b.lab.test/2", "", "https://a.lab.test/1 https://b.lab.test/2"},
    };
    for (const Case &c : cases) {
        scene.reenter();
        scene.env.opened.clear();
        const int ends = scene.sessionEnds;
        scene.env.server().setFile(QStringLiteral("SetInvoice.txt"), QByteArray(c.reply));
        scene.order();
        ASSERT_EQ(scene.env.server().requests(QStringLiteral("SetInvoice")).size(), 1)
            << c.reply << " " << scene.env.mainMessage().toStdString() << " " << scene.actions().join(',').toStdString()
            << " wait:" << dialogShown(waitDialog()) << " button:" << scene.orderButton()
            << " form:" << (wndscreencontroller()->currentform == scene.w);
        if (*c.opened) {
            ASSERT_EQ(scene.env.opened.size(), 1) << c.reply;
            EXPECT_EQ(scene.env.opened.first().toString(), QString::fromLatin1(c.opened));
        } else {
            EXPECT_TRUE(scene.env.opened.isEmpty()) << c.reply;
        }
        if (!c.message) {
            EXPECT_EQ(scene.sessionEnds, ends + 1) << c.reply;
            EXPECT_EQ(wndscreencontroller()->currentform, programWindow(QStringLiteral("TWNDMain"))) << c.reply;
        } else {
            EXPECT_EQ(scene.sessionEnds, ends) << c.reply;
            EXPECT_EQ(scene.env.mainMessage(), QString::fromUtf8(c.message));
            EXPECT_EQ(wndscreencontroller()->currentform, scene.w) << c.reply;
        }
        EXPECT_TRUE(scene.orderButton()) << c.reply;
    }
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("replyshown"));
}

// A checkout page the desktop cannot open (its opener finds no browser):
// the order stands and the start screen follows, with a message that gives
// the address; the customer selects its text and copies it.
TEST(OrderPlacement, ACheckoutPageTheDesktopCannotOpenIsShownToCopy)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    FakeDesktopOpener opener(FakeDesktopOpener::Answer::Fails);
    const QString address = QStringLiteral("https://pay.lab.test/o/9?ticket=T77");
    scene.env.server().setFile(QStringLiteral("SetInvoice.txt"), address.toUtf8());
    const int ends = scene.sessionEnds;
    scene.order();
    ASSERT_EQ(scene.env.server().requests(QStringLiteral("SetInvoice")).size(), 1);
    EXPECT_EQ(scene.sessionEnds, ends + 1);
    Twndscreencontroller *main = wndscreencontroller();
    EXPECT_EQ(main->currentform, programWindow(QStringLiteral("TWNDMain")));
    QLabel *label = main->LMessage();
    ASSERT_TRUE(waitFor([label] { return label->isVisible(); }));
    EXPECT_EQ(opener.opened(), QStringList{address});
    EXPECT_EQ(label->text(), QStringLiteral("No se ha podido abrir la página de pago. Ábrela en tu navegador para "
                                            "completar el pedido:\n") +
                                 address);
    WindowTestEnvironment::screenshot(main, QStringLiteral("checkout-not-opened"));
    // Pressed before the text's start and let go after its end: the whole
    // message is selected, and Ctrl+C copies it.
    QGuiApplication::clipboard()->clear();
    QWindow *window = main->window()->windowHandle();
    const QPoint from = label->mapTo(main->window(), QPoint(1, 1));
    const QPoint to = label->mapTo(main->window(), QPoint(label->width() - 2, label->height() - 2));
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, (from + to) / 2);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_TRUE(label->selectedText().contains(address)) << label->selectedText().toStdString();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(address));
    EXPECT_TRUE(logLine(QStringLiteral("ShellOpen failed:")).found);
}

// An opener that still ran when its time was up counted as having opened
// the checkout page; when it fails after all, on the start screen, the
// customer is given the address all the same.
TEST(OrderPlacement, ACheckoutPageWhoseOpenerFailsLateIsShownToo)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    // The time is up at the first turn of the event loop.
    ShellOpenTimeLimitGuard limit(0);
    FakeDesktopOpener opener(FakeDesktopOpener::Answer::RunsOnThenFails);
    const QString address = QStringLiteral("https://pay.lab.test/o/10?ticket=T78");
    scene.env.server().setFile(QStringLiteral("SetInvoice.txt"), address.toUtf8());
    scene.order();
    ASSERT_EQ(scene.env.server().requests(QStringLiteral("SetInvoice")).size(), 1);
    Twndscreencontroller *main = wndscreencontroller();
    EXPECT_EQ(main->currentform, programWindow(QStringLiteral("TWNDMain")));
    ASSERT_TRUE(waitFor([&] { return opener.opened() == QStringList{address}; }));
    QCoreApplication::processEvents();
    QLabel *label = main->LMessage();
    EXPECT_FALSE(label->isVisible()) << label->text().toStdString();
    opener.release();
    ASSERT_TRUE(waitFor([label] { return label->isVisible(); }));
    EXPECT_EQ(label->text(), QStringLiteral("No se ha podido abrir la página de pago. Ábrela en tu navegador para "
                                            "completar el pedido:\n") +
                                 address);
    EXPECT_EQ(main->currentform, programWindow(QStringLiteral("TWNDMain")));
    WindowTestEnvironment::screenshot(main, QStringLiteral("checkout-failed-late"));
}

// Each failure of the checks and the request: its message, the button's
// state and whether the window went offline; nothing saved is touched.
TEST(OrderPlacement, FailuresShowTheirMessageAndKeepTheWindow)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    // Short enough to keep the test quick, long enough for any answer that
    // is not held back to come in time on a busy machine.
    ShortTimeouts timeouts(2000);
    const QString file = scene.env.session()->currentproj->filename;
    const QByteArray saved = testsupport::readFile(file);
    const QString price = QString::number(scene.localPrice(), 'f', 2);
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        QString message; // prefix
        bool offline;
    };
    auto &server = scene.env.server();
    const QString checkFailed =
        QStringLiteral("En este momento no se puede comprobar el proyecto online. Pruébalo mas adelante");
    const QString noPrice = QStringLiteral("Error: No se ha podido comprobar el precio del pedido");
    const QString orderFailed = QStringLiteral("Error al realizar el pedido. Nº de incidéncia ");
    // No word of the laboratory's: the customer reads no text of the
    // program's inside (a status code, an error's class), only the log does.
    const QString notPlaced = QStringLiteral("En este momento no se puede realizar el pedido. Pruébalo mas adelante");
    const QList<Case> cases = {
        {"check false", [&] { server.setFile(QStringLiteral("CheckDoc.txt"), "False"); }, checkFailed, true},
        {"check no boolean", [&] { server.setFile(QStringLiteral("CheckDoc.txt"), "quizás"); }, checkFailed, true},
        {"check 500",
         [&] {
             server.addRule({{"action", "CheckDoc"}, {"status", 500}});
         },
         checkFailed, true},
        // The laboratory answered: a price that differs is no server fault.
        {"other price", [&] { scene.serverPrice("999.99"); }, noPrice, false},
        {"price no number", [&] { scene.serverPrice("mucho"); }, noPrice, false},
        {"order 500",
         [&] {
             server.addRule({{"action", "SetInvoice"}, {"status", 500}, {"header", "log: INC-4711"}});
         },
         orderFailed + QStringLiteral("INC-4711"), false},
        {"order refused with a sentence",
         [&] {
             server.addRule({{"action", "SetInvoice"}, {"status", 503}, {"header", "log: Pedido rechazado 4711"}});
         },
         orderFailed + QStringLiteral("Pedido rechazado 4711"), false},
        {"order 503 without a word",
         [&] {
             server.addRule({{"action", "SetInvoice"}, {"status", 503}});
         },
         notPlaced, false},
        {"order 500 with an empty word",
         [&] {
             server.addRule({{"action", "SetInvoice"}, {"status", 500}, {"header", "log:  "}});
         },
         notPlaced, false},
        {"order silent",
         [&] {
             // Never placed, however late the ticket check comes on a busy machine.
             server.addRule({{"action", "SetInvoice"}, {"delayMs", 6000}, {"drop", true}});
         },
         notPlaced, false},
        {"reply lost",
         [&] {
             server.addRule({{"action", "SetInvoice"}, {"delayAfterMs", 6000}});
         },
         QString(), false},
    };
    for (const Case &c : cases) {
        scene.reenter();
        scene.env.opened.clear();
        server.setFile(QStringLiteral("CheckDoc.txt"), "True");
        scene.serverPrice(price.toLatin1());
        c.arrange();
        scene.order();
        if (c.message.isEmpty()) {
            // The order's ticket answers the lost reply: the checkout opens.
            EXPECT_EQ(scene.env.opened.size(), 1) << c.name;
            EXPECT_EQ(server.requests(QStringLiteral("CheckInvoice")).size(), 1) << c.name;
        } else {
            EXPECT_EQ(scene.env.mainMessage().toStdString(), c.message.toStdString()) << c.name;
            EXPECT_TRUE(scene.env.opened.isEmpty()) << c.name;
            EXPECT_EQ(wndscreencontroller()->currentform, scene.w) << c.name;
            WindowTestEnvironment::screenshot(wndscreencontroller(),
                                              QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        }
        EXPECT_EQ(!THttpUtil::instance()->Online, c.offline) << c.name;
        EXPECT_TRUE(scene.orderButton()) << c.name;
        EXPECT_LE(server.requests(QStringLiteral("SetInvoice")).size(), 1) << c.name;
        EXPECT_EQ(testsupport::readFile(file), saved) << c.name;
    }
    EXPECT_TRUE(logLine(QStringLiteral("GetPreu<0")).error);
    EXPECT_TRUE(logLine(QStringLiteral("SetDocEnCompra Error:INC-4711")).error);
    // What the customer was not shown is kept in the log.
    EXPECT_TRUE(logLine(QStringLiteral("SetDocEnCompra Error:server response=503")).error);
    EXPECT_TRUE(logLine(QStringLiteral("SetDocEnCompra Error:server response=500")).error);
    EXPECT_TRUE(logLine(QStringLiteral("SetDocEnCompra Error:EHttpTransportError")).error);
    // The failures logged no account data.
    EXPECT_FALSE(PlacementScene::log().contains(QStringLiteral("ACC-SECRET")));
}

// A choice the book may not have that got past the window some other way
// (here put in place behind the window's back: the window drops it on
// entry and at every click) is refused before anything reaches the
// laboratory; the customer is told in words and sees the choice the order
// may carry.
TEST(OrderPlacement, AChoiceTheBookMayNotHaveIsRefusedBeforeTheLaboratory)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    TprodAcabado *f1 = prodFinish("F1");
    TSubprodAcabado *o2 = f1->Find(QStringLiteral("O2"));
    o2->modifminpag = true;
    o2->minpag = 30;
    f1->selected = option("O2");
    scene.env.server().reset();
    scene.order();
    EXPECT_EQ(scene.env.mainMessage(),
              QStringLiteral("Tu producto no admite estas opciones y se han quitado del pedido:\r\n"
                             "\"Name F1\": \"Name O2\""));
    EXPECT_TRUE(scene.actions().isEmpty()) << scene.actions().join(' ').toStdString();
    EXPECT_EQ(f1->selected, option("O1"));
    EXPECT_TRUE(scene.w->LButSubAcabados.first()->check->isChecked());
    EXPECT_FALSE(scene.w->LButSubAcabados.last()->isEnabled());
    EXPECT_EQ(scene.w->WNDCistell->Lpreutotal()->text(), QStringLiteral("30,25 €"));
    EXPECT_TRUE(scene.orderButton());
    EXPECT_TRUE(scene.w->MDesc()->toPlainText().isEmpty()) << scene.w->MDesc()->toPlainText().toStdString();
    EXPECT_EQ(wndscreencontroller()->currentform, scene.w);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("refused"));
}

// The pack is built once and sent again after a refused check; one gone
// before the order is built again, and when it cannot be the order stops
// with its message.
TEST(OrderPlacement, PackReusedRebuiltWhenGone)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    auto &server = scene.env.server();
    server.setFile(QStringLiteral("CheckDoc.txt"), "False");
    scene.order();
    ASSERT_FALSE(scene.w->nomzip.isEmpty());
    const QString pack = scene.w->nomzip;
    const QByteArray first = testsupport::readFile(pack);
    EXPECT_EQ(PlacementScene::logCount(QStringLiteral("Thumb create start:HD")), 1);
    scene.reenter();
    server.setFile(QStringLiteral("CheckDoc.txt"), "True");
    // A marker in the kept pack shows that the same file travels.
    testsupport::writeFile(pack, first + "KEPT");
    scene.order();
    EXPECT_EQ(PlacementScene::logCount(QStringLiteral("Thumb create start:HD")), 1);
    EXPECT_TRUE(scene.lastBody(QStringLiteral("SetInvoice")).contains((first + "KEPT").toBase64()));

    // Gone between two orders: built again once.
    scene.reenter();
    QFile::remove(pack);
    scene.order();
    EXPECT_EQ(PlacementScene::logCount(QStringLiteral("Thumb create start:HD")), 2);
    EXPECT_TRUE(QFileInfo::exists(pack));
    EXPECT_TRUE(scene.lastBody(QStringLiteral("SetInvoice")).contains(testsupport::readFile(pack).toBase64()));
    EXPECT_EQ(scene.env.opened.size(), 2);

    // Gone, and its place cannot take a file: the order stops.
    scene.reenter();
    QFile::remove(pack);
    ASSERT_TRUE(QDir().mkpath(pack + QStringLiteral("/blocked")));
    scene.order();
    EXPECT_EQ(scene.env.mainMessage(), QStringLiteral("Error al generar la previsualización"));
    EXPECT_TRUE(scene.w->nomzip.isEmpty());
    EXPECT_FALSE(scene.orderButton());
    EXPECT_TRUE(server.requests(QStringLiteral("SetInvoice")).isEmpty());
    EXPECT_FALSE(logLine(QStringLiteral("App exception:")).found);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("nopack"));
    QDir(pack).removeRecursively();
}

namespace {

// A photo with detail everywhere, a pattern of its own for each seed.
QImage patternedPhoto(int seed)
{
    QImage im(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            im.setPixel(x, y, qRgb((x * (seed + 3)) & 0xFF, (y * 5 + seed * 20) & 0xFF, ((x ^ y) + seed * 40) & 0xFF));
    return im;
}

QList<QByteArray> packRecords(const QByteArray &pack)
{
    QList<QByteArray> records;
    readThumbRecords(pack, [&](int, const QByteArray &picture) { records << picture; });
    return records;
}

} // namespace

// Every order of a session draws its pictures from the book as it is: the
// customer who orders, goes back to the designer and comes to the order
// window again gets the very pack of the first order; a photo changed after
// the second order shows in the third on its page alone, and a fourth order
// gets the third's pack.
TEST(OrderPlacement, EveryOrderDrawsTheBookAsItIs)
{
    PlacementScene scene;
    TWNDMaquetador *d = scene.env.designer;
    // Into the project's own photo folder, as a photo placed on a page goes;
    // the page is shown, so the photo is read as the designer reads it.
    const auto placePhoto = [&](TDtpPage *page, TDtpImage *box, int seed) {
        d->MoveToPage(page);
        const QString photos = TSession::instance()->GetDirImas();
        QDir().mkpath(photos);
        const QString file = photos + QStringLiteral("photo%1.jpg").arg(seed);
        ASSERT_TRUE(patternedPhoto(seed).save(file, "JPG", 90));
        Timainfo info;
        info.origin = ro_user;
        box->LoadImageFromFile(file, false, false, {}, QString(), false, &info, true, true);
        ASSERT_TRUE(waitFor([] { return TSession::instance()->LoadImageCount() == 0; }));
    };
    TDtpPage *changed = nullptr;
    ASSERT_TRUE(scene.open([&] {
        TdtpDocument *doc = d->doc.get();
        int seed = 0;
        for (int i = 1; i < doc->PageCount(); ++i)
            for (TDtpImage *box : designertest::photoBoxes(doc->GetPage(i))) {
                placePhoto(doc->GetPage(i), box, seed++);
                changed = doc->GetPage(i);
            }
    }));
    ASSERT_TRUE(changed) << "the book has photo boxes";
    // Ordered and refused, back to the designer and on to the order window,
    // which makes its pack anew.
    const auto orderAgain = [&](const std::function<void()> &inTheDesigner) {
        ChangeStep(scene.w, d);
        QCoreApplication::processEvents();
        if (inTheDesigner)
            inTheDesigner();
        scene.reenter();
        scene.env.server().setFile(QStringLiteral("CheckDoc.txt"), "False");
        scene.order();
        return packRecords(testsupport::readFile(scene.w->nomzip));
    };
    scene.env.server().setFile(QStringLiteral("CheckDoc.txt"), "False");
    scene.order();
    ASSERT_FALSE(scene.w->nomzip.isEmpty());
    const QList<QByteArray> first = packRecords(testsupport::readFile(scene.w->nomzip));
    ASSERT_EQ(first.size(), d->doc->PageCount());
    const QList<QByteArray> second = orderAgain({});
    EXPECT_TRUE(second == first) << "the second order's pack is the first's";

    const int k = d->doc->GetPageIndex(changed);
    const QList<QByteArray> third =
        orderAgain([&] { placePhoto(changed, designertest::photoBoxes(changed).first(), 1000); });
    ASSERT_EQ(third.size(), first.size());
    for (int i = 0; i < third.size(); ++i)
        EXPECT_EQ(third[i] == second[i], i != k) << "page " << i;
    EXPECT_TRUE(orderAgain({}) == third) << "the fourth order's pack is the third's";
    EXPECT_EQ(PlacementScene::logCount(QStringLiteral("Thumb create start:HD")), 4);
}

// Changed finishes: the project is saved on disk, its thumbnails uploaded
// and the document saved on the server before the check, which the
// laboratory answers from what the save kept.
TEST(OrderPlacement, ChangedFinishesAreSavedBeforeTheCheck)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    scene.withoutFile(QStringLiteral("CheckDoc.txt"));
    const QString file = scene.env.session()->currentproj->filename;
    const QByteArray before = testsupport::readFile(file);
    // O2 from the row's check box, as the customer chooses it.
    for (OrderOptionRow *r : scene.w->LButSubAcabados)
        if (r->TagObject == option("O2"))
            WindowTestEnvironment::clickOver(r->check);
    ASSERT_EQ(prodFinish("F1")->selected, option("O2"));
    scene.agreePrice();
    scene.env.server().reset();
    scene.order();
    const QStringList actions = scene.actions();
    const auto at = [&](const char *a) { return actions.indexOf(QString::fromLatin1(a)); };
    ASSERT_GE(at("SaveDoc"), 0) << actions.join(',').toStdString();
    EXPECT_LT(at("GetDate"), at("SaveThumbs"));
    EXPECT_LT(at("SaveThumbs"), at("SaveDoc"));
    EXPECT_LT(at("SaveDoc"), at("CheckDoc"));
    EXPECT_LT(at("CheckDoc"), at("SetInvoice"));
    EXPECT_NE(testsupport::readFile(file), before);
    EXPECT_TRUE(scene.lastBody(QStringLiteral("SetInvoice"))
                    .startsWith("<xml><acabados><acabado id=\"F1\" selected=\"O2\" /></acabados><thumbsfile>"));
    EXPECT_EQ(scene.env.opened.size(), 1);
}

// Refused orders with finishes going back and forth: every order compares
// with the finishes last saved, so the request, the file on disk and the
// laboratory's copy always name the same option; an order without a change
// since the last save saves nothing.
TEST(OrderPlacement, RefusedOrdersKeepTheSavedProjectWithTheOrderedFinishes)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    auto &server = scene.env.server();
    const QString file = scene.env.session()->currentproj->filename;
    const auto choose = [&](const char *id) {
        for (OrderOptionRow *r : scene.w->LButSubAcabados)
            if (r->TagObject == option(id) && !r->check->isChecked())
                WindowTestEnvironment::clickOver(r->check);
    };
    const auto finishesOf = [](const QByteArray &project) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("copy.xml"));
        testsupport::writeFile(path, project);
        QStringList L;
        GetDocAcabados(path, L);
        return L;
    };
    struct Row
    {
        const char *name;
        const char *option; // chosen before the order
        std::function<void()> refuse;
        bool saves;
        const char *message; // null: accepted
    };
    const QList<Row> rows = {
        {"price refused", "O2", [&] { scene.serverPrice("999.99"); }, true,
         "Error: No se ha podido comprobar el precio del pedido"},
        {"project check", "O1", [&] { server.setFile(QStringLiteral("CheckDoc.txt"), "False"); }, true,
         "En este momento no se puede comprobar el proyecto online. Pruébalo mas adelante"},
        {"no change", "O1", [&] { server.addRule({{"action", "SetInvoice"}, {"status", 500}, {"times", 1}}); }, false,
         "En este momento no se puede realizar el pedido. Pruébalo mas adelante"},
        {"order request fails", "O2", [&] { server.addRule({{"action", "SetInvoice"}, {"status", 500}, {"times", 1}}); }, true,
         "En este momento no se puede realizar el pedido. Pruébalo mas adelante"},
        {"N reply", "O1", [&] { server.setFile(QStringLiteral("SetInvoice.txt"), "N"); }, true,
         "Error al realizar el pedido (Timeout)"},
        {"accepted", "O1", [] {}, false, nullptr},
    };
    server.keepFiles();
    for (const Row &r : rows) {
        wndscreencontroller()->hidemessage();
        THttpUtil::instance()->Online = true;
        choose(r.option);
        ASSERT_EQ(prodFinish("F1")->selected, option(r.option)) << r.name;
        server.restoreFiles();
        scene.agreePrice();
        r.refuse();
        const qsizetype saves = server.requests(QStringLiteral("SaveDoc")).size();
        const qsizetype orders = server.requests(QStringLiteral("SetInvoice")).size();
        scene.order();
        const QJsonArray saved = server.requests(QStringLiteral("SaveDoc"));
        EXPECT_EQ(saved.size(), saves + (r.saves ? 1 : 0)) << r.name;
        if (r.message)
            EXPECT_TRUE(scene.env.mainMessage().startsWith(QString::fromUtf8(r.message)))
                << r.name << ": " << scene.env.mainMessage().toStdString();
        else
            EXPECT_EQ(scene.env.opened.size(), 1) << r.name;
        const QStringList ordered = {QString::fromLatin1(r.option)};
        QStringList onDisk;
        GetDocAcabados(file, onDisk);
        EXPECT_EQ(onDisk, ordered) << r.name;
        ASSERT_FALSE(saved.isEmpty()) << r.name;
        EXPECT_EQ(finishesOf(QByteArray::fromBase64(saved.last().toObject().value(QStringLiteral("body")).toString().toLatin1())),
                  ordered)
            << r.name;
        if (server.requests(QStringLiteral("SetInvoice")).size() > orders)
            EXPECT_TRUE(scene.lastBody(QStringLiteral("SetInvoice"))
                            .startsWith("<xml><acabados><acabado id=\"F1\" selected=\"" + QByteArray(r.option) +
                                        "\" /></acabados>"))
                << r.name;
        if (r.message)
            WindowTestEnvironment::screenshot(
                wndscreencontroller(), QStringLiteral("refused-") + QString::fromLatin1(r.name).replace(' ', '-'));
    }
    server.restoreFiles();
}

// After a refused order saved O2, going back with O1 saves O1 again.
TEST(OrderPlacement, GoingBackAfterARefusedOrderSavesTheFinishesOnScreen)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    const QString file = scene.env.session()->currentproj->filename;
    const auto choose = [&](const char *id) {
        for (OrderOptionRow *r : scene.w->LButSubAcabados)
            if (r->TagObject == option(id) && !r->check->isChecked())
                WindowTestEnvironment::clickOver(r->check);
    };
    choose("O2");
    scene.env.server().setFile(QStringLiteral("CheckDoc.txt"), "False");
    scene.order();
    QStringList onDisk;
    GetDocAcabados(file, onDisk);
    ASSERT_EQ(onDisk, QStringList{QStringLiteral("O2")});
    wndscreencontroller()->hidemessage();
    THttpUtil::instance()->Online = true;
    choose("O1");
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    EXPECT_EQ(wndscreencontroller()->currentform, scene.env.designer) << scene.env.mainMessage().toStdString();
    GetDocAcabados(file, onDisk);
    EXPECT_EQ(onDisk, QStringList{QStringLiteral("O1")});
}

// A book as a new one leaves its spreads: the backgrounds' automatic crops
// not yet fitted to the spreads they lie on, as no page was shown yet. The
// order draws every page for the laboratory's pictures and is refused; back
// in the designer the customer, who changed nothing, leaves without a
// question and the saved book is as it was.
TEST(OrderPlacement, ARefusedOrderLeavesTheBookAsSavedAndLeavingAsksNothing)
{
    PlacementScene scene;
    QByteArray saved;
    ASSERT_TRUE(scene.open({}, [&](const QString &file) {
        QByteArray xml = testsupport::readFile(file);
        const QByteArray fitted = R"(<CropData x="0" y="0" w="1" h="0.5" angle="0" flip="0" flop="0" auto="-1")";
        ASSERT_TRUE(xml.contains(fitted));
        xml.replace(fitted, R"(<CropData x="0" y="0" w="1" h="1" angle="0" flip="0" flop="0" auto="-1")");
        testsupport::writeFile(file, xml);
        saved = xml;
    }));
    const QString file = scene.env.session()->currentproj->filename;
    scene.env.server().addRule({{"action", "SetInvoice"}, {"status", 500}, {"times", 1}});
    scene.order();
    ASSERT_EQ(scene.env.mainMessage().toStdString(),
              "En este momento no se puede realizar el pedido. Pruébalo mas adelante");
    EXPECT_EQ(testsupport::readFile(file), saved) << "the refused order rewrote the saved book";
    wndscreencontroller()->hidemessage();
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    ASSERT_EQ(wndscreencontroller()->currentform, scene.env.designer) << scene.env.mainMessage().toStdString();
    // "←", "Volver al inicio": no question, the session ends.
    WindowTestEnvironment::clickOver(wndscreencontroller()->BPrior());
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    ASSERT_TRUE(exitDialog && exitDialog->BInici()->isVisible());
    WindowTestEnvironment::clickOver(exitDialog->BInici());
    auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
    EXPECT_FALSE(saveExit->rootLayout()->isVisible())
        << "leaving asks to save a book the customer did not change";
    EXPECT_EQ(testsupport::readFile(file), saved);
}

// Offline at the click: a reconnect first; when it fails nothing more
// happens and the button stays usable.
TEST(OrderPlacement, OfflineStartReconnectsOrStops)
{
    PlacementScene scene;
    // The session the reconnection starts is the test store's, which hides
    // the VAT and the breakdown: the total shown is then rounded to tenths,
    // and a book of (25 + 5) x 1.21 = 36.30 is charged as shown.
    scene.env.session()->prod->precio_base = 25;
    ASSERT_TRUE(scene.open());
    auto &server = scene.env.server();
    THttpUtil::instance()->Online = false;
    server.reset();
    server.addRule({{"action", "InitSession"}, {"status", 500}, {"times", 5}});
    scene.order();
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_TRUE(server.requests(QStringLiteral("CheckDoc")).isEmpty());
    EXPECT_TRUE(scene.orderButton());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("offline"));
    server.reset();
    scene.order();
    EXPECT_TRUE(THttpUtil::instance()->Online);
    EXPECT_EQ(server.requests(QStringLiteral("SetInvoice")).size(), 1);
    EXPECT_EQ(scene.env.opened.size(), 1);
}

// Photos still uploading: the wait dialog shows centred in the order
// window; a cancel keeps the window, the uploads' end places the order, a
// failed upload stops it. Deferred uploads run only while the order waits.
TEST(OrderPlacement, PendingUploadsWaitInTheHostedDialog)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    TSession *s = scene.env.session();
    auto &server = scene.env.server();
    Twndscreencontroller *main = wndscreencontroller();
    TWNDWaitUploads *wait = waitDialog();
    ASSERT_TRUE(wait);
    const bool deferred = DeferUploadsUntilOrder();

    // Not deferred, the sleeping uploader is left asleep; cancelled with the
    // photo pending.
    setDeferUploadsUntilOrder(false);
    s->hybernateuploader();
    scene.queuePhoto(QStringLiteral("a.png"));
    bool failed = false;
    ASSERT_EQ(s->GetPendingtoUpload(failed), 1);
    scene.order();
    ASSERT_TRUE(dialogShown(wait));
    EXPECT_TRUE(s->putter->hybernate);
    EXPECT_FALSE(main->BPrior()->Enabled());
    EXPECT_FALSE(scene.orderButton());
    EXPECT_EQ(wait->LPending()->text(), QStringLiteral("Quedan 1 archivos"));
    const QRect box = wait->rootLayout()->geometry();
    const QRect area = wait->rootLayout()->parentWidget()->rect();
    EXPECT_LE(std::abs(box.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(box.center().y() - area.center().y()), 1);
    WindowTestEnvironment::screenshot(main, QStringLiteral("waiting"));
    WindowTestEnvironment::clickOver(wait->BCancel());
    EXPECT_FALSE(dialogShown(wait));
    EXPECT_TRUE(main->BPrior()->Enabled());
    EXPECT_TRUE(scene.orderButton());
    EXPECT_TRUE(scene.env.mainMessage().isEmpty());
    EXPECT_TRUE(server.requests(QStringLiteral("CheckDoc")).isEmpty());

    // Deferred: the order wakes the uploader, the photo goes, the order
    // follows and the uploader sleeps again.
    setDeferUploadsUntilOrder(true);
    server.reset();
    scene.order();
    ASSERT_TRUE(dialogShown(wait));
    EXPECT_FALSE(s->putter->hybernate);
    ASSERT_TRUE(waitFor([&] {
        if (dialogShown(wait))
            wait->TTimer();
        return !dialogShown(wait);
    }));
    EXPECT_TRUE(s->putter->hybernate);
    EXPECT_EQ(server.requests(QStringLiteral("PutLocalResource")).size(), 1);
    EXPECT_EQ(server.requests(QStringLiteral("SetInvoice")).size(), 1);
    EXPECT_EQ(scene.env.opened.size(), 1);

    // A photo that fails while the order waits: the dialog tells it, and its
    // cancel stops the order with the message; a second order stops at once.
    scene.reenter();
    server.setFile(QStringLiteral("ExistsLocalResource.txt"), "maybe");
    scene.queuePhoto(QStringLiteral("b.png"));
    scene.order();
    ASSERT_TRUE(dialogShown(wait));
    ASSERT_TRUE(waitFor([&] {
        wait->TTimer();
        return wait->LPending()->text().startsWith(QStringLiteral("No es posible"));
    }));
    WindowTestEnvironment::clickOver(wait->BCancel());
    const QString uploadFailed =
        QStringLiteral("En este momento no se puede finalizar la grabación online. Pruébalo mas adelante");
    EXPECT_EQ(scene.env.mainMessage(), uploadFailed);
    EXPECT_TRUE(scene.orderButton());
    EXPECT_TRUE(s->putter->hybernate);
    WindowTestEnvironment::screenshot(main, QStringLiteral("uploadfailed"));
    scene.order();
    EXPECT_FALSE(dialogShown(wait));
    EXPECT_EQ(scene.env.mainMessage(), uploadFailed);
    EXPECT_TRUE(scene.orderButton());
    EXPECT_TRUE(server.requests(QStringLiteral("SetInvoice")).isEmpty());
    setDeferUploadsUntilOrder(deferred);
    s->unhybernateuploader();
}

// Saving for the order: the server's date, the project file, thumbs.zip and
// its upload; each failure with its message and state, and a disk that
// refuses the bytes keeps the project as it was.
TEST(OrderPlacement, SaveForOrderStepsAndFailures)
{
    PlacementScene scene;
    ASSERT_TRUE(scene.open());
    TSession *s = scene.env.session();
    auto &server = scene.env.server();
    const QString file = s->currentproj->filename;
    const QString thumbs = s->GetDirImas() + QStringLiteral("thumbs.zip");
    EXPECT_EQ(thumbs, QFileInfo(file).path() + QStringLiteral("/ORDER1/thumbs.zip"));

    server.reset();
    EXPECT_TRUE(scene.w->SaveForOrder());
    EXPECT_EQ(scene.actions(), QStringList({"GetDate", "SaveThumbs"}));
    EXPECT_EQ(scene.lastBody(QStringLiteral("SaveThumbs")), testsupport::readFile(thumbs));
    EXPECT_EQ(scene.lastQuery(QStringLiteral("SaveThumbs")).queryItemValue(QStringLiteral("PROJECTID")),
              QStringLiteral("ORDER1"));

    // The server's date is no date: logged, offline, false.
    scene.reenter();
    server.keepFiles();
    server.setFile(QStringLiteral("GetDate.txt"), "mañana");
    EXPECT_FALSE(scene.w->SaveForOrder());
    server.restoreFiles();
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_TRUE(logLine(QStringLiteral("GetDate:")).error);
    EXPECT_TRUE(scene.env.mainMessage().isEmpty());

    // The thumbnails' upload fails twice: the message, offline, false.
    scene.reenter();
    server.addRule({{"action", "SaveThumbs"}, {"status", 500}, {"times", 2}});
    EXPECT_FALSE(scene.w->SaveForOrder());
    EXPECT_EQ(scene.env.mainMessage(), QStringLiteral("Error al guardar la previsualización en el servidor"));
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_TRUE(logLine(QStringLiteral("SaveThumbs:")).error);

    // Offline: the local time, nothing sent.
    scene.reenter();
    THttpUtil::instance()->Online = false;
    EXPECT_TRUE(scene.w->SaveForOrder());
    EXPECT_TRUE(scene.actions().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(thumbs));

    // A disk that takes no more bytes: the project and thumbs.zip stay whole.
    const QByteArray project = testsupport::readFile(file);
    const QByteArray pack = testsupport::readFile(thumbs);
    ASSERT_GT(project.size(), 200);
    {
        FileSizeLimit full(64);
        EXPECT_FALSE(scene.w->SaveForOrder());
    }
    EXPECT_EQ(testsupport::readFile(file), project);
    EXPECT_EQ(testsupport::readFile(thumbs), pack);
    EXPECT_FALSE(logLine(QStringLiteral("App exception:")).found);
    THttpUtil::instance()->Online = true;
}
