/*
 * Keeps the server's base addresses and builds the HTTP clients that requests run on. The create
 * methods share setupClient for timeouts, certificates and redirects, then add callbacks that pass
 * progress on to the handlers set in the owning object. A followed redirect comes back through
 * clientRedirected and may change the base address for later calls. THttpUtil adds the cache
 * folder, the log hook and one shared instance, made on first use and kept until
 * FreeAndNilInstance.
 */
#include "uhttputil.h"

#include "clock.h"
#include "exceptions.h"
#include "rounding.h"
#include "safepath.h"

#include <QUrl>

// A function-local static is built on first use, so the lock is ready even for code running during
// static initialisation. It is not recursive: code that holds it must not call the address getters
// or setters.
std::mutex &BaseUrlLock()
{
    static std::mutex lock;
    return lock;
}

std::mutex &CacheFileLock()
{
    static std::mutex lock;
    return lock;
}

TBaseHttpUtil::TBaseHttpUtil(bool asslenabled, TOnGetCurrentLang aongetcurrentlang,
                             const HttpInstallSettings &settings)
    : ongetcurrentlang(std::move(aongetcurrentlang))
    , sslenabled(asslenabled)
    , dbCacheDir(settings.dir1)
    , caBundle(settings.caBundle)
{
    std::lock_guard lock(BaseUrlLock());
    BASE_URL = settings.url1;
    BASE_URL2 = settings.url2;
    init_base_url = settings.initUrl1;
    init_base_url2 = settings.initUrl2;
}

TBaseHttpUtil::~TBaseHttpUtil()
{
    // The upload threads use nothing of this object, but it keeps them.
    WaitForUploads();
}

// Returns a copy taken under the lock. The second address serves when the first is empty; with
// both empty it throws, so no request is built without a host.
QString TBaseHttpUtil::getBASE_URL() const
{
    std::lock_guard lock(BaseUrlLock());
    if (!BASE_URL.isEmpty())
        return BASE_URL;
    if (!BASE_URL2.isEmpty())
        return BASE_URL2;
    throw Exception(QStringLiteral("url=null"));
}

QString TBaseHttpUtil::getinitBASE_URL() const
{
    std::lock_guard lock(BaseUrlLock());
    if (!init_base_url.isEmpty())
        return init_base_url;
    if (!init_base_url2.isEmpty())
        return init_base_url2;
    throw Exception(QStringLiteral("init_url=null"));
}

// Neither falls back nor throws, unlike getinitBASE_URL: an unset address comes back as an empty
// string.
QString TBaseHttpUtil::getinitBASE_URL2() const
{
    std::lock_guard lock(BaseUrlLock());
    return init_base_url2;
}

void TBaseHttpUtil::SetBASE_URL(const QString &v)
{
    std::lock_guard lock(BaseUrlLock());
    BASE_URL = v;
}

void TBaseHttpUtil::setinitBASE_URL(const QString &v)
{
    std::lock_guard lock(BaseUrlLock());
    init_base_url = v;
}

// Appends its argument as it stands, so the caller must already have encoded the values in the
// query.
QString TBaseHttpUtil::actionUrl(const QString &actionAndQuery) const
{
    return getBASE_URL() + QLatin1Char('/') + actionAndQuery;
}

bool TBaseHttpUtil::IsHttpsUrl(const QString &address)
{
    return address.toLower().startsWith(QLatin1String("https://"));
}

void TBaseHttpUtil::setupClient(THttpClient &c, bool needssl)
{
    // Checked before the client is touched, so a refused https request leaves no half-configured
    // client.
    if (needssl && !sslenabled)
        throw Exception(QStringLiteral("not sslenabled"));
    c.HandleRedirects = true;
    c.ConnectionTimeout = connectTimeout;
    c.ResponseTimeout = responseTimeout;
    c.TotalTimeout = requestDeadlineMs;
    // Appended, so setupClient must run once per client; a second run would send the header twice.
    c.CustomHeaders.append({QByteArrayLiteral("cypherversion"), QByteArrayLiteral("2")});
    c.CaBundle = caBundle;
    // Captures this, as the progress callbacks do, so a client must not outlive the object that
    // made it.
    c.OnRedirected = [this](const QString &from, const QString &to) { clientRedirected(from, to); };
}

std::unique_ptr<THttpClient> TBaseHttpUtil::CreateHttpClient(bool needssl)
{
    auto c = std::make_unique<THttpClient>();
    setupClient(*c, needssl);
    // gzip is announced, but the cores inflate ciphered replies themselves
    // and keep plain replies as they arrive.
    c->AcceptGzip = true;
    c->DecodeContent = false;
    c->OnReceiveData = [this](qint64 readCount, qint64 contentLength) {
        // Without a known length there is no percentage, and the test also prevents a division by
        // zero. With 512 of 2048 bytes read, the handler gets 25.
        if (contentLength > 0 && FOnHttpWork)
            FOnHttpWork(this, roundHalfEvenInt(double(readCount) * 100.0 / double(contentLength)));
    };
    c->OnRequestCompleted = [this] {
        if (FOnHttpEnd)
            FOnHttpEnd(this);
    };
    return c;
}

std::unique_ptr<THttpClient> TBaseHttpUtil::CreateTransferClient(const QString &url)
{
    auto c = CreateHttpClient(IsHttpsUrl(url));
    // Has to follow CreateHttpClient, whose setupClient call has just set the shorter-lived
    // request deadline that this replaces.
    c->TotalTimeout = transferDeadlineMs;
    return c;
}

