// The main window's floating hint, the help and price-list documents and
// the web panel.
#include "windowtest.h"

#include "hints.h"
#include "ubitmapspeedbutton.h"
#include "webpanel.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// A page that loads nothing: it reports the address it was given.
class RecordingWebView : public WebView
{
public:
    using WebView::WebView;
    // The address is reported before setUrl returns, so Navigateweb can run its caller's callback,
    // and even close the panel, while this function is still on the stack.
    void setUrl(const QString &url) override
    {
        loaded << url;
        if (OnShouldStartLoading)
            OnShouldStartLoading(url);
    }
    QStringList loaded;
};

struct WebViewFactoryGuard
{
    // Views built while the guard lives come from the hook. Clearing it at the end matters because
    // a hook may capture a test's local variables by reference.
    explicit WebViewFactoryGuard(std::function<WebView *(QWidget *)> hook) { setWebViewFactoryHook(std::move(hook)); }
    ~WebViewFactoryGuard() { setWebViewFactoryHook(nullptr); }
};

QWidget *hintPanel(Twndscreencontroller *w)
{
    return WindowTestEnvironment::find(w, QStringLiteral("PHint"));
}

QString hintText(Twndscreencontroller *w)
{
    return WindowTestEnvironment::find<QLabel>(w, QStringLiteral("THint"))->text();
}

} // namespace

// The sizes sit on the thresholds. Up to a text width of 150 the hint is 25 high and 20 wider than
// its text, so 40 gives 60 and 150 gives 170. From 151 the width is fixed at 161, with a height of
// 40 up to 250 and 65 from 251.
TEST(Hints, SizeAndPlacementFollowTheTextWidthAndFlipAtTheEdges)
{
    const struct
    {
        double textWidth;
        QSizeF size;
    } sizes[] = {{250, {161, 40}}, {251, {161, 65}}, {151, {161, 40}}, {150, {170, 25}}, {40, {60, 25}}};
    for (const auto &c : sizes)
        EXPECT_EQ(hintSize(c.textWidth), c.size) << c.textWidth;

    // A text width of 100 gives a hint of 120 by 25. Beside a 40 by 40 control at (100, 100) it is
    // offset by 10 % of the control, giving x = 100 + 4 and y = 100 + 40 + 4. At x = 1076 the
    // right edge would be 1076 + 4 + 120 = 1200, which reaches the window's width and flips the
    // hint; at 1075 it ends at 1199 and fits.
    const struct
    {
        const char *what;
        HintPlacementInput in;
        // A flipped hint is moved back by 1.1 times its own size, hence 132 for a width of 120 and
        // 27.5 for a height of 25. Beside a control it is measured from the control's position,
        // but for a pointer from the window's edge. An unflipped pointer hint sits 10 pixels right
        // of and below the pointer.
        QPointF pos;
    } places[] = {
        // Below the control, 10 % in from its left.
        {"below", {100, true, {100, 100}, {40, 40}, {}, 1200, 611}, {104, 144}},
        // Reaching the window's width (not only passing it) flips to the left.
        {"flips left", {100, true, {1076, 100}, {40, 40}, {}, 1200, 611}, {1076 - 132, 144}},
        {"just fits", {100, true, {1075, 100}, {40, 40}, {}, 1200, 611}, {1079, 144}},
        {"flips above", {100, true, {100, 560}, {40, 40}, {}, 1200, 611}, {104, 560 - 27.5}},
        {"pointer", {100, false, {}, {}, {300, 200}, 1200, 611}, {310, 210}},
        {"pointer at the corner", {100, false, {}, {}, {1150, 600}, 1200, 611}, {1200 - 132, 611 - 27.5}},
    };
    for (const auto &c : places)
        EXPECT_EQ(hintPlacement(c.in).pos, c.pos) << c.what;
}

