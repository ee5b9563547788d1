/*
 * Watches a login made through the web panel and ends it by one of three ways: a reported
 * redirect, a positive answer to a poll, or the customer closing the panel. A non-null m_main
 * means a login is watched. The first two ways call stop(), which also removes the panel's closed
 * handler, then put m_main back so that the close timer can shut the panel without another
 * question to the server.
 */
#include "cloudlogin.h"

#include "clock.h"
#include "serverhooks.h"
#include "shelllog.h"
#include "uwndscreencontroller.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <utility>

bool cloudLoginAddressMatches(const QString &address, const QString &serverBase, const QString &servicePath)
{
    const QUrl url(address, QUrl::StrictMode);
    const QUrl base(serverBase, QUrl::StrictMode);
    if (!url.isValid() || !base.isValid() || url.host().isEmpty() || base.host().isEmpty())
        return false;
    if (url.scheme().compare(base.scheme(), Qt::CaseInsensitive) != 0)
        return false;
    if (url.host().compare(base.host(), Qt::CaseInsensitive) != 0)
        return false;
    // An absent port reads as -1 on both sides, so two addresses without one agree.
    if (url.port(-1) != base.port(-1))
        return false;
    QString basePath = base.path();
    // A base path ending in a slash would otherwise give a double slash before the service's path.
    // The query is not part of path(), so codes and errors in it do not affect the match.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    return url.path().compare(basePath + servicePath, Qt::CaseInsensitive) == 0;
}

QString redactLoginAddress(const QString &address)
{
    static const QRegularExpression values(QStringLiteral("([?&](state|code|client_id|client_secret|access_token)=)[^&#]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = address;
    // "?code=abc&state=x" becomes "?code=***&state=***": a value stops before the next ampersand,
    // which then begins the following match.
    out.replace(values, QStringLiteral("\\1***"));
    return redactSecrets(out);
}

CloudLogin::CloudLogin(QObject *parent) : QObject(parent)
{
    TPollServer = new QTimer(this);
    TPollServer->setObjectName(QStringLiteral("TPollServer"));
    TPollServer->setInterval(3000);
    connect(TPollServer, &QTimer::timeout, this, [this] { TPollServerTimer(); });
    TCloseNavigator = new QTimer(this);
    TCloseNavigator->setObjectName(QStringLiteral("TCloseNavigator"));
    TCloseNavigator->setInterval(100);
    connect(TCloseNavigator, &QTimer::timeout, this, [this] { TCloseNavigatorTimer(); });
}

void CloudLogin::start(Twndscreencontroller *main, const QString &address, const QString &serverBase,
                       const QString &servicePath, std::function<void(const QString &)> onNavigationEnd)
{
    if (!main)
        return;
    stop();
    // A login opened again from the service's own answer keeps its new panel.
    TCloseNavigator->stop();
    m_serverBase = serverBase;
    m_servicePath = servicePath;
    m_startedMs = Clock::monotonicMs();
    shellLog(QStringLiteral("Navigateweb:") + redactLoginAddress(address), false);
    if (onNavigationEnd)
        main->Navigateweb(address, std::move(onNavigationEnd));
    else
        main->Navigateweb(address, [this](const QString &a) { NavigationEnd(a); });
    // Set after the panel has opened; until then NavigationEnd ignores what is reported, because
    // stop() cleared m_main.
    m_main = main;
    main->FOnWebPanelClosed = [this] {
        // Closed by the customer: the server is asked once more.
        stop();
        if (askServer() && FOnAuthorised)
            FOnAuthorised();
    };
    TPollServer->start();
}

void CloudLogin::stop()
{
    TPollServer->stop();
    if (m_main && m_main->FOnWebPanelClosed)
        m_main->FOnWebPanelClosed = nullptr;
    m_main = nullptr;
}

bool CloudLogin::askServer()
{
    if (!FOnAskServer)
        return false;
    try {
        return FOnAskServer();
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("cloudlogin:") + QString::fromUtf8(e.what()), false);
        return false;
    }
}

void CloudLogin::authorised()
{
    // Started before the callback: if FOnAuthorised opens a new login, start() stops this timer
    // again and the new panel stays open.
    TCloseNavigator->start();
    if (FOnAuthorised)
        FOnAuthorised();
}

void CloudLogin::NavigationEnd(const QString &address)
{
    if (!m_main || !cloudLoginAddressMatches(address, m_serverBase, m_servicePath)) {
        if (m_main)
            shellLog(QStringLiteral("cloudlogin: not the server's address: ") + redactLoginAddress(address), false);
        return;
    }
    Twndscreencontroller *main = m_main;
    stop();
    m_main = main; // the close timer still closes this panel
    if (address.contains(QLatin1String("error=access_denied"))) {
        TCloseNavigator->start();
        if (FOnDenied)
            FOnDenied();
        return;
    }
    authorised();
}

void CloudLogin::TPollServerTimer()
{
    if (!m_main) {
        TPollServer->stop();
        return;
    }
    // The limit of 600000 ms allows about 200 questions at 3 s. Only the polling ends; m_main
    // stays, so a redirect or a closed panel can still finish the login.
    if (Clock::monotonicMs() - m_startedMs > pollLimitMs) {
        TPollServer->stop();
        return;
    }
    if (!askServer())
        return;
    Twndscreencontroller *main = m_main;
    stop();
    m_main = main;
    authorised();
}

void CloudLogin::TCloseNavigatorTimer()
{
    TCloseNavigator->stop();
    // Cleared before the panel closes, so watching() is already false for anything the closing
    // triggers.
    Twndscreencontroller *main = std::exchange(m_main, nullptr);
    if (main)
        main->Closenavigator();
}
