// The main window's web panel.
#include "webpanel.h"

#include "ui_uwndscreencontroller.h"
#include "uwndscreencontroller.h"

#include "rounding.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "usession.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

std::function<WebView *(QWidget *)> &webViewFactory()
{
    static std::function<WebView *(QWidget *)> hook;
    return hook;
}

} // namespace

SystemBrowserView::SystemBrowserView(QWidget *parent) : WebView(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(24, 24, 24, 24);
    box->addStretch(1);
    m_note = new QLabel(TSession::classTranslate(QStringLiteral("La página se ha abierto en tu navegador:")), this);
    m_note->setProperty("StyleLookup", QStringLiteral("labelstyle"));
    m_note->setAlignment(Qt::AlignCenter);
    m_address = new QLabel(this);
    m_address->setProperty("StyleLookup", QStringLiteral("labelstyle"));
    m_address->setAlignment(Qt::AlignCenter);
    m_address->setWordWrap(true);
    // Lets the user copy an address that setUrl does not open in the browser.
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_note);
    box->addWidget(m_address);
    box->addStretch(1);
}

void SystemBrowserView::setUrl(const QString &url)
{
    m_url = url;
    m_address->setText(url);
    if (OnShouldStartLoading)
        OnShouldStartLoading(url);
    // For an address such as app:done the scheme is app, so it is shown and reported but does not
    // reach ShellOpen.
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        ShellOpen(url);
}

void setWebViewFactoryHook(std::function<WebView *(QWidget *)> hook)
{
    webViewFactory() = std::move(hook);
}

std::function<WebView *(QWidget *)> webViewFactoryHook()
{
    return webViewFactory();
}

WebView *createWebView(QWidget *parent)
{
    return webViewFactory() ? webViewFactory()(parent) : new SystemBrowserView(parent);
}

void Twndscreencontroller::Navigateweb(const QString &url, TOnNavigationEnd OnNavigationEnd)
{
    // 1.
    FOnNavigationEnd = std::move(OnNavigationEnd);
    // A callback left from an earlier page must not answer for this one; whoever wants to hear of
    // this panel's close sets it after this call.
    FOnWebPanelClosed = nullptr;
    // 2. The navigation buttons cannot be used meanwhile.
    ui->LDummyNav->show();
    // Raised before LWeb, so the cover lies over the navigation buttons and the panel over the
    // cover.
    ui->LDummyNav->raise();
    ui->LWeb->raise();
    ui->LWeb->show();
    // 3. One page at a time.
    if (WebBrowser)
        WebBrowser->deleteLater();
    WebView *view = createWebView(ui->PWeb);
    // Set before ScaleRootLResize, which gives the page its place through this member.
    WebBrowser = view;
    ScaleRootLResize();
    view->show();
    // 4.
    view->OnShouldStartLoading = [this](const QString &address) {
        // In place before setUrl, since SystemBrowserView reports the address from inside that
        // call.
        if (FOnNavigationEnd)
            FOnNavigationEnd(address);
    };
    // 5.
    view->setUrl(url);
}

void Twndscreencontroller::Closenavigator()
{
    // Both callbacks are dropped without being called; telling the owner is left to BWebOkClick.
    FOnNavigationEnd = nullptr;
    FOnWebPanelClosed = nullptr;
    // The page may be the caller (its report closed the panel): it goes later.
    if (WebBrowser) {
        WebBrowser->OnShouldStartLoading = nullptr;
        WebBrowser->hide();
        WebBrowser->deleteLater();
    }
    WebBrowser = nullptr;
    ui->LWeb->hide();
    ui->LDummyNav->hide();
}

void Twndscreencontroller::BWebOkClick()
{
    // Taken out first because Closenavigator clears the member, and called last so that the
    // callback may open the next page without having it closed again.
    const std::function<void()> closed = std::exchange(FOnWebPanelClosed, nullptr);
    Closenavigator();
    if (closed)
        closed();
}

void Twndscreencontroller::ScaleRootLResize()
{
    if (!ui)
        return;
    const int w = width();
    const int h = height();
    QWidget *panel = ui->PWeb;
    // In a window of 1000 by 700 the panel gets 900 by 630 and stands at 50, 35.
    const int pw = int(roundHalfEven(w * 0.9));
    const int ph = int(roundHalfEven(h * 0.9));
    panel->setGeometry((w - pw) / 2, (h - ph) / 2, pw, ph);
    // The button bar along the bottom, the page above it with margins of 5.
    QWidget *bar = ui->Layout4;
    // With that panel and a bar 40 high, the bar stands at y 585 and the page gets a height of
    // 575, which ends 5 above the bar.
    bar->setGeometry(5, ph - 5 - bar->height(), pw - 10, bar->height());
    ui->BWebOk->move(bar->width() - ui->BWebOk->width() - 8, (bar->height() - ui->BWebOk->height()) / 2);
    if (WebBrowser)
        WebBrowser->setGeometry(5, 5, pw - 10, std::max(0, bar->y() - 10));
    // The docked chat keeps the right edge below the top bar.
    if (QWidget *chat = findChild<QWidget *>(QStringLiteral("LO"), Qt::FindDirectChildrenOnly)) {
        // The height is held at zero in a window that ends above top.
        const int top = ui->ScaleRootL->y();
        chat->setGeometry(w - 300, top, 300, std::max(0, h - top));
    }
}