TEST(Hints, TheLastHintWithin100MsIsShownAndGoesAfter3SecondsOrOnAMoveOrAPress)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    auto *mail = env.find<TBitmapSpeedButton>(w, "BMail");

    auto *login = env.find<TBitmapSpeedButton>(w, "Blogin");
    // Both calls come before the delay has passed, so the second replaces the text and the control
    // of the first, and only the login hint appears.
    w->showhint("Contacto", mail);
    w->showhint("Iniciar la sesión / Registro de usuario", login);
    EXPECT_FALSE(hintPanel(w)->isVisible()) << "shown 100 ms later";
    EXPECT_TRUE(w->TimerHint->isActive());
    // The timers' handlers are called directly, so the test waits for neither the 100 ms nor the 3
    // seconds.
    w->TimerHintTimer();
    EXPECT_TRUE(hintPanel(w)->isVisible());
    EXPECT_EQ(hintText(w), "Iniciar la sesión / Registro de usuario");
    EXPECT_TRUE(w->TimerHintHide->isActive());
    EXPECT_EQ(w->TimerHintHide->interval(), 3000);
    // The login button sits at the right edge: its hint opens to its left.
    EXPECT_EQ(hintPanel(w)->size(), QSize(161, 40));
    // Coordinates are mapped to the window, because the button's own x is relative to its parent.
    EXPECT_LT(hintPanel(w)->x(), login->mapTo(w, QPoint(0, 0)).x());
    EXPECT_LE(hintPanel(w)->geometry().right(), w->width());
    WindowTestEnvironment::screenshot(w, "hint");

    // Shown already: the next one moves and changes at once.
    w->showhint("Preguntas frecuentes", env.find<QWidget>(w, "BFaq"));
    // With a hint on screen the delay is skipped: the text changes inside showhint and TimerHint
    // is not started.
    EXPECT_FALSE(w->TimerHint->isActive());
    EXPECT_EQ(hintText(w), "Preguntas frecuentes");

    w->TimerHintHideTimer();
    EXPECT_FALSE(hintPanel(w)->isVisible());

    w->showhint("Contacto", mail);
    w->TimerHintTimer();
    // The event is built by hand and sent straight to the label, so the result does not depend on
    // where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(env.find<QLabel>(w, "THint"), &move);
    EXPECT_FALSE(hintPanel(w)->isVisible()) << "a move over it hides it";

    w->showhint("Contacto", mail);
    w->TimerHintTimer();
    // The pressed button is not the one the hint belongs to. Hiding must also stop TimerHintHide,
    // so that it cannot fire later for a hint already gone.
    QTest::mousePress(env.find<QWidget>(w, "BFaq"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(hintPanel(w)->isVisible()) << "any button press hides it";
    EXPECT_FALSE(w->TimerHintHide->isActive());
    // Completes the click, so the button is not left held down for the steps that follow.
    QTest::mouseRelease(env.find<QWidget>(w, "BFaq"), Qt::LeftButton, {}, QPoint(5, 5));

    // The top bar's buttons explain themselves on mouse enter.
    mail->OnMouseEnter(mail);
    w->TimerHintTimer();
    EXPECT_EQ(hintText(w), "Contacto");
    mail->OnMouseLeave(mail);
    EXPECT_FALSE(hintPanel(w)->isVisible());
}

TEST(HelpAddresses, ThePdfComesOnceIntoTmpAndOpensThere)
{
    WindowTestEnvironment env;
    env.startServer({});
    // The store's own site, another host than the laboratory.
    testsupport::LabServerWithFiles site({{"guia.pdf", "%PDF-1.4 guia"}, {"error.html", "<html>no</html>"}}, true);
    ASSERT_TRUE(site.start());
    // "guia.PDF" as the address's last part: the capitals count as a PDF.
    site.addRule({{"action", "guia.PDF"}, {"redirect", site.origin() + "/docs/guia"}, {"times", 0}});
    Twndscreencontroller *w = env.shownMainWindow();
    auto *help = env.find<TBitmapSpeedButton>(w, "BHelpUrl");

    w->SetUrlHelp("", false);
    EXPECT_FALSE(help->isVisible()) << "unchanged: hidden since the creation";
    w->SetUrlHelp(site.origin() + "/docs/guia.PDF", true);
    EXPECT_TRUE(help->isVisible());

    w->BHelpUrlClick(help);
    EXPECT_TRUE(help->Enabled());
    // The local name is the store's name, a dash and the last part of the address with its
    // capitals kept, so documents of different stores do not overwrite each other.
    const QString local = TSession::GetAppDir() + "TMP/" + bookConfig().SUBSTORE_NAME + "-guia.PDF";
    EXPECT_EQ(testsupport::readFile(local), "%PDF-1.4 guia");
    // Guards the index below and shows that the document was opened exactly once.
    ASSERT_EQ(env.opened.size(), 1);
    EXPECT_EQ(env.opened[0].toLocalFile(), local);
    EXPECT_FALSE(w->PMessage()->isVisible());
    EXPECT_FALSE(w->LDummy()->isVisible()) << "busy only while it fetched";

    // The handler also works without a sender. The file from the first click is found in TMP, so
    // the site still counts one request while the number of opened documents rises to 2.
    w->BHelpUrlClick(nullptr);
    EXPECT_EQ(site.requests("guia.PDF").size(), 1) << "the second click opens the file it has";
    EXPECT_EQ(env.opened.size(), 2);

    // A page that is no PDF is not kept; a missing one shows the error.
    for (const QString &page : {QString("/docs/error.pdf"), QString("/docs/missing.pdf")}) {
        // The address ends in ".pdf" but leads to an HTML page, so its content has to be checked
        // and not just its name. The other page has no rule and no file behind it.
        if (page.contains("error"))
            site.addRule({{"action", "error.pdf"}, {"redirect", site.origin() + "/docs/error"}, {"times", 0}});
        w->SetUrlPrice(site.origin() + page);
        w->BPriceUrlClick(nullptr);
        EXPECT_EQ(w->LMessage()->text(), "Error al obtener el documento") << page.toStdString();
        // The button has to be usable again after a failure, or the customer could not retry.
        EXPECT_TRUE(env.find<TBitmapSpeedButton>(w, "BPriceUrl")->Enabled());
        EXPECT_FALSE(QFile::exists(TSession::GetAppDir() + "TMP/" + bookConfig().SUBSTORE_NAME + "-" +
                                   page.section('/', -1)));
        // Hides the message before the next page is tried.
        w->hidemessage();
    }
    EXPECT_EQ(env.opened.size(), 2);
    // Nothing was written beside the shared temporary folder's own files.
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/" + bookConfig().SUBSTORE_NAME + "-guia.PDF"));
}

TEST(HelpAddresses, OtherAddressesOpenTheWebPanelAndNothingHappensWhileItIsOpen)
{
    WindowTestEnvironment env;
    RecordingWebView *view = nullptr;
    WebViewFactoryGuard factory([&](QWidget *parent) { return view = new RecordingWebView(parent); });
    Twndscreencontroller *w = env.shownMainWindow();
    // A query after ".pdf" makes it no PDF.
    w->SetUrlPrice("https://tienda.example/tarifas.pdf?x=1");
    w->BPriceUrlClick(nullptr);
    // The view exists only if the click went to the web panel, so this stops the test before a
    // null pointer is used.
    ASSERT_TRUE(view);
    EXPECT_EQ(view->loaded, QStringList{"https://tienda.example/tarifas.pdf?x=1"});
    EXPECT_TRUE(env.find<QWidget>(w, "LWeb")->isVisible());

    // This address would count as a PDF, yet the open panel comes first: the view loads nothing
    // new and no document is fetched.
    w->SetUrlHelp("https://tienda.example/ayuda.pdf", true);
    w->BHelpUrlClick(nullptr);
    EXPECT_EQ(view->loaded.size(), 1);
    EXPECT_TRUE(env.opened.isEmpty()) << "nothing fetched or opened while the panel is open";
}

TEST(WebPanel, TheAddressIsReportedAndTheSystemBrowserOpensWebAddressesOnly)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    QStringList reported;
    // No factory hook is set here, so the program's default view is used. It reports the address
    // to the callback and passes it to the system browser, which the environment records in
    // opened.
    w->Navigateweb("https://photos.example/login?state=1", [&](const QString &url) { reported << url; });
    QWidget *panel = env.find<QWidget>(w, "LWeb");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(env.find<QWidget>(w, "LDummyNav")->isVisible()) << "the navigation buttons are covered";
    EXPECT_TRUE(env.find<QWidget>(w, "BWebOk")->isVisible());
    ASSERT_TRUE(w->WebBrowser);
    EXPECT_EQ(reported, QStringList{"https://photos.example/login?state=1"});
    ASSERT_EQ(env.opened.size(), 1);
    EXPECT_EQ(env.opened[0], QUrl("https://photos.example/login?state=1"));
    // The panel takes 90 % of the window, centred.
    EXPECT_EQ(env.find<QWidget>(w, "PWeb")->geometry(), QRect(60, 34, 1080, 618));
    EXPECT_TRUE(w->WebBrowser->findChild<QLabel *>() != nullptr);
    WindowTestEnvironment::screenshot(w, "webpanel");

    QTest::mouseClick(env.find<QWidget>(w, "BWebOk"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(panel->isVisible());
    // Closing drops both the view and the stored callback. The callback refers to the local list
    // reported, so it must not be kept beyond the panel.
    EXPECT_FALSE(w->WebBrowser);
    EXPECT_FALSE(w->FOnNavigationEnd);
    EXPECT_FALSE(env.find<QWidget>(w, "LDummyNav")->isVisible());

    // Only web addresses reach the browser.
    w->Navigateweb("file:///etc/passwd", nullptr);
    // The count is still 1, so the file address was not passed on, and the missing callback caused
    // no trouble.
    EXPECT_EQ(env.opened.size(), 1);
    w->Closenavigator();
}

TEST(WebPanel, APageThatClosesThePanelFromItsReportIsFreedSafely)
{
    WindowTestEnvironment env;
    WebViewFactoryGuard factory([](QWidget *parent) { return new RecordingWebView(parent); });
    Twndscreencontroller *w = env.shownMainWindow();
    int calls = 0;
    // The callback closes the panel while the view's setUrl is still running. The view may
    // therefore only be scheduled for deletion; freeing it at once would destroy the object and
    // the callback in use.
    w->Navigateweb("https://photos.example/done", [&](const QString &) {
        ++calls;
        w->Closenavigator();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(env.find<QWidget>(w, "LWeb")->isVisible());
    // Carries out the scheduled deletions now, so a double or early release would show up within
    // this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(HelpCallout, PointsAtItsControlAndBouncesUntilClosed)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    QWidget *target = w->PMessage();
    // The callout is placed from the control's geometry, so the control is made visible first.
    target->show();
    QWidget *callout = env.find<QWidget>(w, "THelp");
    w->showhelp("Arrastra aquí tus fotos", target, hp_right);
    EXPECT_TRUE(callout->isVisible());
    EXPECT_EQ(env.find<QLabel>(w, "Lhelp")->text(), "Arrastra aquí tus fotos");
    // The target's position is translated to window coordinates, the same system the callout's x
    // and y are compared in.
    const QPoint at = target->mapTo(w, QPoint(0, 0));
    // To the right, the callout starts 20 pixels after the control's edge; to the left, it ends 20
    // pixels before it. Vertically both centres line up. No events are processed between showhelp
    // and these checks, so the animation has not moved it yet.
    EXPECT_EQ(callout->x(), at.x() + target->width() + 20);
    EXPECT_EQ(callout->y(), at.y() + target->height() / 2 - callout->height() / 2);
    EXPECT_EQ(w->CAHelp->state(), QAbstractAnimation::Running);
    w->showhelp("Arrastra aquí tus fotos", target, hp_left);
    EXPECT_EQ(callout->x(), at.x() - callout->width() - 20);
    WindowTestEnvironment::screenshot(w, "callout");
    QTest::mouseClick(env.find<QWidget>(w, "BitmapSpeedButton1"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(callout->isVisible());
    // Closing has to stop the animation as well as hide the callout.
    EXPECT_NE(w->CAHelp->state(), QAbstractAnimation::Running);
}
