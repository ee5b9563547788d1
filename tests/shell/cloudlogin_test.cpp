// A cloud service's login through the web panel: the server's redirect
// address, the server asked again while the panel is open, BWebOk.
#include "windowtest.h"

#include "cloudlogin.h"
#include "hookguards.h"
#include "webpanel.h"

#include <QTest>
#include <QTimer>

namespace {

// It has no trailing slash, so the tests append "/Googlecode" directly to get the address that
// ends a login. The comparison takes its scheme, host, port and path from here.
const QString base = QStringLiteral("https://lab.example/lab/book_isapi.dll");

// A page that loads nothing; the test makes it report the addresses the
// service would redirect to.
class RedirectingWebView : public WebView
{
public:
    using WebView::WebView;
    // Reports the address before returning, so whatever the listener does happens inside the
    // caller's own call and the tests need no event loop. The null check lets a view without a
    // listener load quietly.
    void setUrl(const QString &url) override
    {
        loaded << url;
        if (OnShouldStartLoading)
            OnShouldStartLoading(url);
    }
    // Plays the part of the service sending the browser elsewhere. The address goes to the same
    // callback as in setUrl but is not added to loaded.
    void redirect(const QString &url)
    {
        if (OnShouldStartLoading)
            OnShouldStartLoading(url);
    }
    QStringList loaded;
};

struct CloudWebViewGuard
{
    // The hook outlives a single window, so the destructor has to clear it. The lambda in the
    // redirect test captures a local view pointer by reference, which would dangle if the hook
    // stayed set after the test.
    explicit CloudWebViewGuard(std::function<WebView *(QWidget *)> hook) { setWebViewFactoryHook(std::move(hook)); }
    ~CloudWebViewGuard() { setWebViewFactoryHook(nullptr); }
};

} // namespace

