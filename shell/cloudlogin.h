#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class Twndscreencontroller;

// Whether an address the web panel starts loading is the end of a cloud
// service's login on the laboratory's server: the same scheme and host as
// the server's base address (parsed, letter case ignored, same port) and the
// path of the service under the server's own path ("/lab/book_isapi.dll" +
// "/Googlecode"). A host that merely begins like the server's is refused.
bool cloudLoginAddressMatches(const QString &address, const QString &serverBase, const QString &servicePath);

// The address with the values of state=, code=, client_id= and the usual
// secrets blanked, for the log.
QString redactLoginAddress(const QString &address);

// A cloud service's login through the main window's web panel. The
// authorisation page opens in the system browser, so the server's redirect
// never comes back to the panel: while the panel is open the server is asked
// again every few seconds, for a bounded time; when the panel's page does
// report the redirect (a page that loads inside the panel) the login ends at
// once. BWebOk only closes the panel, after which the server is asked once
// more. Whenever the server has the customer's list the panel closes and
// FOnAuthorised runs (the service opens as after its redirect).
class CloudLogin : public QObject
{
    Q_OBJECT
public:
    explicit CloudLogin(QObject *parent = nullptr);

    // Opens the authorisation address in the web panel of main, watching for
    // the server's address serverBase + servicePath. The panel reports each
    // address it starts loading to onNavigationEnd, the service's own
    // handler, which hands it on to NavigationEnd; without one, straight to
    // NavigationEnd.
    void start(Twndscreencontroller *main, const QString &address, const QString &serverBase,
               const QString &servicePath, std::function<void(const QString &)> onNavigationEnd = {});
    // Whether a login is being watched (the panel is open for it).
    bool watching() const { return m_main != nullptr; }
    // Stops watching without touching the panel.
    void stop();

    // The web panel started loading an address.
    void NavigationEnd(const QString &address);
    // The poll timer fired.
    void TPollServerTimer();
    // The 100 ms close timer fired.
    void TCloseNavigatorTimer();

    // Asks the server whether it holds the customer's list now; a failure
    // counts as no. Required.
    std::function<bool()> FOnAskServer;
    // The server has the list: the service opens.
    std::function<void()> FOnAuthorised;
    // The service refused the authorisation ("error=access_denied" in the
    // server's address): only the panel closes. Optional.
    std::function<void()> FOnDenied;

    QTimer *TPollServer = nullptr;     // every 3 s while the panel is open
    QTimer *TCloseNavigator = nullptr; // 100 ms

    // How long the server is asked while the panel stays open.
    static constexpr qint64 pollLimitMs = 10 * 60 * 1000;

private:
    bool askServer();
    void authorised();

    Twndscreencontroller *m_main = nullptr;
    QString m_serverBase;
    QString m_servicePath;
    qint64 m_startedMs = 0;
};
