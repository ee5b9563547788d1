/*
 * Keeps the process-wide callbacks and switches that the server client reads, and masks login and
 * key values in log text. Setters replace a whole callback under a mutex and getters return a
 * copy, so callbacks run with no lock held and may call a setter themselves. With nothing
 * installed, settings come from the book configuration and timeouts stay as given.
 */
#include "serverhooks.h"

#include "usettings.h"

#include <QRegularExpression>

#include <atomic>
#include <mutex>

namespace {
// Guards g_hooks and g_settings; the timeout hook has its own mutex.
std::mutex g_mutex;
ServerClientHooks g_hooks;
std::function<HttpInstallSettings()> g_settings;
} // namespace

void setServerClientHooks(ServerClientHooks hooks)
{
    std::lock_guard lock(g_mutex);
    g_hooks = std::move(hooks);
}

ServerClientHooks serverClientHooks()
{
    std::lock_guard lock(g_mutex);
    return g_hooks;
}

void setHttpInstallSettingsProvider(std::function<HttpInstallSettings()> provider)
{
    std::lock_guard lock(g_mutex);
    g_settings = std::move(provider);
}

std::function<HttpInstallSettings()> httpInstallSettingsProvider()
{
    std::lock_guard lock(g_mutex);
    return g_settings;
}

HttpInstallSettings httpInstallSettings()
{
    const std::function<HttpInstallSettings()> provider = httpInstallSettingsProvider();
    if (provider)
        return provider();
    const BookConfigValues &cfg = bookConfig();
    return {GetUrl1(), GetUrl2(), GetInitUrl1(), GetInitUrl2(), cfg.DIR1, cfg.CAFILE, {}, {}};
}

namespace {
std::atomic<bool> g_dbCacheSwitch{false};
}

bool DbCacheSwitch()
{
    return g_dbCacheSwitch;
}

void setDbCacheSwitch(bool on)
{
    g_dbCacheSwitch = on;
}

// "USER=ann&KEY=9" becomes "USER=***&KEY=***", with each name kept as spelt. "USERID=7" stays,
// since "=" must follow the name directly, and so does "MONKEY=1", since a letter stands before
// KEY.
QString redactSecrets(const QString &line)
{
    // A value runs to the next "&", blank, quote, angle bracket or ":" (which
    // separates an address from its message in the log lines; neither keys
    // nor scrambled or percent-encoded login values contain one).
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_])(KEY|PWD|USER)=[^&\\s\"'<>:]*"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString out = line;
    out.replace(re, QStringLiteral("\\1=***"));
    // The Facebook login's code, secret and token as well.
    static const QRegularExpression oauth(
        QStringLiteral("(?<![A-Za-z0-9_])(code|client_secret|access_token)=[^&\\s\"'<>:]*"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(oauth, QStringLiteral("\\1=***"));
    return out;
}

namespace {
std::mutex g_timeoutMutex;
std::function<int(int)> g_timeoutHook;
} // namespace

void SetServerTimeoutHook(std::function<int(int)> hook)
{
    std::lock_guard lock(g_timeoutMutex);
    g_timeoutHook = std::move(hook);
}

int ServerTimeoutMs(int ms)
{
    std::function<int(int)> hook;
    {
        std::lock_guard lock(g_timeoutMutex);
        hook = g_timeoutHook;
    }
    return hook ? hook(ms) : ms;
}