// The rows show that letter case is ignored in scheme, host and path, while a different scheme, an
// extra port, a longer host or an additional path segment each prevent a match. The query is not
// part of the comparison: "?code=1" may follow "/Googlecode", but "/more" may not.
TEST(CloudLoginAddress, OnlyTheServersOwnSchemeHostAndServicePathEndTheLogin)
{
    const struct
    {
        const char *address;
        bool matches;
    } cases[] = {
        {"https://lab.example/lab/book_isapi.dll/Googlecode?code=1&state=GOOGLE_7", true},
        {"HTTPS://LAB.EXAMPLE/lab/BOOK_ISAPI.dll/googlecode?code=1", true},
        {"https://lab.example.attacker.example/lab/book_isapi.dll/Googlecode?code=1", false},
        {"https://attacker.example/lab.example/lab/book_isapi.dll/Googlecode", false},
        {"http://lab.example/lab/book_isapi.dll/Googlecode", false},
        {"https://lab.example:8443/lab/book_isapi.dll/Googlecode", false},
        {"https://lab.example/other/lab/book_isapi.dll/Googlecode", false},
        {"https://lab.example/lab/book_isapi.dll/facebookcode", false},
        {"https://lab.example/lab/book_isapi.dll/Googlecode/more", false},
        {"https://user@attacker.example/?https://lab.example/lab/book_isapi.dll/Googlecode", false},
        {"not an address", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cloudLoginAddressMatches(QString::fromUtf8(c.address), base, "/Googlecode"), c.matches) << c.address;
    // A base that ends in a slash and a service path that starts with one still join with a single
    // slash, and a port is accepted when the base carries the same one.
    EXPECT_TRUE(cloudLoginAddressMatches("http://127.0.0.1:8731/lab/book_isapi.dll/gpscode?response_type=code",
                                         "http://127.0.0.1:8731/lab/book_isapi.dll/", "/gpscode"));
}

TEST(CloudLoginAddress, LoggedAddressesCarryNoStateOrCode)
{
    // The client id is hidden along with state and code, while redirect_uri stays readable in the
    // log.
    const QString logged = redactLoginAddress(
        "https://accounts.example/o/oauth2/auth?client_id=123-abc&redirect_uri=x&state=GOOGLE_7&code=secret");
    EXPECT_FALSE(logged.contains("GOOGLE_7"));
    EXPECT_FALSE(logged.contains("secret"));
    EXPECT_FALSE(logged.contains("123-abc"));
    EXPECT_TRUE(logged.contains("redirect_uri=x"));
}

TEST(CloudLogin, TheServersRedirectInThePanelClosesItAndOpensTheService)
{
    WindowTestEnvironment env;
    RedirectingWebView *view = nullptr;
    // The assignment inside the return keeps a pointer to the view for the test while handing the
    // same object to the panel.
    CloudWebViewGuard factory([&](QWidget *parent) { return view = new RedirectingWebView(parent); });
    Twndscreencontroller *w = env.shownMainWindow();
    CloudLogin login;
    int asked = 0, opened = 0, denied = 0;
    // The comma operator counts the question and then answers false, meaning the server has no
    // list yet.
    login.FOnAskServer = [&] { return ++asked, false; };
    login.FOnAuthorised = [&] { ++opened; };
    login.FOnDenied = [&] { ++denied; };
    login.start(w, "https://accounts.example/auth?state=GOOGLE_7", base, "/Googlecode");
    ASSERT_TRUE(view);
    EXPECT_TRUE(env.find<QWidget>(w, "LWeb")->isVisible());
    // The first address belongs to the accounts host, so reporting it does not end the login and
    // polling goes on.
    EXPECT_TRUE(login.TPollServer->isActive());
    // A look-alike host changes nothing.
    view->redirect("https://lab.example.attacker.example/lab/book_isapi.dll/Googlecode?code=1");
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(login.TCloseNavigator->isActive());
    // The matching redirect is enough by itself: the service opens once, the server is not asked,
    // and polling stops. The panel is left to TCloseNavigator, because this call is still running
    // inside the view's callback.
    view->redirect(base + "/Googlecode?code=1&state=GOOGLE_7");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(login.TPollServer->isActive());
    EXPECT_TRUE(login.TCloseNavigator->isActive());
    EXPECT_EQ(login.TCloseNavigator->interval(), 100);
    // Calls the timer's handler directly instead of waiting the 100 ms.
    login.TCloseNavigatorTimer();
    EXPECT_FALSE(env.find<QWidget>(w, "LWeb")->isVisible());

    // A refusal only closes the panel.
    login.start(w, "https://accounts.example/auth", base, "/Googlecode");
    // The address matches, yet its error parameter leads to FOnDenied. The opened count stays at 1
    // from the first login.
    view->redirect(base + "/Googlecode?error=access_denied");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(denied, 1);
    login.TCloseNavigatorTimer();
    EXPECT_FALSE(env.find<QWidget>(w, "LWeb")->isVisible());
}

TEST(CloudLogin, WhileThePanelIsOpenTheServerIsAskedAgainForABoundedTime)
{
    WindowTestEnvironment env;
    CloudWebViewGuard factory([](QWidget *parent) { return new RedirectingWebView(parent); });
    qint64 now = 1000;
    // Time moves only when the test changes now, so the limit can be passed without waiting.
    MonotonicHookGuard clock([&] { return now; });
    Twndscreencontroller *w = env.shownMainWindow();
    CloudLogin login;
    bool hasList = false;
    int asked = 0, opened = 0;
    login.FOnAskServer = [&] { return ++asked, hasList; };
    login.FOnAuthorised = [&] { ++opened; };
    login.start(w, "https://accounts.example/auth", base, "/Googlecode");
    EXPECT_EQ(login.TPollServer->interval(), 3000);
    // The first answer is "no list", so the panel stays open and polling continues. The second,
    // after hasList changes, opens the service and stops the timer.
    login.TPollServerTimer();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(env.find<QWidget>(w, "LWeb")->isVisible());
    hasList = true;
    login.TPollServerTimer();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(login.TPollServer->isActive());
    login.TCloseNavigatorTimer();
    EXPECT_FALSE(env.find<QWidget>(w, "LWeb")->isVisible());

    // Past the limit the server is no longer asked.
    hasList = false;
    login.start(w, "https://accounts.example/auth", base, "/Googlecode");
    // The second start happened at 1000, so the clock now reads 1000 + pollLimitMs + 1, one
    // millisecond past the limit. The handler then stops the timer without asking, and asked
    // remains 2.
    now += CloudLogin::pollLimitMs + 1;
    login.TPollServerTimer();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(login.TPollServer->isActive());
    EXPECT_TRUE(env.find<QWidget>(w, "LWeb")->isVisible()) << "the panel stays until the customer closes it";
    // Running out of time does not close the panel, so the test closes it itself.
    w->Closenavigator();
}

TEST(CloudLogin, BWebOkClosesThePanelAndTheServerIsAskedOnceMore)
{
    WindowTestEnvironment env;
    CloudWebViewGuard factory([](QWidget *parent) { return new RedirectingWebView(parent); });
    Twndscreencontroller *w = env.shownMainWindow();
    CloudLogin login;
    bool hasList = false;
    int asked = 0, opened = 0;
    // The first question throws instead of answering, and the login has to survive that as if the
    // server had said no.
    login.FOnAskServer = [&] {
        ++asked;
        if (asked == 1)
            throw std::runtime_error("10054");
        return hasList;
    };
    login.FOnAuthorised = [&] { ++opened; };
    // In the first pass the question fails and nothing opens. In the second the server reports a
    // list and opened becomes 1.
    for (bool listed : {false, true}) {
        hasList = listed;
        login.start(w, "https://accounts.example/auth", base, "/Googlecode");
        QTest::mouseClick(env.find<QWidget>(w, "BWebOk"), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(env.find<QWidget>(w, "LWeb")->isVisible());
        EXPECT_FALSE(login.TPollServer->isActive());
        EXPECT_EQ(opened, listed ? 1 : 0) << "a failed question counts as no list";
    }
    // One question per click on BWebOk, two clicks in all.
    EXPECT_EQ(asked, 2);
}