std::unique_ptr<THttpClient> TBaseHttpUtil::CreateIndyClient(bool needssl)
{
    auto c = std::make_unique<THttpClient>();
    setupClient(*c, needssl);
    c->AcceptGzip = true;
    c->DecodeContent = true;
    c->OnWorkBegin = [this](HttpWorkMode, qint64 workCountMax) {
        // OnWork receives just the running count, so the total is remembered here. At 3 of 4 bytes
        // it reports 75; a total of zero or less reports nothing.
        aworkmax = workCountMax;
        if (FOnHttpStart)
            FOnHttpStart(this);
    };
    c->OnWork = [this](HttpWorkMode, qint64 workCount) {
        if (aworkmax > 0 && FOnHttpWork)
            FOnHttpWork(this, roundHalfEvenInt(double(workCount) * 100.0 / double(aworkmax)));
    };
    c->OnWorkEnd = [this](HttpWorkMode) {
        if (FOnHttpEnd)
            FOnHttpEnd(this);
    };
    return c;
}

void TBaseHttpUtil::FreeHttpClient(std::unique_ptr<THttpClient> &client)
{
    client.reset();
}

// Takes the pointer by reference, so the caller's own pointer becomes null and a second call does
// nothing.
void TBaseHttpUtil::FreeIndyClient(std::unique_ptr<THttpClient> &client)
{
    client.reset();
}

// A followed redirect moves the base address only within its host (an
// upgrade from http to https included); a redirect elsewhere serves that
// request alone, so a redirect cannot steer every later call to another host.
void TBaseHttpUtil::clientRedirected(const QString &, const QString &to)
{
    const qsizetype dll = to.indexOf(QLatin1String(".dll"), 0, Qt::CaseInsensitive);
    if (dll < 0)
        return;
    // The 4 is the length of ".dll": found at index 20, it gives a base of the first 24
    // characters, and the action and query behind it are cut off.
    const QString newBase = to.left(dll + 4);
    QString current;
    try {
        current = getBASE_URL();
    } catch (const Exception &) {
        // With no base address set there is no host to compare with, so the redirect changes
        // nothing.
        return;
    }
    const QUrl cur(current);
    const QUrl next(newBase);
    if (cur.host().compare(next.host(), Qt::CaseInsensitive) != 0)
        return;
    const QString cs = cur.scheme().toLower();
    const QString ns = next.scheme().toLower();
    if (cs != ns && !(cs == QLatin1String("http") && ns == QLatin1String("https")))
        return;
    // Takes BaseUrlLock itself, which is possible because getBASE_URL has already released it. The
    // value goes into BASE_URL, so it takes precedence even if the current base came from
    // BASE_URL2.
    SetBASE_URL(newBase);
}

void TBaseHttpUtil::OnLog(const QString &, TDateTime, bool) {}

void TBaseHttpUtil::Log(const QString &msg, bool error)
{
    OnLog(redactSecrets(msg), dateTimeToDays(Clock::now()), error);
}

// ---------------------------------------------------------------- THttpUtil

namespace {
THttpUtil *g_instance = nullptr;
}

THttpUtil::THttpUtil(bool asslenabled, TOnGetCurrentLang aongetcurrentlang, const HttpInstallSettings &settings)
    : TBaseHttpUtil(asslenabled, std::move(aongetcurrentlang), settings)
    , fbModuleUrl(settings.fbModuleUrl)
    , fbCanvasUrl(settings.fbCanvasUrl)
{
    const auto hooks = serverClientHooks();
    QString appDir, why;
    try {
        // An exception from the hook is kept as the reason for the log line below, so the client
        // is still built. A folder "/data" gives the cache "/data/CACHE/".
        appDir = hooks.appDir ? hooks.appDir() : QString();
    } catch (const std::exception &e) {
        why = exceptionMessage(e);
    }
    if (!appDir.isEmpty()) {
        FCacheDir = IncludeTrailingPathDelimiter(appDir) + QStringLiteral("CACHE/");
        return;
    }
    // Without an application data folder the cache stays off rather than
    // landing in the working folder; said once, when the client is made.
    Log(QStringLiteral("THttpUtil: no application data folder, the offline cache is off") +
            (why.isEmpty() ? QString() : QStringLiteral(": ") + why),
        true);
}

// The install settings are read when the object is made. Later changes to them reach the shared
// client after FreeAndNilInstance and a new call.
THttpUtil *THttpUtil::instance()
{
    if (!g_instance)
        g_instance = new THttpUtil(true, TOnGetCurrentLang(), httpInstallSettings());
    return g_instance;
}

void THttpUtil::FreeAndNilInstance()
{
    // Can block, because the base destructor waits for running uploads. Pointers obtained from
    // instance() are invalid afterwards.
    delete g_instance;
    g_instance = nullptr;
}

// Lets callers ask whether the client exists without creating it, as instance() would.
bool THttpUtil::instanceIsNull()
{
    return g_instance == nullptr;
}

void THttpUtil::OnLog(const QString &msg, TDateTime data, bool error)
{
    const auto hooks = serverClientHooks();
    // Redacted here too, which covers messages that reach OnLog without passing through Log. The
    // hook is fetched per message, so one installed later takes effect.
    if (hooks.addLog)
        hooks.addLog(redactSecrets(msg), data, error);
    TBaseHttpUtil::OnLog(msg, data, error);
}
