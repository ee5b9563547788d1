#pragma once

#include "datetime.h"

#include <QString>

#include <functional>

// What the server client needs from the layers above it (the session) and
// from the installation settings. The session sets these once at start-up,
// before the first THttpUtil::instance(); tests set fakes. Unset hooks do
// nothing (no log) or give empty values.
struct ServerClientHooks
{
    // TSession.AddLog: one line of the session log. Secrets are already
    // removed from the text (redactSecrets).
    std::function<void(const QString &text, TDateTime time, bool error)> addLog;
    // TSession.AppDir: the application data folder, ending with "/".
    std::function<QString()> appDir;
    // The session's user identifier, which the upload addresses carry.
    std::function<QString()> userId;
    // The installation's key for naming the cache file of a reply whose
    // query holds a password (the login): random per installation and kept
    // in the keyring, so the name is no offline guessing target. Empty (or
    // unset): such replies are not cached.
    std::function<QByteArray()> cacheNameKey;
};

void setServerClientHooks(ServerClientHooks hooks);
ServerClientHooks serverClientHooks();

// The installation settings the client object is built from.
struct HttpInstallSettings
{
    QString url1;     // current first base address (URL/URL1)
    QString url2;     // current second base address (URL/URL2)
    QString initUrl1; // URL1 as read from the installation configuration
    QString initUrl2; // URL2 as read
    QString dir1;     // DIR/DIR1: parent of the pre-packaged "DBCACHE" folder
    QString caBundle; // extra CA bundle for the server's certificates; empty = system's
    // The laboratory's Facebook redirect module and canvas application;
    // empty = under the service's base address.
    QString fbModuleUrl;
    QString fbCanvasUrl;
};

// Where THttpUtil::instance() takes its settings from: the installation
// configuration (GetUrl1, GetUrl2, GetInitUrl1, GetInitUrl2, DIR1, CAFILE)
// unless a provider is set (tests).
void setHttpInstallSettingsProvider(std::function<HttpInstallSettings()> provider);
std::function<HttpInstallSettings()> httpInstallSettingsProvider();
HttpInstallSettings httpInstallSettings();

// The pre-packaged cache switch that the catalogue calls pass to the cached
// GET: false at start, and nothing in the program sets it.
bool DbCacheSwitch();
void setDbCacheSwitch(bool on);

// Log lines never carry request keys or login values: the values of KEY=,
// PWD= and USER= (any letter case, as whole names) become "***".
// So do those of code=, client_secret= and access_token=.
QString redactSecrets(const QString &line);

// The time-out of a single call (ms, as the protocol gives it) passes
// through this hook, so tests can shorten it. Unset: unchanged.
void SetServerTimeoutHook(std::function<int(int ms)> hook);
int ServerTimeoutMs(int ms);
